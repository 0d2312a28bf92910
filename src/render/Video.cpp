// The device-independent half of the video interface: the texture cache, the dynamic-buffer rings
// and the primitive counting rule.
#include "render/Video.h"

#include <algorithm>
#include <memory>

#include "core/ResourceFactory.h"
#include "render/IndexBuffer.h"
#include "render/Texture.h"
#include "render/TextureLoader.h"
#include "render/VertexBuffer.h"

// Example: 7 triangle-list indices give 2 triangles and the leftover index is dropped; a strip of
// 1 vertex gives 0 instead of wrapping below zero.
uint32_t PrimitiveCount(uint32_t type, uint32_t n) {
    switch (type) {
        case kPrimPointList:
            return n;
        case kPrimLineList:
            return n / 2;
        case kPrimLineStrip:
            return n >= 1 ? n - 1 : 0;
        case kPrimTriangleList:
            return n / 3;
        case kPrimTriangleStrip:
        case kPrimTriangleFan:
            return n >= 2 ? n - 2 : 0;
        default:
            return 0;
    }
}

void* DynamicBufferLock(DynamicBuffer* ring, uint32_t count) {
    uint32_t elements = ring->vertices != nullptr  ? ring->vertices->Count()
                        : ring->indices != nullptr ? ring->indices->Count()
                                                   : 0;
    uint32_t access = kLockAccessNoOverwrite;
    // The 64-bit sum cannot overflow. Reaching the end exactly also wraps: with 100 elements,
    // cursor 90 and count 10, the lock is {0, 10} with discard.
    if (static_cast<uint64_t>(ring->cursor) + count >= elements) {
        ring->cursor = 0;
        access = kLockAccessDiscard;
    }
    Range range{ring->cursor, count};
    if (ring->vertices != nullptr) return ring->vertices->Lock(range, access);
    if (ring->indices != nullptr) return ring->indices->Lock(range, access);
    return nullptr;
}

Video::~Video() = default;

DynamicBuffer* Video::CreateDynamicVertexBuffer(uint32_t vertexSize, uint32_t vertexCount, bool hardware) {
    auto* ring = new DynamicBuffer;
    // The ring comes back even when no buffer was made; DynamicBufferLock then finds neither
    // pointer set and returns null.
    ring->vertices = CreateVertexBuffer(vertexSize, vertexCount, true, hardware);
    return ring;
}

DynamicBuffer* Video::CreateDynamicIndexBuffer(uint32_t indexCount, uint32_t vertexCount, bool hardware) {
    auto* ring = new DynamicBuffer;
    ring->indices = CreateIndexBuffer(indexCount, vertexCount, true, hardware);
    return ring;
}

Texture* Video::GetTexture(const SharedName& name) {
    // An empty resolved name means the factory found no file, and the entry is then keyed on the
    // name as asked.
    SharedName resolved = TextureFactory().Find(name, true);
    const SharedName& key = resolved.IsEmpty() ? name : resolved;
    for (TextureCacheEntry& entry : textureCache_) {
        // A matching entry hands out a clone of its first texture and lists the clone with it, so
        // each handle can be deleted on its own.
        if (!entry.name.Equals(key) || entry.textures.empty()) continue;
        Texture* clone = entry.textures.front()->Clone();
        entry.textures.push_back(clone);
        return clone;
    }

    // A new entry; the texture joins it before anything else can look at the cache.
    Texture* texture = nullptr;
    if (!resolved.IsEmpty()) {
        // The loader is picked by the name as asked, but it loads the resolved file.
        auto* loader = dynamic_cast<TextureLoader*>(TextureFactory().FindLoader(name));
        if (loader != nullptr) texture = loader->Load(resolved, this);
    }
    // A missing file, a missing texture loader and a failed load all end in the checkerboard,
    // cached under the same key so that later requests clone it.
    if (texture == nullptr) texture = DefaultTextureLoader().Load(key, this);
    if (texture != nullptr) textureCache_.push_back(TextureCacheEntry{key, {texture}});
    return texture;
}

void Video::ForgetCachedTexture(Texture* texture) {
    for (auto entry = textureCache_.begin(); entry != textureCache_.end(); ++entry) {
        auto found = std::find(entry->textures.begin(), entry->textures.end(), texture);
        if (found == entry->textures.end()) continue;
        entry->textures.erase(found);
        // The texture is taken only from the first entry that lists it; an entry left empty is
        // erased, and the return comes before the invalidated iterator is used.
        if (entry->textures.empty()) textureCache_.erase(entry);
        return;
    }
}

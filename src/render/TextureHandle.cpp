#include "render/TextureHandle.h"

#include "core/Log.h"
#include "platform/gpu/PixelFormats.h"
#include "render/D3D9Video.h"

namespace gpu = plat::gpu;

TextureStorage::TextureStorage(D3D9Video* owner, plat::gpu::Format format, uint32_t usage,
                               plat::gpu::Pool pool, int32_t imageWidth, int32_t imageHeight,
                               int32_t textureWidth, int32_t textureHeight, int32_t levels)
    : imageWidth(imageWidth),
      imageHeight(imageHeight),
      textureWidth(textureWidth),
      textureHeight(textureHeight),
      levels(levels),
      format_(format),
      usage_(usage),
      pool_(pool),
      owner_(owner) {}

TextureStorage::~TextureStorage() {
    if (owner_ != nullptr) owner_->RemoveStorage(this);
}

void TextureStorage::Create() {
    gpu::Device* device = owner_ != nullptr ? owner_->ActiveDevice() : nullptr;
    texture_.reset();
    if (device != nullptr && textureWidth > 0 && textureHeight > 0 && levels >= 0) {
        texture_ =
            device->CreateTexture(static_cast<uint32_t>(textureWidth), static_cast<uint32_t>(textureHeight),
                                  static_cast<uint32_t>(levels), usage_, format_, pool_);
    }
    if (texture_) {
        ConsoleHub::Info(EngineLog(), "D3D9Video: Texture created");
    } else {
        ConsoleHub::Error(EngineLog(), "D3D9Video: Failed creating texture");
    }
}

TextureHandle::TextureHandle(TextureStorage* storage) : Texture(kTexture2D), storage_(storage) {
    ++storage_->handleCount;
}

TextureHandle::~TextureHandle() {
    if (D3D9Video* owner = storage_->Owner()) {
        owner->ReleaseTextureHandle(this);
    } else if (--storage_->handleCount == 0) {
        delete storage_;
    }
}

TextureBits TextureHandle::Lock(const plat::gpu::Rect& rect, uint32_t level) {
    plat::gpu::Texture* texture = storage_->DeviceTexture();
    gpu::LockedRect locked{0, nullptr};
    if (texture == nullptr || !gpu::Succeeded(texture->LockRect(level, &locked, &rect, 0)))
        return {nullptr, 0};
    return {locked.bits, locked.pitch};
}

void TextureHandle::Unlock(uint32_t level) {
    if (plat::gpu::Texture* texture = storage_->DeviceTexture()) texture->UnlockRect(level);
}

void TextureHandle::Upload(const plat::gpu::Rect& rect, uint32_t level, const TextureSource& source,
                           uint32_t sourceFormat) {
    plat::gpu::Texture* texture = storage_->DeviceTexture();
    gpu::Surface* surface = texture != nullptr ? texture->GetSurfaceLevel(level) : nullptr;
    if (surface == nullptr || source.bits == nullptr) return;
    gpu::LoadSurfaceFromMemory(surface, nullptr, source.bits, DeviceFormatOf(sourceFormat),
                               static_cast<uint32_t>(source.pitch), &rect, gpu::kLoadFilterTriangle, 0);
}

Texture* TextureHandle::Clone() {
    return new TextureHandle(storage_);
}

/*
 * Builds the client's render data from a world file and hands out entities that draw it. Load
 * reads the file and then builds, in order, chunks, materials, meshes, entities and placements.
 * Each step refers to the one before it by index: a mesh part takes a material's shader pointer,
 * and entities and placements take pointers into meshes_. WorldChunk and WorldMaterial own raw
 * pointers and can only be moved; a move swaps the pointers, so each resource has exactly one
 * owner. Entities call SetWorldMatrix before each draw, and the world, as parent block of every
 * shader, feeds that matrix to them.
 */
#include "game/world/zvWorld_C.h"

#include <cstring>
#include <span>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "game/sky/zvSky.h"
#include "game/world/zvBuilding_C.h"
#include "game/world/zvStaticWorldEntity.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"
#include "render/Video.h"

namespace {
constexpr const char* kSkyFolder = "Skies\\1";
}

// Members start null and empty, so after the swap in the assignment the source holds nothing and
// its destructor frees nothing.
WorldChunk::WorldChunk(WorldChunk&& other) noexcept { *this = std::move(other); }

WorldChunk& WorldChunk::operator=(WorldChunk&& other) noexcept {
    if (this == &other) return *this;
    std::swap(format, other.format);
    std::swap(buffers, other.buffers);
    std::swap(indices, other.indices);
    // The counts are copied, not swapped; only the pointers carry ownership.
    vertexCount = other.vertexCount;
    indexCount = other.indexCount;
    return *this;
}

WorldChunk::~WorldChunk() {
    delete indices;
    // The buffer list may hold null entries for buffers the video failed to make; deleting null is
    // a no-op.
    for (VertexBuffer* buffer : buffers) delete buffer;
    delete format;
}

WorldMaterial::WorldMaterial(WorldMaterial&& other) noexcept { *this = std::move(other); }

WorldMaterial& WorldMaterial::operator=(WorldMaterial&& other) noexcept {
    if (this == &other) return *this;
    // The name is copied, while params, textures and shader are swapped so ownership moves exactly
    // once.
    name = other.name;
    std::swap(params, other.params);
    std::swap(textures, other.textures);
    std::swap(shader, other.shader);
    return *this;
}

WorldMaterial::~WorldMaterial() {
    // Each texture is this material's own copy from the video's cache.
    for (Texture* texture : textures) delete texture;
    delete shader;
}

const EntityClassInfo& zvWorld_C::Info() {
    static EntityClassInfo info{"zvWorld_C", MessageIdFromName("zvWorld")};
    return info;
}

zvWorld_C::zvWorld_C() = default;

zvWorld_C::~zvWorld_C() {
    // Unfiled entities go first, since they point into meshes_. Meshes, whose parts hold plain
    // shader pointers, are cleared before materials_ deletes those shaders.
    unfiled_.clear();
    placements_.clear();
    meshes_.clear();
    materials_.clear();
    chunks_.clear();
}

void zvWorld_C::SetWorldMatrix(const Matrix4& matrix) {
    // The matrix is stored transposed; the draw that follows reads it through the "World"
    // parameter.
    worldMatrix_ = matrix.Transpose();
    SetMatrix(worldId_, &worldMatrix_);
}

bool zvWorld_C::Load(Video* video, const SharedName& fileName) {
    video_ = video;
    EntityDispatcher* dispatcher = Owner();
    // The sky is made only once and before the already-loaded check, so a refused second load
    // still has its sky.
    if (sky_ == nullptr) {
        sky_ = new zvSky(kSkyFolder);
        if (dispatcher != nullptr) {
            dispatcher->AddWithNewHandle(sky_);
        } else {
            ConsoleHub::Error(EngineLog(), "zvWorld_C: no dispatcher, the sky is not filed");
        }
    }
    if (worldId_ < 0) {
        // The parameter stays the identity until the first entity draws.
        worldId_ = Add("World", kParamMatrix, false);
        worldMatrix_ = Matrix4::Identity();
        SetMatrix(worldId_, &worldMatrix_);
    }
    // A second load is refused once any chunk or mesh exists.
    if (!chunks_.empty() || !meshes_.empty()) {
        ConsoleHub::Error(EngineLog(), "%s: the world is already loaded", fileName.CStr());
        return false;
    }

    WorldFile file;
    // On a read failure nothing is built, so chunks, materials, meshes, entities and the box stay
    // empty.
    if (!ReadWorldFile(fileName, file, WorldReadMode::KeepRenderData)) return false;
    box_ = file.box;
    // Chunks and materials must exist before meshes, which take shaders by material index. Meshes
    // must exist before entities and placements, which keep pointers into meshes_, so meshes_ must
    // not be resized afterwards.
    BuildChunks(file);
    BuildMaterials(file);
    BuildMeshes(file);
    CreateEntities(file);

    placements_.resize(file.placements.size());
    for (size_t i = 0; i < file.placements.size(); ++i) {
        const WorldPlacementRecord& record = file.placements[i];
        WorldPlacement& placement = placements_[i];
        placement.name = record.name;
        placement.secondName = record.secondName;
        placement.position = record.position;
        placement.rotation = record.rotation;
        placement.scale = record.scale;
        // Placements copy the record and point at their mesh; nothing draws them.
        placement.mesh = &meshes_[static_cast<size_t>(record.mesh)];
    }
    return true;
}

void zvWorld_C::BuildChunks(WorldFile& file) {
    chunks_.resize(file.chunks.size());
    for (size_t c = 0; c < file.chunks.size(); ++c) {
        WorldChunkRecord& record = file.chunks[c];
        WorldChunk& chunk = chunks_[c];
        // The index count is kept even without a video; every render object below needs one.
        chunk.indexCount = static_cast<uint32_t>(record.indexCount);
        if (video_ == nullptr) continue;
        static_assert(sizeof(WorldVertexElement) == sizeof(VertexElement));
        std::vector<VertexElement> elements(record.elements.size());
        // The element table is copied as raw bytes, which the static_assert on equal sizes makes
        // possible.
        std::memcpy(elements.data(), record.elements.data(), elements.size() * sizeof(VertexElement));
        chunk.format = video_->CreateVertexFormat(std::span<const VertexElement>(elements));
        for (const WorldStreamRecord& stream : record.streams) {
            const auto count = static_cast<uint32_t>(stream.vertexCount);
            // The chunk's vertex count is the largest stream count: streams of 120 and 80 vertices
            // give 120.
            chunk.vertexCount = std::max(chunk.vertexCount, count);
            VertexBuffer* buffer =
                video_->CreateVertexBuffer(static_cast<uint32_t>(record.stride), count, stream.dynamic != 0, true);
            if (buffer != nullptr && !stream.vertices.empty()) {
                if (void* target = buffer->Lock({0, count}, 0)) {
                    std::memcpy(target, stream.vertices.data(), stream.vertices.size());
                    buffer->Unlock();
                }
            }
            // A failed buffer is still pushed, as null, which later makes the whole chunk
            // undrawable.
            chunk.buffers.push_back(buffer);
        }
        // 16-bit indices while the chunk's vertices allow them, 32-bit beyond (never truncated).
        chunk.indices = video_->CreateIndexBuffer(chunk.indexCount, chunk.vertexCount, false, true);
        if (chunk.indices != nullptr && chunk.indexCount > 0 && chunk.indices->Lock({0, chunk.indexCount}, 0) != nullptr) {
            for (uint32_t i = 0; i < chunk.indexCount; ++i) {
                if (uint32_t* slot = chunk.indices->ElementAddress(i)) *slot = static_cast<uint32_t>(record.indices[i]);
            }
            chunk.indices->Unlock();
        }
        // The uploaded indices and vertex bytes are released from the file record, which is why
        // the file is taken as non-const.
        record.indices.clear();
        record.streams.clear();
    }
}

void zvWorld_C::BuildMaterials(const WorldFile& file) {
    materials_.resize(file.materials.size());
    for (size_t m = 0; m < file.materials.size(); ++m) {
        const WorldMaterialRecord& record = file.materials[m];
        WorldMaterial& material = materials_[m];
        material.params.resize(record.params.size());
        for (size_t p = 0; p < record.params.size(); ++p) {
            material.params[p].name = record.params[p].name;
            material.params[p].kind = record.params[p].kind;
            // Texture parameters keep no value; everything else keeps its bytes even when no video
            // exists.
            if (record.params[p].kind != kWorldParamTexture) material.params[p].value = record.params[p].value;
        }
        if (video_ == nullptr) continue;
        material.shader = video_->CreateShader(record.effect);
        Shader* shader = material.shader;
        if (shader == nullptr) continue;
        // With the world as parent, each shader reaches the shared "World" parameter.
        shader->SetParent(this);
        for (size_t p = 0; p < record.params.size(); ++p) {
            const WorldMaterialParamRecord& source = record.params[p];
            WorldMaterialParam& param = material.params[p];
            if (source.kind == kWorldParamTexture) {
                const int32_t id = shader->Add(source.name, kParamTexture, false);
                Texture* texture = video_->GetTexture(source.texture);
                // Only textures that were found are kept for the destructor, but the shader is
                // given the result either way, null included.
                if (texture != nullptr) material.textures.push_back(texture);
                shader->SetTexture(id, texture);
            } else {
                const int32_t id = shader->Add(source.name, kParamData, false);
                // An empty value leaves the shader entry unset rather than pointing it at no data.
                if (!param.value.empty()) {
                    shader->SetValue(id, reinterpret_cast<uintptr_t>(param.value.data()),
                                     static_cast<uint32_t>(param.value.size()));
                }
            }
        }
    }
}

void zvWorld_C::BuildMeshes(const WorldFile& file) {
    meshes_.resize(file.meshes.size());
    for (size_t i = 0; i < file.meshes.size(); ++i) {
        const WorldMeshRecord& record = file.meshes[i];
        WorldMesh& mesh = meshes_[i];
        mesh.box = record.box;
        mesh.visWord = -1;
        mesh.parts.resize(record.parts.size());
        for (size_t p = 0; p < record.parts.size(); ++p) {
            const WorldPartRecord& source = record.parts[p];
            WorldMeshPart& part = mesh.parts[p];
            part.chunk = source.chunk;
            // A negative material index leaves the shader null, and OnRender skips such parts.
            part.shader = source.material >= 0 ? materials_[static_cast<size_t>(source.material)].shader : nullptr;
            part.firstVertex = source.firstVertex;
            part.vertexCount = source.vertexCount;
            part.firstIndex = source.firstIndex;
            part.indexCount = source.indexCount;
            part.unused = -1;
        }
    }
}

void zvWorld_C::CreateEntities(const WorldFile& file) {
    EntityDispatcher* dispatcher = Owner();
    for (const WorldObjectRecord& object : file.objects) {
        const WorldObjectClass kind = ClassifyWorldObject(object.name);
        // Anything other than scenery becomes a zvBuilding_C.
        const bool building = kind.kind != WorldObjectKind::Scenery;
        std::unique_ptr<zvStaticWorldEntity> entity =
            building ? std::make_unique<zvBuilding_C>() : std::make_unique<zvStaticWorldEntity>();
        entity->world = this;
        entity->position = object.position;
        entity->rotation = object.rotation;
        entity->scale = object.scale;
        entity->mesh = &meshes_[static_cast<size_t>(object.mesh)];

        // Without a dispatcher every entity stays unfiled, NOVIS or not, and the counter still
        // advances for each building.
        if (kind.startsNovis || dispatcher == nullptr) {
            // The server numbers this building all the same: keep the counters in step.
            if (building) ++nextBuildingHandle_;
            unfiled_.push_back(std::move(entity));
            continue;
        }
        if (building) {
            // Example: counter at 100 and objects building, NOVIS building, building; the two
            // filed buildings get 100 and 102, and the counter ends at 103.
            dispatcher->Add(entity.release(), nextBuildingHandle_++);
        } else {
            dispatcher->AddWithNewHandle(entity.release());
        }
    }
}

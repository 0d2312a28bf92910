/*
 * Loads model files into shared meshes and manages their lifetime. Load reads the whole file and
 * parses it with ParseMeshFile. With a video device present it builds the chunks (vertex format,
 * vertex and index buffers) and then the materials (shaders and textures), before the groups,
 * nodes and named points that refer to them. MeshCache::Get resolves a name and either reuses a
 * cached mesh with the same resolved path or loads a new one; Release counts holders down and
 * destroys the mesh at zero. SetMeshVideo must come before meshes are loaded for a device, and
 * switching devices strips cached meshes made with the old one of their device resources.
 */
#include "render/Mesh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "core/Log.h"
#include "core/ResourceFactory.h"
#include "core/Stream.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"
#include "render/Video.h"

namespace {

Video* meshVideo = nullptr;

// Never destroyed: process-wide tables (chopper and enemy types) release their meshes when the
// process ends, after any static of this file would be gone.
std::vector<Mesh*>& CachedMeshes() {
    static auto* meshes = new std::vector<Mesh*>();
    return *meshes;
}

bool InRange(uint32_t first, uint32_t count, uint32_t limit) {
    // The sum is taken in 64 bits so first + count cannot wrap: first 0xFFFFFFFF with count 2
    // gives 0x100000001, above any 32-bit limit, instead of 1.
    return static_cast<uint64_t>(first) + count <= limit;
}

// The whole file, or false when it cannot be opened or read. The buffer is not cleared first:
// every byte of it is read from the file.
bool ReadWholeFile(const SharedName& path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    FileInputStream stream(path);
    if (!stream.IsOpen()) return false;
    size = static_cast<size_t>(stream.Size());
    // At least one byte is allocated so an empty file still gets a non-null buffer; ParseMeshFile
    // then rejects it by size.
    bytes.reset(new uint8_t[size > 0 ? size : 1]);
    // This succeeds only when the full size is read; a short read makes the load fail as not
    // valid.
    return stream.ReadBytes(bytes.get(), stream.Size()) == stream.Size();
}

}  // namespace

void SetMeshVideo(Video* video) {
    // Only a change away from an existing non-null device releases anything. The first call from
    // null, and repeated calls with the same device, leave meshes untouched. Meshes outside the
    // cache are never visited.
    if (meshVideo != nullptr && meshVideo != video) {
        for (Mesh* mesh : CachedMeshes()) {
            // Releasing sets the mesh's video to null, so these meshes keep their groups, nodes
            // and points but hold no device resources.
            if (mesh->video == meshVideo) mesh->ReleaseDeviceResources();
        }
    }
    meshVideo = video;
}

Video* MeshVideo() {
    return meshVideo;
}

Mesh::~Mesh() {
    ReleaseDeviceResources();
}

// Textures go first, then the shaders that referenced them. Then the parts' borrowed shader
// pointers are cleared so none dangles, followed by index buffers, vertex buffers and formats.
// Chunk counts and all non-device data stay, so PartFits still works afterwards.
void Mesh::ReleaseDeviceResources() {
    for (MeshMaterial& material : materials) {
        for (Texture* texture : material.textures) delete texture;
        material.textures.clear();
    }
    for (MeshMaterial& material : materials) {
        delete material.shader;
        material.shader = nullptr;
    }
    for (MeshGroup& group : groups) {
        for (MeshPart& part : group.parts) part.shader = nullptr;
    }
    for (MeshChunk& chunk : chunks) {
        delete chunk.indices;
        chunk.indices = nullptr;
    }
    for (MeshChunk& chunk : chunks) {
        for (VertexBuffer*& buffer : chunk.buffers) {
            delete buffer;
            buffer = nullptr;
        }
    }
    for (MeshChunk& chunk : chunks) {
        delete chunk.format;
        chunk.format = nullptr;
    }
    video = nullptr;
}

bool Mesh::PartFits(const MeshPart& part) const {
    // A negative chunk index, or one past the end, fails before any range is checked.
    if (part.chunk < 0 || static_cast<size_t>(part.chunk) >= chunks.size()) return false;
    const MeshChunk& chunk = chunks[static_cast<size_t>(part.chunk)];
    return InRange(part.vertices.first, part.vertices.count, chunk.vertexCount) &&
           InRange(part.indices.first, part.indices.count, chunk.indexCount);
}

void Mesh::BuildChunk(const MeshFileChunk& record, MeshChunk& chunk) {
    // The counts are stored even without a device so that PartFits can still check ranges.
    chunk.vertexCount = static_cast<uint32_t>(record.vertexCount);
    chunk.indexCount = static_cast<uint32_t>(record.indexCount);
    if (video == nullptr) return;

    chunk.format = video->CreateVertexFormat(std::span<const VertexElement>(record.elements));
    chunk.buffers.reserve(record.streams.size());
    for (const MeshFileStream& stream : record.streams) {
        VertexBuffer* buffer = video->CreateVertexBuffer(static_cast<uint32_t>(stream.vertexSize), chunk.vertexCount,
                                                         stream.dynamic != 0, true);
        const size_t bytes = static_cast<size_t>(chunk.vertexCount) * static_cast<size_t>(stream.vertexSize);
        // A zero-byte stream, or a buffer the device could not create, is not filled. The pointer
        // is still pushed so that buffers stay indexed by stream.
        if (buffer != nullptr && bytes > 0) {
            void* target = buffer->Lock({0, chunk.vertexCount}, 0);
            if (target != nullptr) {
                // bytes is vertexCount times vertexSize, the same product ParseMeshFile checked
                // against the file; for example, 1000 vertices of 32 bytes copy 32000 bytes.
                std::memcpy(target, stream.Bytes(), bytes);
                buffer->Unlock();
            }
        }
        chunk.buffers.push_back(buffer);
    }
    chunk.indices = video->CreateIndexBuffer(chunk.indexCount, chunk.vertexCount, false, true);
    // The lock uses access 0, so ElementAddress loads nothing from 16-bit storage; every slot is
    // written in the loop before it is written back.
    if (chunk.indices != nullptr && chunk.indexCount > 0 && chunk.indices->Lock({0, chunk.indexCount}, 0) != nullptr) {
        for (uint32_t i = 0; i < chunk.indexCount; ++i) {
            uint32_t* slot = chunk.indices->ElementAddress(i);
            if (slot != nullptr) *slot = static_cast<uint32_t>(record.Index(i));
        }
        chunk.indices->Unlock();
    }
}

void Mesh::BuildMaterial(const MeshFileMaterial& record, MeshMaterial& material) {
    // Names, kinds and raw values are copied even without a device. The raw values are the bytes
    // the shader will point at, so params must not be resized once the shader exists.
    material.params.resize(record.params.size());
    for (size_t p = 0; p < record.params.size(); ++p) {
        material.params[p].name = record.params[p].name;
        material.params[p].kind = record.params[p].kind;
        if (record.params[p].kind != kMeshParamTexture) material.params[p].value = record.params[p].value;
    }
    if (video == nullptr) return;

    material.shader = video->CreateShader(record.shader);
    Shader* shader = material.shader;
    if (shader == nullptr) return;
    for (size_t p = 0; p < record.params.size(); ++p) {
        const MeshFileParam& source = record.params[p];
        MeshMaterialParam& param = material.params[p];
        if (source.kind == kMeshParamTexture) {
            // Each texture parameter is declared on the shader under its own name and bound to the
            // texture the device returns; the material owns that texture, even when it is null.
            const int32_t id = shader->Add(source.name, kParamTexture, false);
            Texture* texture = video->GetTexture(source.texture);
            material.textures.push_back(texture);
            shader->SetTexture(id, texture);
            // The shininess companion: the same name without its extension, with "_S.ZVT".
            if (source.texture.Length() >= 4) {
                SharedName stem = source.texture.Mid(0, source.texture.Length() - 4);
                SharedName companion = SharedName::Format("%s_S.ZVT", stem.CStr());
                // The companion is bound as ShininessTex only when the texture factory finds it.
                if (!TextureFactory().Find(companion, false).IsEmpty()) {
                    const int32_t shininessId = shader->Add("ShininessTex", kParamTexture, false);
                    Texture* shininess = video->GetTexture(companion);
                    material.textures.push_back(shininess);
                    shader->SetTexture(shininessId, shininess);
                }
            }
        } else {
            const int32_t id = shader->Add(source.name, kParamData, false);
            // The shader gets the address of the material's own copy of the bytes, or 0 with size
            // 0 for an empty value.
            const uintptr_t value = param.value.empty() ? 0 : reinterpret_cast<uintptr_t>(param.value.data());
            shader->SetValue(id, value, static_cast<uint32_t>(param.value.size()));
        }
    }
}

void Mesh::Load(const SharedName& resolvedPath) {
    // The device is captured at load time; only a later SetMeshVideo change releases what was
    // built with it.
    video = meshVideo;
    path = resolvedPath;

    // The vertex and index data go from the file's bytes straight into the locked device buffers.
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    MeshFile file;
    const char* reason = nullptr;
    const MeshReadResult result =
        ReadWholeFile(path, bytes, size)
            ? ParseMeshFile(bytes.get(), size, file,
                            video != nullptr ? MeshReadMode::ReferenceRenderData : MeshReadMode::SkipRenderData,
                            &reason)
            : MeshReadResult::NotValid;
    // On either failure the mesh keeps its path and video but has no chunks, materials, groups,
    // nodes or points.
    if (result == MeshReadResult::NotMesh) {
        ConsoleHub::Error(EngineLog(), "%s is not a mesh", path.CStr());
        return;
    }
    if (result != MeshReadResult::Ok) {
        ConsoleHub::Error(EngineLog(), "%s is not a valid mesh", path.CStr());
        // A file that cannot be read yields NotValid with no reason, so only the first line is
        // logged.
        if (reason != nullptr) ConsoleHub::Warning(EngineLog(), "%s: %s", path.CStr(), reason);
        return;
    }

    chunks.resize(file.chunks.size());
    for (size_t c = 0; c < file.chunks.size(); ++c) BuildChunk(file.chunks[c], chunks[c]);
    // The materials are all in place before any shader is pointed at their bytes.
    materials.resize(file.materials.size());
    for (size_t m = 0; m < file.materials.size(); ++m) BuildMaterial(file.materials[m], materials[m]);

    // For example, version 1 with 3 groups and 5 nodes prints 8 lines, version 0 prints one line,
    // and version 3 and above print none.
    const int32_t reexportLines = MeshReexportLines(file.version, file.groups.size(), file.nodes.size());
    for (int32_t i = 0; i < reexportLines; ++i) ConsoleHub::Printf(EngineLog(), "Please re-export %s", path.CStr());

    groups.resize(file.groups.size());
    for (size_t g = 0; g < file.groups.size(); ++g) {
        MeshGroup& group = groups[g];
        group.box = file.groups[g].box;
        group.parts.reserve(file.groups[g].parts.size());
        for (const MeshFilePart& source : file.groups[g].parts) {
            MeshPart part;
            part.chunk = source.chunk;
            // Materials are built before groups, so this pointer is already final. A negative or
            // out-of-range material leaves the part without a shader.
            if (source.material >= 0 && static_cast<size_t>(source.material) < materials.size())
                part.shader = materials[static_cast<size_t>(source.material)].shader;
            // Negative file values become large unsigned ones here, and PartFits then rejects them
            // against the chunk counts.
            part.indices = {static_cast<uint32_t>(source.firstIndex), static_cast<uint32_t>(source.indexCount)};
            part.vertices = {static_cast<uint32_t>(source.firstVertex), static_cast<uint32_t>(source.vertexCount)};
            group.parts.push_back(part);
        }
    }

    nodes.resize(file.nodes.size());
    for (size_t n = 0; n < file.nodes.size(); ++n) {
        const MeshFileNode& source = file.nodes[n];
        MeshNode& node = nodes[n];
        node.name = source.name;
        node.position = source.position;
        node.rotation = source.rotation;
        node.scale = source.scale;
        node.secondName = source.secondName;
        node.group = source.group;
        const bool hasGroup = source.group >= 0 && static_cast<size_t>(source.group) < groups.size();
        // Version 0 nodes, and nodes whose group is out of range, keep the zero box.
        if (file.version >= 1 && hasGroup)
            node.box = PlaceBox(groups[static_cast<size_t>(source.group)].box, source.position, source.rotation);
    }

    points.resize(file.points.size());
    for (size_t p = 0; p < file.points.size(); ++p) {
        points[p].name = file.points[p].name;
        points[p].position = file.points[p].position;
        points[p].second = file.points[p].second;
    }
}

namespace MeshCache {

Mesh* Get(const SharedName& name) {
    const SharedName resolved = MeshFactory().Find(name, true);
    if (resolved.IsEmpty()) {
        // The empty mesh is never added to the cache, so Release simply deletes it once its count
        // drops.
        Mesh* empty = new Mesh;
        empty->video = meshVideo;
        return empty;
    }
    std::vector<Mesh*>& cache = CachedMeshes();
    // This is a linear search by resolved path, so two names that resolve to the same file share
    // one mesh.
    for (Mesh* mesh : cache) {
        if (mesh->path == resolved) return mesh;
    }
    Mesh* mesh = new Mesh;
    mesh->Load(resolved);
    // A mesh whose file failed to load is cached too, so later requests for that path return the
    // same empty mesh without reading the file again.
    cache.push_back(mesh);
    return mesh;
}

void Release(Mesh* mesh) {
    if (mesh == nullptr) return;
    // Only a count still above 0 after the decrement keeps the mesh; a count already at 0 drops
    // below it and the mesh is destroyed.
    if (--mesh->refCount > 0) return;
    std::vector<Mesh*>& cache = CachedMeshes();
    auto it = std::find(cache.begin(), cache.end(), mesh);
    // A mesh outside the cache has no entry to remove and is only deleted.
    if (it != cache.end()) cache.erase(it);
    delete mesh;
}

const std::vector<Mesh*>& Meshes() {
    return CachedMeshes();
}

}  // namespace MeshCache

// Meshes: one model file (.ZVM) read into device buffers, shaders and the node and named-point
// records that mesh objects (MeshObject.h) copy. A mesh is shared through the process-wide mesh
// cache by its resolved path and counts the mesh objects that hold it; the last one to let go
// takes it out of the cache and destroys it.
//
// Without a video device (the server's side of the process before a device exists, or a
// process without one) a mesh keeps its groups, nodes and named points and makes no device
// resources and no shaders: the server reads node and point names and positions from meshes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"
#include "render/MeshFile.h"
#include "render/VideoTypes.h"

class IndexBuffer;
class Shader;
class Texture;
class VertexBuffer;
class VertexFormat;
class Video;

// Device resources of one chunk, owned by the mesh; the counts are what the parts' ranges are
// checked against before a draw.
struct MeshChunk {
    VertexFormat* format = nullptr;
    std::vector<VertexBuffer*> buffers;  // one per stream
    IndexBuffer* indices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// A raw parameter's bytes: the material's shader points at them for as long as the mesh lives.
struct MeshMaterialParam {
    SharedName name;
    int32_t kind = 0;
    std::vector<uint8_t> value;  // empty for textures
};

struct MeshMaterial {
    std::vector<MeshMaterialParam> params;
    std::vector<Texture*> textures;  // owned
    Shader* shader = nullptr;        // owned; null when creation failed or without a device
};

struct MeshPart {
    int32_t chunk = 0;
    Shader* shader = nullptr;  // the material's shader; null for material -1 or out of range
    Range indices{0, 0};
    Range vertices{0, 0};
    uint32_t passMask = 0xFFFFFFFFu;  // until first computed
};

struct MeshGroup {
    MeshBox box{};
    std::vector<MeshPart> parts;
    uint32_t passMask = 0xFFFFFFFFu;  // OR of its parts' masks, until first computed
};

struct MeshNode {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    SharedName secondName;
    MeshBox box{};  // the group's box placed by the node; zero for version 0
    int32_t group = 0;
    uint8_t hidden = 0;
};

struct MeshPoint {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 second{0.0f, 0.0f, 0.0f};
};

class Mesh {
public:
    Mesh() = default;
    // Destroys every texture, shader and device resource of the mesh.
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Builds the mesh from the file at the resolved path with the mesh video device (none: no
    // device resources). A file that is not a valid mesh is logged and leaves the mesh empty.
    void Load(const SharedName& path);

    // Whether a part's chunk exists and its ranges lie inside that chunk's buffers.
    bool PartFits(const MeshPart& part) const;

    int32_t refCount = 0;
    Video* video = nullptr;
    SharedName path;
    std::vector<MeshChunk> chunks;
    std::vector<MeshMaterial> materials;
    std::vector<MeshGroup> groups;
    std::vector<MeshNode> nodes;
    std::vector<MeshPoint> points;

private:
    void BuildChunk(const MeshFileChunk& record, MeshChunk& chunk);
    void BuildMaterial(const MeshFileMaterial& record, MeshMaterial& material);
};

// The video device meshes are loaded with; null (the start) loads meshes without device resources.
void SetMeshVideo(Video* video);
Video* MeshVideo();

namespace MeshCache {

// The mesh of a model name for a mesh object: resolved through the model factory (with the
// not-found line), found in the cache by resolved path or loaded and added. An unknown name gives
// a new empty mesh outside the cache. The caller raises the reference count.
Mesh* Get(const SharedName& name);
// One holder less; at 0 the mesh leaves the cache and is destroyed.
void Release(Mesh* mesh);
// The meshes in the cache, in the order they were loaded.
const std::vector<Mesh*>& Meshes();

}  // namespace MeshCache

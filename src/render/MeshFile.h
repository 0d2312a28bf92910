// Mesh files (.ZVM): the records of one model file as the reader takes them from the bytes and
// the zvgen writer puts them back, with no video device involved. The mesh (Mesh.h) turns the
// records into device buffers and shaders on the client; the server uses only the nodes and the
// named points.
//
// Layout: "ZV2", four header words (the second is the kind, 3 for a mesh; the third the version
// 0 to 4), the model name, then chunks, materials, groups and nodes (by version) and the named
// points, each a count followed by that many records.
//
// The reader checks every count, string length, vertex element and index value against the
// file's size and the chunk it belongs to before anything is made: a file that fails is refused
// whole. References between sections (a part's chunk and material, a node's group) and a part's
// ranges are kept as written; the mesh draws such a part or node as nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"
#include "platform/gpu/GpuTypes.h"

inline constexpr int32_t kMeshFileKind = 3;
inline constexpr int32_t kMeshFileVersion = 4;  // the current version; 0 to 3 still load
inline constexpr int32_t kMeshParamTexture = 1;

// Centre and half extents, axis-aligned.
struct MeshBox {
    Vec3 centre;
    Vec3 halfExtents;
};
static_assert(sizeof(MeshBox) == 24);

struct MeshFileStream {
    uint8_t dynamic = 0;
    int32_t vertexSize = 0;
    std::vector<uint8_t> vertices;  // vertexCount x vertexSize bytes; empty when render data is skipped
};

struct MeshFileChunk {
    std::vector<plat::gpu::VertexElement> elements;  // without the closing element
    int32_t vertexCount = 0;
    std::vector<MeshFileStream> streams;
    int32_t indexCount = 0;
    std::vector<int32_t> indices;  // empty when render data is skipped
};

// Kind 1 names a texture file; any other kind carries raw bytes.
struct MeshFileParam {
    SharedName name;
    int32_t kind = 0;
    SharedName texture;
    std::vector<uint8_t> value;
};

struct MeshFileMaterial {
    SharedName shader;  // shader description file
    std::vector<MeshFileParam> params;
};

// A draw part: ranges of a chunk's vertices and indices drawn with one material (-1: none).
struct MeshFilePart {
    int32_t chunk;
    int32_t material;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstIndex;
    int32_t indexCount;
};
static_assert(sizeof(MeshFilePart) == 24);

struct MeshFileGroup {
    MeshBox box{};          // from version 4; zero before
    SharedName label;       // from version 3; not used by the game
    std::vector<MeshFilePart> parts;
};

struct MeshFileNode {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    int32_t unused = 0;
    SharedName secondName;
    int32_t group = 0;        // version 0: the node's own group, its index
    int32_t trailingWord = 0;  // from version 2; not used by the game
};

struct MeshFilePoint {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 second{0.0f, 0.0f, 0.0f};
};

struct MeshFile {
    int32_t headerWord0 = 0;
    int32_t kind = kMeshFileKind;
    int32_t version = kMeshFileVersion;
    int32_t headerWord3 = 0;
    SharedName modelName;
    std::vector<MeshFileChunk> chunks;
    std::vector<MeshFileMaterial> materials;
    std::vector<MeshFileGroup> groups;  // version 0: one per node, in node order
    std::vector<MeshFileNode> nodes;
    std::vector<MeshFilePoint> points;
};

enum class MeshReadMode {
    KeepRenderData,
    SkipRenderData,  // vertex bytes and index values are checked, then dropped
};

enum class MeshReadResult {
    Ok,
    NotValid,  // too short, wrong magic, or a section that does not hold together
    NotMesh,   // a kind other than 3
};

// Parses a whole mesh file. Logs nothing: `reason` (when given) names what broke a NotValid file.
// On anything but Ok, `out` is left empty.
MeshReadResult ParseMeshFile(const uint8_t* bytes, size_t size, MeshFile& out, MeshReadMode mode,
                             const char** reason = nullptr);

// How many "Please re-export" lines a file of this version with these groups and nodes logs:
// version 0 one; versions 1 and 2 one per group; version 1 one more per node.
int32_t MeshReexportLines(int32_t version, size_t groupCount, size_t nodeCount);

// The group's box placed by the node's rotation and position (scale ignored): the centre moved
// as a point, the half extents those of the axis-aligned box around the rotated box.
MeshBox PlaceBox(const MeshBox& box, const Vec3& position, const Quaternion& rotation);

/*
 * Parses mesh file bytes into a MeshFile through a bounds-checked ByteCursor. The order is a fixed
 * header, the model name, chunks of vertex elements, streams and indices, materials, groups and
 * nodes in a version-dependent layout, and then named points. Each section count is checked
 * against the smallest record it could hold. Every stream, element and index is checked against
 * its chunk, so later code can rely on the counts. Render data is copied, referenced in place or
 * skipped according to the read mode. Helpers give a chunk's index, the number of re-export
 * warnings for a version, and a node-placed box.
 */
#include "render/MeshFile.h"

#include <cmath>
#include <cstring>

#include "core/ByteCursor.h"

namespace {

// Three magic bytes plus four 4-byte words make the 19 bytes.
constexpr size_t kHeaderSize = 19;  // magic and four words; the model name follows
constexpr size_t kMinimumFileSize = 10;

// Smallest possible record of each section, so that a count can be checked against the bytes
// left before anything is allocated for it.
constexpr size_t kChunkMinBytes = 16;     // element, vertex, stream and index counts
constexpr size_t kStreamMinBytes = 5;     // dynamic flag and vertex size
constexpr size_t kMaterialMinBytes = 8;   // empty shader name and parameter count
constexpr size_t kParamMinBytes = 12;     // empty name, kind, and an empty value or texture name
constexpr size_t kGroupMinBytes = 4;      // part count (version 1 and 2)
constexpr size_t kNodeMinBytes = 56;      // empty names, placement, unused word, group or parts
constexpr size_t kPointMinBytes = 28;     // empty name and two vectors

bool ReadChunk(ByteCursor& in, MeshFileChunk& chunk, MeshReadMode mode) {
    // Keep copies vertex and index data into the chunk. Reference records pointers into the input
    // bytes, which stay valid only while the caller keeps them. Skip only steps over the data.
    // Every index is checked in all three modes.
    const bool keep = mode == MeshReadMode::KeepRenderData;
    const bool borrow = mode == MeshReadMode::ReferenceRenderData;
    const int32_t elementCount = in.Count(sizeof(plat::gpu::VertexElement));
    chunk.elements.resize(static_cast<size_t>(elementCount));
    // Elements are copied as raw structs, so the struct layout must match the file's.
    if (!in.Take(chunk.elements.data(), chunk.elements.size() * sizeof(plat::gpu::VertexElement))) return false;
    chunk.vertexCount = in.I32();
    if (!in.Ok()) return false;
    if (chunk.vertexCount < 0) return in.Fail("a chunk has a negative vertex count");

    const int32_t streamCount = in.Count(kStreamMinBytes);
    chunk.streams.resize(static_cast<size_t>(streamCount));
    for (MeshFileStream& stream : chunk.streams) {
        stream.dynamic = in.U8();
        stream.vertexSize = in.I32();
        if (!in.Ok()) return false;
        if (stream.vertexSize < 0) return in.Fail("a stream has a negative vertex size");
        // The product is taken in 64 bits so a huge count times a huge size cannot wrap. For
        // example, 100000 vertices of 64 bytes need 6400000 bytes left before any vector grows.
        const uint64_t bytes = static_cast<uint64_t>(chunk.vertexCount) * static_cast<uint64_t>(stream.vertexSize);
        if (bytes > in.Remaining()) return in.Fail("vertex data runs past the end of the file");
        if (keep) {
            stream.vertices.resize(static_cast<size_t>(bytes));
            in.Take(stream.vertices.data(), stream.vertices.size());
        } else {
            if (borrow) stream.borrowed = in.Here();
            in.Skip(static_cast<size_t>(bytes));
        }
    }
    // Every element must lie inside a vertex of a stream the chunk has, so that no draw reads
    // past a vertex buffer.
    for (const plat::gpu::VertexElement& e : chunk.elements) {
        if (e.stream >= chunk.streams.size()) return in.Fail("a vertex element names a missing stream");
        const uint32_t size = plat::gpu::DeclTypeSize(e.type);
        if (size == 0) return in.Fail("a vertex element has an unknown type");
        // For example, a 12-byte element at offset 12 in a 20-byte vertex gives 24 > 20 and fails.
        if (static_cast<int64_t>(e.offset) + size > chunk.streams[e.stream].vertexSize)
            return in.Fail("a vertex element lies outside its stream's vertex");
    }

    chunk.indexCount = in.Count(sizeof(int32_t));
    if (!in.Ok()) return false;
    if (keep) chunk.indices.resize(static_cast<size_t>(chunk.indexCount));
    // The pointer is taken before the loop reads past the indices, so it marks the first one.
    if (borrow) chunk.borrowedIndices = in.Here();
    for (int32_t i = 0; i < chunk.indexCount; ++i) {
        const int32_t index = in.I32();
        // Each index must name one of the chunk's vertices, so an index buffer built from them
        // never reaches past its vertex buffers.
        if (index < 0 || index >= chunk.vertexCount) return in.Fail("an index names a missing vertex");
        if (keep) chunk.indices[static_cast<size_t>(i)] = index;
    }
    return in.Ok();
}

bool ReadMaterial(ByteCursor& in, MeshFileMaterial& material, MeshReadMode mode) {
    // Raw values are kept in Reference mode as well as Keep mode, unlike vertex data; in Skip mode
    // Bytes steps over them.
    const bool keep = mode != MeshReadMode::SkipRenderData;
    material.shader = in.String();
    const int32_t paramCount = in.Count(kParamMinBytes);
    material.params.resize(static_cast<size_t>(paramCount));
    for (MeshFileParam& param : material.params) {
        param.name = in.String();
        param.kind = in.I32();
        // Texture parameters carry a texture name instead of a value.
        if (param.kind == kMeshParamTexture) {
            param.texture = in.String();
        } else {
            in.Bytes(keep ? &param.value : nullptr);
        }
        if (!in.Ok()) return false;
    }
    return in.Ok();
}

bool ReadParts(ByteCursor& in, std::vector<MeshFilePart>& parts) {
    const int32_t partCount = in.Count(sizeof(MeshFilePart));
    parts.resize(static_cast<size_t>(partCount));
    // Parts are copied as raw MeshFilePart structs, so that struct must match the file's record
    // byte for byte.
    return in.Take(parts.data(), parts.size() * sizeof(MeshFilePart));
}

// The node fields every version shares: name, placement, unused word, second name.
void ReadNodeHead(ByteCursor& in, MeshFileNode& node) {
    node.name = in.String();
    node.position = in.Read<Vec3>();
    node.rotation = in.Read<Quaternion>();
    node.scale = in.Read<Vec3>();
    node.unused = in.I32();
    node.secondName = in.String();
}

bool ReadGroupsAndNodes(ByteCursor& in, MeshFile& mesh) {
    // Version 0 has no separate groups. Each node is followed by its own parts, which become group
    // n, so nodes and groups match one to one.
    if (mesh.version == 0) {
        const int32_t nodeCount = in.Count(kNodeMinBytes);
        mesh.nodes.resize(static_cast<size_t>(nodeCount));
        mesh.groups.resize(static_cast<size_t>(nodeCount));
        for (int32_t n = 0; n < nodeCount; ++n) {
            MeshFileNode& node = mesh.nodes[static_cast<size_t>(n)];
            ReadNodeHead(in, node);
            node.group = n;
            if (!ReadParts(in, mesh.groups[static_cast<size_t>(n)].parts)) return false;
        }
        return in.Ok();
    }

    // Groups gain a box from version 4 and a label string from version 3. The minimum record grows
    // by the box size and by the label's length word.
    const size_t groupMinBytes = kGroupMinBytes + (mesh.version >= 4 ? sizeof(MeshBox) : 0) +
                                 (mesh.version >= 3 ? sizeof(int32_t) : 0);
    const int32_t groupCount = in.Count(groupMinBytes);
    mesh.groups.resize(static_cast<size_t>(groupCount));
    for (MeshFileGroup& group : mesh.groups) {
        if (mesh.version >= 4) group.box = in.Read<MeshBox>();
        if (mesh.version >= 3) group.label = in.String();
        if (!ReadParts(in, group.parts)) return false;
    }
    const int32_t nodeCount = in.Count(kNodeMinBytes);
    mesh.nodes.resize(static_cast<size_t>(nodeCount));
    for (MeshFileNode& node : mesh.nodes) {
        ReadNodeHead(in, node);
        // From version 1 a node names its group by index, and the index is left unchecked here.
        node.group = in.I32();
        if (mesh.version >= 2) node.trailingWord = in.I32();
    }
    return in.Ok();
}

bool ReadPoints(ByteCursor& in, MeshFile& mesh) {
    const int32_t pointCount = in.Count(kPointMinBytes);
    mesh.points.resize(static_cast<size_t>(pointCount));
    for (MeshFilePoint& point : mesh.points) {
        point.name = in.String();
        point.position = in.Read<Vec3>();
        point.second = in.Read<Vec3>();
    }
    return in.Ok();
}

}  // namespace

MeshReadResult ParseMeshFile(const uint8_t* bytes, size_t size, MeshFile& out, MeshReadMode mode,
                             const char** reason) {
    // out is reset first and filled only on success, so any failure leaves it empty.
    out = MeshFile();
    if (reason != nullptr) *reason = nullptr;
    // The data needs the magic Z, V, 2 and at least 10 bytes, or the result is NotValid with no
    // reason.
    if (bytes == nullptr || size < kMinimumFileSize || bytes[0] != 'Z' || bytes[1] != 'V' || bytes[2] != '2')
        return MeshReadResult::NotValid;
    // A header cut short reads its missing bytes as zeros, as the file stream does.
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, bytes, size < kHeaderSize ? size : kHeaderSize);
    int32_t words[4];
    std::memcpy(words, header + 3, sizeof(words));
    // The kind word is checked before the version, so a different kind of file with the same magic
    // is reported as NotMesh.
    if (words[1] != kMeshFileKind) return MeshReadResult::NotMesh;

    MeshFile mesh;
    mesh.headerWord0 = words[0];
    mesh.kind = words[1];
    mesh.version = words[2];
    mesh.headerWord3 = words[3];
    // For a file of 10 to 18 bytes the cursor starts empty and failed, and the final Ok check
    // turns the result into NotValid.
    ByteCursor in(bytes + (size < kHeaderSize ? size : kHeaderSize), size < kHeaderSize ? 0 : size - kHeaderSize);
    if (size < kHeaderSize) in.Fail("the file ends inside the header");
    // An unknown version does not stop reading at once; the failed cursor makes the final result
    // NotValid.
    if (mesh.version < 0 || mesh.version > kMeshFileVersion) in.Fail("the file has an unknown version");
    mesh.modelName = in.String();

    const int32_t chunkCount = in.Count(kChunkMinBytes);
    mesh.chunks.resize(static_cast<size_t>(chunkCount));
    for (MeshFileChunk& chunk : mesh.chunks) {
        // The first failing chunk stops the loop; the cursor stays failed and the later Ok check
        // reports it.
        if (!ReadChunk(in, chunk, mode)) break;
    }
    const int32_t materialCount = in.Count(kMaterialMinBytes);
    mesh.materials.resize(static_cast<size_t>(materialCount));
    for (MeshFileMaterial& material : mesh.materials) {
        if (!ReadMaterial(in, material, mode)) break;
    }
    const bool ok = in.Ok() && ReadGroupsAndNodes(in, mesh) && ReadPoints(in, mesh);
    if (!ok) {
        if (reason != nullptr) *reason = in.Reason();
        return MeshReadResult::NotValid;
    }
    out = std::move(mesh);
    return MeshReadResult::Ok;
}

int32_t MeshFileChunk::Index(size_t i) const {
    // Kept indices come from the vector. Borrowed ones are copied out byte-wise because the
    // pointer into the file need not be 4-byte aligned.
    if (borrowedIndices == nullptr) return indices[i];
    int32_t value;
    std::memcpy(&value, borrowedIndices + i * sizeof(int32_t), sizeof(value));
    return value;
}

int32_t MeshReexportLines(int32_t version, size_t groupCount, size_t nodeCount) {
    // Version 0 gives one line whatever the counts, version 1 gives one per group and per node,
    // version 2 one per group, and versions 3 and above none.
    if (version == 0) return 1;
    int32_t lines = 0;
    if (version == 1 || version == 2) lines += static_cast<int32_t>(groupCount);
    if (version == 1) lines += static_cast<int32_t>(nodeCount);
    return lines;
}

MeshBox PlaceBox(const MeshBox& box, const Vec3& position, const Quaternion& rotation) {
    // The rotation matrix gets the position in its fourth row, so TransformPoint rotates the
    // centre and then moves it.
    Matrix4 m = Matrix4::FromQuaternion(rotation);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    MeshBox placed;
    placed.centre = m.TransformPoint(box.centre);
    const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    float out[3];
    for (int j = 0; j < 3; ++j) {
        // Each placed half extent sums the absolute rotated contributions of the three original
        // ones, giving the axis-aligned box that encloses the rotated one. For example, a
        // 90-degree turn about z maps half extents (2, 1, 0.5) to (1, 2, 0.5).
        out[j] = std::fabs(m.m[0][j]) * h[0] + std::fabs(m.m[1][j]) * h[1] + std::fabs(m.m[2][j]) * h[2];
    }
    placed.halfExtents = {out[0], out[1], out[2]};
    return placed;
}

// libFuzzer target for the mesh-file reader. The input is taken as a whole .ZVM file: the reader
// must refuse it or return records whose every element, byte count and index value holds inside
// the chunk it belongs to. Every kept byte is read, so the sanitizer sees a record reaching past
// its buffer. Node boxes are placed as the mesh does, whatever the groups and nodes name.
#include <cstddef>
#include <cstdint>

#include "render/MeshFile.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

uint32_t Check(const MeshFile& m) {
    uint32_t sum = 0;
    for (const MeshFileChunk& c : m.chunks) {
        Require(c.vertexCount >= 0);
        Require(c.indices.size() == static_cast<size_t>(c.indexCount));
        for (const plat::gpu::VertexElement& e : c.elements) {
            Require(e.stream < c.streams.size());
            Require(e.offset + plat::gpu::DeclTypeSize(e.type) <=
                    static_cast<uint32_t>(c.streams[e.stream].vertexSize));
        }
        for (const MeshFileStream& s : c.streams) {
            Require(s.vertices.size() == static_cast<size_t>(c.vertexCount) * static_cast<size_t>(s.vertexSize));
            for (uint8_t b : s.vertices) sum += b;
        }
        for (int32_t i : c.indices) Require(i >= 0 && i < c.vertexCount);
    }
    for (const MeshFileMaterial& material : m.materials) {
        for (const MeshFileParam& p : material.params) {
            for (uint8_t b : p.value) sum += b;
            sum += static_cast<uint32_t>(p.name.Length() + p.texture.Length());
        }
    }
    for (const MeshFileGroup& g : m.groups) sum += static_cast<uint32_t>(g.parts.size());
    for (const MeshFileNode& n : m.nodes) {
        if (n.group >= 0 && static_cast<size_t>(n.group) < m.groups.size()) {
            const MeshBox placed = PlaceBox(m.groups[static_cast<size_t>(n.group)].box, n.position, n.rotation);
            sum += placed.halfExtents.x > 0.0f ? 1u : 0u;
        }
    }
    if (m.version == 0) Require(m.groups.size() == m.nodes.size());
    sum += static_cast<uint32_t>(MeshReexportLines(m.version, m.groups.size(), m.nodes.size()));
    for (const MeshFilePoint& p : m.points) sum += static_cast<uint32_t>(p.name.Length());
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (MeshReadMode mode : {MeshReadMode::KeepRenderData, MeshReadMode::SkipRenderData}) {
        MeshFile mesh;
        if (ParseMeshFile(data, size, mesh, mode) == MeshReadResult::Ok) {
            Require(mesh.version >= 0 && mesh.version <= kMeshFileVersion);
            volatile uint32_t sink = Check(mesh);
            (void)sink;
        } else {
            Require(mesh.chunks.empty() && mesh.nodes.empty() && mesh.points.empty());
        }
    }
    return 0;
}

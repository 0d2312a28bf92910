/*
 * Writes .ZVW world files from WorldFile records. Once the stream sizes pass Consistent, WriteZvw
 * writes the header and then nine sections in a fixed order, each list after its count, noting
 * where each section starts. The offsets and the end position reach the caller's ZvwLayout only
 * when the whole file was written and closed.
 */
#include "zvgen/ZvwWriter.h"

#include <cstdio>

#include "core/Stream.h"
#include "zvgen/RecordWriting.h"

namespace {

using namespace zvgen;

// Boxes are written as the centre and then the half extents, the same order for the world box,
// mesh boxes and placement boxes.
void WriteBox(FileOutputStream& out, const WorldBox& box) {
    WriteVec3(out, box.centre);
    WriteVec3(out, box.halfExtents);
}

bool Consistent(const SharedName& path, const WorldFile& world) {
    for (size_t c = 0; c < world.chunks.size(); ++c) {
        const WorldChunkRecord& chunk = world.chunks[c];
        for (const WorldStreamRecord& stream : chunk.streams) {
            // Here the stride belongs to the chunk and the count to each stream. The 64-bit
            // product keeps a large count × stride from overflowing; for example, 10 vertices at
            // stride 24 need 240 bytes.
            const int64_t expected = static_cast<int64_t>(stream.vertexCount) * chunk.stride;
            if (stream.vertexCount < 0 || static_cast<int64_t>(stream.vertices.size()) != expected) {
                std::fprintf(stderr, "%s: chunk %zu has a stream whose bytes are not vertex count x stride\n",
                             path.CStr(), c);
                return false;
            }
        }
    }
    return true;
}

void WriteChunk(FileOutputStream& out, const WorldChunkRecord& chunk) {
    WriteVertexElements(out, chunk.elements);
    out.WriteInt(chunk.stride);
    WriteCount(out, chunk.streams.size());
    for (const WorldStreamRecord& stream : chunk.streams) {
        out.WriteChar(static_cast<int8_t>(stream.dynamic));
        out.WriteInt(stream.vertexCount);
        out.WriteBytes(stream.vertices.data(), static_cast<int>(stream.vertices.size()));
    }
    WriteCount(out, chunk.indices.size());
    for (int32_t index : chunk.indices) out.WriteInt(index);
}

void WriteMaterial(FileOutputStream& out, const WorldMaterialRecord& material) {
    out.WriteString(material.effect);
    WriteMaterialParams(out, material.params, kWorldParamTexture);
}

void WriteMesh(FileOutputStream& out, const WorldMeshRecord& mesh) {
    WriteBox(out, mesh.box);
    out.WriteInt(mesh.reserved);
    WriteParts(out, mesh.parts);
}

void WriteObject(FileOutputStream& out, const WorldObjectRecord& object) {
    out.WriteString(object.name);
    out.WriteString(object.secondName);
    WriteVec3(out, object.position);
    WriteQuaternion(out, object.rotation);
    WriteVec3(out, object.scale);
    out.WriteInt(object.mesh);
    out.WriteInt(object.firstTriangle);
    out.WriteInt(object.triangleCount);
}

void WritePlacement(FileOutputStream& out, const WorldPlacementRecord& placement) {
    out.WriteString(placement.name);
    out.WriteString(placement.secondName);
    WriteVec3(out, placement.position);
    WriteQuaternion(out, placement.rotation);
    WriteVec3(out, placement.scale);
    out.WriteInt(placement.mesh);
    // The box and the extra word are present only when boxFlag is nonzero, so a reader must test
    // the flag before reading them.
    out.WriteInt(placement.boxFlag);
    if (placement.boxFlag != 0) {
        WriteBox(out, placement.box);
        out.WriteInt(placement.extra);
    }
}

}  // namespace

bool WriteZvw(const SharedName& path, const WorldFile& world, ZvwLayout* layout) {
    if (!Consistent(path, world)) return false;
    FileOutputStream out(path);
    if (!CheckOpen(out, path)) return false;
    // Offsets are collected in a local and copied out at the end, so a failed write leaves *layout
    // unchanged.
    ZvwLayout at;
    out.WriteMagic();
    out.WriteInt(world.headerWord0);
    out.WriteInt(world.kind);
    out.WriteInt(world.headerWord2);

    // Each offset is the stream position just before the section's count, or just before the box
    // for section 3.
    at.sectionOffset[1] = out.GetPosition();
    WriteCount(out, world.vertices.size());
    for (const Vec3& v : world.vertices) WriteVec3(out, v);

    at.sectionOffset[2] = out.GetPosition();
    WriteCount(out, world.triangles.size());
    for (const WorldTriangle& t : world.triangles) {
        for (int32_t v : t.vertices) out.WriteInt(v);
        out.WriteInt(t.extra);
    }

    at.sectionOffset[3] = out.GetPosition();
    WriteBox(out, world.box);

    at.sectionOffset[4] = out.GetPosition();
    WriteCount(out, world.chunks.size());
    for (const WorldChunkRecord& chunk : world.chunks) WriteChunk(out, chunk);

    at.sectionOffset[5] = out.GetPosition();
    WriteCount(out, world.materials.size());
    for (const WorldMaterialRecord& material : world.materials) WriteMaterial(out, material);

    at.sectionOffset[6] = out.GetPosition();
    WriteCount(out, world.meshes.size());
    for (const WorldMeshRecord& mesh : world.meshes) WriteMesh(out, mesh);

    at.sectionOffset[7] = out.GetPosition();
    WriteCount(out, world.objects.size());
    for (const WorldObjectRecord& object : world.objects) WriteObject(out, object);

    at.sectionOffset[8] = out.GetPosition();
    WriteCount(out, world.placements.size());
    for (const WorldPlacementRecord& placement : world.placements) WritePlacement(out, placement);

    at.sectionOffset[9] = out.GetPosition();
    WriteCount(out, world.helpers.size());
    for (const MissionHelper& helper : world.helpers) {
        out.WriteString(helper.name);
        WriteVec3(out, helper.position);
        WriteVec3(out, helper.aim);
    }
    // size is the position after the helper section, the end of everything written.
    at.size = out.GetPosition();

    if (!CloseWritten(out, path)) return false;
    // layout may be null when the caller does not need the offsets.
    if (layout) *layout = at;
    return true;
}

/*
 * Writes .ZVM mesh files from MeshFile records. WriteZvm first runs Consistent, so a record that
 * fails the checks never creates a file. It then writes the header words and model name, followed
 * by the chunks, the materials, the group and node section chosen by version, and the named
 * points. Each list is preceded by its count from WriteCount.
 */
#include "zvgen/ZvmWriter.h"

#include <cstdio>

#include "core/Stream.h"
#include "zvgen/RecordWriting.h"

namespace {

using namespace zvgen;

bool Consistent(const SharedName& path, const MeshFile& mesh) {
    // Versions from 0 to kMeshFileVersion are writable; any other version has no layout here.
    if (mesh.version < 0 || mesh.version > kMeshFileVersion) {
        std::fprintf(stderr, "%s: version %d cannot be written\n", path.CStr(), mesh.version);
        return false;
    }
    for (size_t c = 0; c < mesh.chunks.size(); ++c) {
        const MeshFileChunk& chunk = mesh.chunks[c];
        for (const MeshFileStream& stream : chunk.streams) {
            // The product is taken in 64 bits, so a large vertexCount × vertexSize cannot overflow
            // before the comparison. For example, 3 vertices of 32 bytes need exactly 96 bytes.
            const int64_t expected = static_cast<int64_t>(chunk.vertexCount) * stream.vertexSize;
            if (chunk.vertexCount < 0 || static_cast<int64_t>(stream.vertices.size()) != expected) {
                std::fprintf(stderr, "%s: chunk %zu has a stream whose bytes are not vertex count x size\n",
                             path.CStr(), c);
                return false;
            }
        }
    }
    // Version 0 writes each node with its group's parts inline, and WriteGroupsAndNodes indexes
    // mesh.groups with node.group without a bounds check, so every node's group must exist.
    if (mesh.version == 0) {
        for (const MeshFileNode& node : mesh.nodes) {
            if (node.group < 0 || static_cast<size_t>(node.group) >= mesh.groups.size()) {
                std::fprintf(stderr, "%s: node %s has no group to take its parts from\n", path.CStr(),
                             node.name.CStr());
                return false;
            }
        }
    }
    return true;
}

void WriteChunk(FileOutputStream& out, const MeshFileChunk& chunk) {
    WriteVertexElements(out, chunk.elements);
    out.WriteInt(chunk.vertexCount);
    WriteCount(out, chunk.streams.size());
    for (const MeshFileStream& stream : chunk.streams) {
        // The dynamic flag takes one byte, and the vertex bytes follow with no padding.
        out.WriteChar(static_cast<int8_t>(stream.dynamic));
        out.WriteInt(stream.vertexSize);
        out.WriteBytes(stream.vertices.data(), static_cast<int>(stream.vertices.size()));
    }
    WriteCount(out, chunk.indices.size());
    for (int32_t index : chunk.indices) out.WriteInt(index);
}

void WriteMaterial(FileOutputStream& out, const MeshFileMaterial& material) {
    out.WriteString(material.shader);
    WriteMaterialParams(out, material.params, kMeshParamTexture);
}

void WriteNodeHead(FileOutputStream& out, const MeshFileNode& node) {
    out.WriteString(node.name);
    WriteVec3(out, node.position);
    WriteQuaternion(out, node.rotation);
    WriteVec3(out, node.scale);
    out.WriteInt(node.unused);
    out.WriteString(node.secondName);
}

void WriteGroupsAndNodes(FileOutputStream& out, const MeshFile& mesh) {
    // Version 0 has no group section: a group's parts are repeated for each node that names it.
    if (mesh.version == 0) {
        WriteCount(out, mesh.nodes.size());
        for (const MeshFileNode& node : mesh.nodes) {
            WriteNodeHead(out, node);
            WriteParts(out, mesh.groups[static_cast<size_t>(node.group)].parts);
        }
        return;
    }
    WriteCount(out, mesh.groups.size());
    for (const MeshFileGroup& group : mesh.groups) {
        // Fields are added by version: boxes from 4, labels from 3 and each node's trailing word
        // from 2, so version 1 writes groups with their parts only.
        if (mesh.version >= 4) {
            WriteVec3(out, group.box.centre);
            WriteVec3(out, group.box.halfExtents);
        }
        if (mesh.version >= 3) out.WriteString(group.label);
        WriteParts(out, group.parts);
    }
    WriteCount(out, mesh.nodes.size());
    for (const MeshFileNode& node : mesh.nodes) {
        WriteNodeHead(out, node);
        out.WriteInt(node.group);
        if (mesh.version >= 2) out.WriteInt(node.trailingWord);
    }
}

}  // namespace

bool WriteZvm(const SharedName& path, const MeshFile& mesh) {
    if (!Consistent(path, mesh)) return false;
    FileOutputStream out(path);
    if (!CheckOpen(out, path)) return false;
    out.WriteMagic();
    out.WriteInt(mesh.headerWord0);
    out.WriteInt(mesh.kind);
    out.WriteInt(mesh.version);
    out.WriteInt(mesh.headerWord3);
    out.WriteString(mesh.modelName);
    WriteCount(out, mesh.chunks.size());
    for (const MeshFileChunk& chunk : mesh.chunks) WriteChunk(out, chunk);
    WriteCount(out, mesh.materials.size());
    for (const MeshFileMaterial& material : mesh.materials) WriteMaterial(out, material);
    WriteGroupsAndNodes(out, mesh);
    WriteCount(out, mesh.points.size());
    for (const MeshFilePoint& point : mesh.points) {
        out.WriteString(point.name);
        WriteVec3(out, point.position);
        WriteVec3(out, point.second);
    }
    return CloseWritten(out, path);
}

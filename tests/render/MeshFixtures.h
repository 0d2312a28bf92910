// Mesh file records for the mesh tests: a quad chunk, a sample model of any version with two
// groups, three nodes and two named points, and writing it where the model factory finds it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/ResourceFactory.h"
#include "render/MeshFile.h"
#include "zvgen/ZvmWriter.h"

namespace meshtest {

// Position (three floats) and one texture coordinate (two floats): 20 bytes.
inline std::vector<plat::gpu::VertexElement> QuadElements() {
    return {{0, 0, plat::gpu::kDeclFloat3, 0, plat::gpu::kDeclUsagePosition, 0},
            {0, 12, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsageTexCoord, 0}};
}

// A square of side 2 x size in the x-y plane at z = 0, two triangles, one stream.
inline MeshFileChunk QuadChunk(float size) {
    MeshFileChunk chunk;
    chunk.elements = QuadElements();
    chunk.vertexCount = 4;
    const float v[4][5] = {{-size, -size, 0, 0, 1}, {-size, size, 0, 0, 0}, {size, size, 0, 1, 0}, {size, -size, 0, 1, 1}};
    MeshFileStream stream;
    stream.vertexSize = 20;
    stream.vertices.resize(sizeof(v));
    std::memcpy(stream.vertices.data(), v, sizeof(v));
    chunk.streams.push_back(stream);
    chunk.indices = {0, 1, 2, 0, 2, 3};
    chunk.indexCount = 6;
    return chunk;
}

inline Quaternion QuarterTurnY() {
    const float s = 0.70710678f;
    return {0.0f, s, 0.0f, s};
}

// Two groups (the body: two parts of chunk 0 with materials 0 and 1; the blade: chunk 1 with no
// material), three nodes ("body", "blade_1", "blade_2" turned a quarter about y) and two points.
// Version 0 has one group per node instead: node i owns group i.
inline MeshFile SampleMesh(int32_t version) {
    MeshFile mesh;
    mesh.version = version;
    mesh.headerWord0 = 11;
    mesh.headerWord3 = -2;
    mesh.modelName = "Sample";
    mesh.chunks = {QuadChunk(1.0f), QuadChunk(0.5f)};

    MeshFileMaterial hull;
    hull.shader = "MeshTest.ZVS";
    MeshFileParam texture;
    texture.name = "DiffuseTex";
    texture.kind = kMeshParamTexture;
    texture.texture = "Hull.ZVT";
    MeshFileParam colour;
    colour.name = "Tint";
    colour.kind = 2;
    colour.value = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MeshFileParam none;
    none.name = "Nothing";
    none.kind = 7;
    hull.params = {texture, colour, none};
    MeshFileMaterial glass;
    glass.shader = "MeshGlass.ZVS";
    mesh.materials = {hull, glass};

    MeshFileGroup body;
    body.box = {{0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
    body.label = "body group";
    body.parts = {{0, 0, 0, 4, 0, 3}, {0, 1, 0, 4, 3, 3}};
    MeshFileGroup blade;
    blade.box = {{2.0f, 0.0f, 0.0f}, {4.0f, 0.25f, 0.5f}};
    blade.label = "blade group";
    blade.parts = {{1, -1, 0, 4, 0, 6}};

    MeshFileNode bodyNode;
    bodyNode.name = "body";
    bodyNode.position = {0.0f, 0.0f, 0.0f};
    bodyNode.scale = {1.0f, 1.0f, 1.0f};
    bodyNode.unused = 5;
    bodyNode.secondName = "second body";
    bodyNode.group = 0;
    bodyNode.trailingWord = 9;
    MeshFileNode blade1 = bodyNode;
    blade1.name = "blade_1";
    blade1.position = {0.0f, 3.0f, 0.0f};
    blade1.group = 1;
    MeshFileNode blade2 = blade1;
    blade2.name = "blade_2";
    blade2.rotation = QuarterTurnY();
    blade2.scale = {2.0f, 2.0f, 2.0f};
    mesh.nodes = {bodyNode, blade1, blade2};

    mesh.points = {{"gun_left", {-1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, 1.0f}},
                   {"gun_right", {1.0f, 0.5f, 2.0f}, {0.0f, 0.0f, 1.0f}}};

    if (version == 0) {
        mesh.groups = {body, blade, blade};
        for (int32_t i = 0; i < 3; ++i) mesh.nodes[static_cast<size_t>(i)].group = i;
    } else {
        mesh.groups = {body, blade};
    }
    for (MeshFileGroup& group : mesh.groups) {
        if (version < 4) group.box = MeshBox{};
        if (version < 3) group.label = SharedName();
    }
    if (version < 2) {
        for (MeshFileNode& node : mesh.nodes) node.trailingWord = 0;
    }
    return mesh;
}

// The model factory searches "Models" (as the engine sets it up) exactly once.
inline void UseModelsFolder() {
    for (const SharedName& folder : MeshFactory().Folders()) {
        if (folder == "Models") return;
    }
    MeshFactory().AddFolder("Models");
}

}  // namespace meshtest

// Fixtures for the world tests: a sample world that fills every section of the file format
// (terrain, three buildings, render chunks, materials, meshes, placements with and without
// their box, mission helpers), written by the zvgen writer; and a recording receiver for the
// server game and the mission.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/EntityDispatcher.h"
#include "core/MessageReceiver.h"
#include "game/world/WorldFile.h"

namespace worldtest {

struct Message {
    MessageId id;
    std::vector<uint8_t> payload;
    uint32_t size;
    uint32_t extra;
};

// Records every message; an optional hook runs first (to answer zvGeometryAdd, say).
class Recorder : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvTestRecorder"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestRecorder"); }
    bool CanHandle(MessageId) override { return true; }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        if (hook) hook(id, data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        messages.push_back({id, std::vector<uint8_t>(bytes, bytes + size), size, extra});
        return 1;
    }
    std::vector<Message> With(MessageId id) const {
        std::vector<Message> found;
        for (const Message& m : messages) {
            if (m.id == id) found.push_back(m);
        }
        return found;
    }
    std::vector<Message> messages;
    std::function<void(MessageId, void*)> hook;
};

// A dispatcher whose handles count up from a chosen value.
class CountingDispatcher : public EntityDispatcher {
public:
    explicit CountingDispatcher(uint32_t first) : next(first) {}
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next;
};

// Triangles of the sample world, each facing the side given: 0-1 the ground square (y = 0,
// 200 wide, up), 2-3 the refinery's wall (z = 10, x 10 to 20, +z), 4 the hidden rock (x = -30,
// -x), 5-6 the large building's wall (z = -20, x 35 to 45, +z), 7 the ground again, facing down.
inline constexpr int kSampleTriangles = 8;

inline WorldFile SampleWorld() {
    WorldFile world;
    world.headerWord0 = 7;
    world.headerWord2 = -3;
    world.vertices = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}, {10, 0, 10},
                      {20, 0, 10},     {20, 10, 10},   {10, 10, 10},  {-30, 0, 0},    {-30, 0, 10},
                      {-30, 10, 5},    {35, 0, -20},   {45, 0, -20},  {45, 10, -20},  {35, 10, -20}};
    world.triangles = {{{0, 2, 1}, 0},   {{0, 3, 2}, 11},   {{4, 5, 6}, 0},    {{4, 6, 7}, 0},
                       {{8, 9, 10}, -5}, {{11, 12, 13}, 0}, {{11, 13, 14}, 0}, {{0, 1, 2}, 99}};
    world.box = {{0, 50, 0}, {100, 50, 100}};

    WorldChunkRecord chunk;
    chunk.elements = {{0, 0, 2, 0, 0, 0}, {1, 0, 1, 0, 5, 0}};
    chunk.stride = 12;
    for (uint8_t s = 0; s < 2; ++s) {
        WorldStreamRecord stream;
        stream.dynamic = s;
        stream.vertexCount = 4;
        for (int i = 0; i < 4 * 12; ++i) stream.vertices.push_back(static_cast<uint8_t>(i * 3 + s));
        chunk.streams.push_back(stream);
    }
    chunk.indices = {0, 1, 2, 0, 2, 3};
    chunk.indexCount = 6;
    world.chunks = {chunk};

    WorldMaterialRecord textured;
    textured.effect = "Shaders\\Terrain.ZVS";
    WorldMaterialParamRecord texture;
    texture.name = "DiffuseTex";
    texture.kind = kWorldParamTexture;
    texture.texture = "Grass.ZVT";
    WorldMaterialParamRecord empty;
    empty.name = "Empty";
    empty.kind = 0;
    WorldMaterialParamRecord colour;
    colour.name = "Colour";
    colour.kind = 5;
    colour.value = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    textured.params = {texture, empty, colour};
    WorldMaterialRecord plain;
    plain.effect = "Shaders\\Plain.ZVS";
    world.materials = {textured, plain};

    WorldMeshRecord ground;
    ground.box = {{0, 0, 0}, {100, 1, 100}};
    ground.reserved = 42;
    ground.parts = {{0, 0, 0, 4, 0, 6}};
    WorldMeshRecord house;
    house.box = {{1, 5, 0}, {5, 5, 2}};
    house.parts = {{0, -1, 0, 3, 0, 3}, {0, 1, 1, 3, 3, 3}};
    world.meshes = {ground, house};

    auto object = [](const char* name, Vec3 position, Quaternion rotation, int mesh, int first, int count) {
        WorldObjectRecord o;
        o.name = name;
        o.secondName = "second";
        o.position = position;
        o.rotation = rotation;
        o.scale = {2, 2, 2};
        o.mesh = mesh;
        o.firstTriangle = first;
        o.triangleCount = count;
        return o;
    };
    // A quarter turn about y: (x, y, z) -> (z, y, -x).
    const Quaternion quarter{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    world.objects = {object("Terrain", {0, 0, 0}, {0, 0, 0, 1}, 0, 0, 2),
                     object("MyOilRefinery", {15, 0, 10}, quarter, 1, 2, 2),
                     object("novis_rock", {-30, 0, 5}, {0, 0, 0, 1}, 1, 4, 1),
                     object("Oase_Building", {40, 0, -20}, {0, 0, 0, 1}, 1, 5, 2),
                     object("Tree", {1, 0, 1}, {0, 0, 0, 1}, 1, 7, 0)};

    WorldPlacementRecord flat;
    flat.name = "Lamp";
    flat.secondName = "LampPost";
    flat.position = {3, 0, 4};
    flat.scale = {1, 1, 1};
    flat.mesh = 1;
    WorldPlacementRecord boxed = flat;
    boxed.name = "Crate";
    boxed.boxFlag = 1;
    boxed.box = {{1, 2, 3}, {4, 5, 6}};
    boxed.extra = 77;
    world.placements = {flat, boxed};

    world.helpers = {{"SPAWN_A", {10, 20, 30}, {10, 20, 0}},
                     {"MISSION_1", {0, 100, 0}, {0, 0, 0}},
                     {"SPAWN_B", {-5, 0, 0}, {-5, 0, 0}}};
    return world;
}

}  // namespace worldtest

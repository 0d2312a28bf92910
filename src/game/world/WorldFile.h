// World files (.ZVW): the records of every section as both halves of the world use them, the
// checked reader, and the keyword rules that make a placed object a building.
//
// Layout: "ZV2", three header words (the middle one is the kind, 4 for a world), then nine
// sections in a fixed order, each a count followed by that many records, with no tags or
// sizes between them: collision vertices, collision triangles, the world box, render chunks,
// materials, meshes, objects, placements and mission helpers.
//
// The reader takes the whole file in and checks every count, string length, index and
// triangle run against the file's size and the sections it refers to before anything of it is
// used: a file that fails is logged and treated like a missing world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"

inline constexpr int32_t kWorldFileKind = 4;

// Centre and half extents, axis-aligned in the frame of whatever the box belongs to.
struct WorldBox {
    Vec3 centre;
    Vec3 halfExtents;
};
static_assert(sizeof(WorldBox) == 24);

// Section 2: three indices into the collision vertices and a word the game does not read.
struct WorldTriangle {
    int32_t vertices[3];
    int32_t extra;
};
static_assert(sizeof(WorldTriangle) == 16);

// One vertex-declaration element as the video device takes it (without the closing element).
struct WorldVertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(WorldVertexElement) == 8);

struct WorldStreamRecord {
    uint8_t dynamic = 0;
    int32_t vertexCount = 0;
    std::vector<uint8_t> vertices;  // vertexCount x stride bytes; empty when render data is skipped
};

// Section 4: the vertex and index data that the draw parts of meshes refer to.
struct WorldChunkRecord {
    std::vector<WorldVertexElement> elements;
    int32_t stride = 0;
    std::vector<WorldStreamRecord> streams;
    int32_t indexCount = 0;
    std::vector<int32_t> indices;  // empty when render data is skipped
};

inline constexpr int32_t kWorldParamTexture = 1;

// A material parameter: kind 1 names a texture file, any other kind carries raw bytes.
struct WorldMaterialParamRecord {
    SharedName name;
    int32_t kind = 0;
    SharedName texture;
    std::vector<uint8_t> value;
};

// Section 5.
struct WorldMaterialRecord {
    SharedName effect;
    std::vector<WorldMaterialParamRecord> params;
};

// A draw part: a range of a chunk's vertices and indices drawn with one material (-1: none).
struct WorldPartRecord {
    int32_t chunk;
    int32_t material;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstIndex;
    int32_t indexCount;
};
static_assert(sizeof(WorldPartRecord) == 24);

// Section 6.
struct WorldMeshRecord {
    WorldBox box{};
    int32_t reserved = 0;
    std::vector<WorldPartRecord> parts;
};

// Section 7: one placed piece of scenery; its name decides whether it is a building.
struct WorldObjectRecord {
    SharedName name;
    SharedName secondName;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    int32_t mesh = 0;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
};

// Section 8. The box and the extra word are present in the file only when boxFlag is non-zero.
struct WorldPlacementRecord {
    SharedName name;
    SharedName secondName;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    int32_t mesh = 0;
    int32_t boxFlag = 0;
    WorldBox box{};
    int32_t extra = 0;
};

// Section 9: a named point that missions use, with the point it aims at.
struct MissionHelper {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 aim{0.0f, 0.0f, 0.0f};
};

struct WorldFile {
    int32_t headerWord0 = 0;
    int32_t kind = kWorldFileKind;
    int32_t headerWord2 = 0;
    std::vector<Vec3> vertices;
    std::vector<WorldTriangle> triangles;
    WorldBox box{};
    std::vector<WorldChunkRecord> chunks;
    std::vector<WorldMaterialRecord> materials;
    std::vector<WorldMeshRecord> meshes;
    std::vector<WorldObjectRecord> objects;
    std::vector<WorldPlacementRecord> placements;
    std::vector<MissionHelper> helpers;
};

// What a world file asks the readers to keep of it. Render data (vertex bytes and indices)
// is needed only by the client; the server checks it and drops it.
enum class WorldReadMode {
    KeepRenderData,
    SkipRenderData,
};

// Reads and checks the world file. On failure logs "%s is not a valid world" (missing, too
// short, bad magic, or any section that does not hold together) or "%s is not a world" (a
// kind other than 4), leaves `out` empty and returns false.
bool ReadWorldFile(const SharedName& fileName, WorldFile& out, WorldReadMode mode);
// The same over bytes already in memory; fileName only names the file in the log lines.
bool ParseWorldFile(const SharedName& fileName, const uint8_t* bytes, size_t size, WorldFile& out,
                    WorldReadMode mode);

enum class WorldObjectKind {
    Scenery,
    LargeTarget,  // a building of strength 50
    SmallTarget,  // a building of strength 25
};

struct WorldObjectClass {
    WorldObjectKind kind = WorldObjectKind::Scenery;
    int32_t strength = 0;        // 50, 25, or 0 for scenery
    bool containsNovis = false;  // the server hides such a building from everything but choppers
    bool startsNovis = false;    // the client never draws such an object
};

// The kind of a placed object from its upper-cased name: "BUILDING", "ENEMYBIG", "NOVIS" make a
// large target; only when none of them is found, "OASE", "OILREF", "SMALLENEMY" a small one.
WorldObjectClass ClassifyWorldObject(const SharedName& name);

/*
 * Generates the demo world as a WorldFile and writes it as Maps/World.ZVW. BuildDemoWorld resets
 * the file and sets up two vertex chunks with one shared 32-byte layout, plus three materials.
 * AddTerrain then fills chunk 0, and the buildings fill chunk 1. Every rendered vertex is also
 * stored in world coordinates in world.vertices, and every rendered triangle gets a collision
 * entry in world.triangles that indexes that list. Each object records its run of those triangles.
 * DemoTerrainHeight supplies the ground, and later steps also call it to seat masts and helpers.
 * The overall box is computed last.
 */
#include "zvgen/DemoWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zvgen/ZvwWriter.h"

namespace {

constexpr int kGrid = 128;         // terrain quads per side
constexpr float kCell = 40.0f;     // metres per quad: the world is 5120 across
constexpr int kTiles = 8;          // terrain objects per side, for culling
// 128 / 8 = 16 quads per tile side; kHalf is 2560, so the grid spans -2560 to 2560 on x and z.
constexpr int kTileQuads = kGrid / kTiles;
constexpr float kHalf = kGrid * kCell * 0.5f;
constexpr float kTownHeight = 12.0f;
constexpr float kTownHalfX = 420.0f;
constexpr float kTownHalfZ = 560.0f;

// Vertex declaration values of the video device: float2/float3 types; position, normal and
// texture coordinate usages.
constexpr uint8_t kFloat2 = 1;
constexpr uint8_t kFloat3 = 2;
constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageNormal = 3;
constexpr uint8_t kUsageTexcoord = 5;

struct Vertex {
    Vec3 position;
    Vec3 normal;
    float u, v;
};
// Keeps the stride and the element offsets 0, 12 and 24 in NewChunk in step with this struct, and
// lets AppendVertex copy it byte for byte.
static_assert(sizeof(Vertex) == 32);

float SmoothStep(float a, float b, float x) {
    // Needs b != a. t is clamped to [0, 1] and eased with 3t² - 2t³.
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How much of the town's flat ground a point lies in: 1 inside, falling to 0 over 200 m.
float TownWeight(float x, float z) {
    // outside is how far a point lies past the town's x or z edge, in 200 m units, and 0 inside.
    // For x = 520, z = 0: 100 / 200 = 0.5, and the smooth step gives 0.5, so the weight is 0.5.
    const float outside = std::max({(std::fabs(x) - kTownHalfX) / 200.0f, (std::fabs(z) - kTownHalfZ) / 200.0f, 0.0f});
    return 1.0f - SmoothStep(0.0f, 1.0f, outside);
}

// A small deterministic generator, so the world is the same on every build.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    float Next() {
        // A linear congruential step that wraps modulo 2^32. Next keeps the top 24 bits and
        // divides by 2^24, giving [0, 1).
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    // Draws from [lo, hi); every call takes one step of the sequence.
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

private:
    uint32_t state_;
};

void AppendVertex(std::vector<uint8_t>& bytes, const Vertex& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(v));
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return Vec3::Cross(a, b);
}

WorldChunkRecord NewChunk() {
    WorldChunkRecord chunk;
    // Position, normal and texcoord elements at byte offsets 0, 12 and 24 of one stream.
    chunk.elements = {{0, 0, kFloat3, 0, kUsagePosition, 0},
                      {0, 12, kFloat3, 0, kUsageNormal, 0},
                      {0, 24, kFloat2, 0, kUsageTexcoord, 0}};
    chunk.stride = sizeof(Vertex);
    chunk.streams.resize(1);
    return chunk;
}

WorldMaterialRecord Material(const char* effect, const char* texture) {
    WorldMaterialRecord material;
    material.effect = effect;
    WorldMaterialParamRecord param;
    param.name = "Tex0";
    param.kind = kWorldParamTexture;
    param.texture = texture;
    // Tex0 is the first parameter; each colour adds four floats as raw bytes.
    material.params.push_back(param);
    // White material colours: the lit programs multiply the lights by them.
    for (const char* colour : {"MatDiffuse", "MatAmbient"}) {
        WorldMaterialParamRecord white;
        white.name = colour;
        white.kind = 2;
        const float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(rgba);
        white.value.assign(bytes, bytes + sizeof(rgba));
        material.params.push_back(white);
    }
    return material;
}

Vec3 TerrainNormal(float x, float z) {
    // Central differences over half a cell each way. (-dx, 2e, -dz) is the cross of the z and x
    // tangents (0, dz, 2e) and (2e, dx, 0), scaled down by 2e, so flat ground gives (0, 1, 0).
    const float e = kCell * 0.5f;
    const float dx = DemoTerrainHeight(x + e, z) - DemoTerrainHeight(x - e, z);
    const float dz = DemoTerrainHeight(x, z + e) - DemoTerrainHeight(x, z - e);
    Vec3 n{-dx, 2.0f * e, -dz};
    n.Normalise();
    return n;
}

WorldObjectRecord Object(const char* name, const Vec3& position, int32_t mesh, int32_t firstTriangle,
                         int32_t triangleCount) {
    WorldObjectRecord object;
    object.name = name;
    object.secondName = "";
    object.position = position;
    object.scale = {1.0f, 1.0f, 1.0f};
    object.mesh = mesh;
    object.firstTriangle = firstTriangle;
    object.triangleCount = triangleCount;
    return object;
}

// The terrain: one shared vertex grid in chunk 0, one mesh and one object per tile, each tile's
// collision triangles in one run.
void AddTerrain(WorldFile& world) {
    // Must run first on a fresh world. The grid's vertex numbers serve both as chunk indices and
    // as collision indices into world.vertices, which only works while the terrain's vertices
    // start that list at 0.
    WorldChunkRecord& chunk = world.chunks[0];
    WorldStreamRecord& stream = chunk.streams[0];
    // 129 vertices per row: 129² = 16641 in all.
    const int side = kGrid + 1;
    for (int iz = 0; iz < side; ++iz) {
        for (int ix = 0; ix < side; ++ix) {
            const float x = ix * kCell - kHalf;
            const float z = iz * kCell - kHalf;
            const Vec3 p{x, DemoTerrainHeight(x, z), z};
            // Texture coordinates repeat every 80 m, which is two cells.
            AppendVertex(stream.vertices, {p, TerrainNormal(x, z), x / 80.0f, z / 80.0f});
            world.vertices.push_back(p);
        }
    }
    stream.vertexCount = side * side;

    for (int tz = 0; tz < kTiles; ++tz) {
        for (int tx = 0; tx < kTiles; ++tx) {
            const int32_t firstIndex = static_cast<int32_t>(chunk.indices.size());
            const int32_t firstTriangle = static_cast<int32_t>(world.triangles.size());
            float low = 1e9f, high = -1e9f;
            for (int qz = tz * kTileQuads; qz < (tz + 1) * kTileQuads; ++qz) {
                for (int qx = tx * kTileQuads; qx < (tx + 1) * kTileQuads; ++qx) {
                    // i is the quad's corner at its lowest x and z.
                    const int32_t i = qz * side + qx;
                    // Clockwise seen from above: the face normal points up.
                    const int32_t quad[2][3] = {{i, i + side, i + 1}, {i + 1, i + side, i + side + 1}};
                    for (const auto& t : quad) {
                        chunk.indices.insert(chunk.indices.end(), {t[0], t[1], t[2]});
                        world.triangles.push_back({{t[0], t[1], t[2]}, 0});
                    }
                    // The tile's height range, taken from all four corners of each of its quads.
                    for (int32_t v : {i, i + 1, i + side, i + side + 1}) {
                        low = std::min(low, world.vertices[static_cast<size_t>(v)].y);
                        high = std::max(high, world.vertices[static_cast<size_t>(v)].y);
                    }
                }
            }
            const float x0 = tx * kTileQuads * kCell - kHalf;
            const float z0 = tz * kTileQuads * kCell - kHalf;
            const float halfTile = kTileQuads * kCell * 0.5f;
            WorldMeshRecord mesh;
            // The box is a centre plus half extents, with a half height of at least 1 so flat
            // tiles keep some depth. Tile (0, 0) has x0 = -2560 and halfTile = 320, so its centre
            // is at -2240.
            mesh.box = {{x0 + halfTile, (low + high) * 0.5f, z0 + halfTile},
                        {halfTile, std::max((high - low) * 0.5f, 1.0f), halfTile}};
            // The part's vertex range runs from the tile's first corner to its last, so it
            // includes the other tiles' vertices lying between. Tile (0, 0) gives 0 to 16 × 129 +
            // 16 = 2080, which is 2081 vertices.
            const int32_t firstVertex = tz * kTileQuads * side + tx * kTileQuads;
            const int32_t lastVertex = (tz + 1) * kTileQuads * side + (tx + 1) * kTileQuads;
            const int32_t indexCount = static_cast<int32_t>(chunk.indices.size()) - firstIndex;
            mesh.parts.push_back({0, 0, firstVertex, lastVertex - firstVertex + 1, firstIndex, indexCount});
            const int32_t meshIndex = static_cast<int32_t>(world.meshes.size());
            world.meshes.push_back(mesh);
            char name[32];
            std::snprintf(name, sizeof(name), "Terrain_%d_%d", tz, tx);
            // Placed at the origin, because the grid vertices are already in world coordinates.
            world.objects.push_back(Object(name, {0.0f, 0.0f, 0.0f}, meshIndex, firstTriangle,
                                           static_cast<int32_t>(world.triangles.size()) - firstTriangle));
        }
    }
}

// One box-shaped structure standing on the ground at `base`: walls in material 1, roof in
// material 2. Its name decides whether it is a building.
void AddBuilding(WorldFile& world, const char* name, const Vec3& base, const Vec3& half) {
    WorldChunkRecord& chunk = world.chunks[1];
    WorldStreamRecord& stream = chunk.streams[0];
    WorldMeshRecord mesh;
    // Local space has its origin at the bottom centre, so the box is centred half.y above `base`.
    mesh.box = {{0.0f, half.y, 0.0f}, half};
    const int32_t firstTriangle = static_cast<int32_t>(world.triangles.size());

    // The five visible faces as (centre direction, corner order): each quad's corners run so
    // that (b - a) x (c - a) points out of the box.
    struct Face {
        Vec3 normal;
        Vec3 u, v;  // half-size axes across the face
        int32_t material;
    };
    const Face faces[5] = {
        {{0, 0, -1}, {half.x, 0, 0}, {0, half.y, 0}, 1}, {{0, 0, 1}, {-half.x, 0, 0}, {0, half.y, 0}, 1},
        {{-1, 0, 0}, {0, 0, -half.z}, {0, half.y, 0}, 1}, {{1, 0, 0}, {0, 0, half.z}, {0, half.y, 0}, 1},
        {{0, 1, 0}, {half.x, 0, 0}, {0, 0, half.z}, 2},
    };
    for (const Face& face : faces) {
        const int32_t firstVertex = stream.vertexCount;
        const int32_t firstIndex = static_cast<int32_t>(chunk.indices.size());
        // The roof's normal.y lifts its centre to 2 × half.y; the side faces are centred at mid
        // height.
        const Vec3 centre{face.normal.x * half.x, half.y + face.normal.y * half.y, face.normal.z * half.z};
        // su and sv are each face half-size divided by 5. The texcoords then run from 0 to half/5
        // across a face 2 × half wide, so the texture repeats every 10 m.
        const float su = std::sqrt(face.u.x * face.u.x + face.u.y * face.u.y + face.u.z * face.u.z) / 5.0f;
        const float sv = std::sqrt(face.v.x * face.v.x + face.v.y * face.v.y + face.v.z * face.v.z) / 5.0f;
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        Vec3 local[4];
        for (int k = 0; k < 4; ++k) {
            local[k] = Vec3::Add(centre, Vec3::Add(Vec3::Scale(face.u, corners[k][0]), Vec3::Scale(face.v, corners[k][1])));
            // v is flipped, so the face's top edge gets texcoord 0.
            AppendVertex(stream.vertices, {local[k], face.normal, (corners[k][0] + 1) * 0.5f * su, (1 - corners[k][1]) * 0.5f * sv});
        }
        stream.vertexCount += 4;
        // The default triangles are (0, 1, 2) and (0, 2, 3). If their cross product points into
        // the box, they become (0, 2, 1) and (0, 3, 2).
        int32_t order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        const Vec3 n = Cross(Vec3::Sub(local[1], local[0]), Vec3::Sub(local[2], local[0]));
        if (n.x * face.normal.x + n.y * face.normal.y + n.z * face.normal.z < 0.0f) {
            order[0][1] = 2;
            order[0][2] = 1;
            order[1][1] = 3;
            order[1][2] = 2;
        }
        // Render vertices stay local, while the collision copies are moved to world space by
        // adding `base`.
        const int32_t base0 = static_cast<int32_t>(world.vertices.size());
        for (const Vec3& p : local) world.vertices.push_back(Vec3::Add(base, p));
        for (const auto& t : order) {
            chunk.indices.insert(chunk.indices.end(), {firstVertex + t[0], firstVertex + t[1], firstVertex + t[2]});
            world.triangles.push_back({{base0 + t[0], base0 + t[1], base0 + t[2]}, 0});
        }
        // Each face is its own part in chunk 1, with its material, 4 vertices and 6 indices.
        mesh.parts.push_back({1, face.material, firstVertex, 4, firstIndex, 6});
    }
    const int32_t meshIndex = static_cast<int32_t>(world.meshes.size());
    world.meshes.push_back(mesh);
    world.objects.push_back(Object(name, base, meshIndex, firstTriangle,
                                   static_cast<int32_t>(world.triangles.size()) - firstTriangle));
}

// Blocks of houses along two streets either side of the valley floor's north-south road, towers
// at the centre, oil tanks at the northern end; the middle of the road stays open for the
// choppers' start at the origin.
void AddTown(WorldFile& world) {
    // A fixed seed gives the same layout every build. Each lot draws the same number of values, so
    // adding or removing a draw shifts every later building.
    Lcg random(1413);
    int house = 0;
    int tower = 0;
    char name[40];
    for (float z = -480.0f; z <= 480.0f; z += 80.0f) {
        for (float x : {-330.0f, -240.0f, -130.0f, 130.0f, 240.0f, 330.0f}) {
            // About 15% of the lots are skipped.
            if (random.Next() < 0.15f) continue;  // an empty lot
            // Only the x = ±130 columns on the rows with z from -160 to 160 qualify, so there are
            // at most 10 towers.
            const bool centre = std::fabs(z) < 170.0f && std::fabs(x) < 200.0f;
            // The house sizes are drawn even for a tower lot and then replaced, so the sequence
            // stays aligned.
            Vec3 half{random.Range(12.0f, 22.0f), random.Range(6.0f, 14.0f), random.Range(12.0f, 24.0f)};
            if (centre) {
                half = {random.Range(14.0f, 18.0f), random.Range(25.0f, 45.0f), random.Range(14.0f, 18.0f)};
                std::snprintf(name, sizeof(name), "Building_Tower%02d", ++tower);
            } else {
                std::snprintf(name, sizeof(name), "Building_House%02d", ++house);
            }
            // Jittered by up to ±8 m on x and ±6 m on z, at the town's flattened ground height.
            const Vec3 at{x + random.Range(-8.0f, 8.0f), kTownHeight, z + random.Range(-6.0f, 6.0f)};
            AddBuilding(world, name, at, half);
        }
    }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof(name), "OilRefTank%02d", i + 1);
        const float r = random.Range(9.0f, 13.0f);
        // r serves as both the x and the z half size, giving square footprints.
        AddBuilding(world, name, {-200.0f + i * 100.0f, kTownHeight, 620.0f}, {r, random.Range(8.0f, 12.0f), r});
    }
}

// Landmarks: hangars by the southern start, and radio masts on the hills either side of the
// valley (scenery: they cannot be destroyed).
void AddLandmarks(WorldFile& world) {
    char name[40];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof(name), "Building_Hangar%02d", i + 1);
        AddBuilding(world, name, {-120.0f + 120.0f * static_cast<float>(i), kTownHeight, -700.0f}, {40.0f, 14.0f, 30.0f});
    }
    const float masts[6][2] = {{-1300, -900}, {-1500, 600}, {-1100, 1700}, {1200, -1400}, {1350, 400}, {1700, 1500}};
    for (int i = 0; i < 6; ++i) {
        std::snprintf(name, sizeof(name), "RadioMast%02d", i + 1);
        const float x = masts[i][0], z = masts[i][1];
        // Sunk a little into the slope so no side floats.
        AddBuilding(world, name, {x, DemoTerrainHeight(x, z) - 6.0f, z}, {3.0f, 55.0f, 3.0f});
    }
}

void AddHelpers(WorldFile& world) {
    world.helpers.push_back({"MISSION_1", {0.0f, 160.0f, -900.0f}, {0.0f, 160.0f, 0.0f}});
    const float x = 1500.0f, z = 1300.0f;
    // Placed 180 m above the ground at (1500, 1300).
    world.helpers.push_back({"MISSION_2", {x, DemoTerrainHeight(x, z) + 180.0f, z}, {0.0f, 160.0f, 0.0f}});
}

}  // namespace

float DemoTerrainHeight(float x, float z) {
    // A raised rim measured by the larger of |x| and |z|: it starts at 72% of kHalf, about 1843 m
    // out, and reaches 420 m at the edge.
    const float ring = 420.0f * SmoothStep(0.72f, 1.0f, std::max(std::fabs(x), std::fabs(z)) / kHalf);
    // side is 0 along x = 0 and about 0.63 at |x| = 700, so the hills rise away from the valley
    // axis.
    const float side = 1.0f - std::exp(-(x * x) / (700.0f * 700.0f));
    const float hills = side * (150.0f + 70.0f * std::sin(x * 0.0029f + 1.3f) * std::cos(z * 0.0021f) +
                                40.0f * std::sin((x - z) * 0.0047f));
    const float ripple = 8.0f * std::sin(x * 0.013f) * std::sin(z * 0.011f);
    const float valleyFloor = kTownHeight + 6.0f * std::sin(z * 0.0017f);
    const float h = valleyFloor + hills + ripple + ring;
    const float town = TownWeight(x, z);
    // Blends towards kTownHeight by the town weight, so inside the town the ground is exactly 12.
    return h + (kTownHeight - h) * town;
}

void BuildDemoWorld(WorldFile& world) {
    // The reset lets a reused WorldFile start empty, as AddTerrain's indexing needs.
    world = WorldFile{};
    world.chunks = {NewChunk(), NewChunk()};
    // Material 0 is the terrain, 1 the walls and 2 the roofs, as the terrain and building parts
    // use them.
    world.materials = {Material("Terrain.ZVS", "Textures\\Terrain.ZVT"),
                       Material("Building.ZVS", "Textures\\Building.ZVT"),
                       Material("Building.ZVS", "Textures\\Roof.ZVT")};
    AddTerrain(world);
    AddTown(world);
    AddLandmarks(world);
    AddHelpers(world);

    float low = 1e9f, high = -1e9f;
    for (const Vec3& v : world.vertices) {
        low = std::min(low, v.y);
        high = std::max(high, v.y);
    }
    // The box spans the full grid on x and z, with its height padded by 100 m.
    world.box = {{0.0f, (low + high) * 0.5f, 0.0f}, {kHalf, (high - low) * 0.5f + 100.0f, kHalf}};
}

bool MakeDemoWorld(const std::filesystem::path& outDir, std::string* error) {
    WorldFile world;
    BuildDemoWorld(world);
    std::error_code code;
    std::filesystem::create_directories(outDir / "Maps", code);
    const std::string target = (outDir / "Maps" / "World.ZVW").string();
    // error must not be null; a directory that could not be made shows up here as a failed write.
    if (!WriteZvw(SharedName(target.c_str()), world)) {
        *error = "cannot write " + target;
        return false;
    }
    std::printf("zvgen: wrote %s (%zu triangles, %zu objects)\n", target.c_str(), world.triangles.size(),
                world.objects.size());
    return true;
}

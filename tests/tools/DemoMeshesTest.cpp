// The demo models: solids wound so their faces look outwards (the device culls the others),
// every model a valid mesh file, and the node and point names the game looks for present.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/MeshBuilder.h"

namespace {

// One triangle's corners, plus the normal stored with its first vertex, which the winding check
// compares with the face normal.
struct Tri {
    Vec3 a, b, c, stored;  // corners and the normal kept in the vertices
};

// The triangles of a one-chunk model built by MeshBuilder.
std::vector<Tri> Triangles(const MeshFile& mesh) {
    // Reads only chunk 0 and its stream 0. The position is at offset 0 and the normal at byte 12
    // of each kVertexSize-byte vertex. Only the first vertex's normal is kept; the other two go
    // into the scratch n.
    std::vector<Tri> out;
    const MeshFileChunk& chunk = mesh.chunks.at(0);
    const uint8_t* bytes = chunk.streams.at(0).vertices.data();
    auto vertex = [&](int32_t index, Vec3& position, Vec3& normal) {
        std::memcpy(&position, bytes + static_cast<size_t>(index) * MeshBuilder::kVertexSize, sizeof(Vec3));
        std::memcpy(&normal, bytes + static_cast<size_t>(index) * MeshBuilder::kVertexSize + 12, sizeof(Vec3));
    };
    // Indices are taken in threes and a trailing one or two are skipped. With 7 indices, triangles
    // start at 0 and 3 only.
    for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
        Tri t{};
        Vec3 n;
        vertex(chunk.indices[i], t.a, t.stored);
        vertex(chunk.indices[i + 1], t.b, n);
        vertex(chunk.indices[i + 2], t.c, n);
        out.push_back(t);
    }
    return out;
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Clockwise seen from the front: the face normal of a left-handed frame.
Vec3 Winding(const Tri& t) {
    // The length of (b − a) × (c − a) is twice the triangle's area, so a zero-area triangle yields
    // a zero vector.
    return Vec3::Cross(Vec3::Sub(t.b, t.a), Vec3::Sub(t.c, t.a));
}

// Each solid is built under one rotated and moved placement. Every triangle that is not degenerate
// must have its winding normal pointing away from the solid's centre and agreeing with its stored
// vertex normal.
TEST(MeshBuilder, SolidsFaceOutwards) {
    const Vec3 centre{3.0f, -2.0f, 5.0f};
    const Matrix4 place = Place(centre, AxisAngle({0.0f, 0.6f, 0.8f}, 0.7f));
    struct Case {
        const char* name;
        void (*build)(MeshBuilder&, const Matrix4&);
        float centreZ;  // the solid's centre along its own z
    };
    const Case cases[] = {
        {"box", [](MeshBuilder& b, const Matrix4& p) { b.Box(p, {1.0f, 2.0f, 3.0f}); }, 0.0f},
        {"cylinder", [](MeshBuilder& b, const Matrix4& p) { b.Cylinder(p, 1.0f, 0.6f, 4.0f, 9); }, 2.0f},
        {"cone", [](MeshBuilder& b, const Matrix4& p) { b.Cylinder(p, 1.0f, 0.0f, 4.0f, 9); }, 1.0f},
        {"ellipsoid", [](MeshBuilder& b, const Matrix4& p) { b.Ellipsoid(p, {1.0f, 2.0f, 3.0f}, 10, 7); }, 0.0f},
    };
    for (const Case& c : cases) {
        MeshBuilder builder;
        builder.AddMaterial("Any.ZVS");
        builder.AddNode("n", builder.BeginGroup("g"), {0.0f, 0.0f, 0.0f});
        c.build(builder, place);
        // The reference point goes through the same placement as the solid, so both are compared
        // in the same frame.
        const Vec3 solidCentre = place.TransformPoint({0.0f, 0.0f, c.centreZ});
        const std::vector<Tri> tris = Triangles(builder.Finish("m"));
        ASSERT_FALSE(tris.empty()) << c.name;
        for (const Tri& t : tris) {
            const Vec3 w = Winding(t);
            if (Dot(w, w) < 1e-12f) continue;  // a sliver at a pole
            const Vec3 middle = Vec3::Scale(Vec3::Add(Vec3::Add(t.a, t.b), t.c), 1.0f / 3.0f);
            // The triangle counts as outward when its winding normal and the vector from the
            // centre to its middle have a positive dot product.
            EXPECT_GT(Dot(w, Vec3::Sub(middle, solidCentre)), 0.0f) << c.name;
            EXPECT_GT(Dot(w, t.stored), 0.0f) << c.name;
        }
    }
}

// The boxes at x = ±1 with size 1 span −2 to 2, which gives group 0 a centre of 0 and a half
// extent of 2. This shows the size acts as half extents, as in group 1's 0.5 box.
TEST(MeshBuilder, GroupsGetOnePartPerMaterialAndTheirBox) {
    MeshBuilder builder;
    const int32_t plain = builder.AddMaterial("Plain.ZVS");
    const int32_t glow = builder.AddMaterial("Glow.ZVS");
    const int32_t first = builder.BeginGroup("first");
    builder.Box(Place({1.0f, 0.0f, 0.0f}), {1.0f, 1.0f, 1.0f});
    builder.SetMaterial(glow);
    builder.Box(Place({-1.0f, 0.0f, 0.0f}), {1.0f, 1.0f, 1.0f});
    // Set between the second box and the second group, so the second group's box is built with the
    // plain material.
    builder.SetMaterial(plain);
    const int32_t second = builder.BeginGroup("second");
    builder.Box(Place({0.0f, 5.0f, 0.0f}), {0.5f, 0.5f, 0.5f});
    builder.AddNode("a", first, {0.0f, 0.0f, 0.0f});
    builder.AddNode("b", second, {0.0f, 1.0f, 0.0f});
    const MeshFile mesh = builder.Finish("m");

    ASSERT_EQ(mesh.groups.size(), 2u);
    ASSERT_EQ(mesh.groups[0].parts.size(), 2u);
    EXPECT_EQ(mesh.groups[0].parts[0].material, plain);
    EXPECT_EQ(mesh.groups[0].parts[1].material, glow);
    // Each box contributes 36 indices, so the glow part starts where the plain part's 36 end.
    EXPECT_EQ(mesh.groups[0].parts[0].indexCount, 36);
    EXPECT_EQ(mesh.groups[0].parts[1].firstIndex, 36);
    EXPECT_EQ(mesh.groups[0].box.centre.x, 0.0f);
    EXPECT_EQ(mesh.groups[0].box.halfExtents.x, 2.0f);
    EXPECT_EQ(mesh.groups[1].box.centre.y, 5.0f);
    EXPECT_EQ(mesh.groups[1].box.halfExtents.z, 0.5f);
    // 108 = 3 boxes × 36, so the chunk holds one vertex per index with none shared between
    // triangles.
    EXPECT_EQ(mesh.chunks[0].vertexCount, 108);
}

// Counts the names that begin with prefix; rfind(prefix, 0) can only match at position 0.
int CountStartingWith(const std::vector<MeshFileNode>& nodes, const std::string& prefix) {
    int n = 0;
    for (const MeshFileNode& node : nodes) n += std::string(node.name.CStr()).rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Every file is parsed with render data kept, and each model's chunk 0 must hold at most 65536
// vertices.
TEST(DemoMeshes, EveryModelIsWrittenAndReadsBack) {
    zvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoMeshes(dir.Path(), &error)) << error;
    for (const char* file : {"Choppers/Hawk/Body.ZVM", "Choppers/Viper/Body.ZVM", "Enemies/Fighter.ZVM", "Enemies/Bomber.ZVM",
                             "Enemies/Blimp.ZVM", "Models/Debris_Expl1.ZVM", "Models/Fighter_Debris3.ZVM",
                             "Models/Debris_Building2.ZVM", "Models/Debris_Chopper1.ZVM"}) {
        const std::string bytes = zvtest::ReadFile(dir / file);
        MeshFile mesh;
        const char* reason = nullptr;
        ASSERT_EQ(ParseMeshFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mesh,
                                MeshReadMode::KeepRenderData, &reason),
                  MeshReadResult::Ok)
            << file << ": " << (reason ? reason : "");
        EXPECT_FALSE(mesh.nodes.empty()) << file;
        EXPECT_LE(mesh.chunks[0].vertexCount, 65536) << file << " must keep 16-bit indices";
    }
}

TEST(DemoMeshes, ChoppersHaveTheAnimatedAndFiringNodes) {
    // Both bodies are built in memory here rather than read back from files.
    for (const MeshFile& body : {BuildHawkBody(), BuildViperBody()}) {
        SCOPED_TRACE(body.modelName.CStr());
        EXPECT_EQ(CountStartingWith(body.nodes, "Heli blades [main]"), 1);
        EXPECT_EQ(CountStartingWith(body.nodes, "Heli blades [back]"), 1);
        const int guns = CountStartingWith(body.nodes, "vulcan_rotate");
        EXPECT_GE(guns, 1);
        EXPECT_EQ(CountStartingWith(body.nodes, "vulcan_static"), guns);
        EXPECT_EQ(CountStartingWith(body.nodes, "vulcan_flame"), guns);
        EXPECT_GE(CountStartingWith(body.nodes, "Mini Rockets"), 4);
        // The flames draw with the additive material; the rest with the lit one.
        for (const MeshFileNode& node : body.nodes) {
            const bool isFlame = std::string(node.name.CStr()).rfind("vulcan_flame", 0) == 0;
            // node.group indexes groups and part.material indexes materials. Every part of a flame
            // node's group must use kDemoMeshFlameShader, and every other part must not.
            for (const MeshFilePart& part : body.groups[static_cast<size_t>(node.group)].parts) {
                const SharedName& shader = body.materials[static_cast<size_t>(part.material)].shader;
                EXPECT_EQ(shader == kDemoMeshFlameShader, isFlame) << node.name.CStr();
            }
        }
    }
    // The two types look different: the Hawk has one chin gun, the Viper two wing guns.
    EXPECT_EQ(CountStartingWith(BuildHawkBody().nodes, "vulcan_rotate"), 1);
    EXPECT_EQ(CountStartingWith(BuildViperBody().nodes, "vulcan_rotate"), 2);
}

TEST(DemoMeshes, EnemiesCarryGunPointsAheadOfTheirCentre) {
    const MeshFile fighter = BuildFighter();
    int guns = 0;
    for (const MeshFilePoint& point : fighter.points) {
        // Only points whose names start with "gun" are counted, and each must sit at positive z,
        // ahead of the centre.
        if (std::string(point.name.CStr()).rfind("gun", 0) != 0) continue;
        ++guns;
        EXPECT_GT(point.position.z, 0.0f);
    }
    EXPECT_EQ(guns, 2);
    EXPECT_TRUE(BuildBlimp().points.empty());
    // Sizes that tell them apart: the blimp is the largest, the fighter the smallest.
    auto length = [](const MeshFile& m) { return m.groups[0].box.halfExtents.z; };
    EXPECT_LT(length(fighter), length(BuildBomber()));
    EXPECT_LT(length(BuildBomber()), length(BuildBlimp()));
}

}  // namespace

// Meshes and mesh objects without a video device, as the server uses them: the cache keyed by
// the resolved path and its reference counts, the log lines of old and broken files, node boxes,
// the object's own copies of nodes and points, and its box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "render/Mesh.h"
#include "render/MeshObject.h"

namespace {

using namespace meshtest;

class MeshCacheTest : public ::testing::Test {
protected:
    MeshCacheTest() {
        UseModelsFolder();
        SetMeshVideo(nullptr);
        std::filesystem::create_directories(dir / "Models");
    }
    ~MeshCacheTest() override { EXPECT_TRUE(MeshCache::Meshes().empty()) << "a test left a mesh in the cache"; }

    static void WriteModel(const std::string& name, const MeshFile& mesh) {
        ASSERT_TRUE(WriteZvm(SharedName(("Models\\" + name).c_str()), mesh));
    }

    zvtest::TempDir dir;
};

void ExpectBox(const MeshBox& box, Vec3 centre, Vec3 half) {
    EXPECT_NEAR(box.centre.x, centre.x, 1e-5f);
    EXPECT_NEAR(box.centre.y, centre.y, 1e-5f);
    EXPECT_NEAR(box.centre.z, centre.z, 1e-5f);
    EXPECT_NEAR(box.halfExtents.x, half.x, 1e-5f);
    EXPECT_NEAR(box.halfExtents.y, half.y, 1e-5f);
    EXPECT_NEAR(box.halfExtents.z, half.z, 1e-5f);
}

TEST_F(MeshCacheTest, CurrentVersionPlacesEachNodesGroupBox) {
    WriteModel("Sample.ZVM", SampleMesh(4));
    zvtest::LogCapture log;
    MeshObject object(SharedName("Sample.ZVM"));

    EXPECT_FALSE(log.Contains("Please re-export"));
    ASSERT_EQ(object.nodes.size(), 3u);
    EXPECT_EQ(object.nodes[1].group, 1);
    ExpectBox(object.nodes[0].box, {0, 1, 0}, {1, 2, 3});
    ExpectBox(object.nodes[1].box, {2, 3, 0}, {4, 0.25f, 0.5f});
    // The quarter turn lays the blade along z; the node's scale of 2 is not applied.
    ExpectBox(object.nodes[2].box, {0, 3, -2}, {0.5f, 0.25f, 4});
    // The object's box holds all three: x from -2 to 6, y from -1 to 3.25, z from -6 to 3.
    ExpectBox(object.box, {2.0f, 1.125f, -1.5f}, {4.0f, 2.125f, 4.5f});

    ASSERT_EQ(object.points.size(), 2u);
    EXPECT_EQ(object.FindPoint("gun"), 0);
    EXPECT_EQ(object.FindPoint("gun", 1), 1);
    EXPECT_EQ(object.FindNode("blade_", 2), 2);
    EXPECT_EQ(object.FindNode("rotor"), -1);
    // Without a device nothing is made to draw with, and no part has a pass.
    EXPECT_EQ(object.passMask, 0u);
    EXPECT_EQ(object.GetMesh()->chunks[0].format, nullptr);
    EXPECT_EQ(object.GetMesh()->chunks[0].indexCount, 6u);
}

TEST_F(MeshCacheTest, OldVersionsLoadWithTheirReexportLines) {
    struct Case {
        int32_t version;
        int lines;
    };
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 2}, Case{3, 0}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        WriteModel("Old.ZVM", SampleMesh(c.version));
        zvtest::LogCapture log(0);
        MeshObject object(SharedName("Old.ZVM"));
        EXPECT_EQ(log.Count("Please re-export MODELS\\OLD.ZVM"), c.lines);
        ASSERT_EQ(object.nodes.size(), 3u);
        ASSERT_EQ(object.GetMesh()->groups.size(), c.version == 0 ? 3u : 2u);
        if (c.version == 0) {
            for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(object.nodes[static_cast<size_t>(i)].group, i);
        }
        // Without group boxes every node's box is the zero box moved to the node.
        ExpectBox(object.nodes[2].box, c.version == 0 ? Vec3{0, 0, 0} : Vec3{0, 3, 0}, {0, 0, 0});
    }
}

TEST_F(MeshCacheTest, BrokenFilesGiveEmptyCachedMeshes) {
    zvtest::WriteFile(dir / "Models/NINE.ZVM", "ZV2345678");
    std::string notMesh = zvtest::ReadFile((WriteModel("Kind.ZVM", SampleMesh(4)), dir / "Models/Kind.ZVM"));
    notMesh[7] = 4;
    zvtest::WriteFile(dir / "Models/Kind.ZVM", notMesh);
    std::string cut = zvtest::ReadFile((WriteModel("Cut.ZVM", SampleMesh(4)), dir / "Models/Cut.ZVM"));
    zvtest::WriteFile(dir / "Models/Cut.ZVM", cut.substr(0, cut.size() - 3));

    struct Case {
        const char* name;
        const char* line;
    };
    for (const Case c : {Case{"Nine.ZVM", "MODELS\\NINE.ZVM is not a valid mesh"},
                         Case{"Kind.ZVM", "MODELS\\KIND.ZVM is not a mesh"},
                         Case{"Cut.ZVM", "MODELS\\CUT.ZVM is not a valid mesh"}}) {
        zvtest::LogCapture log;
        MeshObject first{SharedName(c.name)};
        EXPECT_EQ(log.Count(c.line), 1) << c.name;
        EXPECT_TRUE(first.nodes.empty() && first.points.empty()) << c.name;
        EXPECT_EQ(first.passMask, 0u);
        ExpectBox(first.box, {0, 0, 0}, {0, 0, 0});
        // Cached under its path: a second object does not read the file again.
        MeshObject second{SharedName(c.name)};
        EXPECT_EQ(log.Count(c.line), 1) << c.name;
        EXPECT_EQ(second.GetMesh(), first.GetMesh());
    }
}

TEST_F(MeshCacheTest, MissingFileGivesAnUncachedEmptyMesh) {
    zvtest::LogCapture log(0);
    MeshObject object{SharedName("Nowhere.ZVM")};
    EXPECT_TRUE(log.Contains("Nowhere.ZVM"));
    EXPECT_TRUE(object.nodes.empty());
    EXPECT_TRUE(MeshCache::Meshes().empty());
    ExpectBox(object.box, {0, 0, 0}, {0, 0, 0});
    // An object made from it owns another reference to the same empty mesh.
    auto copy = std::make_unique<MeshObject>(nullptr, object);
    EXPECT_EQ(copy->GetMesh(), object.GetMesh());
    EXPECT_EQ(object.GetMesh()->refCount, 2);
}

TEST_F(MeshCacheTest, OneMeshPerResolvedPathWhileHeld) {
    MeshFile original = SampleMesh(4);
    WriteModel("Shared.ZVM", original);
    auto first = std::make_unique<MeshObject>(SharedName("Shared.ZVM"));
    // The same file by its resolved name shares the mesh; the file is not read again.
    MeshFile changed = original;
    changed.points.pop_back();
    WriteModel("Shared.ZVM", changed);
    auto second = std::make_unique<MeshObject>(7, SharedName("MODELS\\SHARED.ZVM"));
    EXPECT_EQ(second->GetMesh(), first->GetMesh());
    EXPECT_EQ(second->points.size(), 2u);
    EXPECT_EQ(first->GetMesh()->refCount, 2);
    ASSERT_EQ(MeshCache::Meshes().size(), 1u);

    first.reset();
    EXPECT_EQ(MeshCache::Meshes().size(), 1u);
    EXPECT_EQ(second->GetMesh()->refCount, 1);
    second.reset();
    EXPECT_TRUE(MeshCache::Meshes().empty());

    // Once released, the next object reads the file again.
    MeshObject third{SharedName("Shared.ZVM")};
    EXPECT_EQ(third.points.size(), 1u);
}

TEST_F(MeshCacheTest, ObjectsKeepTheirOwnNodes) {
    WriteModel("Copy.ZVM", SampleMesh(4));
    MeshObject first{SharedName("Copy.ZVM")};
    first.nodes[1].hidden = 1;
    first.nodes[2].position = {9.0f, 9.0f, 9.0f};
    first.points[0].name = "renamed";

    MeshObject second(nullptr, first);
    EXPECT_EQ(second.GetMesh(), first.GetMesh());
    EXPECT_EQ(second.nodes[1].hidden, 0);
    EXPECT_EQ(second.nodes[2].position.x, 0.0f);
    EXPECT_EQ(second.points[0].name, "gun_left");
    EXPECT_EQ(first.GetMesh()->nodes[1].hidden, 0);
}

TEST_F(MeshCacheTest, NodesAndPartsNamingMissingRecordsAreKeptButInert) {
    MeshFile mesh = SampleMesh(4);
    mesh.nodes[1].group = 5;
    mesh.nodes[2].group = -1;
    mesh.groups[0].parts[0].chunk = 2;       // no such chunk
    mesh.groups[0].parts[1].material = 9;    // no such material
    mesh.groups[1].parts[0].indexCount = 7;  // one index past the chunk
    WriteModel("Odd.ZVM", mesh);
    MeshObject object{SharedName("Odd.ZVM")};
    ASSERT_EQ(object.nodes.size(), 3u);
    ExpectBox(object.nodes[1].box, {0, 0, 0}, {0, 0, 0});
    const Mesh& loaded = *object.GetMesh();
    EXPECT_FALSE(loaded.PartFits(loaded.groups[0].parts[0]));
    EXPECT_EQ(loaded.groups[0].parts[1].shader, nullptr);
    EXPECT_FALSE(loaded.PartFits(loaded.groups[1].parts[0]));
    EXPECT_TRUE(loaded.PartFits(loaded.groups[0].parts[1]));
    EXPECT_EQ(object.UpdatePassMask(), 0u);
    const Matrix4 world = Matrix4::Identity();
    object.Render(&world, 0);
}

}  // namespace

// The server world over worlds written by zvgen: the collision mesh and its owner table, the
// buildings' handles and the first building handle, mission helpers, contacts turned into
// damage, and the decisions on terrain and building triangles, both through messages and
// through a real collision space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "WorldFixtures.h"
#include "collision/PhysicsGeometry.h"
#include "collision/PhysicsSpace.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "game/rules/DamageRules.h"
#include "game/world/SpawnExplosion.h"
#include "game/world/zvBuilding_S.h"
#include "game/world/zvWorld_S.h"
#include "zvgen/ZvwWriter.h"

namespace {

using namespace worldtest;

// Fails the test if the payload size differs from DamageInfo, then copies the bytes out.
DamageInfo AsDamage(const Message& m) {
    DamageInfo d{};
    EXPECT_EQ(m.size, sizeof(DamageInfo));
    std::memcpy(&d, m.payload.data(), sizeof(d));
    return d;
}

// An entity with a sphere in the collision space that records what reaches it.
class Probe : public Recorder {
public:
    // The sphere is owned by the probe, so contacts in the space are delivered to it. Its category
    // and collide bits decide which geometries it is paired with.
    Probe(uint32_t category, uint32_t collide, Vec3 at) : sphere(1.0f) {
        sphere.SetOwner(this);
        sphere.SetCategoryBits(category);
        sphere.SetCollideBits(collide);
        sphere.SetPosition(at);
    }
    PhysicsSphere sphere;
};

class ServerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillDamageTable();
        std::filesystem::create_directories(dir / "Maps");
        // Each geometry the world announces with zvGeometryAdd is put into this test's space, so
        // the world's collision mesh really collides with the probes.
        game.hook = [this](MessageId id, void* data) {
            if (id == zvGeometryAdd) space.Add(static_cast<GeometryData*>(data)->geometry);
        };
        // The dispatcher starts at 99, so the world takes 99 and the buildings follow from 100.
        dispatcher.Add(&world, dispatcher.AllocateHandle());
    }

    bool Load(const WorldFile& file) {
        EXPECT_TRUE(WriteZvw("Maps\\World.ZVW", file));
        return world.Load("Maps\\World.ZVW", &game);
    }
    // Returns null when the handle is free or belongs to something that is not a server building.
    zvBuilding_S* BuildingAt(uint32_t handle) {
        return dynamic_cast<zvBuilding_S*>(dispatcher.FindByHandle(handle));
    }
    Probe& AddProbe(uint32_t category, uint32_t collide, Vec3 at) {
        // The probes are held through unique_ptr, so the address filed in the dispatcher and the
        // space stays valid as the vector grows.
        probes.push_back(std::make_unique<Probe>(category, collide, at));
        Probe& probe = *probes.back();
        dispatcher.AddWithNewHandle(&probe);
        space.Add(&probe.sphere);
        return probe;
    }
    // A single 0.02 step. The tests rely on it colliding the world's mesh against the space.
    void Update() {
        float dt = 0.02f;
        world.HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    }

    zvtest::TempDir dir;
    PhysicsSpace space;
    Recorder game;
    CountingDispatcher dispatcher{99};
    zvWorld_S world;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(ServerWorldTest, BuildsTheCollisionMeshAndHandsItToTheGame) {
    ASSERT_TRUE(Load(SampleWorld()));
    WorldCollisionMesh* mesh = world.CollisionMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Owner(), &world);
    EXPECT_EQ(mesh->GetCategoryBits(), 1u);
    // 10 is 2 | 8, the bits of the probes' and projectiles' categories.
    EXPECT_EQ(mesh->GetCollideBits(), 10u);
    EXPECT_EQ(mesh->Vertices().size(), SampleWorld().vertices.size());
    ASSERT_EQ(mesh->Triangles().size(), static_cast<size_t>(kSampleTriangles));
    EXPECT_EQ(mesh->Triangles()[4].vertices[2], 10u);
    EXPECT_EQ(mesh->Triangles()[1].part, 11u);

    const std::vector<Message> adds = game.With(zvGeometryAdd);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].size, sizeof(GeometryData));
    // Exactly one announcement, with extra 0. The hook has already put the mesh in the space.
    EXPECT_EQ(adds[0].extra, 0u);
    GeometryData added{};
    std::memcpy(&added, adds[0].payload.data(), sizeof(added));
    EXPECT_EQ(added.geometry, mesh);
    EXPECT_TRUE(space.Contains(*mesh));
}

TEST_F(ServerWorldTest, KeywordObjectsBecomeBuildingsWithConsecutiveHandles) {
    ASSERT_TRUE(Load(SampleWorld()));
    EXPECT_EQ(world.Handle(), 99u);
    EXPECT_EQ(world.FirstBuildingHandle(), 100u);
    // The count rises by exactly the three keyword objects.
    EXPECT_EQ(dispatcher.next, 103u);  // three buildings; the terrain and the tree make nothing
    // The receivers are the world plus the three buildings.
    EXPECT_EQ(dispatcher.Receivers().size(), 4u);

    struct Expected {
        uint32_t handle;
        float strength;
        bool hidden;
        Vec3 centre;  // position + rotation applied to the mesh box centre (1, 5, 0)
        int firstTriangle;
        int triangleCount;
    };
    const Expected expected[] = {
        {100, 25.0f, false, {15, 5, 9}, 2, 2},    // MyOilRefinery, turned a quarter about y
        {101, 50.0f, true, {-29, 5, 5}, 4, 1},    // novis_rock
        {102, 50.0f, false, {41, 5, -20}, 5, 2},  // Oase_Building: the large group wins
    };
    const WorldCollisionMesh& mesh = *world.CollisionMesh();
    // Triangles that no expected building covers stay null and belong to the terrain.
    std::vector<MessageReceiver*> owners(kSampleTriangles, nullptr);
    for (const Expected& e : expected) {
        zvBuilding_S* building = BuildingAt(e.handle);
        ASSERT_NE(building, nullptr) << e.handle;
        EXPECT_EQ(building->Owner(), &dispatcher);
        EXPECT_EQ(building->Health(), e.strength);
        EXPECT_EQ(building->MaxHealth(), e.strength);
        // The score value is twice the strength: 25 gives 50, and 50 gives 100.
        EXPECT_EQ(building->ScoreValue(), static_cast<uint32_t>(2 * e.strength));
        EXPECT_EQ(building->IsHidden(), e.hidden);
        const Vec3 at = building->Geometry().GetPosition();
        EXPECT_NEAR(at.x, e.centre.x, 1e-4f) << e.handle;
        EXPECT_NEAR(at.y, e.centre.y, 1e-4f) << e.handle;
        EXPECT_NEAR(at.z, e.centre.z, 1e-4f) << e.handle;
        // The buildings' own geometry has category 32, collides with nothing and stays out of the
        // space. Only the mesh's triangles meet other objects.
        EXPECT_EQ(building->Geometry().GetCategoryBits(), 32u);
        EXPECT_EQ(building->Geometry().GetCollideBits(), 0u);
        EXPECT_FALSE(space.Contains(building->Geometry()));
        for (int t = e.firstTriangle; t < e.firstTriangle + e.triangleCount; ++t) owners[t] = building;
    }
    ASSERT_EQ(mesh.OwnerTable().size(), static_cast<size_t>(kSampleTriangles));
    for (int t = 0; t < kSampleTriangles; ++t) {
        EXPECT_EQ(mesh.OwnerTable()[t], owners[t]) << t;
        // A null entry in the owner table, or an index past its end, falls back to the world.
        EXPECT_EQ(mesh.GetOwner(t), owners[t] ? owners[t] : &world) << t;
    }
    EXPECT_EQ(mesh.GetOwner(kSampleTriangles), &world);
}

// With no keyword object the first building handle is still the dispatcher's next handle,
// and no handle is used up.
TEST_F(ServerWorldTest, FirstBuildingHandleWithoutBuildingsIsTheNextHandle) {
    WorldFile file = SampleWorld();
    // With no objects, no building is made. The first building handle is then the next handle,
    // 100, and none is consumed.
    file.objects.clear();
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(world.FirstBuildingHandle(), 100u);
    EXPECT_EQ(dispatcher.next, 100u);
    EXPECT_EQ(dispatcher.Receivers().size(), 1u);
}

// Buildings belong to the dispatcher. One that is destroyed unlinks its triangles, which then
// follow the terrain rule; a world that goes destroys the buildings still there, and the
// dispatcher frees them at DeletePending.
TEST_F(ServerWorldTest, BuildingsLeaveWithTheWorldAndUnlinkTheirTriangles) {
    EXPECT_TRUE(WriteZvw("Maps\\World.ZVW", SampleWorld()));
    // Filed after the fixture world, this second world takes 100, and its buildings take 101 to
    // 103. That gives five receivers.
    auto* other = new zvWorld_S();
    dispatcher.AddWithNewHandle(other);
    ASSERT_TRUE(other->Load("Maps\\World.ZVW", &game));
    ASSERT_EQ(other->Buildings().size(), 3u);
    ASSERT_EQ(dispatcher.Receivers().size(), 5u);

    zvBuilding_S* refinery = BuildingAt(101);
    ASSERT_NE(refinery, nullptr);
    ASSERT_EQ(other->CollisionMesh()->TriangleOwner(3), refinery);
    // The refinery owns triangles 2 and 3. Once it is destroyed and deleted, both unlink and one
    // building is left.
    refinery->Destroy();
    dispatcher.DeletePending();
    EXPECT_EQ(other->CollisionMesh()->TriangleOwner(2), nullptr);
    EXPECT_EQ(other->CollisionMesh()->TriangleOwner(3), nullptr);
    EXPECT_EQ(other->Buildings().size(), 2u);
    PhysicsSphere passing(1.0f);
    passing.SetCategoryBits(0x10 | 2);
    // Triangle 3 now belongs to no one, so the terrain rule refuses the 0x10 sphere.
    TriangleContactData data{other->CollisionMesh(), &passing, 3, 1};
    other->HandleMessage(zvTriangleContact, &data, sizeof(data), 0);
    EXPECT_EQ(data.accept, 0);  // terrain now: it refuses what passes terrain

    // Destroying the world also destroys its two remaining buildings. After DeletePending only the
    // fixture world is left and nothing is pending.
    other->Destroy();
    dispatcher.DeletePending();
    ASSERT_EQ(dispatcher.Receivers().size(), 1u);
    EXPECT_EQ(dispatcher.Receivers()[0], &world);
    EXPECT_EQ(dispatcher.PendingCount(), 0);
}

// Explosion requests are kept for inspection, but only the most recent ones.
TEST(SpawnExplosionTest, KeepsOnlyTheLatestRequests) {
    ClearExplosionRequests();
    // Level 0 keeps the null-space explosion requests from logging.
    zvtest::LogCapture quiet(0);
    // Three times as many requests as are kept. Only the last kKeptExplosionRequests remain, and
    // the sources run from made - kept to made - 1.
    const uint32_t made = static_cast<uint32_t>(kKeptExplosionRequests) * 3;
    for (uint32_t i = 0; i < made; ++i) SpawnExplosion(nullptr, 0, i, 4, 0);
    ASSERT_EQ(ExplosionRequests().size(), kKeptExplosionRequests);
    EXPECT_EQ(ExplosionRequests().front().source, made - static_cast<uint32_t>(kKeptExplosionRequests));
    EXPECT_EQ(ExplosionRequests().back().source, made - 1);
    ClearExplosionRequests();
}

TEST_F(ServerWorldTest, AnInvalidWorldLeavesTheWorldEmpty) {
    WorldFile file = SampleWorld();
    // An object claiming 40 triangles makes the file invalid.
    file.objects[3].triangleCount = 40;
    zvtest::LogCapture log;
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(log.Count("Maps\\World.ZVW is not a valid world"), 1);
    EXPECT_EQ(world.CollisionMesh(), nullptr);
    EXPECT_EQ(world.FirstBuildingHandle(), 0u);
    EXPECT_TRUE(world.MissionHelpers().empty());
    EXPECT_EQ(dispatcher.Receivers().size(), 1u);
    EXPECT_TRUE(game.messages.empty());
    // With no mesh, the update must still run.
    Update();  // nothing to collide

    // A missing file is reported with the same message as an invalid one.
    zvtest::LogCapture missing;
    EXPECT_FALSE(world.Load("Maps\\Nowhere.ZVW", &game));
    EXPECT_EQ(missing.Count("Maps\\Nowhere.ZVW is not a valid world"), 1);
}

TEST_F(ServerWorldTest, FindMissionHelperByPrefix) {
    ASSERT_TRUE(Load(SampleWorld()));
    SharedName name;
    Vec3 position{}, aim{}, direction{};
    zvtest::LogCapture log;

    // The search starts after the given index: from 0 it finds 1, and from 1 it finds 3. The
    // direction is (position - aim) normalised, so a position z of 30 with an aim z of 0 gives (0,
    // 0, 1).
    EXPECT_EQ(world.FindMissionHelper("spawn_", name, position, aim, direction, 0), 1);
    EXPECT_STREQ(name.CStr(), "A");
    EXPECT_EQ(position.z, 30.0f);
    EXPECT_EQ(aim.z, 0.0f);
    EXPECT_FLOAT_EQ(direction.z, 1.0f);  // (position - aim) normalised
    EXPECT_FLOAT_EQ(direction.x, 0.0f);

    EXPECT_EQ(world.FindMissionHelper("spawn_", name, position, aim, direction, 1), 3);
    EXPECT_STREQ(name.CStr(), "B");
    EXPECT_EQ(position.x, -5.0f);
    // Its aim point is its position: the direction falls back to (0, 0, 1).
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(direction.y, 0.0f);
    EXPECT_EQ(direction.z, 1.0f);

    // The list is exhausted: no message, the outputs stay.
    EXPECT_EQ(world.FindMissionHelper("spawn_", name, position, aim, direction, 3), -1);
    EXPECT_EQ(world.FindMissionHelper("spawn_", name, position, aim, direction, -1), -1);
    EXPECT_STREQ(name.CStr(), "B");
    EXPECT_EQ(position.x, -5.0f);
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(world.FindMissionHelper("MISSION_", name, position, aim, direction, 0), 2);
    EXPECT_STREQ(name.CStr(), "1");
    EXPECT_FLOAT_EQ(direction.y, 1.0f);

    // A prefix that never matches logs once. The name is set to the prefix, the position and aim
    // to zero, and the direction to (0, 0, 1).
    EXPECT_EQ(world.FindMissionHelper("exit", name, position, aim, direction, 0), -1);
    EXPECT_EQ(log.Count("Cannot find missionhelper exit. Crash might result."), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_STREQ(name.CStr(), "exit");
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(aim.y, 0.0f);
    EXPECT_EQ(direction.z, 1.0f);
    EXPECT_EQ(direction.y, 0.0f);
}

TEST_F(ServerWorldTest, AContactOfDepthTwoDamagesTheEntityThatTouched) {
    ASSERT_TRUE(Load(SampleWorld()));
    Recorder touched;
    dispatcher.Add(&touched, 500);
    ContactData contact{};
    contact.self = world.CollisionMesh();
    contact.selfPartOwner = &world;
    contact.otherPartOwner = &touched;
    // The contact comes in with depth 2, which becomes 0.1 × 2 = 0.2 of kind 1, credited to the
    // touching entity's own handle 500. passOn is raised to 1.
    contact.depth = 2.0f;
    contact.passOn = 0;
    contact.continueOn = 1;
    EXPECT_EQ(world.HandleMessage(zvContact, &contact, sizeof(contact), 0), 1u);
    const std::vector<Message> damage = touched.With(zvDamage);
    ASSERT_EQ(damage.size(), 1u);
    const DamageInfo d = AsDamage(damage[0]);
    EXPECT_FLOAT_EQ(d.amount, 0.2f);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.source, 500u);
    EXPECT_EQ(damage[0].extra, 0u);
    EXPECT_EQ(contact.passOn, 1);
    dispatcher.Unregister(&touched);
}

TEST_F(ServerWorldTest, TriangleContactsGoToTheOwningBuildingOrTheTerrainRule) {
    ASSERT_TRUE(Load(SampleWorld()));
    PhysicsSphere plain(1.0f);
    plain.SetCategoryBits(2);
    PhysicsSphere passing(1.0f);
    passing.SetCategoryBits(0x10 | 2);
    zvBuilding_S* refinery = BuildingAt(100);

    struct Case {
        uint32_t triangle;
        PhysicsGeometry* other;
        int32_t accept;
    };
    // On terrain, the plain category-2 sphere is accepted and the sphere with bit 0x10 is refused.
    const Case terrain[] = {{0, &plain, 1}, {1, &passing, 0}, {7, &passing, 0}, {7, &plain, 1}};
    for (const Case& c : terrain) {
        TriangleContactData data{world.CollisionMesh(), c.other, c.triangle, 1};
        world.HandleMessage(zvTriangleContact, &data, sizeof(data), 0);
        EXPECT_EQ(data.accept, c.accept) << c.triangle;
    }

    // A building's triangle: the building decides, also for geometries that terrain refuses.
    TriangleContactData onBuilding{world.CollisionMesh(), &passing, 3, 1};
    world.HandleMessage(zvTriangleContact, &onBuilding, sizeof(onBuilding), 0);
    EXPECT_EQ(onBuilding.accept, 1);
    // 200 of kind 1 costs 100, far over the refinery's 25.
    DamageInfo blast{200.0f, 1, 7};
    refinery->HandleMessage(zvDamage, &blast, sizeof(blast), 0);
    // accept is reset, so 0 shows the now-destroyed refinery refused. The triangle and the other
    // geometry are left unchanged.
    onBuilding.accept = 1;
    world.HandleMessage(zvTriangleContact, &onBuilding, sizeof(onBuilding), 0);
    EXPECT_EQ(onBuilding.accept, 0);
    EXPECT_EQ(onBuilding.triangle, 3u);
    EXPECT_EQ(onBuilding.other, &passing);
    ClearExplosionRequests();
}

TEST_F(ServerWorldTest, CollidingTheMeshDamagesWhatTouchesItAndAsksTheOwners) {
    ASSERT_TRUE(Load(SampleWorld()));
    // The ground probe has radius 1 at height 0.5, so its depth is 0.5. Only atWall's collide bits
    // include the mesh's category 1, and only its zvContact messages are checked.
    Probe& ground = AddProbe(2, 0, {-50.0f, 0.5f, 50.0f});
    Probe& ghost = AddProbe(0x10 | 2, 0, {50.0f, 0.5f, -50.0f});
    Probe& atWall = AddProbe(2, 1, {15.0f, 5.0f, 10.5f});
    Probe& atRock = AddProbe(2, 0, {-30.5f, 4.0f, 4.0f});
    Probe& chopperAtRock = AddProbe(0x800 | 2, 0, {-30.5f, 4.0f, 6.0f});
    Update();

    // The ground contact: 0.1 x its depth of 0.5, credited to the probe itself.
    const std::vector<Message> hits = ground.With(zvDamage);
    ASSERT_FALSE(hits.empty());
    for (const Message& m : hits) {
        const DamageInfo d = AsDamage(m);
        EXPECT_NEAR(d.amount, 0.05f, 1e-4f);
        EXPECT_EQ(d.kind, 1);
        EXPECT_EQ(d.source, ground.Handle());
    }
    EXPECT_TRUE(ghost.With(zvDamage).empty());
    // The plain sphere at the hidden rock is refused, while the chopper's 0x800 bit lets the rock
    // stop it.
    EXPECT_TRUE(atRock.With(zvDamage).empty());
    EXPECT_FALSE(chopperAtRock.With(zvDamage).empty());

    // The wall's contacts name the refinery as the mesh's part owner.
    ASSERT_FALSE(atWall.With(zvDamage).empty());
    const std::vector<Message> contacts = atWall.With(zvContact);
    ASSERT_FALSE(contacts.empty());
    for (const Message& m : contacts) {
        ContactData c{};
        std::memcpy(&c, m.payload.data(), sizeof(c));
        EXPECT_EQ(c.otherPartOwner, BuildingAt(100));
        EXPECT_EQ(c.other, world.CollisionMesh());
    }

    // Destroyed, the refinery's wall stops nothing; the hidden rock still stops the chopper.
    DamageInfo blast{200.0f, 5, 7};
    BuildingAt(100)->HandleMessage(zvDamage, &blast, sizeof(blast), 0);
    BuildingAt(101)->HandleMessage(zvDamage, &blast, sizeof(blast), 0);
    // The messages are cleared so the second update's effects are judged alone.
    for (auto& p : probes) p->messages.clear();
    Update();
    EXPECT_TRUE(atWall.With(zvContact).empty());
    EXPECT_TRUE(atWall.With(zvDamage).empty());
    EXPECT_TRUE(atRock.With(zvDamage).empty());
    EXPECT_FALSE(chopperAtRock.With(zvDamage).empty());
    EXPECT_FALSE(ground.With(zvDamage).empty());
    ClearExplosionRequests();
    // The probes are unregistered before the fixture frees them, so the dispatcher keeps no
    // dangling pointers.
    for (auto& p : probes) dispatcher.Unregister(p.get());
}

}  // namespace

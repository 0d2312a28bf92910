// The demo data from zvgen, read back by the game: the world file with its terrain, town and
// start helpers, a chopper that descends onto the town's ground and stays on it, and the camera
// presets of the two demo chopper types.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/rules/DamageRules.h"
#include "game/world/SpawnExplosion.h"
#include "game/server/ServerApp.h"
#include "game/world/WorldFile.h"
#include "game/world/zvWorld_S.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoWorld.h"

namespace {

using zvtest::LogCapture;
using zvtest::TempDir;

TEST(DemoData, WorldHasTerrainTownAndStartHelpers) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeDemoWorld(dir.Path(), &error)) << error;
    WorldFile world;
    ASSERT_TRUE(ReadWorldFile("Maps\\World.ZVW", world, WorldReadMode::KeepRenderData));

    int buildings = 0;
    for (const WorldObjectRecord& object : world.objects) {
        if (ClassifyWorldObject(object.name).kind != WorldObjectKind::Scenery) ++buildings;
    }
    EXPECT_GE(buildings, 40);
    ASSERT_EQ(world.helpers.size(), 2u);
    EXPECT_STREQ(world.helpers[0].name.CStr(), "MISSION_1");
    EXPECT_STREQ(world.helpers[1].name.CStr(), "MISSION_2");
    for (const MissionHelper& helper : world.helpers)
        EXPECT_GT(helper.position.y, DemoTerrainHeight(helper.position.x, helper.position.z) + 50.0f);

    // The start at (0, 100, 0) is in the air above the town; hills rise on both sides of the
    // valley and mountains at the edge.
    EXPECT_LT(DemoTerrainHeight(0.0f, 0.0f), 50.0f);
    EXPECT_GT(DemoTerrainHeight(1500.0f, 0.0f), 100.0f);
    EXPECT_GT(DemoTerrainHeight(-1500.0f, 300.0f), 100.0f);
    EXPECT_GT(DemoTerrainHeight(2500.0f, 2500.0f), 350.0f);

    // Every chunk's indices fit the client's 16-bit index buffers.
    for (const WorldChunkRecord& chunk : world.chunks) {
        for (int32_t index : chunk.indices) {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, chunk.streams[0].vertexCount);
            ASSERT_LT(index, 65536);
        }
    }
    // Collision triangles face outward: the terrain's up, each building's away from its centre.
    for (const WorldObjectRecord& object : world.objects) {
        const bool terrain = object.name.StartsWith("Terrain_");
        for (int32_t t = object.firstTriangle; t < object.firstTriangle + object.triangleCount; ++t) {
            const WorldTriangle& tri = world.triangles[static_cast<size_t>(t)];
            const Vec3 a = world.vertices[static_cast<size_t>(tri.vertices[0])];
            const Vec3 b = world.vertices[static_cast<size_t>(tri.vertices[1])];
            const Vec3 c = world.vertices[static_cast<size_t>(tri.vertices[2])];
            const Vec3 n = Vec3::Cross(Vec3::Sub(b, a), Vec3::Sub(c, a));
            if (terrain) {
                ASSERT_GT(n.y, 0.0f) << object.name.CStr();
            } else {
                const Vec3 centre{object.position.x, object.position.y + world.meshes[static_cast<size_t>(object.mesh)].box.centre.y, object.position.z};
                const Vec3 out = Vec3::Sub(Vec3::Scale(Vec3::Add(Vec3::Add(a, b), c), 1.0f / 3.0f), centre);
                ASSERT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << object.name.CStr();
            }
        }
    }
}

TEST(DemoData, ChopperSettlesOnTheTownGround) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeDemoWorld(dir.Path(), &error)) << error;
    ClearChopperTypesForTests();
    std::filesystem::create_directories("Choppers/Hawk");
    {
        ServerApp app(0);
        ASSERT_NE(app.World()->CollisionMesh(), nullptr);
        EXPECT_NE(app.FirstBuildingHandle(), 0u);
        ChopperRequest request{};
        app.Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), 77);
        ASSERT_EQ(app.Mission()->Players().size(), 1u);
        zvChopper_S* chopper = app.Mission()->Players()[0].chopper;

        ChopperControls down{0.0f, 0.0f, kButtonDescend};
        chopper->HandleMessage(zvChopperInput, &down, sizeof(down), 77);
        for (int i = 0; i < 400; ++i) app.Step(0.02f);
        const float ground = DemoTerrainHeight(0.0f, 0.0f);
        EXPECT_GT(chopper->Position().y, ground);
        EXPECT_LT(chopper->Position().y, ground + 4.0f);
        EXPECT_NEAR(chopper->ShadowPoint().y, ground + 3.0f, 0.1f);
        EXPECT_FALSE(chopper->IsDead());  // a landing only scrapes

        // Shot down, it falls onto the town and explodes on touching it, long before its fuse.
        ClearExplosionRequests();
        DamageInfo kill{1e6f, static_cast<int32_t>(kDamageBullet), 0};
        chopper->Respawn({0.0f, 100.0f, 0.0f});
        chopper->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
        ASSERT_TRUE(chopper->IsDead());
        for (int i = 0; i < 200 && !chopper->IsExploded(); ++i) app.Step(0.02f);
        EXPECT_TRUE(chopper->IsExploded());
        EXPECT_LT(chopper->DeadTime(), 5.0f);
        EXPECT_GT(chopper->Position().y, ground - 2.0f);
        ASSERT_EQ(ExplosionRequests().size(), 1u);
    }
    ClearChopperTypesForTests();
}

TEST(DemoData, CameraPresetsOfBothTypesAreComplete) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeDemoCameraPresets(dir.Path(), &error)) << error;
    LogCapture log(0);
    const std::vector<ChopperType> types = ReadChopperTypes("Choppers");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_STREQ(types[0].name.CStr(), "Hawk");
    EXPECT_STREQ(types[1].name.CStr(), "Viper");
    EXPECT_FALSE(log.Contains("is missing!"));
    for (const ChopperType& type : types) {
        for (const CameraPreset& preset : type.cameraPresets) {
            EXPECT_GT(preset.distance, 0.0f);
            EXPECT_GT(preset.followRate, 0.0f);
            const Quaternion& q = preset.rotation;
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
        }
    }
}

}  // namespace

// The client application against a real server application over TCP on 127.0.0.1 (a free port),
// on a world with a NOVIS building between two others: nothing before the login answer, the
// world entered once with handles that match the server's, a restart that keeps the world and
// resets the buildings, the per-frame shader values, the view distance from the options, and the
// frozen visible set.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "engine/Options.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "game/sky/zvSky.h"
#include "game/world/WorldFixtures.h"
#include "game/world/zvBuilding_C.h"
#include "game/world/zvBuilding_S.h"
#include "game/world/zvWorld_C.h"
#include "game/world/zvWorld_S.h"
#include "net/NetTestSupport.h"
#include "render/FrameParamBlock.h"
#include "render/ParamRegistry.h"
#include "render/VideoFixture.h"
#include "zvgen/McsWriter.h"
#include "zvgen/ZvwWriter.h"

namespace {

constexpr float kFrameTime = 0.02f;

class ClientAppTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        InitVideo();
        std::filesystem::create_directories("Maps");
        std::filesystem::create_directories("Skies/1");
        ASSERT_TRUE(WriteZvw("Maps\\World.ZVW", worldtest::SampleWorld()));
        server = std::make_unique<ServerApp>(0);
        ASSERT_NE(server->ListenPort(), 0);
    }
    void TearDown() override {
        client.reset();
        server.reset();
    }
    void Start() { client = std::make_unique<ClientApp>(video.get(), server->ListenPort()); }
    void Step() {
        server->Step(kFrameTime);
        client->timeActive = 10.0f;  // past the reflection map's first seconds
        client->Step(kFrameTime);
    }
    bool LogIn() {
        return nettest::PumpUntil([&] { return client->IsLoggedIn(); }, [&] { Step(); });
    }
    float Float(const char* name) {
        ParamEntry* entry = nullptr;
        EXPECT_TRUE(FrameParamBlock().Find(ParamRegistry::FindId(name), &entry)) << name;
        return entry != nullptr ? *static_cast<const float*>(entry->Data()) : NAN;
    }
    const float* Floats(const char* name) {
        ParamEntry* entry = nullptr;
        EXPECT_TRUE(FrameParamBlock().Find(ParamRegistry::FindId(name), &entry)) << name;
        return entry != nullptr ? static_cast<const float*>(entry->Data()) : nullptr;
    }

    zvtest::TempDir dir;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<ClientApp> client;
};

TEST_F(ClientAppTest, NothingIsDrawnBeforeTheLoginAnswer) {
    Start();
    EXPECT_FALSE(client->IsLoggedIn());
    device->ClearCalls();
    client->Render();
    EXPECT_TRUE(device->CallsOf(plat::gpu::Call::Clear).empty());
    EXPECT_EQ(client->World(), nullptr);
}

TEST_F(ClientAppTest, EntersTheWorldWithTheServersBuildingHandles) {
    Start();
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(client->IsWorldLoaded());
    ASSERT_NE(client->Scene(), nullptr);
    int buildings = 0;
    for (MessageReceiver* r : server->Game().Dispatcher().Receivers()) {
        auto* twin = dynamic_cast<zvBuilding_S*>(r);
        if (twin == nullptr || twin->IsHidden()) continue;
        ++buildings;
        auto* building = dynamic_cast<zvBuilding_C*>(client->Game().Dispatcher().FindByHandle(twin->Handle()));
        ASSERT_NE(building, nullptr) << twin->Handle();
        EXPECT_NEAR(building->WorldCentre().x, twin->Geometry().GetPosition().x, 1e-4f);
        EXPECT_NEAR(building->WorldCentre().z, twin->Geometry().GetPosition().z, 1e-4f);
    }
    EXPECT_EQ(buildings, 2);

    device->ClearCalls();
    client->Render();
    EXPECT_EQ(device->CallsOf(plat::gpu::Call::Clear).size(), 1u);
}

TEST_F(ClientAppTest, RestartKeepsTheWorldAndResetsTheBuildings) {
    Start();
    ASSERT_TRUE(LogIn());
    zvWorld_C* world = client->World();
    auto* building = dynamic_cast<zvBuilding_C*>(client->Game().Dispatcher().FindByHandle(server->World()->FirstBuildingHandle()));
    ASSERT_NE(building, nullptr);
    float destroyed = 0.0f;
    building->HandleMessage(zvBuildingData, &destroyed, sizeof(destroyed), 0);

    server->Restart();
    client->Restart();
    EXPECT_EQ(building->State(), 1.0f);
    ASSERT_TRUE(nettest::PumpUntil([&] { return client->Game().ServerProxy() != nullptr; }, [&] { Step(); }));
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_TRUE(client->IsLoggedIn());
    EXPECT_EQ(client->World(), world);
    EXPECT_EQ(client->Game().Dispatcher().FindByHandle(building->Handle()), building);
}

// Fog from the view distance, world extents from the box, lights scaled by their intensity
// (at most 1), ambient summed over the lights on top of (0, 0, 0, 1).
TEST_F(ClientAppTest, FrameShaderValuesFollowCameraWorldAndSky) {
    SkyLight lights[3];
    for (int i = 0; i < 3; ++i) {
        lights[i] = DefaultSkyLight();
        for (int c = 0; c < 4; ++c) {
            lights[i].ambient[c] = 0.1f;
            lights[i].diffuse[c] = 0.8f;
        }
    }
    lights[0].intensity = 2.5f;
    lights[1].intensity = 0.5f;
    lights[2].intensity = 0.0f;
    // A quarter turn about y: its conjugate takes (0, 0, 2) to (-2, 0, 0).
    lights[1].orientation = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    ASSERT_TRUE(WriteSkyLighting("Skies\\1\\Lighting.MCS", lights));
    ASSERT_TRUE(WriteSkyFlare("Skies\\1\\Flare.MCS", {0, 0, 1}));
    Start();
    ASSERT_TRUE(LogIn());

    Camera camera;
    camera.SetViewDistance(4000.0f);
    client->SetFrameShaderParams(&camera);
    EXPECT_FLOAT_EQ(Float("FogNear"), 9000000.0f);
    EXPECT_FLOAT_EQ(Float("FogFar"), 16000000.0f);
    EXPECT_FLOAT_EQ(Float("InvFogRange"), 1.0f / 7000000.0f);
    // The sample world's box: centre (0, 50, 0), half extents (100, 50, 100).
    EXPECT_FLOAT_EQ(Float("MinX"), -100.0f);
    EXPECT_FLOAT_EQ(Float("MinZ"), -100.0f);
    EXPECT_FLOAT_EQ(Float("InvExtentsX"), -1.0f / 200.0f);

    const float* ambient = Floats("LightAmbient");
    ASSERT_NE(ambient, nullptr);
    EXPECT_FLOAT_EQ(ambient[0], 0.1f * 1.0f + 0.1f * 0.5f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f + 0.1f * 1.5f);
    EXPECT_FLOAT_EQ(Floats("LightDiffuse[0]")[1], 0.8f);
    EXPECT_FLOAT_EQ(Floats("LightDiffuse[1]")[1], 0.4f);
    EXPECT_FLOAT_EQ(Floats("LightDiffuse[2]")[1], 0.0f);
    EXPECT_FLOAT_EQ(Floats("LightSpecular[1]")[1], 0.35f);  // the fixed orange, halved
    const float* dir1 = Floats("LightDir[1]");
    EXPECT_NEAR(dir1[0], -2.0f, 1e-5f);
    EXPECT_NEAR(dir1[2], 0.0f, 1e-5f);
    EXPECT_EQ(Floats("LightDir")[2], Floats("LightDir[0]")[2]);
}

// Every update the camera's view distance follows the view-distance option (1000 + 60 per
// percent), and the fog drawn with it starts at three quarters of it.
TEST_F(ClientAppTest, ViewDistanceAndFogFollowTheViewDistanceOption) {
    Start();
    ASSERT_TRUE(LogIn());
    struct Case {
        int32_t option;
        float distance;
        float fogNear;
        float fogFar;
    };
    const Case cases[] = {
        {50, 4000.0f, 9000000.0f, 16000000.0f},
        {75, 5500.0f, 17015625.0f, 30250000.0f},  // the first-run settings
        {0, 1000.0f, 562500.0f, 1000000.0f},
        {100, 7000.0f, 27562500.0f, 49000000.0f},
    };
    for (const Case& c : cases) {
        ViewDistanceOption().SetInt(c.option);
        Step();
        EXPECT_FLOAT_EQ(client->ViewCamera().ViewDistance(), c.distance) << c.option;
        client->Render();
        EXPECT_FLOAT_EQ(Float("FogNear"), c.fogNear) << c.option;
        EXPECT_FLOAT_EQ(Float("FogFar"), c.fogFar) << c.option;
    }
    ViewDistanceOption().SetInt(0);
}

TEST_F(ClientAppTest, WorldWithoutExtentGivesZeroInverseExtents) {
    std::filesystem::remove("Maps/World.ZVW");  // the client world is empty: an all-zero box
    Start();
    ASSERT_TRUE(LogIn());
    Camera camera;
    client->SetFrameShaderParams(&camera);
    EXPECT_EQ(Float("InvExtentsX"), 0.0f);
    EXPECT_EQ(Float("InvExtentsZ"), 0.0f);
}

// A frozen visible set keeps drawing what was collected, but never a receiver that is gone.
TEST_F(ClientAppTest, FrozenVisibleSetDropsRemovedReceivers) {
    Start();
    ASSERT_TRUE(LogIn());
    client->ViewCamera().position = {0.0f, 60.0f, -150.0f};
    client->Render();
    ASSERT_FALSE(client->Scene()->Visible().empty());
    ClientApp::ToggleVisibilityFreeze();
    MessageReceiver* gone = client->Scene()->Visible().front();
    const size_t before = client->Scene()->Visible().size();
    delete gone;
    client->ViewCamera().position = {0.0f, 60.0f, 5000.0f};
    client->Render();
    EXPECT_EQ(client->Scene()->Visible().size(), before - 1);
    ClientApp::ToggleVisibilityFreeze();
    EXPECT_FALSE(ClientApp::VisibilityFrozen());
}

}  // namespace

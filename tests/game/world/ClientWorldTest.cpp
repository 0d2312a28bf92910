// The client world over worlds written by zvgen: render data and entities, building handles that
// agree with the server's on a world with a NOVIS building between two others, world boxes of
// rotated objects, the building state from the server, and the draw of mesh parts per layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldFixtures.h"
#include "core/messages/GameMessages.h"
#include "game/rules/DamageRules.h"
#include "game/sky/zvSky.h"
#include "game/world/zvBuilding_C.h"
#include "game/world/zvBuilding_S.h"
#include "game/world/zvStaticWorldEntity.h"
#include "game/world/zvWorld_C.h"
#include "game/world/zvWorld_S.h"
#include "render/Camera.h"
#include "render/VideoFixture.h"
#include "zvgen/ZvwWriter.h"

namespace {

using namespace worldtest;

// A client dispatcher: handles count up from a chosen value, and whatever the world filed in it
// is deleted with it.
class ClientDispatcher : public EntityDispatcher {
public:
    explicit ClientDispatcher(uint32_t first) : next(first) {}
    ~ClientDispatcher() override {
        std::vector<MessageReceiver*> live = Receivers();
        for (MessageReceiver* r : live) {
            if (r == keep) continue;
            Unregister(r);
            delete r;
        }
    }
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next;
    MessageReceiver* keep = nullptr;
};

class ClientWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillDamageTable();
        std::filesystem::create_directories(dir / "Maps");
        ASSERT_TRUE(WriteZvw("Maps\\World.ZVW", SampleWorld()));
    }
    // Loads the client world as the client application does: the first building handle from the
    // login answer, then into the dispatcher, then Load.
    void LoadClient(uint32_t firstBuilding, Video* video = nullptr) {
        client.keep = &world;
        world.SetNextBuildingHandle(firstBuilding);
        client.Add(&world, client.AllocateHandle());
        ASSERT_TRUE(world.Load(video, "Maps\\World.ZVW"));
    }
    std::vector<zvBuilding_C*> ClientBuildings() const {
        std::vector<zvBuilding_C*> found;
        for (MessageReceiver* r : client.Receivers()) {
            if (auto* b = dynamic_cast<zvBuilding_C*>(r)) found.push_back(b);
        }
        return found;
    }

    zvtest::TempDir dir;
    ClientDispatcher client{5000};
    zvWorld_C world;
};

// The server numbers every keyword object, the hidden rock included; the client must give every
// building it files the server's handle for the same object.
TEST_F(ClientWorldTest, BuildingHandlesAgreeWithTheServerAcrossANovisBuilding) {
    CountingDispatcher server(100);
    zvWorld_S serverWorld;
    server.Add(&serverWorld, server.AllocateHandle());
    Recorder game;
    ASSERT_TRUE(serverWorld.Load("Maps\\World.ZVW", &game));
    ASSERT_EQ(serverWorld.FirstBuildingHandle(), 101u);

    LoadClient(serverWorld.FirstBuildingHandle());
    const std::vector<zvBuilding_C*> buildings = ClientBuildings();
    ASSERT_EQ(buildings.size(), 2u);  // the refinery and the large building; the rock is not filed
    for (zvBuilding_C* building : buildings) {
        auto* twin = dynamic_cast<zvBuilding_S*>(server.FindByHandle(building->Handle()));
        ASSERT_NE(twin, nullptr) << building->Handle();
        EXPECT_FALSE(twin->IsHidden());
        Vec3 clientCentre{};
        building->HandleMessage(zvGetPosition, &clientCentre, sizeof(clientCentre), 0);
        const Vec3 serverCentre = twin->Geometry().GetPosition();
        EXPECT_NEAR(clientCentre.x, serverCentre.x, 1e-4f);
        EXPECT_NEAR(clientCentre.y, serverCentre.y, 1e-4f);
        EXPECT_NEAR(clientCentre.z, serverCentre.z, 1e-4f);
    }
    EXPECT_NE(client.FindByHandle(101), nullptr);
    EXPECT_EQ(client.FindByHandle(102), nullptr);  // the rock's handle stays free
    EXPECT_NE(client.FindByHandle(103), nullptr);
    EXPECT_EQ(world.NextBuildingHandle(), 104u);
    EXPECT_EQ(world.UnfiledCount(), 1u);
}

TEST_F(ClientWorldTest, LoadFilesSkyStaticEntitiesAndKeepsPlacements) {
    LoadClient(100);
    ASSERT_NE(world.Sky(), nullptr);
    EXPECT_EQ(client.FindByHandle(world.Sky()->Handle()), world.Sky());
    int statics = 0;
    for (MessageReceiver* r : client.Receivers()) {
        if (r->GetTypeId() == MessageIdFromName("zvStaticWorldEntity")) ++statics;
    }
    EXPECT_EQ(statics, 2);  // terrain and tree
    EXPECT_EQ(world.Meshes().size(), 2u);
    EXPECT_EQ(world.Meshes()[1].parts[0].shader, nullptr);  // material -1, and no video anyway
    ASSERT_EQ(world.Placements().size(), 2u);
    EXPECT_EQ(world.Placements()[1].mesh, &world.Meshes()[1]);
    EXPECT_EQ(world.Box().halfExtents.x, 100.0f);
}

TEST_F(ClientWorldTest, MissingFileLeavesAnEmptyWorldWithItsSky) {
    client.keep = &world;
    client.Add(&world, client.AllocateHandle());
    EXPECT_FALSE(world.Load(nullptr, "Maps\\Nowhere.ZVW"));
    EXPECT_NE(world.Sky(), nullptr);
    EXPECT_TRUE(world.Meshes().empty());
    EXPECT_EQ(world.Box().halfExtents.x, 0.0f);
}

// The world box of a rotated object encloses the rotated mesh box; scale is not applied.
TEST_F(ClientWorldTest, VisDataIsTheRotatedMeshBoxWithoutScale) {
    LoadClient(100);
    // The refinery: mesh box centre (1, 5, 0), half (5, 5, 2), a quarter turn about y, at (15, 0, 10).
    auto* refinery = dynamic_cast<zvBuilding_C*>(client.FindByHandle(100));
    ASSERT_NE(refinery, nullptr);
    VisBounds bounds{};
    refinery->HandleMessage(zvVisData, &bounds, sizeof(bounds), 0);
    const Vec3 rotatedCentre = Matrix4::FromQuaternion(refinery->rotation).RotateVector({1, 5, 0});
    EXPECT_NEAR(bounds.centre.x, 15.0f + rotatedCentre.x, 1e-4f);
    EXPECT_NEAR(bounds.centre.y, 5.0f, 1e-4f);
    EXPECT_NEAR(bounds.centre.z, 10.0f + rotatedCentre.z, 1e-4f);
    EXPECT_NEAR(bounds.halfExtents.x, 2.0f, 1e-4f);  // the z extent turned onto x
    EXPECT_NEAR(bounds.halfExtents.y, 5.0f, 1e-4f);
    EXPECT_NEAR(bounds.halfExtents.z, 5.0f, 1e-4f);
    EXPECT_EQ(bounds.extra, 0xFFFFFFFFu);
}

TEST_F(ClientWorldTest, BuildingStateFollowsTheServerAndResetsAtEndOfGame) {
    LoadClient(100);
    auto* building = dynamic_cast<zvBuilding_C*>(client.FindByHandle(102));
    ASSERT_NE(building, nullptr);
    TargetInfo target{};
    target.status = 5.0f;
    building->HandleMessage(zvTargetData, &target, sizeof(target), 0);
    EXPECT_EQ(target.status, 0.0f);

    float fraction = 0.0f;
    building->HandleMessage(zvBuildingData, &fraction, sizeof(fraction), 0);
    EXPECT_EQ(building->State(), 0.0f);
    building->HandleMessage(zvTargetData, &target, sizeof(target), 0);
    EXPECT_EQ(target.status, -1.0f);

    DummyPayload end{};
    client.Broadcast(zvEndGameMessage, &end, sizeof(end), 0);
    EXPECT_EQ(building->State(), 1.0f);
}

// A shader with a pass in the given layers only.
class LayerShader : public zvtest::CountingShader {
public:
    explicit LayerShader(uint32_t mask) : CountingShader(1), mask_(mask) {}
    uint32_t GetPassMask() const override { return mask_; }

private:
    uint32_t mask_;
};

class ClientWorldDrawTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        InitVideo();
        dispatcher.keep = &world;
        dispatcher.Add(&world, dispatcher.AllocateHandle());
        world.Load(video.get(), "Maps\\Nowhere.ZVW");  // no file: only the video, sky and "World"

        // One chunk of four vertices and six indices, drawn by two parts in different layers.
        WorldChunk chunk;
        const VertexElement elements[] = {{0, 0, 2, 0, 0, 0}};
        chunk.format = video->CreateVertexFormat(elements);
        chunk.buffers.push_back(video->CreateVertexBuffer(12, 4, false, true));
        chunk.indices = video->CreateIndexBuffer(6, 4, false, true);
        chunk.vertexCount = 4;
        chunk.indexCount = 6;
        world.Chunks().push_back(std::move(chunk));
        mesh.box = {{0, 0, 0}, {1, 1, 1}};
        mesh.parts = {{0, &layer0, 0, 3, 0, 4, -1}, {0, &layer3, 3, 3, 0, 4, -1}, {0, nullptr, 0, 6, 0, 4, -1}};
        entity.world = &world;
        entity.mesh = &mesh;
        building.world = &world;
        building.mesh = &mesh;
    }
    size_t DrawsIn(MessageReceiver& receiver, uint32_t layer) {
        device->ClearCalls();
        RenderInfo info{&camera, layer, 1u << layer};
        receiver.HandleMessage(zvRender, &info, sizeof(info), 0);
        return device->CallsOf(plat::gpu::Call::DrawIndexedPrimitive).size();
    }

    zvtest::TempDir dir;
    ClientDispatcher dispatcher{1};
    zvWorld_C world;
    LayerShader layer0{1u << 0};
    LayerShader layer3{1u << 3};
    WorldMesh mesh;
    zvStaticWorldEntity entity;
    zvBuilding_C building;
    Camera camera;
};

TEST_F(ClientWorldDrawTest, EachPartIsDrawnInItsOwnLayersOnly) {
    EXPECT_EQ(DrawsIn(entity, 0), 1u);
    EXPECT_EQ(DrawsIn(entity, 1), 0u);
    EXPECT_EQ(DrawsIn(entity, 3), 1u);
}

TEST_F(ClientWorldDrawTest, DestroyedBuildingIsNotDrawnUntilANewGame) {
    EXPECT_EQ(DrawsIn(building, 0), 1u);
    float fraction = 0.0f;
    building.HandleMessage(zvBuildingData, &fraction, sizeof(fraction), 0);
    EXPECT_EQ(DrawsIn(building, 0), 0u);
    fraction = 0.25f;
    building.HandleMessage(zvBuildingData, &fraction, sizeof(fraction), 0);
    EXPECT_EQ(DrawsIn(building, 0), 1u);
    fraction = 0.0f;
    building.HandleMessage(zvBuildingData, &fraction, sizeof(fraction), 0);
    DummyPayload end{};
    building.HandleMessage(zvEndGameMessage, &end, sizeof(end), 0);
    EXPECT_EQ(DrawsIn(building, 0), 1u);
}

}  // namespace

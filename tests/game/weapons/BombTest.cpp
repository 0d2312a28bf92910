// Bombs: the fall under drag and gravity on both halves, the fall time from a height to the
// ground, the explosion (type 2, credited to the bomber) on touching anything but the bomber or
// at the end of the lifetime, and no damage from the bomb itself.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WeaponTestSupport.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/explosion/ExplosionType.h"
#include "game/weapons/BombMotion.h"
#include "game/weapons/zvBomb_C.h"
#include "game/weapons/zvBomb_S.h"
#include "game/world/SpawnExplosion.h"
#include "net/ClientNetDispatcher.h"

namespace {

using namespace weapontest;
using zvtest::TempDir;

// Flat ground: a wide box (half height 100) of category 1 (the world mesh's) whose top is at y = 0, owned by a
// target that records damage.
struct Ground {
    explicit Ground(ServerApp* app) : owner({0.0f, -1.0e6f, 0.0f}, 1.0f), box(Vec3{20000.0f, 100.0f, 20000.0f}), app(app) {
        box.SetOwner(&owner);
        box.SetPosition({0.0f, -100.0f, 0.0f});
        box.SetCategoryBits(1);
        box.SetCollideBits(0);
        app->Game().Dispatcher().AddWithNewHandle(&owner);
        GeometryData add{&box};
        app->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
    }
    ~Ground() {
        GeometryData del{&box};
        app->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
        app->Game().Dispatcher().Remove(&owner);
    }
    Target owner;
    PhysicsBox box;
    ServerApp* app;
};

class BombTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
        app = std::make_unique<ServerApp>(0);
    }
    void TearDown() override {
        for (zvBomb_C* bomb : AllOf<zvBomb_C>(client)) client.Remove(bomb);
        app.reset();
        ClearExplosionRequests();
    }
    ServerNetDispatcher& Server() { return app->Game().Dispatcher(); }

    zvBomb_S* Drop(const Vec3& at, float speed, uint32_t owner, float lifetime) {
        zvBomb_S* bomb = CreateBomb(&at, &kIdentity, speed, owner, lifetime);
        Server().AddWithNewHandle(bomb);
        return bomb;
    }
    // The client half made from the same record the server half exports.
    zvBomb_C* ClientTwin(zvBomb_S* bomb) {
        BombCreateRecord record{kTypeBomb, bomb->Handle(), bomb->Position(), kIdentity, bomb->Velocity()};
        zvBomb_C* twin = zvBomb_C::Create();
        client.Add(twin, bomb->Handle());
        twin->HandleMessage(zvCreateEntity, &record, sizeof(EntityCreateRecord), sizeof(record));
        return twin;
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    ClientNetDispatcher client;
};

TEST_F(BombTest, BothHalvesFallAlikeUnderGravityAndHorizontalDrag) {
    struct Case {
        const char* what;
        std::vector<float> frames;  // one second in all
    };
    const Case cases[] = {
        {"50 frames of 0.02 s", std::vector<float>(50, 0.02f)},
        {"10 frames of 0.1 s", std::vector<float>(10, 0.1f)},
        {"uneven frames", {0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 start{0.0f, 8000.0f, 0.0f};
        zvBomb_S* still = Drop(start, 0.0f, 99, 20.0f);
        zvBomb_S* thrown = Drop({500.0f, 8000.0f, 0.0f}, 75.0f, 99, 20.0f);
        zvBomb_C* stillTwin = ClientTwin(still);
        zvBomb_C* thrownTwin = ClientTwin(thrown);
        float horizontal = 75.0f;
        for (float dt : c.frames) {
            app->Step(dt);
            client.Broadcast(zvUpdate, &dt, sizeof(dt), 0);
            horizontal *= 1.0f - 0.3f * dt;
        }
        // After one second the vertical speed is g whatever the frames; the forward speed has
        // shrunk by (1 - 0.3 dt) per frame; a bomb without speed fell straight down.
        EXPECT_NEAR(still->Velocity().y, -58.86f, 1e-3f);
        EXPECT_NEAR(thrown->Velocity().y, -58.86f, 1e-3f);
        EXPECT_NEAR(thrown->Velocity().z, horizontal, 1e-3f);
        EXPECT_EQ(still->Position().x, 0.0f);
        EXPECT_EQ(still->Position().z, 0.0f);
        EXPECT_LT(still->Position().y, 8000.0f - 29.0f);
        for (auto [server, twin] : {std::pair{still, stillTwin}, std::pair{thrown, thrownTwin}}) {
            EXPECT_NEAR(twin->Position().x, server->Position().x, 1e-3f);
            EXPECT_NEAR(twin->Position().y, server->Position().y, 1e-2f);
            EXPECT_NEAR(twin->Position().z, server->Position().z, 1e-3f);
        }
        // The client model points along the velocity: down and forward for the thrown bomb.
        const Matrix4 turn = Matrix4::FromQuaternion(thrownTwin->Orientation());
        EXPECT_NEAR(turn.m[2][1], thrownTwin->Velocity().y / std::sqrt(horizontal * horizontal + 58.86f * 58.86f), 1e-3f);
        for (zvBomb_S* bomb : {still, thrown}) Server().Remove(bomb);
        client.Remove(stillTwin);
        client.Remove(thrownTwin);
    }
}

TEST_F(BombTest, ABombDroppedFromAHeightExplodesOnTheGroundAfterItsFallTime) {
    Ground ground(app.get());
    struct Case {
        float height;
        float dt;
    };
    const Case cases[] = {{505.0f, 0.02f}, {1005.0f, 0.02f}, {205.0f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", dt " << c.dt);
        ClearExplosionRequests();
        const uint32_t bomber = 4242;
        zvBomb_S* bomb = Drop({100.0f, c.height, 100.0f}, 0.0f, bomber, 20.0f);
        // After n frames the bomb has fallen g dt^2 n (n + 1) / 2; its sphere of radius 5
        // touches the ground top at y = 0 once it has fallen height - 5.
        const double drop = (c.height - 5.0) / (58.86 * c.dt * c.dt);
        const int expected = static_cast<int>(std::ceil((-1.0 + std::sqrt(1.0 + 8.0 * drop)) / 2.0));
        int frames = 0;
        while (bomb->Owner() && frames < 2000) {
            app->Step(c.dt);
            ++frames;
        }
        EXPECT_NEAR(frames, expected, 1);
        // The frames add up to the fall time of a body from that height, within a frame.
        EXPECT_NEAR(frames * c.dt, std::sqrt(2.0 * (c.height - 5.0) / 58.86), c.dt * 1.5);
        ASSERT_EQ(ExplosionRequests().size(), 1u);
        const ExplosionRequest& explosion = ExplosionRequests()[0];
        EXPECT_EQ(explosion.typeId, 2u);
        EXPECT_EQ(explosion.source, bomber);
        EXPECT_EQ(explosion.follow, 0u);
        EXPECT_LE(explosion.position.y, 5.0f);
        EXPECT_GT(explosion.position.y, -10.0f);
        EXPECT_TRUE(ground.owner.damages.empty());
    }
}

TEST_F(BombTest, TheBomberIsNotHitAndAnUntouchedBombExplodesWhenItsTimeRunsOut) {
    TargetList targets(app.get());
    // The bomb starts inside the bomber's sphere: no explosion, and it falls on.
    Target* bomber = targets.Add({0.0f, 3000.0f, 0.0f}, 20.0f);
    zvBomb_S* bomb = Drop({0.0f, 3000.0f, 0.0f}, 0.0f, bomber->Handle(), 0.5f);
    for (int i = 0; i < 4; ++i) app->Step(0.125f);
    EXPECT_NE(bomb->Owner(), nullptr);
    EXPECT_TRUE(ExplosionRequests().empty());
    // 0.5 s of life: the fifth frame of 0.125 s takes the time below 0.
    app->Step(0.125f);
    EXPECT_EQ(bomb->Owner(), nullptr);
    ASSERT_EQ(ExplosionRequests().size(), 1u);
    EXPECT_EQ(ExplosionRequests()[0].typeId, 2u);
    EXPECT_EQ(ExplosionRequests()[0].source, bomber->Handle());
    EXPECT_LT(ExplosionRequests()[0].position.y, 3000.0f);
    EXPECT_TRUE(bomber->damages.empty());
}

}  // namespace

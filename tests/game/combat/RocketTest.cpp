// Rocket launchers and rockets in a running server application at a fixed frame time:
// ammunition, alternating pods, the seeker cone, contacts with the own carrier, damage or an
// explosion on a hit, the silent end after the lifetime, and the rocket-kind list (the first
// record of a kind wins; a rocket outlives its launcher's record).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "game/weapons/WeaponTestSupport.h"
#include "collision/PhysicsGeometry.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "game/explosion/ExplosionType.h"
#include "game/explosion/zvExplosion_S.h"
#include "game/server/ServerApp.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/zvRocketLauncher_S.h"
#include "game/weapons/zvRocket_S.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"

namespace {

using zvtest::TempDir;

// At 0.02 s a frame, 50 frames make a second: 100 frames cover the 2.0 s a pod stays hidden, and
// 495 or 505 frames fall either side of a 10 s lifetime.
constexpr float kFrameTime = 0.02f;
using weapontest::kIdentity;

// A sphere owned by something without a damage handler, like the world mesh.
class Rock : public Receiver<Rock> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"Rock", MessageIdFromName("Rock")};
        return info;
    }
    // The sphere has collide bits 0, so it tests for no contacts of its own and is only something
    // others touch. With no zvDamage handler registered, a rocket that meets it takes the
    // explosion path.
    explicit Rock(const Vec3& at) : sphere(10.0f) {
        RegisterHandler<&Rock::OnGetPosition>(zvGetPosition);
        sphere.SetOwner(this);
        sphere.SetPosition(at);
        sphere.SetCategoryBits(2);
        sphere.SetCollideBits(0);
    }
    // Returns 1 as the handled answer, as the other test handlers do.
    uint32_t OnGetPosition(Vec3* position) {
        *position = sphere.GetPosition();
        return 1;
    }
    PhysicsSphere sphere;
};

// Each test gets a fresh server application and target list, and explosion types and requests are
// cleared first so that nothing from an earlier test is seen.
class RocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
        app = std::make_unique<ServerApp>(0);
        targets = std::make_unique<weapontest::TargetList>(app.get());
    }
    // The target list was built from app.get(), so it is reset while the application still exists.
    void TearDown() override {
        targets.reset();
        app.reset();
        ClearExplosionRequests();
    }
    ServerNetDispatcher& Dispatcher() { return app->Game().Dispatcher(); }

    // A target of category 1, which rockets hit.
    weapontest::Target* AddTarget(const Vec3& at, float radius) { return targets->Add(at, radius, 1); }
    // Puts the launcher in the server's dispatcher under a new handle, so frame steps reach it;
    // the tests send it messages directly.
    zvRocketLauncher_S* AddLauncher(uint32_t owner, uint32_t kind, uint32_t ammo) {
        auto* launcher = new zvRocketLauncher_S(owner, kind, ammo);
        Dispatcher().AddWithNewHandle(launcher);
        return launcher;
    }
    // Gathers every server rocket in the dispatcher; comparing the count before and after a shot
    // gives the rockets that shot made.
    std::vector<zvRocket_S*> Rockets() { return weapontest::AllOf<zvRocket_S>(Dispatcher()); }
    // With the identity orientation the rocket points along +z. A target of 0 names no entity, and
    // fire defaults to a plain press.
    static WeaponInput Fire(const Vec3& at, uint32_t target = 0, uint32_t fire = 1) {
        WeaponInput input{};
        input.position = at;
        input.orientation = kIdentity;
        input.secondOrientation = kIdentity;
        input.target = target;
        input.fire = fire;
        return input;
    }

    // Members are destroyed in reverse order, so the application and targets go before this
    // temporary folder does.
    TempDir dir;
    std::unique_ptr<ServerApp> app;
    std::unique_ptr<weapontest::TargetList> targets;
};

TEST_F(RocketTest, LauncherSpendsAmmunitionOnlyWhenFiringWithAmmunitionLeft) {
    struct Case {
        uint32_t ammo;
        uint32_t fire;
        uint32_t ammoAfter;
        size_t rockets;
    };
    // Each row is ammo, fire, ammo after, rockets made. Empty ammunition fires nothing and stays
    // 0; 0x101 fires one rocket and 0x100 fires none, so in these rows only the lowest bit of fire
    // counts.
    const Case cases[] = {{3, 1, 2, 1}, {3, 0, 3, 0}, {0, 1, 0, 0}, {1, 0x101, 0, 1}, {2, 0x100, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ammo << " " << c.fire);
        zvRocketLauncher_S* launcher = AddLauncher(50, 0, c.ammo);
        const size_t before = Rockets().size();
        WeaponInput input = Fire({0.0f, 500.0f, 0.0f}, 0, c.fire);
        launcher->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
        // Starts at 99 so that an answer the handler never wrote would show.
        uint32_t ammo = 99;
        launcher->HandleMessage(zvWeaponGetAmmo, &ammo, sizeof(ammo), 0);
        EXPECT_EQ(ammo, c.ammoAfter);
        EXPECT_EQ(Rockets().size() - before, c.rockets);
        // Each row uses its own launcher, so the next row starts from its own ammunition.
        launcher->Destroy();
    }
    zvRocketLauncher_S* launcher = AddLauncher(50, 1, 0);
    uint32_t add = 2;
    // Added ammunition accumulates: 0 + 2 + 2 gives 4.
    launcher->HandleMessage(zvWeaponAddAmmo, &add, sizeof(add), 0);
    launcher->HandleMessage(zvWeaponAddAmmo, &add, sizeof(add), 0);
    EXPECT_EQ(launcher->Ammunition(), 4u);
}

TEST_F(RocketTest, PodsFireInTurnAndTheNextPodHidesForTwoSeconds) {
    zvRocketLauncher_S* launcher = AddLauncher(50, 0, 10);
    launcher->AddPod({-3.0f, 0.0f, 1.0f});
    launcher->AddPod({3.0f, 0.0f, 1.0f});
    const Vec3 carrier{100.0f, 500.0f, 0.0f};
    // Each shot starts from the current pod; the other one is then hidden.
    const float expectedX[] = {97.0f, 103.0f, 97.0f};
    // The carrier sits at x 100 and the pods at x offsets -3 and +3, so shots start at 97, 103 and
    // 97. The z of 1 is the pod's own offset, because the carrier's z is 0.
    for (int shot = 0; shot < 3; ++shot) {
        WeaponInput input = Fire(carrier);
        launcher->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
        zvRocket_S* rocket = Rockets().back();
        EXPECT_FLOAT_EQ(rocket->Position().x, expectedX[shot]) << shot;
        EXPECT_FLOAT_EQ(rocket->Position().z, 1.0f);
        const size_t next = static_cast<size_t>(launcher->CurrentPod());
        EXPECT_EQ(next, static_cast<size_t>((shot + 1) % 2));
        EXPECT_EQ(launcher->Pods()[next].hidden, 1);
    }
    // 2.0 s later the hidden pod shows again; one frame before, it is still hidden.
    for (int i = 0; i < 100; ++i) app->Step(kFrameTime);
    // The third shot hid pod 1. After 100 frames (2.0 s) it is still hidden, and the 101st frame
    // shows it.
    EXPECT_EQ(launcher->Pods()[1].hidden, 1);
    app->Step(kFrameTime);
    EXPECT_EQ(launcher->Pods()[1].hidden, 0);
}

TEST_F(RocketTest, SeekerConeDecidesWhetherARocketTurnsTowardsItsTarget) {
    // Creating the launchers registers kinds 0 and 1; without a registered kind CreateRocket
    // returns null.
    zvRocketLauncher_S* rockets = AddLauncher(50, 0, 10);
    zvRocketLauncher_S* missiles = AddLauncher(50, 1, 10);
    (void)rockets;
    (void)missiles;
    struct Case {
        const char* what;
        uint32_t kind;
        Vec3 target;
        bool turns;
    };
    // The rockets fly along +z from the origin at height 2000.
    const Case cases[] = {
        {"small rocket, target 30 degrees off", 0, {577.0f, 2000.0f, 1000.0f}, true},
        {"small rocket, target 60 degrees off", 0, {1732.0f, 2000.0f, 1000.0f}, false},
        {"small rocket, target behind", 0, {100.0f, 2000.0f, -1000.0f}, false},
        {"missile, target behind", 1, {100.0f, 2000.0f, -1000.0f}, true},
    };
    // Targets at x 577 and x 1732, each 1000 ahead, lie 30 and 60 degrees off the axis. The small
    // rocket turns only for the first, so its cone lies between the two, while the missile turns
    // even towards a target behind it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        weapontest::Target* target = AddTarget(c.target, 1.0f);
        const Vec3 start{0.0f, 2000.0f, 0.0f};
        zvRocket_S* rocket = CreateRocket(&start, &kIdentity, 100.0f, target->Handle(), 50, 10.0f, c.kind);
        ASSERT_NE(rocket, nullptr);
        Dispatcher().AddWithNewHandle(rocket);
        float dt = kFrameTime;
        rocket->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
        // One update from the identity orientation is enough: any x in the forward vector means
        // the rocket turned.
        const Vec3 forward = ForwardOf(rocket->Orientation());
        EXPECT_EQ(std::fabs(forward.x) > 1e-3f, c.turns) << forward.x;
        EXPECT_FALSE(std::isnan(rocket->Position().x));
        // Removed before the next row so that rows do not meet each other's rockets.
        Dispatcher().Remove(rocket);
    }
}

TEST_F(RocketTest, StillTargetTurnsThreeTimesFasterAndNoTurnBelowTenUnitsASecond) {
    AddLauncher(50, 1, 10);
    weapontest::Target* still = AddTarget({1000.0f, 2000.0f, 0.0f}, 1.0f);
    weapontest::Target* moving = AddTarget({1000.0f, 2000.0f, 0.0f}, 1.0f);
    // A velocity as small as 1e-6 already counts as moving, so the two targets differ only in
    // that.
    moving->velocity = {0.0f, 0.0f, 1e-6f};
    auto turned = [&](uint32_t target, float speed) {
        const Vec3 start{0.0f, 2000.0f, 0.0f};
        zvRocket_S* rocket = CreateRocket(&start, &kIdentity, speed, target, 50, 10.0f, 1);
        Dispatcher().AddWithNewHandle(rocket);
        float dt = 0.01f;
        rocket->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
        const Vec3 forward = ForwardOf(rocket->Orientation());
        Dispatcher().Remove(rocket);
        // atan2(x, z) is the heading away from +z in radians; the target at x 1000 starts a
        // quarter turn away.
        return std::atan2(forward.x, forward.z);
    };
    // A quarter turn to go: slerp by 2.0 x 0.01 of it, or 6.0 x 0.01 for the still target.
    EXPECT_NEAR(turned(moving->Handle(), 200.0f), 0.02f * 1.5707963f, 1e-3f);
    EXPECT_NEAR(turned(still->Handle(), 200.0f), 0.06f * 1.5707963f, 1e-3f);
    // At 10 units a second the rocket keeps its heading exactly.
    EXPECT_FLOAT_EQ(turned(still->Handle(), 10.0f), 0.0f);
}

TEST_F(RocketTest, HitsDamageOrExplodeButNeverTheOwnCarrier) {
    AddLauncher(50, 0, 10);
    // The rocket's carrier is the first target: flying through it does nothing.
    weapontest::Target* carrier = AddTarget({0.0f, 2000.0f, 20.0f}, 10.0f);
    // At 500 units a second the rocket covers 10 units a frame, so it passes through the carrier
    // at z 20 and reaches this target within the 50-frame limit.
    weapontest::Target* armoured = AddTarget({0.0f, 2000.0f, 200.0f}, 10.0f);
    const Vec3 start{0.0f, 2000.0f, 0.0f};
    zvRocket_S* rocket = CreateRocket(&start, &kIdentity, 500.0f, 0, carrier->Handle(), 10.0f, 0);
    Dispatcher().AddWithNewHandle(rocket);
    // Owner becomes null once the rocket has left the dispatcher, which ends the loop early.
    for (int i = 0; i < 50 && rocket->Owner(); ++i) app->Step(kFrameTime);
    EXPECT_TRUE(carrier->damages.empty());
    ASSERT_EQ(armoured->damages.size(), 1u);
    EXPECT_FLOAT_EQ(armoured->damages[0].amount, 200.0f);
    EXPECT_EQ(armoured->damages[0].kind, 5);
    EXPECT_EQ(armoured->damages[0].source, carrier->Handle());
    EXPECT_EQ(rocket->Owner(), nullptr);
    // A target that takes the damage gets no explosion request.
    EXPECT_TRUE(ExplosionRequests().empty());

    // Something that takes no damage gets the kind's explosion, tied to it.
    Rock rock({300.0f, 2000.0f, 400.0f});
    // The rock is placed 400 ahead of the second rocket, which covers 40 units a frame at 2000
    // units a second. Its carrier handle 7 belongs to no entity but still comes back as the
    // request's source.
    Dispatcher().AddWithNewHandle(&rock);
    GeometryData add{&rock.sphere};
    app->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
    const Vec3 aside{300.0f, 2000.0f, 0.0f};
    zvRocket_S* second = CreateRocket(&aside, &kIdentity, 2000.0f, 0, 7, 10.0f, 0);
    Dispatcher().AddWithNewHandle(second);
    for (int i = 0; i < 50 && second->Owner(); ++i) app->Step(kFrameTime);
    EXPECT_EQ(second->Owner(), nullptr);
    ASSERT_GE(ExplosionRequests().size(), 1u);
    EXPECT_EQ(ExplosionRequests()[0].typeId, 1u);
    EXPECT_EQ(ExplosionRequests()[0].follow, rock.Handle());
    EXPECT_EQ(ExplosionRequests()[0].source, 7u);
    // The sphere is a member of this stack object, so it leaves the collision space before the
    // rock goes out of scope.
    app->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryDel, &add, sizeof(add), 0);
    Dispatcher().Remove(&rock);
}

TEST_F(RocketTest, RocketThatHitsNothingEndsSilentlyAfterItsLifetime) {
    AddLauncher(50, 0, 10);
    const Vec3 start{0.0f, 5000.0f, 0.0f};
    zvRocket_S* rocket = CreateRocket(&start, &kIdentity, 0.0f, 0, 50, 10.0f, 0);
    Dispatcher().AddWithNewHandle(rocket);
    // Read after CreateRocket, since making the rocket may take an object from the pool.
    const int pooled = zvRocket_S::PooledCount();
    // 495 frames are 9.9 s and the rocket is still flying; 10 more frames pass 10 s, and it goes
    // back to the pool with no explosion.
    for (int i = 0; i < 495; ++i) app->Step(kFrameTime);
    EXPECT_NE(rocket->Owner(), nullptr);
    for (int i = 0; i < 10; ++i) app->Step(kFrameTime);
    EXPECT_EQ(rocket->Owner(), nullptr);
    EXPECT_EQ(zvRocket_S::PooledCount(), pooled + 1);
    EXPECT_TRUE(ExplosionRequests().empty());
}

TEST_F(RocketTest, FirstRegisteredKindWinsAndOutlivesItsLauncher) {
    EXPECT_EQ(FindRocketKind(1), nullptr);
    const Vec3 start{0.0f, 5000.0f, 0.0f};
    // No launcher of kind 1 exists yet, so there is no record and no rocket.
    EXPECT_EQ(CreateRocket(&start, &kIdentity, 0.0f, 0, 50, 10.0f, 1), nullptr);

    // Constructing the launcher alone registers its record (cruise 500, explosion 2). The client
    // record registered after it comes second, so lookups still find the server's.
    auto* server = new zvRocketLauncher_S(50, 1, 2);
    std::shared_ptr<RocketKind> client = MakeClientRocketKind(1);
    RegisterRocketKind(client);
    ASSERT_NE(FindRocketKind(1), nullptr);
    EXPECT_FLOAT_EQ(FindRocketKind(1)->cruiseSpeed, 500.0f);
    EXPECT_EQ(FindRocketKind(1)->explosionType, 2u);

    zvRocket_S* rocket = CreateRocket(&start, &kIdentity, 0.0f, 0, 50, 10.0f, 1);
    ASSERT_NE(rocket, nullptr);
    Dispatcher().AddWithNewHandle(rocket);
    delete server;
    // The client record is now the first; the flying rocket keeps the server's.
    EXPECT_FLOAT_EQ(FindRocketKind(1)->cruiseSpeed, 750.0f);
    // Deleting the server launcher drops its record from the list, but the flying rocket still
    // holds it and keeps stepping with it.
    EXPECT_FLOAT_EQ(rocket->Kind()->cruiseSpeed, 500.0f);
    app->Step(kFrameTime);
    EXPECT_GT(rocket->Speed(), 0.0f);
    // The list is global, so the client record is taken out again; a launcher of kind 7 then
    // registers nothing.
    UnregisterRocketKind(client.get());
    auto* other = new zvRocketLauncher_S(50, 7, 2);
    EXPECT_EQ(FindRocketKind(7), nullptr);
    delete other;
}

}  // namespace

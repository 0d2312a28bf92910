// Pickups: the weighted table of kinds, what each kind gives the helicopter that touches it,
// that a wreck takes nothing and a pickup is given once however many collisions reach it in a
// frame, the 60-second drift, and the client model's bob and spin.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WeaponTestSupport.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/chopper/ChopperTestSupport.h"
#include "game/chopper/zvChopper_S.h"
#include "game/pickup/PickupTable.h"
#include "game/pickup/zvPickup_C.h"
#include "game/pickup/zvPickup_S.h"
#include "game/weapons/zvRocketLauncher_S.h"

namespace {

using namespace weapontest;
using zvtest::TempDir;

constexpr float kPi = 3.14159265f;

TEST(PickupTableTest, KindsAppearByTheirWeights) {
    BuildPickupTable();
    BuildPickupTable();
    const std::vector<uint32_t>& table = PickupTable();
    ASSERT_EQ(table.size(), 56u);
    // In kind order: 25 rockets, 10 missiles, 5 of both, 15 health, 1 life.
    const uint32_t firstOf[] = {0, 25, 35, 40, 55, 56};
    for (uint32_t kind = 0; kind < 5; ++kind)
        for (uint32_t i = firstOf[kind]; i < firstOf[kind + 1]; ++i) EXPECT_EQ(table[i], kind) << i;
    std::array<int, 5> drawn{};
    const int draws = 56000;
    for (int i = 0; i < draws; ++i) {
        const uint32_t kind = DrawPickupKind();
        ASSERT_LT(kind, 5u);
        ++drawn[kind];
    }
    const int weights[] = {25, 10, 5, 15, 1};
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_NEAR(drawn[kind], draws / 56 * weights[kind], draws / 56 * weights[kind] / 10 + 50) << kind;
}

class PickupTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<ServerApp>(0);
        type = choppertest::MakeType(true);
        chopper = new zvChopper_S(&type);
        chopper->Respawn(kAt);
        Server().AddWithNewHandle(chopper);
    }
    void TearDown() override {
        chopper->Destroy();
        app.reset();
    }
    ServerNetDispatcher& Server() { return app->Game().Dispatcher(); }
    zvPickup_S* Place(uint32_t kind, const Vec3& at) {
        auto* pickup = new zvPickup_S(&at, kind);
        Server().AddWithNewHandle(pickup);
        return pickup;
    }
    uint32_t Ammo(size_t weapon) const {
        return static_cast<zvRocketLauncher_S*>(chopper->Weapons()[weapon])->Ammunition();
    }
    // A collision report of the chopper's body as the collision space sends it to the pickup.
    static void Touch(zvPickup_S* pickup, zvChopper_S* by) {
        CollisionData collision{const_cast<PhysicsSphere*>(&pickup->Sphere()), const_cast<PhysicsBox*>(&by->Body()), 1};
        pickup->HandleMessage(zvCollision, &collision, sizeof(collision), 0);
    }

    const Vec3 kAt{0.0f, 3000.0f, 0.0f};
    TempDir dir;
    std::unique_ptr<ServerApp> app;
    ChopperType type;
    zvChopper_S* chopper = nullptr;
};

TEST_F(PickupTest, EachKindGivesItsBonusToTheHelicopterThatTouchesIt) {
    ASSERT_EQ(chopper->Weapons().size(), 2u);
    struct Case {
        uint32_t kind;
        uint32_t rockets;
        uint32_t missiles;
        bool fullHealth;
        int32_t lives;
    };
    const Case cases[] = {{0, 10, 0, false, 0}, {1, 0, 2, false, 0}, {2, 10, 2, false, 0},
                          {3, 0, 0, true, 0},   {4, 0, 0, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Hurt first, so full health shows.
        DamageInfo damage{100.0f, 3, 0};
        chopper->HandleMessage(zvDamage, &damage, sizeof(damage), 0);
        const float health = chopper->Health();
        ASSERT_LT(health, type.maxHealth);
        const uint32_t rockets = Ammo(0);
        const uint32_t missiles = Ammo(1);
        const int32_t lives = chopper->Lives();
        zvPickup_S* pickup = Place(c.kind, chopper->Position());
        // The chopper's own body test finds the pickup.
        app->Step(0.01f);
        EXPECT_EQ(pickup->Owner(), nullptr) << "taken";
        EXPECT_EQ(Ammo(0), rockets + c.rockets);
        EXPECT_EQ(Ammo(1), missiles + c.missiles);
        EXPECT_FLOAT_EQ(chopper->Health(), c.fullHealth ? type.maxHealth : health);
        EXPECT_EQ(chopper->Lives(), lives + c.lives);
    }
}

TEST_F(PickupTest, APickupIsGivenOnceAndNeverToAWreck) {
    zvPickup_S* pickup = Place(kPickupRockets, kAt);
    const uint32_t rockets = Ammo(0);
    // Two reports in one frame: the bonus is given once.
    Touch(pickup, chopper);
    Touch(pickup, chopper);
    EXPECT_EQ(Ammo(0), rockets + kPickupRocketAmmo);
    EXPECT_TRUE(pickup->Taken());
    app->Step(0.01f);

    DamageInfo kill{1.0e6f, 3, 0};
    chopper->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
    ASSERT_TRUE(chopper->IsDead());
    zvPickup_S* life = Place(kPickupLife, chopper->Position());
    const uint32_t handle = life->Handle();
    const int32_t lives = chopper->Lives();
    Touch(life, chopper);
    app->Step(0.01f);
    EXPECT_EQ(chopper->Lives(), lives);
    // Still there (a taken pickup would be gone by now).
    ASSERT_EQ(Server().FindByHandle(handle), life);
    EXPECT_FALSE(life->Taken());
}

TEST_F(PickupTest, AnUntakenPickupDriftsThreeHundredUnitsInSixtySeconds) {
    const Vec3 start{5000.0f, 3000.0f, 5000.0f};
    zvPickup_S* pickup = Place(kPickupHealth, start);
    EXPECT_NEAR(std::sqrt(pickup->Velocity().x * pickup->Velocity().x + pickup->Velocity().y * pickup->Velocity().y +
                          pickup->Velocity().z * pickup->Velocity().z),
                5.0f, 1e-4f);
    // 120 frames of 0.5 s take the time to exactly 0: still there; the next frame ends it.
    for (int i = 0; i < 120; ++i) app->Step(0.5f);
    ASSERT_NE(pickup->Owner(), nullptr);
    const Vec3 moved = Vec3::Sub(pickup->Position(), start);
    EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z), 300.0f, 0.05f);
    app->Step(0.5f);
    EXPECT_EQ(pickup->Owner(), nullptr);
}

TEST(PickupClientTest, TheModelBobsHalfAUnitAndTurnsOnceEveryTwoPointOneSeconds) {
    zvPickup_C pickup;
    PickupCreateRecord record{kTypePickup, 77, {10.0f, 100.0f, -20.0f}, {0.0f, 0.0f, 0.0f}, kPickupHealth};
    pickup.HandleMessage(zvCreateEntity, &record, sizeof(EntityCreateRecord), sizeof(record));
    struct Case {
        float age;
        float lift;     // above the received height
        float forwardX;  // x of the model's turned forward axis
        float forwardZ;
    };
    // t = 3 x age: the lift is (sin t + 1) x 0.25, the turn t radians about y.
    const Case cases[] = {
        {0.0f, 0.25f, 0.0f, 1.0f},
        {kPi / 6.0f, 0.5f, 1.0f, 0.0f},
        {kPi / 3.0f, 0.25f, 0.0f, -1.0f},
        {kPi / 2.0f, 0.0f, -1.0f, 0.0f},
        {2.0f * kPi / 3.0f, 0.25f, 0.0f, 1.0f},
    };
    float age = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        float dt = c.age - age;
        pickup.HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
        age = c.age;
        const Matrix4 world = pickup.WorldMatrix();
        EXPECT_NEAR(world.m[3][1] - 100.0f, c.lift, 1e-4f);
        EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
        EXPECT_NEAR(std::fabs(world.m[2][0]), std::fabs(c.forwardX), 1e-4f);
        EXPECT_NEAR(world.m[2][2], c.forwardZ, 1e-4f);
    }
}

}  // namespace

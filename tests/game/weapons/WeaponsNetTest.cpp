// Weapons and pickups with a server application and a client session over TCP on 127.0.0.1:
// a volley from the chain gun costs a fighter its bullet damage while the client's tracers fly
// through it, and a killed blimp leaves a pickup that reaches the client and that the
// helicopter collects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "WeaponTestSupport.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/chopper/ChopperTestSupport.h"
#include "game/chopper/zvChopper_S.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/explosion/ExplosionType.h"
#include "game/pickup/PickupTable.h"
#include "game/pickup/zvPickup_C.h"
#include "game/pickup/zvPickup_S.h"
#include "game/session/EntityFactory.h"
#include "game/weapons/zvBullet_C.h"
#include "game/weapons/zvChainGun_C.h"
#include "game/weapons/zvChainGun_S.h"
#include "game/weapons/zvRocketLauncher_S.h"
#include "game/world/SpawnExplosion.h"

namespace {

using namespace weapontest;
using zvtest::TempDir;

constexpr float kFrame = 0.02f;

// A fighter that also keeps the extended damage records its hits offer (and, like every entity
// of the game, does not take them, so the plain damage follows).
class WatchedFighter : public zvEnemyFighter_S {
public:
    using zvEnemyFighter_S::zvEnemyFighter_S;
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        if (id == zvExtDamage) {
            hits.push_back(*static_cast<ExtDamageInfo*>(data));
            return 0;
        }
        return zvEnemyFighter_S::HandleMessage(id, data, size, extra);
    }
    std::vector<ExtDamageInfo> hits;
};

// A client pickup that notes the messages it gets.
std::vector<MessageId> pickupMessages;
class WatchedPickup : public zvPickup_C {
public:
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        pickupMessages.push_back(id);
        return zvPickup_C::HandleMessage(id, data, size, extra);
    }
};
class WatchedPickupFactory : public EntityFactory {
public:
    WatchedPickupFactory() : EntityFactory(kTypePickup) {}
    MessageReceiver* Create() override { return new WatchedPickup(); }
};

class WeaponsNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories("Enemies");
        for (const char* name : {"Fighter.ZVM", "Blimp.ZVM"})
            std::filesystem::copy_file(std::filesystem::path(ZV_DATA_DIR) / "Enemies" / name,
                                       std::filesystem::path("Enemies") / name);
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
        pickupMessages.clear();
        app = std::make_unique<ServerApp>(0);
        rig = std::make_unique<ClientRig>(app.get());
        rig->game.RegisterFactory(std::make_unique<WatchedPickupFactory>());
        ASSERT_TRUE(rig->LogIn());
        Server().AddWithNewHandle(&quarry);
    }
    void TearDown() override {
        Server().Remove(&quarry);
        rig.reset();
        app.reset();
        ClearExplosionTypesForTests();
        ClearEnemyTypesForTests();
        ClearExplosionRequests();
    }
    ServerNetDispatcher& Server() { return app->Game().Dispatcher(); }
    ClientNetDispatcher& Client() { return rig->game.Dispatcher(); }
    uint32_t TypeId(const char* prefix) {
        LoadEnemyTypes();
        for (const EnemyType& type : EnemyTypes())
            if (type.fileName.StartsWith(prefix)) return type.id;
        ADD_FAILURE() << prefix;
        return 0;
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    std::unique_ptr<ClientRig> rig;
    // What the aircraft hunt and the gun's carrier: a point that answers the target query.
    Target quarry{{0.0f, 5000.0f, -100.0f}, 1.0f};
};

TEST_F(WeaponsNetTest, AFighterHitByAVolleyLosesItsBulletDamageWhileTheTracersFlyThrough) {
    const Vec3 at{0.0f, 5000.0f, 400.0f};
    auto* fighter = new WatchedFighter(&at, quarry.Handle(), TypeId("Fighter"));
    fighter->SetWeaponKind(0);
    Server().AddWithNewHandle(fighter);
    const float fullHealth = fighter->Health();

    // The carrier's gun on the server and its client twin under the same handle.
    const std::vector<Vec3> barrels{{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    auto* gun = new zvChainGun_S(quarry.Handle(), 0);
    auto* twin = new zvChainGun_C(quarry.Handle(), 0);
    for (const Vec3& barrel : barrels) {
        gun->AddBarrel(barrel);
        twin->AddBarrel(barrel);
    }
    Server().AddWithNewHandle(gun);
    Client().Add(twin, gun->Handle());

    bool twinFired = false;
    bool tracerPassed = false;
    size_t tracers = 0;
    const Vec3 muzzle{0.0f, 5000.0f, 0.0f};
    // Fire for ten frames, and on until the client gun has fired once (the start may take a few
    // frames to arrive; at most 40, which the fighter survives), then watch the bullets land.
    int frames = 0;
    for (int stopped = 0; stopped < 30; ++frames) {
        const bool fire = frames < 10 || (!twinFired && frames < 40);
        if (!fire) ++stopped;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        WeaponInput input{muzzle, kIdentity, {0.0f, 0.0f, 0.0f}, 0, kIdentity, fire ? 1u : 0u};
        gun->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
        rig->Step(kFrame);
        WeaponData data{muzzle, kIdentity, 0.0f, kIdentity, 0};
        twin->HandleMessage(zvWeaponData, &data, sizeof(data), 0);
        rig->UpdateClient(kFrame);
        twinFired = twinFired || twin->Firing();
        const auto flying = AllOf<zvBullet_C>(Client());
        tracers = std::max(tracers, flying.size());
        for (zvBullet_C* tracer : flying) tracerPassed = tracerPassed || tracer->Position().z > fighter->Position().z + 20.0f;
    }
    // At least the first two volleys of two bullets hit.
    ASSERT_GE(fighter->hits.size(), 4u);
    float expected = fullHealth;
    for (const ExtDamageInfo& hit : fighter->hits) {
        EXPECT_EQ(hit.damage.kind, 3);
        EXPECT_EQ(hit.damage.source, quarry.Handle());
        EXPECT_GE(hit.damage.amount, 2.0f * 0.99f);
        EXPECT_LE(hit.damage.amount, 4.5f);
        // Enemy aircraft take 1.25 of a bullet's raw amount.
        expected -= 1.25f * hit.damage.amount;
    }
    EXPECT_NEAR(fighter->Health(), expected, 1e-3f);
    EXPECT_TRUE(twinFired);
    EXPECT_TRUE(rig->StepUntil(kFrame, [&] { return !twin->Firing(); })) << "the stop reaches the client";
    EXPECT_GE(tracers, 2u);
    EXPECT_TRUE(tracerPassed) << "client tracers hit nothing";
    Server().Remove(gun);
    delete gun;
    twin->Destroy();
}

TEST_F(WeaponsNetTest, AKilledBlimpLeavesAPickupThatTheHelicopterCollects) {
    const Vec3 at{300.0f, 3000.0f, 300.0f};
    auto* blimp = new zvEnemyFighter_S(&at, quarry.Handle(), TypeId("Blimp"));
    Server().AddWithNewHandle(blimp);
    DamageInfo kill{1.0e6f, 5, quarry.Handle()};
    blimp->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
    const auto pickups = AllOf<zvPickup_S>(Server());
    ASSERT_EQ(pickups.size(), 1u);
    zvPickup_S* pickup = pickups[0];
    const uint32_t handle = pickup->Handle();
    const uint32_t kind = pickup->Kind();
    ASSERT_TRUE(rig->StepUntil(kFrame, [&] { return Client().FindByHandle(handle) != nullptr; }));
    auto* shown = dynamic_cast<zvPickup_C*>(Client().FindByHandle(handle));
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->Position().x, pickup->Position().x, 1.0f);
    EXPECT_NE(shown->Model(), nullptr);

    ChopperType type = choppertest::MakeType(true);
    auto* chopper = new zvChopper_S(&type);
    chopper->Respawn(pickup->Position());
    Server().AddWithNewHandle(chopper);
    ASSERT_EQ(chopper->Weapons().size(), 2u);
    auto ammo = [&](size_t i) { return static_cast<zvRocketLauncher_S*>(chopper->Weapons()[i])->Ammunition(); };
    const uint32_t rockets = ammo(0);
    const uint32_t missiles = ammo(1);
    const int32_t lives = chopper->Lives();

    ASSERT_TRUE(rig->StepUntil(kFrame, [&] { return Client().FindByHandle(handle) == nullptr; }));
    EXPECT_TRUE(AllOf<zvPickup_S>(Server()).empty());
    const auto taken = std::find(pickupMessages.begin(), pickupMessages.end(), zvPickupPickedup);
    ASSERT_NE(taken, pickupMessages.end());
    EXPECT_NE(std::find(taken, pickupMessages.end(), zvDestroyEntity), pickupMessages.end());
    const uint32_t rocketBonus = kind == kPickupRockets || kind == kPickupBoth ? kPickupRocketAmmo : 0;
    const uint32_t missileBonus = kind == kPickupMissiles || kind == kPickupBoth ? kPickupMissileAmmo : 0;
    EXPECT_EQ(ammo(0), rockets + rocketBonus) << "kind " << kind;
    EXPECT_EQ(ammo(1), missiles + missileBonus) << "kind " << kind;
    EXPECT_EQ(chopper->Lives(), lives + (kind == kPickupLife ? 1 : 0)) << "kind " << kind;
    chopper->Destroy();
}

}  // namespace

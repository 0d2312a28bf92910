// Enemy types from the "Enemies" file names and enemy aircraft in a running server application
// at a fixed frame time: weapon lists, the bomber's cadence, the break-away course, the missile
// cadence, hit and kill explosions, damage after the kill, and the blimp's pickup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/explosion/ExplosionType.h"
#include "game/rules/DamageRules.h"
#include "game/server/ServerApp.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/zvRocket_S.h"
#include "game/world/SpawnExplosion.h"

namespace {

using zvtest::TempDir;

// At 0.02 s, 50 steps make one second of game time.
constexpr float kFrameTime = 0.02f;

// A still point the aircraft hunt; it can be switched to report itself destroyed.
class Quarry : public Receiver<Quarry> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"Quarry", MessageIdFromName("Quarry")};
        return info;
    }
    Quarry() { RegisterHandler<&Quarry::OnTargetData>(zvTargetData); }
    uint32_t OnTargetData(TargetInfo* info) {
        info->position = position;
        info->orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        info->velocity = {0.0f, 0.0f, 0.0f};
        info->status = 1.0f;
        return 1;
    }
    Vec3 position{0.0f, 1000.0f, 0.0f};
};

// The maker lambdas capture nothing, so their counts live here and SetUp resets them.
int bombsMade = 0;
int pickupsMade = 0;

// The gun an aircraft is given: it keeps the fire field of every input.
class GunProbe : public Receiver<GunProbe> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"GunProbe", MessageIdFromName("GunProbe")};
        return info;
    }
    GunProbe() { RegisterHandler<&GunProbe::OnWeaponInput>(zvWeaponInput); }
    uint32_t OnWeaponInput(WeaponInput* input) {
        fires.push_back(input->fire);
        return 1;
    }
    std::vector<uint32_t> fires;
};
// maker.gun sets this each time an aircraft is given a gun.
GunProbe* lastGun = nullptr;

class EnemyTest : public ::testing::Test {
protected:
    // The files hold no mesh, since the types under test come from their names. "fighter_b" checks
    // that the prefix is matched in any case. The bomb and pickup makers only count and return
    // nullptr, so no entity is added. The maker is installed before the ServerApp is built, and
    // the quarry is added after, because the dispatcher belongs to the app.
    void SetUp() override {
        std::filesystem::create_directories("Enemies");
        for (const char* name : {"Fighter_A.ZVM", "fighter_b.ZVM", "Bomber.ZVM", "Blimp.ZVM", "BigFighter.ZVM"})
            std::ofstream(std::string("Enemies/") + name) << "not a mesh";
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
        bombsMade = 0;
        pickupsMade = 0;
        EnemyWeaponMaker maker;
        maker.bomb = [](const Vec3&, const Quaternion&, float, uint32_t, float) -> MessageReceiver* {
            ++bombsMade;
            return nullptr;
        };
        maker.gun = [](uint32_t, const std::vector<Vec3>&) -> MessageReceiver* {
            lastGun = new GunProbe();
            return lastGun;
        };
        maker.pickup = [](const Vec3&) -> MessageReceiver* {
            ++pickupsMade;
            return nullptr;
        };
        SetEnemyWeaponMaker(maker);
        app = std::make_unique<ServerApp>(0);
        Dispatcher().AddWithNewHandle(&quarry);
    }
    // The quarry is a fixture member, so it is taken out of the dispatcher before the app goes.
    // The app is reset while the temporary folder still exists.
    void TearDown() override {
        Dispatcher().Remove(&quarry);
        app.reset();
        SetEnemyWeaponMaker({});
        ClearExplosionTypesForTests();
        ClearEnemyTypesForTests();
        ClearExplosionRequests();
    }
    EntityDispatcher& Dispatcher() { return app->Game().Dispatcher(); }
    // On a miss it records a failure and returns the first type, so the test goes on without
    // crashing.
    const EnemyType& TypeNamed(const char* name) {
        for (const EnemyType& type : EnemyTypes())
            if (type.fileName == name) return type;
        ADD_FAILURE() << name;
        return EnemyTypes().front();
    }
    zvEnemyFighter_S* Spawn(const char* type, const Vec3& at, uint32_t weapon) {
        auto* enemy = new zvEnemyFighter_S(&at, quarry.Handle(), TypeNamed(type).id);
        // This overrides the weapon drawn in the constructor; the weapon-draw test shows that
        // draw.
        enemy->SetWeaponKind(weapon);
        Dispatcher().AddWithNewHandle(enemy);
        return enemy;
    }
    int Rockets() {
        int count = 0;
        for (MessageReceiver* receiver : Dispatcher().Receivers()) count += dynamic_cast<zvRocket_S*>(receiver) ? 1 : 0;
        return count;
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    Quarry quarry;
};

TEST_F(EnemyTest, TypesComeFromTheFileNamePrefix) {
    struct Case {
        const char* file;
        float health, speed, points;
        size_t weapons;
        int list;  // 0 fighters, 1 bombers, 2 blimps, -1 none
    };
    // BigFighter has zero stats and no list, so a name must begin with the prefix; containing
    // "Fighter" is not enough.
    const Case cases[] = {
        {"Fighter_A.ZVM", 100.0f, 200.0f, 150.0f, 2, 0}, {"fighter_b.ZVM", 100.0f, 200.0f, 150.0f, 2, 0},
        {"Bomber.ZVM", 1250.0f, 75.0f, 500.0f, 1, 1},    {"Blimp.ZVM", 50.0f, 25.0f, 0.0f, 0, 2},
        {"BigFighter.ZVM", 0.0f, 0.0f, 0.0f, 0, -1},
    };
    const std::vector<const EnemyType*>* lists[] = {&FighterTypes(), &BomberTypes(), &BlimpTypes()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const EnemyType& type = TypeNamed(c.file);
        EXPECT_FLOAT_EQ(type.maxHealth, c.health);
        EXPECT_FLOAT_EQ(type.speed, c.speed);
        EXPECT_FLOAT_EQ(type.points, c.points);
        EXPECT_EQ(type.weaponKinds.size(), c.weapons);
        // Each type belongs to its own list and to no other.
        for (int l = 0; l < 3; ++l) {
            const bool in = std::find(lists[l]->begin(), lists[l]->end(), &type) != lists[l]->end();
            EXPECT_EQ(in, l == c.list) << l;
        }
        EXPECT_EQ(type.id, EnemyTypeId(SharedName(c.file)));
        EXPECT_EQ(FindEnemyType(type.id), &type);
    }
    // Sorted byte order gives the indices; the ids are the same on every load.
    EXPECT_STREQ(EnemyTypes()[0].fileName.CStr(), "BigFighter.ZVM");
    const uint32_t id = TypeNamed("Bomber.ZVM").id;
    // The id ignores case, so "BOMBER.zvm" hashes to the same value as "Bomber.ZVM".
    EXPECT_EQ(id, EnemyTypeId(SharedName("BOMBER.zvm")));
    ClearEnemyTypesForTests();
    // After clearing, the next lookup loads the types again and Bomber keeps its id.
    EXPECT_EQ(TypeNamed("Bomber.ZVM").id, id);
    // An unknown id falls back to the type at index 0.
    EXPECT_EQ(FindEnemyType(12345)->index, 0u);
    // The kill explosion has one debris set per enemy type, in type order.
    ClearExplosionTypesForTests();
    const ExplosionType* kill = FindExplosionType(3);
    ASSERT_EQ(kill->debris.size(), EnemyTypes().size());
    // Debris index 2 is Bomber's, matching the sorted type order.
    EXPECT_STREQ(kill->debris[2].CStr(), "Models\\Bomber_Debris*.ZVM");
}

TEST_F(EnemyTest, WeaponIsDrawnFromTheTypesList) {
    int gun = 0, missiles = 0;
    // Across 200 draws each fighter weapon must appear more than 70 times. The bounds only require
    // that both kinds come up, without fixing the split. Bombers and blimps never vary.
    for (int i = 0; i < 200; ++i) {
        const Vec3 at{0.0f, 0.0f, 0.0f};
        zvEnemyFighter_S fighter(&at, 0, TypeNamed("Fighter_A.ZVM").id);
        gun += fighter.WeaponKind() == kEnemyWeaponGun ? 1 : 0;
        missiles += fighter.WeaponKind() == kEnemyWeaponMissiles ? 1 : 0;
        zvEnemyFighter_S bomber(&at, 0, TypeNamed("Bomber.ZVM").id);
        EXPECT_EQ(bomber.WeaponKind(), kEnemyWeaponBombs);
        zvEnemyFighter_S blimp(&at, 0, TypeNamed("Blimp.ZVM").id);
        EXPECT_EQ(blimp.WeaponKind(), kEnemyWeaponNone);
    }
    EXPECT_EQ(gun + missiles, 200);
    EXPECT_GT(gun, 70);
    EXPECT_GT(missiles, 70);
}

// A bomber 5000 away drops its first bomb on the first step, at t = 0, then at 0.5, 1.0 and 1.5 s.
// Whether the drop at 2.0 s lands inside the 100 steps depends on float accumulation, so the count
// is 4 or 5.
TEST_F(EnemyTest, BomberDropsABombEveryHalfSecondWhereverTheTargetIs) {
    Spawn("Bomber.ZVM", {5000.0f, 1000.0f, 0.0f}, kEnemyWeaponBombs);
    app->Step(kFrameTime);
    EXPECT_EQ(bombsMade, 1);
    for (int i = 0; i < 99; ++i) app->Step(kFrameTime);  // 2.0 s in all
    EXPECT_GE(bombsMade, 4);
    EXPECT_LE(bombsMade, 5);
}

TEST_F(EnemyTest, CloseAircraftBreaksAwayOnAnOffsetCourseAndHoldsIt) {
    // The fighter starts 200 from the quarry at the same height, which is close enough to break
    // away on the first step.
    zvEnemyFighter_S* fighter = Spawn("Fighter_A.ZVM", {0.0f, 1000.0f, -200.0f}, kEnemyWeaponMissiles);
    app->Step(kFrameTime);
    // Towards the target is +z; the course gains 0.25 in x and z and a y in [0, 0.5].
    const Vec3 c = fighter->Course();
    EXPECT_GT(c.x, 0.0f);
    EXPECT_GE(c.y, 0.0f);
    // The direction to the target (0, 0, 1) plus 0.25 in x and z gives (0.25, y, 1.25) before
    // normalising, so z/x stays 5 whatever y is.
    EXPECT_NEAR(c.z / c.x, 1.25f / 0.25f, 1e-3f);
    EXPECT_NEAR(c.x * c.x + c.y * c.y + c.z * c.z, 1.0f, 1e-4f);
    EXPECT_NEAR(fighter->RepickTimer(), 10.0f, 1e-4f);
    // 200 steps is 4 s, inside the 10 s repick time, so the course must not change and no missile
    // is fired.
    for (int i = 0; i < 200; ++i) app->Step(kFrameTime);
    EXPECT_FLOAT_EQ(fighter->Course().x, c.x);
    EXPECT_EQ(Rockets(), 0);
    EXPECT_FALSE(std::isnan(fighter->Position().x));
}

TEST_F(EnemyTest, MissileFighterFiresAtMostOncePerSecond) {
    // From 450 away a missile goes out on the first step, carried by this fighter, as kind 2 and
    // with at most 5 s to live.
    zvEnemyFighter_S* fighter = Spawn("Fighter_A.ZVM", {0.0f, 1000.0f, -450.0f}, kEnemyWeaponMissiles);
    app->Step(kFrameTime);
    ASSERT_EQ(Rockets(), 1);
    for (MessageReceiver* receiver : Dispatcher().Receivers()) {
        if (auto* missile = dynamic_cast<zvRocket_S*>(receiver)) {
            EXPECT_EQ(missile->Carrier(), fighter->Handle());
            EXPECT_LE(missile->TimeLeft(), 5.0f);
            EXPECT_EQ(missile->Kind()->kind, 2u);
        }
    }
    // It closes in at 200 a second and breaks away at 300: no second missile inside a second.
    for (int i = 0; i < 40; ++i) app->Step(kFrameTime);
    EXPECT_EQ(Rockets(), 1);
}

TEST_F(EnemyTest, GunFiresOnlyWhileHomingInFromFiringRange) {
    // 450 away and facing the target: fire; after closing in to 300 it breaks away: no fire.
    Spawn("Fighter_A.ZVM", {0.0f, 1000.0f, -450.0f}, kEnemyWeaponGun);
    ASSERT_NE(lastGun, nullptr);
    GunProbe* gun = lastGun;
    ASSERT_NE(gun->Owner(), nullptr);
    app->Step(kFrameTime);
    ASSERT_EQ(gun->fires.size(), 1u);
    EXPECT_EQ(gun->fires[0], 1u);
    for (int i = 0; i < 60; ++i) app->Step(kFrameTime);
    EXPECT_EQ(gun->fires.back(), 0u);
    EXPECT_EQ(gun->fires.size(), 61u);
}

TEST_F(EnemyTest, HitsShowTheHitExplosionAndTheKillTheKillExplosionOnce) {
    // At 3000 away and with no weapon, it neither breaks away nor fires during the hits.
    zvEnemyFighter_S* fighter = Spawn("Fighter_A.ZVM", {0.0f, 1000.0f, -3000.0f}, kEnemyWeaponNone);
    const float perHit = ComputeDamage(10.0f, 5, 1.0f, kTargetClassEnemy);
    ASSERT_GT(perHit, 0.0f);
    DamageInfo hit{10.0f, 5, 99};
    fighter->HandleMessage(zvDamage, &hit, sizeof(hit), 0);
    // A fighter's maximum health is 100, so one hit leaves 100 - perHit.
    EXPECT_FLOAT_EQ(fighter->Health(), 100.0f - perHit);
    ASSERT_EQ(ExplosionRequests().size(), 1u);
    EXPECT_EQ(ExplosionRequests()[0].typeId, 5u);

    DamageInfo kill{100000.0f, 5, 99};
    fighter->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
    // The second kill adds no explosion, and health stays at 0.
    fighter->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
    EXPECT_FLOAT_EQ(fighter->Health(), 0.0f);
    ASSERT_EQ(ExplosionRequests().size(), 2u);
    EXPECT_EQ(ExplosionRequests()[1].typeId, 3u);
    // The kill explosion picks its debris set by the enemy type's index.
    EXPECT_EQ(ExplosionRequests()[1].debrisIndex, TypeNamed("Fighter_A.ZVM").index);
    EXPECT_EQ(pickupsMade, 0);
    TargetInfo info{};
    fighter->HandleMessage(zvTargetData, &info, sizeof(info), 0);
    // Status still reads 1 after the kill until the next update removes the aircraft.
    EXPECT_FLOAT_EQ(info.status, 1.0f);
    // Gone on the next update.
    const uint32_t handle = fighter->Handle();
    app->Step(kFrameTime);
    EXPECT_EQ(Dispatcher().FindByHandle(handle), nullptr);

    zvEnemyFighter_S* blimp = Spawn("Blimp.ZVM", {0.0f, 1000.0f, -3000.0f}, kEnemyWeaponNone);
    // Only the blimp leaves a pickup when killed; the fighter above left none.
    blimp->HandleMessage(zvDamage, &kill, sizeof(kill), 0);
    EXPECT_EQ(pickupsMade, 1);
}

}  // namespace

// Chain guns and bullets: the volley clock on both halves, the lead on a moving target, the
// barrels, the bullets' flight and lifetime (the client tracer flies the server bullet's path a
// frame later), and hits: bullet damage with its speed ratio, never the own carrier, and the
// end of a bullet on a part that takes no damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WeaponTestSupport.h"
#include "core/messages/ChopperMessages.h"
#include "game/weapons/ChainGunFiring.h"
#include "game/weapons/zvBullet_C.h"
#include "game/weapons/zvBullet_S.h"
#include "game/weapons/zvChainGun_C.h"
#include "game/weapons/zvChainGun_S.h"
#include "net/ClientNetDispatcher.h"

namespace {

using namespace weapontest;
using zvtest::TempDir;

constexpr uint32_t kCarrier = 50;
const Vec3 kHigh{0.0f, 5000.0f, 0.0f};

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = Vec3::Sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class ChainGunTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<ServerApp>(0); }
    void TearDown() override {
        targets.reset();
        for (zvChainGun_C* gun : AllOf<zvChainGun_C>(client)) gun->Destroy();
        for (zvBullet_C* bullet : AllOf<zvBullet_C>(client)) client.Remove(bullet);
        client.DeletePending();
        app.reset();
    }
    ServerNetDispatcher& Server() { return app->Game().Dispatcher(); }
    TargetList& Targets() {
        if (!targets) targets = std::make_unique<TargetList>(app.get());
        return *targets;
    }

    zvChainGun_S* ServerGun(uint8_t enemy, int barrels) {
        auto* gun = new zvChainGun_S(kCarrier, enemy);
        for (int i = 0; i < barrels; ++i) gun->AddBarrel({static_cast<float>(i) * 2.0f - 1.0f, 0.0f, 0.0f});
        Server().AddWithNewHandle(gun);
        return gun;
    }
    zvChainGun_C* ClientGun(uint8_t enemy, int barrels) {
        auto* gun = new zvChainGun_C(kCarrier, enemy);
        for (int i = 0; i < barrels; ++i) gun->AddBarrel({static_cast<float>(i) * 2.0f - 1.0f, 0.0f, 0.0f});
        client.AddWithNewHandle(gun);
        return gun;
    }
    static void Input(zvChainGun_S* gun, uint32_t fire, uint32_t target = 0, const Vec3& at = kHigh) {
        WeaponInput input{};
        input.position = at;
        input.orientation = kIdentity;
        input.secondOrientation = kIdentity;
        input.target = target;
        input.fire = fire;
        gun->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
    }
    static void Data(zvChainGun_C* gun, uint32_t target = 0, const Vec3& at = kHigh) {
        WeaponData data{at, kIdentity, 0.0f, kIdentity, target};
        gun->HandleMessage(zvWeaponData, &data, sizeof(data), 0);
    }
    static void SetFiring(zvChainGun_C* gun, bool fire) {
        DummyPayload dummy{0};
        gun->HandleMessage(fire ? zvWeaponFireStart : zvWeaponFireStop, &dummy, sizeof(dummy), 0);
    }
    void ClientStep(float dt) { client.Broadcast(zvUpdate, &dt, sizeof(dt), 0); }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    std::unique_ptr<TargetList> targets;
    ClientNetDispatcher client;
};

TEST_F(ChainGunTest, EveryBarrelFiresTenTimesASecondOnBothHalves) {
    struct Case {
        int barrels;
        float dt;
        int frames;
        size_t bullets;
    };
    // 0.99 s in frames of 0.03 s: ten volleys; one frame of 0.25 s from a clock at 0: three.
    const Case cases[] = {{2, 0.03f, 33, 20}, {1, 0.03f, 33, 10}, {0, 0.03f, 33, 0}, {2, 0.25f, 1, 6}, {1, 0.25f, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.barrels << " barrels, dt " << c.dt);
        zvChainGun_S* serverGun = ServerGun(0, c.barrels);
        Input(serverGun, 1);
        for (int i = 0; i < c.frames; ++i) app->Step(c.dt);
        EXPECT_EQ(AllOf<zvBullet_S>(Server()).size(), c.bullets);
        serverGun->Destroy();
        for (zvBullet_S* bullet : AllOf<zvBullet_S>(Server())) Server().Remove(bullet);
        Server().DeletePending();

        zvChainGun_C* clientGun = ClientGun(0, c.barrels);
        Data(clientGun);
        SetFiring(clientGun, true);
        for (int i = 0; i < c.frames; ++i) ClientStep(c.dt);
        EXPECT_EQ(AllOf<zvBullet_C>(client).size(), c.bullets);
        clientGun->Destroy();
        for (zvBullet_C* bullet : AllOf<zvBullet_C>(client)) client.Remove(bullet);
        client.DeletePending();
    }
}

TEST_F(ChainGunTest, ServerKeepsTheClockBetweenBurstsAndTheClientStartsAtOnce) {
    zvChainGun_S* serverGun = ServerGun(0, 1);
    zvChainGun_C* clientGun = ClientGun(0, 1);
    Data(clientGun);
    // First burst: one frame of 0.25 s from a clock at 0 fires three volleys on both.
    Input(serverGun, 1);
    SetFiring(clientGun, true);
    app->Step(0.25f);
    ClientStep(0.25f);
    EXPECT_NEAR(serverGun->FireClock(), 0.05f, 1e-5f);
    Input(serverGun, 0);
    SetFiring(clientGun, false);
    app->Step(0.25f);
    ClientStep(0.25f);
    // Between bursts the server clock stays; the client one runs down to 0.
    EXPECT_NEAR(serverGun->FireClock(), 0.05f, 1e-5f);
    EXPECT_EQ(clientGun->FireClock(), 0.0f);
    // A frame of 0.22 s: the server's 0.05 left gives two volleys, the client's 0 three.
    Input(serverGun, 1);
    SetFiring(clientGun, true);
    app->Step(0.22f);
    ClientStep(0.22f);
    EXPECT_EQ(AllOf<zvBullet_S>(Server()).size(), 3u + 2u);
    EXPECT_EQ(AllOf<zvBullet_C>(client).size(), 3u + 3u);
}

TEST_F(ChainGunTest, FireStartAndStopAreSentOncePerChange) {
    // The gun sends itself the start and stop it forwards to its client twin.
    std::vector<MessageId> sent;
    struct Spy : public zvChainGun_S {
        Spy(std::vector<MessageId>* sent) : zvChainGun_S(kCarrier, 0), sent(sent) {}
        uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
            if (id == zvWeaponFireStart || id == zvWeaponFireStop) sent->push_back(id);
            return zvChainGun_S::HandleMessage(id, data, size, extra);
        }
        std::vector<MessageId>* sent;
    };
    auto* spy = new Spy(&sent);
    Server().AddWithNewHandle(spy);
    for (uint32_t fire : {0u, 1u, 1u, 0x101u, 0u, 0u, 0x100u, 1u}) Input(spy, fire);
    const std::vector<MessageId> expected{zvWeaponFireStart, zvWeaponFireStop, zvWeaponFireStart};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(spy->Firing());
}

TEST_F(ChainGunTest, BulletsLeadAMovingTargetAndOtherwiseFlyStraight) {
    Target* moving = Targets().Add({0.0f, 5000.0f, 1500.0f}, 1.0f);
    moving->velocity = {150.0f, 0.0f, 0.0f};
    // The client's copy of the target has the server's handle.
    Target copy({0.0f, 5000.0f, 1500.0f}, 1.0f);
    copy.velocity = moving->velocity;
    client.Add(&copy, moving->Handle());
    // The target is 1500 away from a still gun: the lead time is 1 s, the lead point 150 aside.
    const float side = 150.0f / std::sqrt(150.0f * 150.0f + 1500.0f * 1500.0f);
    struct Case {
        const char* what;
        uint32_t target;
        float expectedX;
    };
    const Case cases[] = {{"no target", 0, 0.0f}, {"target gone", 9999, 0.0f}, {"moving target", moving->Handle(), side}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvChainGun_S* serverGun = ServerGun(0, 1);
        zvChainGun_C* clientGun = ClientGun(0, 1);
        Input(serverGun, 1, c.target);
        app->Step(0.01f);
        Data(clientGun, c.target);
        SetFiring(clientGun, true);
        ClientStep(0.01f);
        const auto serverBullets = AllOf<zvBullet_S>(Server());
        const auto clientBullets = AllOf<zvBullet_C>(client);
        ASSERT_EQ(serverBullets.size(), 1u);
        ASSERT_EQ(clientBullets.size(), 1u);
        // The spreads (0.001 per component) turn the direction by at most about 0.002.
        EXPECT_NEAR(serverBullets[0]->Direction().x, c.expectedX, 0.002f);
        EXPECT_NEAR(clientBullets[0]->Direction().x, c.expectedX, 0.002f);
        EXPECT_GT(serverBullets[0]->Direction().z, 0.99f);
        serverGun->Destroy();
        Server().Remove(serverBullets[0]);
        clientGun->Destroy();
        client.Remove(clientBullets[0]);
    }
    client.Remove(&copy);
}

TEST_F(ChainGunTest, BarrelOffsetsTurnWithTheBarrelOrientation) {
    auto* gun = new zvChainGun_S(kCarrier, 0);
    gun->AddBarrel({2.0f, 0.0f, 0.0f});
    Server().AddWithNewHandle(gun);
    WeaponInput input{};
    input.position = kHigh;
    input.orientation = kIdentity;
    // A quarter turn about y takes the right-hand offset (2, 0, 0) to (0, 0, -2).
    const float h = std::sqrt(0.5f);
    input.secondOrientation = {0.0f, h, 0.0f, h};
    input.fire = 1;
    gun->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
    // A short frame: the new bullet may already have flown 1500 x dt along +z.
    const float dt = 1e-4f;
    app->Step(dt);
    const auto bullets = AllOf<zvBullet_S>(Server());
    ASSERT_EQ(bullets.size(), 1u);
    const float flown = bullets[0]->Position().z + 2.0f;
    EXPECT_NEAR(bullets[0]->Position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(bullets[0]->Position().y, 5000.0f, 1e-3f);
    EXPECT_TRUE(std::fabs(flown) < 1e-3f || std::fabs(flown - 1500.0f * dt) < 1e-3f) << bullets[0]->Position().z;
}

TEST_F(ChainGunTest, BulletsLiveUntilTheyFallBelowTheMinimumSpeed) {
    // A frame of 1/16 s slows a bullet by exactly 3.125: from 1500 it reaches 1250 after 80
    // frames (5 s) and ends on the 81st; from a carrier at 100 the life is (100 + 250) / 50 = 7 s.
    const float dt = 0.0625f;
    const BulletParams params = MakeChainGunSetup(false, GunSide::Server).bullet;
    struct Case {
        float carrierSpeed;
        int framesAlive;
    };
    for (const Case& c : {Case{0.0f, 80}, Case{100.0f, 112}}) {
        SCOPED_TRACE(c.carrierSpeed);
        const Vec3 muzzle = kHigh;
        const Vec3 forward{0.0f, 0.0f, 1.0f};
        zvBullet_S* bullet = CreateBullet(&muzzle, &forward, c.carrierSpeed, kCarrier, &params);
        Server().AddWithNewHandle(bullet);
        zvBullet_C* tracer = CreateClientBullet(&muzzle, &forward, c.carrierSpeed, kCarrier, &params);
        client.AddWithNewHandle(tracer);
        EXPECT_EQ(bullet->Speed(), 1500.0f + c.carrierSpeed);
        // The tracer waits at the muzzle for one frame, then flies the bullet's path.
        ClientStep(dt);
        EXPECT_EQ(Distance(tracer->Position(), muzzle), 0.0f);
        for (int i = 0; i < c.framesAlive; ++i) {
            float step = dt;
            bullet->HandleMessage(zvUpdate, &step, sizeof(step), 0);
            ClientStep(dt);
        }
        ASSERT_NE(bullet->Owner(), nullptr);
        ASSERT_NE(tracer->Owner(), nullptr);
        EXPECT_FLOAT_EQ(tracer->Position().z, bullet->Position().z);
        EXPECT_FLOAT_EQ(bullet->Speed(), 1250.0f);
        float step = dt;
        bullet->HandleMessage(zvUpdate, &step, sizeof(step), 0);
        ClientStep(dt);
        EXPECT_EQ(bullet->Owner(), nullptr);
        EXPECT_EQ(tracer->Owner(), nullptr);
    }
}

TEST_F(ChainGunTest, HitsDealBulletDamageScaledByTheSpeedLeftButSpareTheCarrier) {
    struct Case {
        bool enemy;
        float carrierSpeed;
        float least;
        float most;
    };
    // Player's gun 2.0 + up to 2.5, enemy gun 0.5 + up to 1.0, times speed / 1500 at the hit;
    // the target is 100 away, so every bullet hits on its first sweep at its muzzle speed.
    const Case cases[] = {{false, 0.0f, 2.0f, 4.5f}, {true, 0.0f, 0.5f, 1.5f}, {false, 300.0f, 2.4f, 5.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enemy " << c.enemy << ", carrier speed " << c.carrierSpeed);
        Targets().Clear();
        Target* carrier = Targets().Add({0.0f, 5000.0f, 10.0f}, 5.0f);
        Target* victim = Targets().Add({0.0f, 5000.0f, 100.0f}, 5.0f);
        const BulletParams params = MakeChainGunSetup(c.enemy, GunSide::Server).bullet;
        float least = 1e9f;
        float most = 0.0f;
        for (int shot = 0; shot < 300; ++shot) {
            const Vec3 forward{0.0f, 0.0f, 1.0f};
            zvBullet_S* bullet = CreateBullet(&kHigh, &forward, c.carrierSpeed, carrier->Handle(), &params);
            Server().AddWithNewHandle(bullet);
            float dt = 0.1f;
            bullet->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
            ASSERT_EQ(bullet->Owner(), nullptr) << "the bullet ends at its hit";
        }
        EXPECT_TRUE(carrier->damages.empty());
        ASSERT_EQ(victim->damages.size(), 300u);
        for (const DamageInfo& damage : victim->damages) {
            EXPECT_EQ(damage.kind, 3);
            EXPECT_EQ(damage.source, carrier->Handle());
            least = std::min(least, damage.amount);
            most = std::max(most, damage.amount);
        }
        EXPECT_GE(least, c.least - 1e-4f);
        EXPECT_LE(most, c.most + 1e-4f);
        // Over 300 shots the draws come near both ends of the range.
        EXPECT_LT(least, c.least + 0.05f * (c.most - c.least));
        EXPECT_GT(most, c.most - 0.05f * (c.most - c.least));
    }
}

// A sphere whose owner answers no damage message, like the world's mesh.
class Rock : public Receiver<Rock> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"WeaponTestRock", MessageIdFromName("WeaponTestRock")};
        return info;
    }
    Rock() : sphere(10.0f) {
        sphere.SetOwner(this);
        sphere.SetPosition({0.0f, 5000.0f, 50.0f});
        sphere.SetCategoryBits(1);
        sphere.SetCollideBits(0);
    }
    PhysicsSphere sphere;
};

TEST_F(ChainGunTest, APartThatTakesNoDamageStillEndsTheBullet) {
    Rock rock;
    Server().AddWithNewHandle(&rock);
    GeometryData add{&rock.sphere};
    Server().GameReceiver()->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
    const BulletParams params = MakeChainGunSetup(false, GunSide::Server).bullet;
    const Vec3 forward{0.0f, 0.0f, 1.0f};
    zvBullet_S* bullet = CreateBullet(&kHigh, &forward, 0.0f, kCarrier, &params);
    Server().AddWithNewHandle(bullet);
    app->Step(0.1f);
    EXPECT_EQ(bullet->Owner(), nullptr);
    GeometryData del{&rock.sphere};
    Server().GameReceiver()->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
    Server().Remove(&rock);
}

}  // namespace

// The client halves of rockets and launchers: a client rocket made from its server twin's
// creation record flies the same course (steering included) without further messages; its loop
// sound fades in over the first second and follows it, the launch sound plays once, the owner
// hears of a missile, and the object goes back to the pool without its sound. The client
// launcher mirrors the ammunition, registers the client's kind records behind the server's, and
// hides only a pod it has when its server twin names one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "collision/PhysicsGeometry.h"
#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/combat/GameAudioRecorder.h"
#include "game/chopper/ChopperBody.h"
#include "game/explosion/ExplosionType.h"
#include "game/server/ServerApp.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/zvRocketLauncher_C.h"
#include "game/weapons/zvRocketLauncher_S.h"
#include "game/weapons/zvRocket_C.h"
#include "game/weapons/zvRocket_S.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"

namespace {

constexpr float kFrameTime = 0.02f;
const Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

class ClientDispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 0x80000000u;
};

// Answers the target query with a fixed position and velocity; on the server it also has a
// sphere in the collision space. It records the rocket announcements it hears.
class Target : public Receiver<Target> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"RocketClientTarget", MessageIdFromName("RocketClientTarget")};
        return info;
    }
    Target(const Vec3& at, const Vec3& velocity) : sphere(20.0f), velocity(velocity) {
        RegisterHandler<&Target::OnTargetData>(zvTargetData);
        RegisterHandler<&Target::OnDamage>(zvDamage);
        RegisterHandler<&Target::OnRocketCreated>(zvRocketCreated);
        sphere.SetOwner(this);
        sphere.SetPosition(at);
        sphere.SetCategoryBits(2);
        sphere.SetCollideBits(0);
    }
    uint32_t OnTargetData(TargetInfo* info) {
        info->position = sphere.GetPosition();
        info->orientation = kIdentity;
        info->velocity = velocity;
        info->status = 1.0f;
        return 1;
    }
    uint32_t OnDamage(DamageInfo*) { return 1; }
    uint32_t OnRocketCreated(uint32_t* handle) {
        announced.push_back(*handle);
        return 1;
    }
    PhysicsSphere sphere;
    Vec3 velocity;
    std::vector<uint32_t> announced;
};

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = Vec3::Sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

RocketCreateRecord RecordOf(const zvRocket_S& rocket) {
    return {kTypeRocket,    rocket.Handle(), rocket.Position(), rocket.Orientation(), rocket.Speed(),
            rocket.Target(), rocket.Carrier(), rocket.Kind()->kind};
}

class RocketClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
        for (const char* name : {"Rocket_Loop.WAV", "Missile_Loop.WAV", "Rocket_Fire.WAV"})
            gametest::GameAudioRecorder::WriteSound(name);
        audio = std::make_unique<gametest::GameAudioRecorder>();
    }
    void TearDown() override {
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(client.Receivers())) client.Remove(receiver);
        for (Target* target : clientTargets) delete target;
        if (server) {
            for (Target* target : serverTargets) {
                GeometryData del{&target->sphere};
                server->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
                server->Game().Dispatcher().Remove(target);
                delete target;
            }
        }
        server.reset();
        audio.reset();
        ClearExplosionRequests();
    }

    // The same target on both sides, under the same handle.
    uint32_t AddTarget(const Vec3& at, const Vec3& velocity) {
        auto* onServer = new Target(at, velocity);
        server->Game().Dispatcher().AddWithNewHandle(onServer);
        const uint32_t handle = onServer->Handle();
        GeometryData add{&onServer->sphere};
        server->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
        serverTargets.push_back(onServer);
        auto* onClient = new Target(at, velocity);
        client.Add(onClient, handle);
        clientTargets.push_back(onClient);
        return handle;
    }
    zvRocket_S* ServerRocket() {
        for (MessageReceiver* receiver : server->Game().Dispatcher().Receivers())
            if (auto* rocket = dynamic_cast<zvRocket_S*>(receiver)) return rocket;
        return nullptr;
    }
    zvRocket_C* CreateClientRocket(const RocketCreateRecord& record) {
        zvRocket_C* rocket = zvRocket_C::Create();
        client.Add(rocket, record.handle);
        rocket->HandleMessage(zvCreateEntity, const_cast<RocketCreateRecord*>(&record), 8, sizeof(record));
        return rocket;
    }

    zvtest::TempDir dir;
    std::unique_ptr<gametest::GameAudioRecorder> audio;
    std::unique_ptr<ServerApp> server;
    ClientDispatcher client;
    std::vector<Target*> serverTargets;
    std::vector<Target*> clientTargets;
};

}  // namespace

// Both kinds: the small rocket steers inside its cone towards a still target, the missile
// towards a moving one; the client twin keeps the server's course until the hit.
TEST_F(RocketClientTest, ClientRocketFliesTheServerCourseUntilTheHit) {
    struct Case {
        uint32_t kind;
        Vec3 targetAt;
        Vec3 targetVelocity;
    };
    const Case cases[] = {
        {0, {250.0f, 40.0f, 900.0f}, {0.0f, 0.0f, 0.0f}},
        {1, {-400.0f, 80.0f, -300.0f}, {30.0f, 0.0f, 10.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        server = std::make_unique<ServerApp>(0);
        const uint32_t target = AddTarget(c.targetAt, c.targetVelocity);
        auto* launcher = new zvRocketLauncher_S(7, c.kind, 5);
        server->Game().Dispatcher().AddWithNewHandle(launcher);
        WeaponInput input{};
        input.orientation = kIdentity;
        input.secondOrientation = kIdentity;
        input.velocity = {0.0f, 0.0f, 40.0f};
        input.target = target;
        input.fire = 1;
        launcher->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
        zvRocket_S* twin = ServerRocket();
        ASSERT_NE(twin, nullptr);
        zvRocket_C* rocket = CreateClientRocket(RecordOf(*twin));
        ASSERT_EQ(rocket->Kind(), twin->Kind());

        const Quaternion start = rocket->Orientation();
        int steps = 0;
        for (; steps < 500; ++steps) {
            const Vec3 before = twin->Position();
            float dt = kFrameTime;
            server->Step(dt);
            rocket->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
            if (ServerRocket() != twin) {
                // Removed at the hit: the client's last step ends where the server's sphere touched.
                EXPECT_LT(Distance(rocket->Position(), c.targetAt), Distance(before, c.targetAt));
                break;
            }
            ASSERT_LT(Distance(rocket->Position(), twin->Position()), 1e-3f) << steps;
            EXPECT_NEAR(rocket->Speed(), twin->Speed(), 1e-3f);
        }
        EXPECT_LT(steps, 500);
        const Quaternion& now = rocket->Orientation();
        EXPECT_LT(std::fabs(now.x * start.x + now.y * start.y + now.z * start.z + now.w * start.w), 0.99f)
            << "the rocket never turned";

        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(client.Receivers())) client.Remove(receiver);
        for (Target* t : serverTargets) {
            GeometryData del{&t->sphere};
            server->Game().Dispatcher().GameReceiver()->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
            server->Game().Dispatcher().Remove(t);
            delete t;
        }
        serverTargets.clear();
        for (Target* t : clientTargets) delete t;
        clientTargets.clear();
        server.reset();
    }
}

TEST_F(RocketClientTest, LoopFadesInAndFollowsTheRocketAndLeavesWithIt) {
    auto launcher = std::make_unique<zvRocketLauncher_C>(5, 0);
    const RocketCreateRecord record{kTypeRocket, 40, {10.0f, 20.0f, 30.0f}, kIdentity, 100.0f, 0, 5, 0};
    zvRocket_C* rocket = CreateClientRocket(record);
    ASSERT_NE(rocket->Kind(), nullptr);
    EXPECT_EQ(rocket->Kind()->cruiseSpeed, 2000.0f);

    ASSERT_EQ(audio->made.size(), 1u);
    EXPECT_EQ(audio->made[0].name, "ROCKET_LOOP.WAV");
    SoundInstance* loop = audio->made[0].instance;
    ASSERT_EQ(rocket->LoopSound().Instance(), loop);
    EXPECT_EQ(loop->GetVolume(), 0.0f);
    EXPECT_EQ(loop->Parent(), &GameEffectsSoundGroup());
    ASSERT_NE(loop->Block3D(), nullptr);
    EXPECT_EQ(loop->Block3D()->minDistance, 50.0f);
    EXPECT_EQ(loop->Block3D()->maxDistance, 250.0f);
    ASSERT_EQ(audio->oneShots.size(), 1u);
    EXPECT_EQ(audio->oneShots[0].name, "ROCKET_FIRE.WAV");
    EXPECT_EQ(audio->oneShots[0].position.y, 20.0f);
    EXPECT_EQ(audio->oneShots[0].minDistance, 50.0f);
    EXPECT_EQ(audio->oneShots[0].maxDistance, 250.0f);

    // Volume = time flown, up to 1; the sound sits where the rocket was at the start of the step.
    const float steps[] = {0.25f, 0.25f, 0.75f};
    const float volumes[] = {0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const Vec3 at = rocket->Position();
        float dt = steps[i];
        rocket->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
        EXPECT_FLOAT_EQ(loop->GetVolume(), volumes[i]);
        EXPECT_EQ(loop->Block3D()->position.z, at.z);
    }
    EXPECT_GT(rocket->Position().z, 30.0f + 100.0f * 1.25f) << "flies along its forward axis, speeding up";

    OrientationInfo info{};
    EXPECT_EQ(rocket->HandleMessage(zvOrientation, &info, sizeof(info), 0), 1u);
    EXPECT_EQ(info.position.z, rocket->Position().z);
    EXPECT_EQ(info.orientation.w, 1.0f);

    // The server's destroy removes it; the sound goes with it, the object to the pool, and the
    // next rocket made is that object with a sound of its own.
    const int pooled = zvRocket_C::PooledCount();
    DummyPayload destroy{0};
    rocket->HandleMessage(zvDestroyEntity, &destroy, sizeof(destroy), 0);
    EXPECT_EQ(client.FindByHandle(40), nullptr);
    EXPECT_EQ(zvRocket_C::PooledCount(), pooled + 1);
    EXPECT_FALSE(audio->IsLive(loop));
    EXPECT_EQ(rocket->LoopSound().Instance(), nullptr);

    const RocketCreateRecord again{kTypeRocket, 41, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 5, 0};
    EXPECT_EQ(CreateClientRocket(again), rocket);
    EXPECT_EQ(rocket->Fade(), 0.0f);
    ASSERT_EQ(audio->made.size(), 2u);
    EXPECT_TRUE(audio->IsLive(rocket->LoopSound().Instance()));
    EXPECT_EQ(audio->unknownReleases, 0);

    DummyPayload end{0};
    client.Broadcast(zvEndGameMessage, &end, sizeof(end), 0);
    EXPECT_EQ(client.FindByHandle(41), nullptr);
    EXPECT_TRUE(audio->live.empty());
}

// The missile (announce set) tells its owner's client half that it exists; the small rocket does not.
TEST_F(RocketClientTest, MissilesAnnounceThemselvesToTheirOwner) {
    auto rockets = std::make_unique<zvRocketLauncher_C>(9, 0);
    auto missiles = std::make_unique<zvRocketLauncher_C>(9, 1);
    auto* owner = new Target({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    client.Add(owner, 9);
    clientTargets.push_back(owner);
    CreateClientRocket({kTypeRocket, 50, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 9, 0});
    EXPECT_TRUE(owner->announced.empty());
    CreateClientRocket({kTypeRocket, 51, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 9, 1});
    ASSERT_EQ(owner->announced.size(), 1u);
    EXPECT_EQ(owner->announced[0], 51u);
    // An owner that is not here hears nothing, and nothing fails.
    CreateClientRocket({kTypeRocket, 52, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 12345, 1});
    EXPECT_NE(client.FindByHandle(52), nullptr);
}

TEST_F(RocketClientTest, ClientLauncherMirrorsAmmunitionAndRegistersBehindTheServer) {
    auto serverMissiles = std::make_unique<zvRocketLauncher_S>(3, 1, 4);
    auto clientMissiles = std::make_unique<zvRocketLauncher_C>(3, 1);
    uint32_t count = 99;
    clientMissiles->HandleMessage(zvWeaponGetAmmo, &count, sizeof(count), 0);
    EXPECT_EQ(count, 0u);
    count = 6;
    clientMissiles->HandleMessage(zvWeaponSetAmmo, &count, sizeof(count), 0);
    clientMissiles->HandleMessage(zvWeaponGetAmmo, &count, sizeof(count), 0);
    EXPECT_EQ(count, 6u);

    // The server's record came first: the client twin flies it (cruise 500, explosion 2).
    zvRocket_C* first = CreateClientRocket({kTypeRocket, 60, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 3, 1});
    ASSERT_NE(first->Kind(), nullptr);
    EXPECT_EQ(first->Kind()->cruiseSpeed, 500.0f);
    EXPECT_EQ(first->Kind()->explosionType, 2u);
    // Without the server's launcher the client's own record answers.
    serverMissiles.reset();
    zvRocket_C* second = CreateClientRocket({kTypeRocket, 61, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 3, 1});
    EXPECT_EQ(second->Kind()->cruiseSpeed, 750.0f);
    EXPECT_EQ(second->Kind()->explosionType, 1u);
    // A flying rocket keeps its record after the launcher has gone.
    clientMissiles.reset();
    float dt = kFrameTime;
    second->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_EQ(second->Kind()->cruiseSpeed, 750.0f);

    // Kinds other than 0 and 1 register nothing; a rocket of a kind without a record is not kept.
    zvRocketLauncher_C other(3, 7);
    EXPECT_EQ(other.Kind(), nullptr);
    EXPECT_EQ(FindRocketKind(7), nullptr);
    CreateClientRocket({kTypeRocket, 62, {0.0f, 0.0f, 0.0f}, kIdentity, 0.0f, 0, 3, 7});
    EXPECT_EQ(client.FindByHandle(62), nullptr);
}

// The pod index in zvWeaponFire comes from the network: a short payload or an index the launcher
// has no pod for hides nothing.
TEST_F(RocketClientTest, ClientLauncherHidesOnlyAPodItHas) {
    const struct {
        const char* what;
        uint32_t size;
        uint32_t pod;
        std::vector<uint8_t> hidden;
    } cases[] = {
        {"second pod", 4, 1, {0, 1}},
        {"first pod", 4, 0, {1, 0}},
        {"no such pod", 4, 2, {0, 0}},
        {"far out of range", 4, 0xFFFFFFFFu, {0, 0}},
        {"short payload", 2, 1, {0, 0}},
        {"empty payload", 0, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zvRocketLauncher_C launcher(3, 0);
        launcher.SetPods(nullptr, {{"Mini Rockets 1", {-2.0f, 0.0f, 0.0f}, 4}, {"Mini Rockets 2", {2.0f, 0.0f, 0.0f}, 5}});
        uint8_t payload[4];
        std::memcpy(payload, &c.pod, sizeof(payload));
        launcher.HandleMessage(zvWeaponFire, payload, c.size, 0);
        ASSERT_EQ(launcher.Pods().size(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(launcher.Pods()[i].hidden, c.hidden[i]) << "pod " << i;
    }
}

// The client half of an enemy aircraft: made from its creation record (type, gun under the
// server's gun handle, engine loop, the mission told), following the server's state records,
// aiming its gun at the target each frame, answering the target query, and leaving with its gun
// and sound when the server destroys it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/combat/GameAudioRecorder.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_C.h"
#include "game/weapons/RocketKind.h"
#include "render/Mesh.h"
#include "render/MeshFixtures.h"
#include "zvgen/ZvmWriter.h"

namespace {

// Handles this dispatcher allocates count up from 0x80000000u, so each one has the top bit set.
// Spawn instead adds enemies and the mission and chopper under small explicit handles.
class ClientDispatcher : public EntityDispatcher {
public:
    // The post-increment returns the current value, so the first call gives 0x80000000 and leaves
    // next at 0x80000001. NextHandle therefore always reports what the following AllocateHandle
    // call will return.
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 0x80000000u;
};

// Stands in for the mission (handle 2), the chopper (the target) and the gun: it records what it
// is told and answers zvGetPosition.
class Listener : public Receiver<Listener> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"EnemyClientListener", MessageIdFromName("EnemyClientListener")};
        return info;
    }
    // Every instance registers all four handlers whatever role it plays, so the lists a role never
    // uses simply stay empty.
    Listener() {
        RegisterHandler<&Listener::OnCreated>(zvEnemyFighterCreated);
        RegisterHandler<&Listener::OnDestroyed>(zvEnemyFighterDestroyed);
        RegisterHandler<&Listener::OnGetPosition>(zvGetPosition);
        RegisterHandler<&Listener::OnWeaponData>(zvWeaponData);
    }
    uint32_t OnCreated(uint32_t* handle) {
        created.push_back(*handle);
        return 1;
    }
    uint32_t OnDestroyed(uint32_t* handle) {
        destroyed.push_back(*handle);
        return 1;
    }
    // The enemy's update reads its target's position through this reply, which is how setting
    // chopper.at decides the aim point.
    uint32_t OnGetPosition(Vec3* position) {
        *position = at;
        return 1;
    }
    uint32_t OnWeaponData(WeaponData* data) {
        aims.push_back(*data);
        return 1;
    }
    Vec3 at{0.0f, 0.0f, 0.0f};
    // Only MakeGun sets this, so it stays 0 on the mission and the chopper.
    uint32_t owner = 0;
    std::vector<uint32_t> created, destroyed;
    std::vector<WeaponData> aims;
};

// The gun maker is a plain function pointer with no context, so what it received is kept at file
// scope. lastGun is not owned here: the listener is added to the dispatcher under the gun handle
// and TearDown deletes it, so it dangles between tests until the next Spawn.
std::vector<Vec3> gunBarrels;
Listener* lastGun = nullptr;

MessageReceiver* MakeGun(uint32_t owner, const std::vector<Vec3>& barrels) {
    lastGun = new Listener();
    lastGun->owner = owner;
    gunBarrels = barrels;
    return lastGun;
}

class EnemyClientTest : public ::testing::Test {
protected:
    // The mesh and sound files must exist before LoadEnemyTypes reads the "Enemies" folder, and
    // the ASSERT keeps EnemyTypes()[0] in Spawn valid. The recorder is made before any spawn so
    // the engine loop is captured. The chopper goes in at 30 because Spawn's record names 30 as
    // the target.
    void SetUp() override {
        meshtest::UseModelsFolder();
        std::filesystem::create_directories("Enemies");
        ASSERT_TRUE(WriteZvm("Enemies\\Fighter.ZVM", meshtest::SampleMesh(4)));
        // The creation test expects the recorded name in upper case, ENEMY_FIGHTER.WAV.
        gametest::GameAudioRecorder::WriteSound("Enemy_Fighter.WAV");
        ClearEnemyTypesForTests();
        LoadEnemyTypes();
        ASSERT_FALSE(EnemyTypes().empty());
        audio = std::make_unique<gametest::GameAudioRecorder>();
        dispatcher.Add(&mission, 2);
        dispatcher.Add(&chopper, 30);
        SetEnemyClientGunMaker(&MakeGun);
    }
    // The receiver list is copied because Remove changes it while the loop runs. The mission and
    // chopper are fixture members and must not be deleted. DeletePending then frees what destroy
    // messages only queued.
    void TearDown() override {
        SetEnemyClientGunMaker(nullptr);
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(dispatcher.Receivers())) {
            dispatcher.Remove(receiver);
            if (receiver != &mission && receiver != &chopper) delete receiver;
        }
        dispatcher.DeletePending();
        audio.reset();
        ClearEnemyTypesForTests();
    }
    zvEnemyFighter_C* Spawn(uint32_t handle, uint32_t gun) {
        zvEnemyFighter_C* enemy = zvEnemyFighter_C::Create();
        dispatcher.Add(enemy, handle);
        // The fields are the entity type, this handle, the first loaded enemy type, a start at
        // height 100, the identity orientation, target 30 and the gun handle.
        EnemyCreateRecord record{kTypeEnemyFighter, handle, EnemyTypes()[0].id, {0.0f, 100.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 1.0f}, 30, gun};
        enemy->HandleMessage(zvCreateEntity, &record, 8, sizeof(record));
        return enemy;
    }

    zvtest::TempDir dir;
    std::unique_ptr<gametest::GameAudioRecorder> audio;
    ClientDispatcher dispatcher;
    Listener mission;
    Listener chopper;
};

}  // namespace

// Enemy 40 gets its gun under 41, and the gun learns 40 as its owner. The engine plays at volume 1
// with a 3D range of 100 to 1000, placed at the spawn height of 100.
TEST_F(EnemyClientTest, CreationAddsTheGunStartsTheEngineAndTellsTheMission) {
    zvEnemyFighter_C* enemy = Spawn(40, 41);
    ASSERT_EQ(enemy->Type(), &EnemyTypes()[0]);
    ASSERT_NE(enemy->Gun(), nullptr);
    EXPECT_EQ(dispatcher.FindByHandle(41), enemy->Gun());
    EXPECT_EQ(lastGun->owner, 40u);
    EXPECT_EQ(gunBarrels.size(), EnemyTypes()[0].gunPoints.size());
    ASSERT_EQ(mission.created, std::vector<uint32_t>{40});

    ASSERT_EQ(audio->made.size(), 1u);
    EXPECT_EQ(audio->made[0].name, "ENEMY_FIGHTER.WAV");
    SoundInstance* engine = enemy->EngineSound().Instance();
    ASSERT_EQ(engine, audio->made[0].instance);
    EXPECT_EQ(engine->GetVolume(), 1.0f);
    EXPECT_EQ(engine->Block3D()->minDistance, 100.0f);
    EXPECT_EQ(engine->Block3D()->maxDistance, 1000.0f);
    EXPECT_EQ(engine->Block3D()->position.y, 100.0f);

    // A gun handle that is taken (or not a server handle) gets no gun.
    zvEnemyFighter_C* second = Spawn(42, 41);
    // Handle 41 already belongs to the first enemy's gun.
    EXPECT_EQ(second->Gun(), nullptr);
    zvEnemyFighter_C* third = Spawn(43, 0x80000005u);
    EXPECT_EQ(third->Gun(), nullptr);
}

TEST_F(EnemyClientTest, FollowsTheServerStateAimsTheGunAndAnswersTargetQueries) {
    zvEnemyFighter_C* enemy = Spawn(40, 41);
    // Health reads 0 until the first state record arrives.
    EXPECT_EQ(enemy->HealthFraction(), 0.0f);
    // (0, √0.5, 0, √0.5) is a quarter turn about y.
    const Quaternion turned{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    EnemyState state{{50.0f, 60.0f, 70.0f}, turned, 0, 0.5f};
    enemy->HandleMessage(zvEnemyFighterData, &state, sizeof(state), 0);
    EXPECT_EQ(enemy->Position().x, 50.0f);
    EXPECT_EQ(enemy->HealthFraction(), 0.5f);
    // The engine sound follows the new position, so its z becomes 70.
    EXPECT_EQ(enemy->EngineSound().Instance()->Block3D()->position.z, 70.0f);

    TargetInfo info{};
    EXPECT_EQ(enemy->HandleMessage(zvTargetData, &info, sizeof(info), 0), 1u);
    EXPECT_EQ(info.status, 1.0f);
    const Vec3 forward = ForwardOf(turned);
    // The reported velocity is the forward direction scaled by the type's speed.
    EXPECT_NEAR(info.velocity.x, forward.x * enemy->Type()->speed, 1e-3f);
    EXPECT_NEAR(info.velocity.z, forward.z * enemy->Type()->speed, 1e-3f);

    // The gun aims from the aircraft at the target's position.
    chopper.at = {50.0f, 60.0f, 170.0f};
    // The target sits 100 straight along +z from the aircraft at (50, 60, 70), so both the fire
    // and barrel orientations point along z ≈ 1.
    float dt = 0.02f;
    enemy->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    ASSERT_EQ(lastGun->aims.size(), 1u);
    const WeaponData& aim = lastGun->aims[0];
    EXPECT_EQ(aim.position.x, 50.0f);
    EXPECT_EQ(aim.speed, enemy->Type()->speed);
    EXPECT_EQ(aim.target, 0u);
    const Vec3 along = ForwardOf(aim.fireOrientation);
    EXPECT_NEAR(along.z, 1.0f, 1e-4f);
    EXPECT_NEAR(ForwardOf(aim.barrelOrientation).z, 1.0f, 1e-4f);

    // Killed: health 0 arrives and the engine keeps sounding until the server destroys it.
    state.healthFraction = 0.0f;
    // Health 0 alone leaves the engine playing; only a destroy ends it.
    enemy->HandleMessage(zvEnemyFighterData, &state, sizeof(state), 0);
    EXPECT_EQ(enemy->HealthFraction(), 0.0f);
    EXPECT_TRUE(audio->IsLive(enemy->EngineSound().Instance()));
    // A short record changes nothing.
    EnemyState moved{{1.0f, 1.0f, 1.0f}, turned, 0, 1.0f};
    // 20 bytes is less than sizeof(EnemyState), so the record is ignored and x stays at 50.
    enemy->HandleMessage(zvEnemyFighterData, &moved, 20, 0);
    EXPECT_EQ(enemy->Position().x, 50.0f);
}

TEST_F(EnemyClientTest, DestroyRemovesTheGunReleasesTheEngineAndTellsTheMission) {
    // Both the destroy and the end-of-game message take the same path. PendingCount of 2 shows the
    // enemy and its gun are queued for deletion, not deleted at once. DeletePending frees them so
    // handles 40 and 41 can be reused on the next pass.
    for (MessageId id : {zvDestroyEntity, zvEndGameMessage}) {
        zvEnemyFighter_C* enemy = Spawn(40, 41);
        SoundInstance* engine = enemy->EngineSound().Instance();
        DummyPayload payload{0};
        enemy->HandleMessage(id, &payload, sizeof(payload), 0);
        EXPECT_EQ(dispatcher.FindByHandle(40), nullptr);
        EXPECT_EQ(dispatcher.FindByHandle(41), nullptr);
        EXPECT_FALSE(audio->IsLive(engine));
        EXPECT_EQ(mission.destroyed.back(), 40u);
        EXPECT_EQ(dispatcher.PendingCount(), 2);
        dispatcher.DeletePending();
    }
    // Each of the two messages told the mission once.
    EXPECT_EQ(mission.destroyed.size(), 2u);
}

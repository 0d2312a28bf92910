// The client half of explosions: the sprite of its type through the explosion maker (anchored,
// lifted 5 units, playing its own copy of the animation), its sound, sparks at 200 a second of
// frame time during the first quarter with the debris stream or the kill burst, following a
// moving entity, the end of the game, the end by its own clock, and records it cannot show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/combat/GameAudioRecorder.h"
#include "game/effects/ClientEffects.h"
#include "game/effects/ParticleMaker.h"
#include "game/effects/zvDebris.h"
#include "game/effects/zvExplosionMaker.h"
#include "game/enemy/EnemyType.h"
#include "game/explosion/ClientExplosionAssets.h"
#include "game/explosion/ExplosionType.h"
#include "game/explosion/zvExplosion_C.h"
#include "render/AnimatedTexture.h"
#include "render/Mesh.h"
#include "render/MeshFixtures.h"
#include "render/VideoFixture.h"
#include "zvgen/ZvmWriter.h"
#include "zvgen/ZvtWriter.h"

namespace {

constexpr float kFrameTime = 0.02f;

class ClientDispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 0x80000000u;
};

// Answers the target query at its position, turned a quarter turn about y.
class Mover : public Receiver<Mover> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"ExplosionMover", MessageIdFromName("ExplosionMover")};
        return info;
    }
    Mover() { RegisterHandler<&Mover::OnTargetData>(zvTargetData); }
    uint32_t OnTargetData(TargetInfo* info) {
        info->position = at;
        info->orientation = {0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
        info->velocity = {0.0f, 0.0f, 0.0f};
        info->status = 1.0f;
        return 1;
    }
    Vec3 at{100.0f, 0.0f, 0.0f};
};

void WriteFrames(const std::string& folder, int count) {
    std::filesystem::create_directories("Textures/FX/" + folder);
    const ArgbImage image(4, 4, 0xFFFFFFFFu);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Textures\\FX\\" + folder + "\\F" + std::to_string(100 + i) + ".ZVT";
        ASSERT_TRUE(WriteZvtImage(SharedName(name.c_str()), image, 0, false));
    }
}

class ExplosionClientTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        InitVideo();
        meshtest::UseModelsFolder();
        // One frame folder of 30 frames (1 s) serves types 0 to 3; types 4 and 5 have none.
        WriteFrames("Explosion1", 30);
        for (const char* name : {"Explosion1.WAV", "Rocket_S_Explosion1.WAV", "Fighter_Explosion1.WAV"})
            gametest::GameAudioRecorder::WriteSound(name);
        std::filesystem::create_directories("Models");
        std::filesystem::create_directories("Enemies");
        for (const char* name : {"Models\\Debris_Expl1.ZVM", "Models\\Debris_Expl2.ZVM", "Models\\Fighter_Debris1.ZVM",
                                 "Models\\Fighter_Debris2.ZVM", "Models\\Fighter_Debris3.ZVM", "Enemies\\Fighter.ZVM"})
            ASSERT_TRUE(WriteZvm(name, meshtest::SampleMesh(4)));
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
        audio = std::make_unique<gametest::GameAudioRecorder>();
        CreateClientEffects(dispatcher, video.get());
    }
    void TearDown() override {
        ForgetClientEffects();
        ForgetClientExplosionAssets();
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(dispatcher.Receivers())) {
            const bool pooled = dynamic_cast<zvExplosion_C*>(receiver) != nullptr;
            dispatcher.Remove(receiver);
            if (!pooled) delete receiver;
        }
        audio.reset();
        ClearExplosionTypesForTests();
        ClearEnemyTypesForTests();
    }

    zvExplosion_C* Explode(uint32_t handle, uint32_t type, const Vec3& at, uint32_t debrisIndex = 0, uint32_t follow = 0) {
        zvExplosion_C* explosion = zvExplosion_C::Create();
        dispatcher.Add(explosion, handle);
        ExplosionCreateRecord record{kTypeExplosion, handle, at, type, debrisIndex, follow};
        explosion->HandleMessage(zvCreateEntity, &record, 8, sizeof(record));
        return explosion;
    }
    const ClientEffects& Effects() { return TheClientEffects(); }
    size_t DebrisPieces(uint32_t type) {
        size_t pieces = 0;
        for (zvDebris* emitter : ClientExplosionAssets(*FindExplosionType(type), video.get(), &dispatcher).debris)
            pieces += emitter->Pieces().size();
        return pieces;
    }

    zvtest::TempDir dir;
    std::unique_ptr<gametest::GameAudioRecorder> audio;
    ClientDispatcher dispatcher;
};

}  // namespace

TEST_F(ExplosionClientTest, ShowsAnAnchoredSpriteOfItsTypeAndPlaysOneOfItsSounds) {
    zvExplosion_C* explosion = Explode(50, 1, {10.0f, 20.0f, 30.0f});
    ASSERT_EQ(dispatcher.FindByHandle(50), explosion);
    ASSERT_EQ(Effects().explosion->Active().size(), 1u);
    ExplosionParticle* sprite = explosion->Sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite, Effects().explosion->Active()[0]);
    EXPECT_EQ(sprite->position.x, 10.0f);
    EXPECT_EQ(sprite->position.y, 25.0f);
    EXPECT_EQ(sprite->position.z, 30.0f);
    // "Explosion1" is anchored at (41/256, 55/256) of the 100-unit sprite.
    ASSERT_EQ(sprite->quads.size(), 1u);
    EXPECT_FLOAT_EQ(sprite->quads[0].xOffset, -50.0f + 100.0f * 41.0f / 256.0f);
    EXPECT_FLOAT_EQ(sprite->quads[0].yOffset, -50.0f + 100.0f * 55.0f / 256.0f);
    EXPECT_EQ(sprite->quads[0].width, 100.0f);
    // Its own copy of the animation, from the first frame.
    ASSERT_NE(sprite->Animation(), nullptr);
    EXPECT_EQ(sprite->texture, sprite->Animation());
    EXPECT_EQ(sprite->Animation()->FrameCount(), 30u);
    EXPECT_EQ(sprite->Animation()->Time(), 0.0f);
    EXPECT_FLOAT_EQ(explosion->TimeLeft(), 1.0f);

    ASSERT_EQ(audio->oneShots.size(), 1u);
    EXPECT_EQ(audio->oneShots[0].name, "ROCKET_S_EXPLOSION1.WAV");
    EXPECT_EQ(audio->oneShots[0].position.y, 20.0f);
    EXPECT_EQ(audio->oneShots[0].minDistance, 100.0f);
    EXPECT_EQ(audio->oneShots[0].maxDistance, 1000.0f);
    EXPECT_EQ(audio->oneShots[0].volume, GameEffectsSoundGroup().GetEffectiveVolume());

    // A second explosion of the type plays its own copy.
    zvExplosion_C* second = Explode(51, 1, {0.0f, 0.0f, 0.0f});
    ASSERT_NE(second->Sprite(), nullptr);
    EXPECT_NE(second->Sprite()->Animation(), sprite->Animation());
}

// Type 0 streams debris with its sparks; type 3 throws one piece of each of the aircraft's
// debris models at once and none later. Sparks come 4 or 5 a frame of 0.02 s while more than
// three quarters of the 1 s remain, then stop; the explosion leaves when its time is up.
TEST_F(ExplosionClientTest, SparksAndDebrisDuringTheFirstQuarterThenTheExplosionEnds) {
    struct Case {
        uint32_t type;
        bool burst;
    };
    for (const Case c : {Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.type);
        const uint32_t handle = 60 + c.type;
        zvExplosion_C* explosion = Explode(handle, c.type, {0.0f, 100.0f, 0.0f});
        const size_t burst = DebrisPieces(c.type);
        EXPECT_EQ(burst, c.burst ? 3u : 0u);

        const size_t sparksBefore = Effects().spark->Active().size();
        size_t sparks = sparksBefore;
        int frames = 0;
        for (; dispatcher.FindByHandle(handle) == explosion && frames < 100; ++frames) {
            float dt = kFrameTime;
            explosion->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
            const size_t now = Effects().spark->Active().size();
            if (frames < 12) {
                EXPECT_TRUE(now - sparks == 4 || now - sparks == 5) << frames << ": " << now - sparks;
            } else {
                EXPECT_EQ(now, sparks) << frames;
            }
            sparks = now;
        }
        // 1 s in steps of 0.02 (the float sum may leave a sliver for a 51st step).
        EXPECT_TRUE(frames == 50 || frames == 51) << frames;
        EXPECT_EQ(dispatcher.FindByHandle(handle), nullptr);
        const size_t thrown = sparks - sparksBefore;
        EXPECT_GE(thrown, 48u);
        EXPECT_LE(thrown, 50u);
        if (c.burst) {
            EXPECT_EQ(DebrisPieces(c.type), 3u);
        } else {
            EXPECT_GE(DebrisPieces(c.type), thrown);
            EXPECT_LE(DebrisPieces(c.type), 2 * thrown);
        }
        for (size_t i = sparksBefore; i < sparks; ++i) {
            const Particle* spark = Effects().spark->Active()[i];
            EXPECT_LE(std::fabs(spark->position.x), 10.0f);
            EXPECT_GE(spark->position.y, 105.0f);
            EXPECT_LE(spark->position.y, 110.0f);
            EXPECT_GE(spark->velocity.y, 50.0f);
            EXPECT_LE(std::fabs(spark->velocity.z), 100.0f);
        }
    }
}

TEST_F(ExplosionClientTest, FollowsATurnedEntityWhenDrawnInLayerZero) {
    auto* mover = new Mover();
    dispatcher.Add(mover, 40);
    zvExplosion_C* explosion = Explode(70, 2, {10.0f, 0.0f, 0.0f}, 0, 40);
    // A quarter turn about y takes the offset (10, 0, 0) to (0, 0, -10).
    EXPECT_NEAR(explosion->Position().x, 100.0f, 1e-4f);
    EXPECT_NEAR(explosion->Position().z, -10.0f, 1e-4f);

    mover->at = {200.0f, 50.0f, 0.0f};
    RenderInfo other{nullptr, 1, 2};
    explosion->HandleMessage(zvRender, &other, sizeof(other), 0);
    EXPECT_NEAR(explosion->Position().x, 100.0f, 1e-4f);
    RenderInfo first{nullptr, 0, 1};
    explosion->HandleMessage(zvRender, &first, sizeof(first), 0);
    EXPECT_NEAR(explosion->Position().x, 200.0f, 1e-4f);
    EXPECT_NEAR(explosion->Position().y, 50.0f, 1e-4f);
    EXPECT_NEAR(explosion->Position().z, -10.0f, 1e-4f);
    ASSERT_NE(explosion->Sprite(), nullptr);
    EXPECT_NEAR(explosion->Sprite()->position.y, 55.0f, 1e-4f);

    // Once the entity is gone the explosion stays where it was last.
    dispatcher.Remove(mover);
    delete mover;
    explosion->HandleMessage(zvRender, &first, sizeof(first), 0);
    EXPECT_NEAR(explosion->Position().x, 200.0f, 1e-4f);
}

TEST_F(ExplosionClientTest, EndOfTheGameFinishesTheSpriteAndRemovesTheExplosion) {
    zvExplosion_C* explosion = Explode(80, 0, {0.0f, 0.0f, 0.0f});
    ExplosionParticle* sprite = explosion->Sprite();
    ASSERT_NE(sprite, nullptr);
    const int pooled = zvExplosion_C::PooledCount();
    DummyPayload end{0};
    explosion->HandleMessage(zvEndGameMessage, &end, sizeof(end), 0);
    EXPECT_EQ(dispatcher.FindByHandle(80), nullptr);
    EXPECT_EQ(zvExplosion_C::PooledCount(), pooled + 1);
    EXPECT_TRUE(sprite->Animation()->Finished());
    float dt = kFrameTime;
    Effects().explosion->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_TRUE(Effects().explosion->Active().empty());
}

// The maker drops a sprite once its animation has played past its last frame: 30 frames at
// 30 a second finish after 31/30 s, after the explosion (1 s) has gone.
TEST_F(ExplosionClientTest, SpriteOutlivesItsExplosionByAFrameAndIsThenReleased) {
    zvExplosion_C* explosion = Explode(90, 1, {0.0f, 0.0f, 0.0f});
    ExplosionParticle* sprite = explosion->Sprite();
    ASSERT_NE(sprite, nullptr);
    float dt = 0.25f;
    for (int i = 0; i < 4; ++i) {
        dispatcher.Broadcast(zvUpdate, &dt, sizeof(dt), 0);
        EXPECT_EQ(Effects().explosion->Active().size(), 1u) << i;
    }
    EXPECT_EQ(dispatcher.FindByHandle(90), nullptr);
    dt = 0.05f;
    dispatcher.Broadcast(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_TRUE(Effects().explosion->Active().empty());
}

// Type 5 has no frame folder here: nothing to show, so the explosion leaves at once (without a
// sound); a debris index beyond the type's emitters throws nothing.
TEST_F(ExplosionClientTest, RecordsItCannotShowLeaveNothingBehind) {
    Explode(100, 5, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(dispatcher.FindByHandle(100), nullptr);
    EXPECT_TRUE(Effects().explosion->Active().empty());
    EXPECT_TRUE(audio->oneShots.empty());

    zvExplosion_C* explosion = Explode(101, 3, {0.0f, 0.0f, 0.0f}, 7);
    ASSERT_EQ(dispatcher.FindByHandle(101), explosion);
    EXPECT_EQ(DebrisPieces(3), 0u);
    float dt = kFrameTime;
    explosion->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_EQ(DebrisPieces(3), 0u);
}

// Explosion types read from the data folders (sorted folder order, which folder gives the
// duration, the fixed duration of the hit type, sounds with and without matches, anchors) and
// the server explosion in a running server application: its life, the pool, and the offset
// kept from a followed entity.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/messages/GameMessages.h"
#include "game/explosion/ExplosionType.h"
#include "game/explosion/zvExplosion_S.h"
#include "game/server/ServerApp.h"
#include "game/world/SpawnExplosion.h"

namespace {

using zvtest::TempDir;

constexpr float kFrameTime = 0.02f;

void MakeFrames(const std::string& folder, int frames) {
    std::filesystem::create_directories("Textures/FX/" + folder);
    for (int i = 0; i < frames; ++i) std::ofstream("Textures/FX/" + folder + "/F" + std::to_string(100 + i) + ".ZVT") << "x";
}

void MakeFile(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

// A still entity turned a quarter turn about y, answering the target query.
class StillTarget : public Receiver<StillTarget> {
public:
    static const EntityClassInfo& Info() {
        static EntityClassInfo info{"StillTarget", MessageIdFromName("StillTarget")};
        return info;
    }
    StillTarget() { RegisterHandler<&StillTarget::OnTargetData>(zvTargetData); }
    uint32_t OnTargetData(TargetInfo* info) {
        info->position = {100.0f, 0.0f, 0.0f};
        info->orientation = {0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
        info->velocity = {0.0f, 0.0f, 0.0f};
        info->status = 1.0f;
        return 1;
    }
};

class ExplosionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "Explosion2" sorts after "Explosion Not Destroyed" and "Explosion1"; the first folder
        // of the plain pattern is "Explosion Not Destroyed" (the space sorts first).
        MakeFrames("Explosion1", 45);
        MakeFrames("Explosion2", 30);
        MakeFrames("Explosion Not Destroyed", 15);
        MakeFrames("Building Explosion1", 60);
        MakeFile("Audio/Explosion2.WAV");
        MakeFile("Audio/Explosion1.WAV");
        ClearExplosionTypesForTests();
        LoadExplosionTypes(nullptr);
    }
    void TearDown() override {
        app.reset();
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
};

TEST_F(ExplosionTest, TypesTakeFoldersSoundsAndDurationsFromTheData) {
    struct Case {
        uint32_t id;
        size_t textures;
        const char* firstFolder;
        float duration;
        uint8_t burst;
    };
    const Case cases[] = {
        {0, 3, "Textures\\FX\\Explosion Not Destroyed", 15.0f / 30.0f, 0},
        {3, 3, "Textures\\FX\\Explosion Not Destroyed", 15.0f / 30.0f, 1},
        {4, 1, "Textures\\FX\\Building Explosion1", 2.0f, 0},
        {5, 1, "Textures\\FX\\Explosion Not Destroyed", 1.0f, 0},  // fixed, whatever the frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ExplosionType* type = FindExplosionType(c.id);
        ASSERT_EQ(type->id, c.id);
        ASSERT_EQ(type->textures.size(), c.textures);
        EXPECT_STREQ(type->textures[0].folder.CStr(), c.firstFolder);
        EXPECT_FLOAT_EQ(type->duration, c.duration);
        EXPECT_EQ(type->debrisBurst, c.burst);
        EXPECT_FLOAT_EQ(type->spriteSize, 100.0f);
    }
    EXPECT_STREQ(FindExplosionType(0)->textures[2].folder.CStr(), "Textures\\FX\\Explosion2");
    EXPECT_EQ(FindExplosionType(99)->id, 0u);

    // Sounds with their path in sorted order; a pattern with no match stays as the one name.
    const ExplosionType* plain = FindExplosionType(0);
    ASSERT_EQ(plain->sounds.size(), 2u);
    EXPECT_STREQ(plain->sounds[0].CStr(), "Audio\\Explosion1.WAV");
    EXPECT_STREQ(plain->sounds[1].CStr(), "Audio\\Explosion2.WAV");
    ASSERT_EQ(FindExplosionType(1)->sounds.size(), 1u);
    EXPECT_STREQ(FindExplosionType(1)->sounds[0].CStr(), "Audio\\Rocket_S_Explosion*.WAV");
}

TEST_F(ExplosionTest, AnchorsGoByTheFolderNameEnding) {
    struct Case {
        const char* folder;
        float x, y;
    };
    const Case cases[] = {
        {"Textures\\FX\\Building Explosion1", 12.0f / 256.0f, 95.0f / 256.0f},
        {"Textures\\FX\\building explosion2", 23.0f / 256.0f, 125.0f / 256.0f},
        {"Textures\\FX\\Explosion1", 41.0f / 256.0f, 55.0f / 256.0f},
        {"Textures\\FX\\Explosion2", -70.0f / 256.0f, 75.0f / 256.0f},
        {"Textures\\FX\\Explosion3", -9.0f / 256.0f, -2.0f / 256.0f},
        {"Textures\\FX\\Explosion Not Destroyed", 20.0f / 256.0f, -46.0f / 256.0f},
        {"Textures\\FX\\Explosion4", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float x = 1.0f, y = 1.0f;
        ExplosionAnchor(SharedName(c.folder), &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.folder;
        EXPECT_FLOAT_EQ(y, c.y) << c.folder;
    }
}

TEST_F(ExplosionTest, TypeWithoutFramesLastsOneSecond) {
    std::filesystem::remove_all("Textures/FX/Building Explosion1");
    ClearExplosionTypesForTests();
    EXPECT_TRUE(FindExplosionType(4)->textures.empty());
    EXPECT_FLOAT_EQ(FindExplosionType(4)->duration, 1.0f);
}

TEST_F(ExplosionTest, ServerExplosionLivesItsDurationAndReturnsToThePool) {
    app = std::make_unique<ServerApp>(0);
    EntityDispatcher& dispatcher = app->Game().Dispatcher();
    const Vec3 at{1.0f, 2.0f, 3.0f};
    auto* explosion = static_cast<zvExplosion_S*>(SpawnExplosion(&at, 0, 77, 4, 0));
    ASSERT_NE(explosion, nullptr);
    EXPECT_FLOAT_EQ(explosion->TimeLeft(), 2.0f);
    EXPECT_EQ(explosion->Source(), 77u);
    dispatcher.AddWithNewHandle(explosion);
    const uint32_t handle = explosion->Handle();
    const int pooled = zvExplosion_S::PooledCount();

    // 2.0 s at 0.02 s a frame: still there after 99 frames, gone at the 100th.
    for (int i = 0; i < 99; ++i) app->Step(kFrameTime);
    EXPECT_EQ(dispatcher.FindByHandle(handle), explosion);
    for (int i = 0; i < 2; ++i) app->Step(kFrameTime);
    EXPECT_EQ(dispatcher.FindByHandle(handle), nullptr);
    EXPECT_EQ(zvExplosion_S::PooledCount(), pooled + 1);

    // The next one reuses the object and starts afresh from its own type.
    auto* again = static_cast<zvExplosion_S*>(SpawnExplosion(&at, 0, 5, 5, 0));
    EXPECT_EQ(again, explosion);
    EXPECT_FLOAT_EQ(again->TimeLeft(), 1.0f);
    dispatcher.AddWithNewHandle(again);
    DummyPayload endGame{0};
    again->HandleMessage(zvEndGameMessage, &endGame, sizeof(endGame), 0);
    EXPECT_EQ(again->Owner(), nullptr);
}

TEST_F(ExplosionTest, FollowingExplosionKeepsItsOffsetInTheEntitysFrame) {
    app = std::make_unique<ServerApp>(0);
    EntityDispatcher& dispatcher = app->Game().Dispatcher();
    StillTarget target;
    dispatcher.AddWithNewHandle(&target);
    const uint32_t targetHandle = target.Handle();

    // 10 units along world x from an entity turned 90 degrees about y: along its own -z.
    const Vec3 at{110.0f, 0.0f, 0.0f};
    auto* tied = static_cast<zvExplosion_S*>(SpawnExplosion(&at, targetHandle, 1, 1, 0));
    dispatcher.AddWithNewHandle(tied);
    EXPECT_NEAR(tied->Position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(tied->Position().y, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(tied->Position().z), 10.0f, 1e-4f);
    const Quaternion turn{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    const Vec3 back = Matrix4::FromQuaternion(turn).RotateVector(tied->Position());
    EXPECT_NEAR(back.x, 10.0f, 1e-4f);
    EXPECT_NEAR(back.z, 0.0f, 1e-4f);

    // A follow handle with nothing behind it keeps the world position.
    auto* loose = static_cast<zvExplosion_S*>(SpawnExplosion(&at, 9999, 1, 1, 0));
    dispatcher.AddWithNewHandle(loose);
    EXPECT_FLOAT_EQ(loose->Position().x, 110.0f);
    dispatcher.Remove(tied);
    dispatcher.Remove(loose);
    dispatcher.Remove(&target);
}

}  // namespace

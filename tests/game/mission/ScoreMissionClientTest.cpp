// The score mission's client half without a device or a network: the points, kills, frags and
// deaths it keeps from the server's kill reports, the level record and the ten seconds of level
// texts, the arrow that goes once the camera nears the start point, the enemy list, the filling of
// numbers into language texts, and the one high-score entry at the end of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "ClientMissionFixture.h"
#include "TestSupport.h"
#include "core/messages/EntityTypes.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/hud/HighScoreEntry.h"
#include "game/mission/zvScoreMission_C.h"
#include "game/session/SessionHandles.h"
#include "net/ClientNetDispatcher.h"

namespace {

using namespace missiontest;

std::vector<HighScoreEntry> handedOn;
// Registered as the high-score receiver in SetUp and unregistered in TearDown, so it collects the
// entries of the current test only; SetUp empties handedOn before registering it.
void Receive(const HighScoreEntry& entry) {
    handedOn.push_back(entry);
}

// Each test gets a fresh client score mission from ClientMissionFixture, wired to a camera of the
// fixture whose position the mission reads on each update.
class ScoreMissionClientTest : public ClientMissionFixture<zvScoreMission_C> {
protected:
    void SetUp() override {
        ClientMissionFixture::SetUp();
        mission->SetCamera(&camera);
        handedOn.clear();
        SetHighScoreReceiver(&Receive);
    }
    void TearDown() override {
        // The receiver is unregistered before the base teardown runs, so no receiver is left
        // pointing into this test.
        SetHighScoreReceiver(nullptr);
        ClientMissionFixture::TearDown();
    }
    // Builds a kill report as the server sends it, with the two middle fields left at zero, and
    // hands it straight to the mission.
    void Score(uint32_t killer, uint32_t victim, int32_t points) {
        ScoreScoreRecord record{killer, victim, 0, 0, points};
        mission->HandleMessage(zvScoreScore, &record, sizeof(record), 0);
    }
    // The level record carries level, quota, mission number and start point in that order; as the
    // second test shows, each one restarts the ten-second text time and shows the arrow again.
    void Level(int32_t level, int32_t quota, int32_t number, const Vec3& start) {
        ScoreNextMissionRecord record{level, quota, number, start.x, start.y, start.z};
        mission->HandleMessage(zvScoreNextMission, &record, sizeof(record), 0);
    }
    // The payload of zvUpdate is the frame time dt, which counts down the text time and triggers
    // the arrow's distance check.
    void Update(float dt) { mission->HandleMessage(zvUpdate, &dt, sizeof(dt), 0); }
    zvEntityCamera camera;
};

// Each report changes the players by the deltas given, counted from the state before it.
TEST_F(ScoreMissionClientTest, KillReportsKeepPointsKillsFragsAndDeaths) {
    // Only kLocalHandle belongs to this client (kClientId), so only its points count towards
    // LocalPoints.
    AddChopper(kLocalHandle, kClientId);
    AddChopper(kOtherHandle, kClientId + 1);
    ASSERT_EQ(mission->Players().size(), 2u);
    struct Delta {
        int32_t points, kills, frags, deaths;
    };
    // The rows run in order on the same two players, so each row's deltas are measured against
    // what the rows before it left. kStranger, kStranger + 1 and handle 0 are no player, so only
    // the player side of a report changes.
    const struct {
        const char* what;
        uint32_t killer, victim;
        int32_t points;
        Delta local, other;
    } cases[] = {
        {"local kills other", kLocalHandle, kOtherHandle, 100, {100, 1, 1, 0}, {0, 0, 0, 1}},
        {"other kills local", kOtherHandle, kLocalHandle, 250, {0, 0, 0, 1}, {250, 1, 1, 0}},
        {"suicide takes the points off", kLocalHandle, kLocalHandle, 5000, {-5000, 0, -1, 1}, {0, 0, 0, 0}},
        {"an enemy shot down: points only", kLocalHandle, kStranger, 300, {300, 0, 0, 0}, {0, 0, 0, 0}},
        {"killed by no player: a death only", kStranger, kOtherHandle, 50, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"killer handle 0", 0, kLocalHandle, 70, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {"neither a player", kStranger, kStranger + 1, 900, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These are copies taken before the report, so subtracting them from the entries after it
        // gives exactly that row's deltas.
        const ClientPlayerEntry localBefore = Player(kLocalHandle);
        const ClientPlayerEntry otherBefore = Player(kOtherHandle);
        Score(c.killer, c.victim, c.points);
        const struct {
            const ClientPlayerEntry& before;
            const ClientPlayerEntry& after;
            Delta delta;
        } checks[] = {{localBefore, Player(kLocalHandle), c.local}, {otherBefore, Player(kOtherHandle), c.other}};
        for (const auto& check : checks) {
            EXPECT_EQ(check.after.points - check.before.points, check.delta.points);
            EXPECT_EQ(check.after.kills - check.before.kills, check.delta.kills);
            EXPECT_EQ(check.after.frags - check.before.frags, check.delta.frags);
            EXPECT_EQ(check.after.deaths - check.before.deaths, check.delta.deaths);
        }
    }
    // The local rows that change points add up to 100 for its kill, −5000 for the suicide and 300
    // for the enemy, giving −4600.
    EXPECT_EQ(mission->LocalPoints(), 100 - 5000 + 300);
}

TEST_F(ScoreMissionClientTest, LevelRecordShowsTheTextsForTenSecondsAndTheArrowUntilNear) {
    // Before any level record the arrow shows and no text time is running.
    EXPECT_TRUE(mission->ArrowShown());
    EXPECT_LE(mission->TextTime(), 0.0f);
    // The camera is about 4991 away from the start point set next, so the first update leaves the
    // arrow shown.
    camera.position = {5000.0f, 0.0f, 0.0f};
    Level(2, 5200, 2, {100.0f, 300.0f, -900.0f});
    EXPECT_EQ(mission->Level(), 2);
    EXPECT_EQ(mission->Quota(), 5200);
    EXPECT_EQ(mission->MissionNumber(), 2);
    EXPECT_EQ(mission->StartPoint().x, 100.0f);
    EXPECT_EQ(mission->StartPoint().y, 300.0f);
    EXPECT_EQ(mission->StartPoint().z, -900.0f);
    // The record sets the text time to 10, and each update subtracts its dt: 10 − 0.25 = 9.75.
    EXPECT_FLOAT_EQ(mission->TextTime(), 10.0f);
    Update(0.25f);
    EXPECT_FLOAT_EQ(mission->TextTime(), 9.75f);

    // The arrow stays until the camera is nearer than 1000 to the start point, counted in three
    // dimensions, and stays gone for the level; a new level record shows it again.
    const struct {
        const char* what;
        Vec3 camera;
        bool shown;
    } steps[] = {
        {"1000.5 ahead", {100.0f, 300.0f, 100.5f}, true},
        {"999.5 straight above", {100.0f, 1299.5f, -900.0f}, false},
        {"far away again", {5000.0f, 0.0f, 0.0f}, false},
    };
    // The first step is 100.5 − (−900) = 1000.5 along z alone, which is not nearer than 1000, so
    // the arrow stays. The second is 1299.5 − 300 = 999.5 along y alone, which hides the arrow.
    // Moving far away afterwards does not bring it back.
    for (const auto& step : steps) {
        camera.position = step.camera;
        Update(0.1f);
        EXPECT_EQ(mission->ArrowShown(), step.shown) << step.what;
    }
    // Even a record identical to the last one shows the arrow again and restarts the texts.
    Level(2, 5200, 2, {100.0f, 300.0f, -900.0f});
    EXPECT_TRUE(mission->ArrowShown());
    EXPECT_FLOAT_EQ(mission->TextTime(), 10.0f);
}

TEST_F(ScoreMissionClientTest, EnemyListFollowsTheAnnouncements) {
    // Each payload is a four-byte handle. Creations append in order, a destroy removes that handle
    // and keeps the order of the rest, and destroying the unknown 0x77 changes nothing.
    for (uint32_t handle : {0x50u, 0x51u, 0x52u}) mission->HandleMessage(zvEnemyFighterCreated, &handle, 4, 0);
    uint32_t gone = 0x51;
    mission->HandleMessage(zvEnemyFighterDestroyed, &gone, 4, 0);
    uint32_t unknown = 0x77;
    mission->HandleMessage(zvEnemyFighterDestroyed, &unknown, 4, 0);
    EXPECT_EQ(mission->Enemies(), (std::vector<uint32_t>{0x50u, 0x52u}));
}

TEST(ScoreMissionTexts, NumbersAreFilledInWithoutUsingTheTextAsAFormat) {
    const struct {
        const char* pattern;
        int32_t value;
        const char* text;
    } cases[] = {
        {"Level %d", 2, "Level 2"},
        {"Team score quota: %d", 5200, "Team score quota: 5200"},
        {"No number here", 7, "No number here"},
        {"%d and %d", 1, "1 and %d"},
        {"100%% of %d", -3, "100% of -3"},
        {"%s%n%x %d", 4, "%s%n%x 4"},
        {"ends in %", 1, "ends in %"},
        {"", 1, ""},
    };
    // Only the first %d is replaced, %% becomes %, and any other % sequence, a trailing lone % or
    // an empty pattern is copied as it stands. For example, "%d and %d" with 1 gives "1 and %d".
    for (const auto& c : cases) EXPECT_STREQ(zvScoreMission_C::FillNumber(c.pattern, c.value).CStr(), c.text) << c.pattern;
}

TEST_F(ScoreMissionClientTest, LeavingTheGameHandsOnOneEntryOfThePlayersRun) {
    // Without a player of this client there is no run to record.
    AddChopper(kOtherHandle, kClientId + 1);
    // zvLeaveGame carries a one-byte payload.
    uint8_t leave = 0;
    mission->HandleMessage(zvLeaveGame, &leave, sizeof(leave), 0);
    EXPECT_TRUE(handedOn.empty());
    EXPECT_FALSE(mission->EntryHandedOn());

    AddChopper(kLocalHandle, kClientId);
    Level(2, 5200, 2, {0.0f, 0.0f, 0.0f});
    Score(kLocalHandle, kStranger, 1200);
    // This gives 65 seconds of play, which the entry shows as 1:05.
    Update(65.0f);
    // Three leaves hand on a single entry; once EntryHandedOn is true, later leaves add nothing.
    for (int i = 0; i < 3; ++i) mission->HandleMessage(zvLeaveGame, &leave, sizeof(leave), 0);
    ASSERT_EQ(handedOn.size(), 1u);
    EXPECT_TRUE(mission->EntryHandedOn());
    // The entry's name is empty, its level comes from the last level record, and its score is the
    // 1200 from the enemy kill.
    EXPECT_STREQ(handedOn[0].name.CStr(), "");
    EXPECT_STREQ(handedOn[0].chopper.CStr(), "Hawk");
    EXPECT_EQ(handedOn[0].level, 2);
    EXPECT_STREQ(handedOn[0].time.CStr(), "1:05");
    EXPECT_EQ(handedOn[0].score, 1200);
}

}  // namespace

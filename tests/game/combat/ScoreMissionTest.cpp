// The score mission in a running server application on the demo world at a fixed frame time:
// start points from the helpers, quotas 2000 and 5200, kill bookkeeping, the wave drain, spawn
// timers, placement and kind proportions, respawn at the start point, and the run ending once
// for a client connected over 127.0.0.1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/messages/ChopperMessages.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/enemy/EnemyType.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/explosion/ExplosionType.h"
#include "game/mission/zvScoreMission_S.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHandles.h"
#include "game/session/SessionTestSupport.h"
#include "game/session/zvClientGame.h"
#include "game/world/SpawnExplosion.h"
#include "net/NetClient.h"
#include "zvgen/DemoWorld.h"

namespace {

using nettest::PumpUntil;
using nettest::RecordingReceiver;
using zvtest::TempDir;

// Drives a zvScoreMission_S inside a ServerApp built from the demo world, reaching into the
// mission with direct HandleMessage calls and setters such as SetSpawnTimer, SetWavePhase and
// ReadStartPoints rather than network traffic. Players are added through the zvRequestChopper
// message and then placed with Respawn, so each test decides where the chopper stands. Only the
// end-of-run test connects a real Client, and Step then updates its NetClient after each server
// frame. Every step uses kFrameTime, 0.02 s, and type registries are cleared on both sides of each
// test so no test sees types loaded by another.
constexpr float kFrameTime = 0.02f;

// Client side of one connection: messages arriving on net go through the game's dispatcher, and
// those addressed to kMissionHandle are kept by the mission receiver, which the end-of-run test
// searches for zvLeaveGame.
struct Client {
    NetClient net;
    zvClientGame game;
    sessiontest::FakeClientHost host;
    RecordingReceiver mission;
    Client() {
        game.Dispatcher().Attach(&net);
        game.SetHost(&host);
        game.Dispatcher().Add(&mission, kMissionHandle);
    }
};

class ScoreMissionTest : public ::testing::Test {
protected:
    // Builds the demo world in the temporary directory, then writes three one-byte enemy model
    // files whose names the spawn test matches against each enemy's type file name. The registries
    // are cleared just before the ServerApp is made so it starts from empty ones, and the ASSERT
    // on the cast stops any test whose world holds no score mission.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MakeDemoWorld(dir.Path(), &error)) << error;
        std::filesystem::create_directories("Choppers/Hawk");
        std::filesystem::create_directories("Enemies");
        for (const char* name : {"Fighter.ZVM", "Bomber.ZVM", "Blimp.ZVM"})
            std::ofstream(std::string("Enemies/") + name) << "x";
        ClearChopperTypesForTests();
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
        // Port 0 is passed here; the end-of-run test connects to whatever ListenPort reports.
        app = std::make_unique<ServerApp>(0);
        mission = dynamic_cast<zvScoreMission_S*>(app->Mission());
        ASSERT_NE(mission, nullptr);
    }
    // Clients are dropped before the server they are connected to, then the registries and
    // explosion requests are cleared so the next test starts empty.
    void TearDown() override {
        clients.clear();
        app.reset();
        ClearChopperTypesForTests();
        ClearEnemyTypesForTests();
        ClearExplosionTypesForTests();
        ClearExplosionRequests();
    }
    // Requests a chopper on behalf of clientId with a zeroed request, takes the last entry of
    // Players() as the new player, and moves its chopper to at.
    zvChopper_S* AddPlayer(uint32_t clientId, const Vec3& at) {
        ChopperRequest request{};
        mission->HandleMessage(zvRequestChopper, &request, sizeof(request), clientId);
        zvChopper_S* chopper = mission->Players().back().chopper;
        chopper->Respawn(at);
        return chopper;
    }
    // Collects every enemy the server dispatcher holds; bombers and blimps come back too, told
    // apart only by their type's file name.
    std::vector<zvEnemyFighter_S*> Enemies() {
        std::vector<zvEnemyFighter_S*> found;
        for (MessageReceiver* receiver : app->Game().Dispatcher().Receivers())
            if (auto* enemy = dynamic_cast<zvEnemyFighter_S*>(receiver)) found.push_back(enemy);
        return found;
    }
    // One frame: the server first, then each connected client's network, both advanced by
    // kFrameTime.
    void Step() {
        app->Step(kFrameTime);
        for (auto& client : clients) client->net.Update(kFrameTime);
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    zvScoreMission_S* mission = nullptr;
    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(ScoreMissionTest, StartPointsComeFromNumberedHelpers) {
    // The demo world holds two numbered start points, and the mission begins on level 1 at
    // MISSION_1.
    EXPECT_EQ(mission->Level(), 1);
    EXPECT_EQ(mission->Quota(), 2000);
    EXPECT_EQ(zvScoreMission_S::QuotaOf(2), 5200);
    ASSERT_EQ(mission->StartPoints().size(), 2u);
    EXPECT_FLOAT_EQ(mission->StartPoint().z, -900.0f);  // MISSION_1 of the demo world

    struct Case {
        const char* what;
        std::vector<std::pair<SharedName, Vec3>> helpers;
        std::vector<float> xs;  // the start points' x, in slot order
    };
    const Case cases[] = {
        {"numbered 2 then 1", {{SharedName("MISSION_2"), {2, 0, 0}}, {SharedName("MISSION_1"), {1, 0, 0}}}, {1, 2}},
        {"a gap", {{SharedName("MISSION_3"), {3, 0, 0}}}, {0, 0, 3}},
        {"no number, negative, absurd",
         {{SharedName("MISSION_"), {7, 0, 0}}, {SharedName("MISSION_-4"), {7, 0, 0}},
          {SharedName("MISSION_2000000000"), {7, 0, 0}}, {SharedName("MISSION_1"), {1, 0, 0}}},
         {1}},
        {"none", {{SharedName("START"), {5, 0, 0}}}, {0}},
    };
    // Each case replaces the start points: slot n-1 holds MISSION_n whatever the helper order, a
    // missing number leaves a point with x 0 in its slot (MISSION_3 alone gives 0, 0, 3), and
    // helpers with no number, a negative one or a huge one are ignored. With no MISSION helper at
    // all, one start point with x 0 remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mission->ReadStartPoints(c.helpers);
        ASSERT_EQ(mission->StartPoints().size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_FLOAT_EQ(mission->StartPoints()[i].x, c.xs[i]);
    }
}

TEST_F(ScoreMissionTest, KillsScoreAndSuicidesCost) {
    zvChopper_S* a = AddPlayer(100, {0, 500, 0});
    zvChopper_S* b = AddPlayer(101, {100, 500, 0});
    struct Case {
        const char* what;
        uint32_t killer, victim;
        int32_t points;
        int32_t aPoints, aFrags, aKills, aDeaths;
    };
    // Rows run in order on the same player a, so the totals add up: the aircraft kill gives 150
    // points only; killing b adds 100 points, a frag and a kill (250); the suicide takes its 5000
    // points and the frag and adds a death (250 - 5000 = -4750); a killer that is no player
    // changes nothing.
    const Case cases[] = {
        {"player kills an aircraft", a->Handle(), 9999, 150, 150, 0, 0, 0},
        {"player kills player", a->Handle(), b->Handle(), 100, 250, 1, 1, 0},
        {"suicide", a->Handle(), a->Handle(), 5000, -4750, 0, 1, 1},
        {"no player", 9998, 9999, 500, -4750, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KillRecord kill{c.killer, c.victim, c.points};
        mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
        const PlayerEntry& entry = mission->Players()[0];
        EXPECT_EQ(entry.points, c.aPoints);
        EXPECT_EQ(entry.frags, c.aFrags);
        EXPECT_EQ(entry.kills, c.aKills);
        EXPECT_EQ(entry.deaths, c.aDeaths);
    }
}

TEST_F(ScoreMissionTest, QuotasAdvanceTheLevelAndTheRunEndsOnce) {
    clients.push_back(std::make_unique<Client>());
    Client& client = *clients.back();
    ASSERT_TRUE(client.game.Connect("127.0.0.1", app->ListenPort()));
    // Steps until the fake host records any call; only then is the client's handle used as the
    // player id.
    ASSERT_TRUE(PumpUntil([&] { return !client.host.calls.empty(); }, [&] { Step(); }));
    zvChopper_S* chopper = AddPlayer(client.game.Handle(), {0, 500, 0});

    // 2000 points meets the level-1 quota, so after one Step the mission is on level 2 with the
    // 5200 quota, starts from the second slot and is not Active.
    KillRecord kill{chopper->Handle(), 9999, 2000};
    mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
    Step();
    EXPECT_EQ(mission->Level(), 2);
    EXPECT_EQ(mission->Quota(), 5200);
    EXPECT_FLOAT_EQ(mission->StartPoint().x, mission->StartPoints()[1].x);
    EXPECT_FALSE(mission->Active());

    // 3200 more brings the total to 5200, the level-2 quota; the cheat from the client then ends
    // the run.
    kill.score = 3200;
    mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
    for (int i = 0; i < 5; ++i) Step();
    DummyPayload cheat{0};
    mission->HandleMessage(zvNextMissionCheat, &cheat, sizeof(cheat), client.game.Handle());
    EXPECT_TRUE(mission->Ended());
    ASSERT_TRUE(PumpUntil([&] { return !client.mission.With(zvLeaveGame).empty(); }, [&] { Step(); }));
    // Ten more steps after the first zvLeaveGame must bring no second one and no move past level
    // 2.
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(client.mission.With(zvLeaveGame).size(), 1u);
    EXPECT_EQ(mission->Level(), 2);
}

TEST_F(ScoreMissionTest, WaveDrainsTheSpawnTimerFasterInItsFirstHalf) {
    AddPlayer(100, mission->StartPoint());
    struct Case {
        float phase;
        float drainPerSecond;
    };
    const Case cases[] = {{1.5707964f, 4.0f}, {4.712389f, 1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        // A step advances the wave phase by 2π · kFrameTime / 30 before the drain is taken, so the
        // phase is set that much early to land on c.phase; the timer starts at 100 so no spawn
        // fires. At π/2 the drain is 4 per second (100 - 99.92 = 0.08 in one frame), at 3π/2 and
        // at 0 it is 1 per second.
        mission->SetWavePhase(c.phase - 6.2831853f * kFrameTime * 0.033333335f);
        mission->SetSpawnTimer(100.0f);
        app->Step(kFrameTime);
        EXPECT_NEAR(100.0f - mission->SpawnTimer(), c.drainPerSecond * kFrameTime, 1e-4f) << c.phase;
    }
}

TEST_F(ScoreMissionTest, SpawnsAroundThePlayerInTheRightProportions) {
    const Vec3 start = mission->StartPoint();
    zvChopper_S* chopper = AddPlayer(100, {start.x, start.y, start.z});
    const Vec3 p = chopper->Position();
    int fighters = 0, bombers = 0, blimps = 0;
    constexpr int kSpawns = 960;
    for (int i = 0; i < kSpawns; ++i) {
        // A negative timer makes the next step spawn one enemy and reset the timer to 10 on level
        // 1; the enemy is destroyed and deleted at the end of each pass, so exactly one exists at
        // each check.
        mission->SetSpawnTimer(-1.0f);
        app->Step(kFrameTime);
        ASSERT_NEAR(mission->SpawnTimer(), 10.0f, 1e-4f);
        std::vector<zvEnemyFighter_S*> enemies = Enemies();
        ASSERT_EQ(enemies.size(), 1u);
        zvEnemyFighter_S* enemy = enemies[0];
        const Vec3 at = enemy->Position();
        // Enemies appear 2500 units from the player horizontally and 50 to 250 above the start
        // height, with 6 units of tolerance either way.
        const float horizontal = std::hypot(at.x - p.x, at.z - p.z);
        EXPECT_NEAR(horizontal, 2500.0f, 6.0f);
        EXPECT_GE(at.y, start.y + 50.0f - 6.0f);
        EXPECT_LE(at.y, start.y + 250.0f + 6.0f);
        const SharedName& name = enemy->Type()->fileName;
        fighters += name == "Fighter.ZVM" ? 1 : 0;
        bombers += name == "Bomber.ZVM" ? 1 : 0;
        blimps += name == "Blimp.ZVM" ? 1 : 0;
        enemy->Destroy();
        app->Game().Dispatcher().DeletePending();
    }
    // Expected 800 : 40 : 120.
    EXPECT_NEAR(fighters, 800, 50);
    // 800 : 40 : 120 of 960 is 20 : 1 : 3, so a fighter comes five times in six, a bomber one in
    // 24 and a blimp one in eight; the tolerances leave room for the random draws.
    EXPECT_NEAR(bombers, 40, 20);
    EXPECT_NEAR(blimps, 120, 35);

    // Level 2: the next timer is 9.
    DummyPayload cheat{0};
    // The cheat moves to level 2; the chopper is placed at the new start point before a spawn is
    // forced, and the reset timer drops from 10 to 9.
    mission->HandleMessage(zvNextMissionCheat, &cheat, sizeof(cheat), 100);
    chopper->Respawn(mission->StartPoint());
    mission->SetSpawnTimer(-1.0f);
    app->Step(kFrameTime);
    EXPECT_NEAR(mission->SpawnTimer(), 9.0f, 1e-4f);
}

TEST_F(ScoreMissionTest, DeadChopperRespawnsAtTheStartPoint) {
    zvChopper_S* chopper = AddPlayer(100, {0, 500, 0});
    // The huge damage kills the chopper; zvMissionRespawn from client 100 then revives it at the
    // current start point, checked on x and z only.
    DamageInfo crash{1e9f, 5, 0};
    chopper->HandleMessage(zvDamage, &crash, sizeof(crash), 0);
    ASSERT_TRUE(chopper->IsDead());
    DummyPayload respawn{0};
    mission->HandleMessage(zvMissionRespawn, &respawn, sizeof(respawn), 100);
    EXPECT_FALSE(chopper->IsDead());
    EXPECT_FLOAT_EQ(chopper->Position().x, mission->StartPoint().x);
    EXPECT_FLOAT_EQ(chopper->Position().z, mission->StartPoint().z);
}

}  // namespace

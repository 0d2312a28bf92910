// The server application at a fixed frame time with real client sessions over TCP on
// 127.0.0.1 (a free port): construction order and handles, the update list, login, a chopper
// request, input moving the chopper and its state arriving, the export of a chopper and its
// weapons to a newcomer only, mission requests that need a login, log allowances that belong to
// one server, restart without ghosts, and a departed client's chopper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "core/LogThrottle.h"
#include "game/chopper/ChopperTestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/mission/zvScoreMission_S.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionTestSupport.h"
#include "game/session/zvClientGame.h"
#include "game/world/zvWorld_S.h"
#include "net/NetClient.h"

namespace {

using nettest::PumpUntil;
using nettest::Received;
using nettest::RecordingReceiver;
using zvtest::TempDir;

constexpr float kFrameTime = 0.02f;

// One player: transport, session, a recording mission under handle 2 and a recording chopper
// under the handle of every chopper the server announces.
struct Player {
    NetClient net;
    zvClientGame game;
    sessiontest::FakeClientHost host;
    RecordingReceiver mission;
    std::vector<std::unique_ptr<RecordingReceiver>> choppers;

    Player() {
        game.Dispatcher().Attach(&net);
        game.SetHost(&host);
        game.Dispatcher().Add(&mission, kMissionHandle);
        mission.action = [this](const Received& r) {
            if (r.id != zvCreateChopper) return;
            const uint32_t handle = nettest::ReadU32(r.payload);
            if (game.Dispatcher().FindByHandle(handle)) return;
            choppers.push_back(std::make_unique<RecordingReceiver>());
            game.Dispatcher().Add(choppers.back().get(), handle);
        };
    }
    uint32_t ClientId() const { return game.Handle(); }
    RecordingReceiver* Chopper(uint32_t handle) {
        return static_cast<RecordingReceiver*>(game.Dispatcher().FindByHandle(handle));
    }
    void RequestChopper(const char* name) {
        ChopperRequest request{};
        std::snprintf(request.name, sizeof(request.name), "%s", name);
        game.Dispatcher().Send(kMissionHandle, zvRequestChopper, &request, sizeof(request));
    }
};

class ServerAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearChopperTypesForTests();
        std::filesystem::create_directories("Choppers/Hawk");
        std::filesystem::create_directories("Choppers/Viper");
        choppertest::InstallWeaponStubs();
        app = std::make_unique<ServerApp>(0);
        ASSERT_NE(app->ListenPort(), 0);
    }
    void TearDown() override {
        players.clear();
        app.reset();
        choppertest::RemoveWeaponStubs();
        ClearChopperTypesForTests();
    }

    void Step() {
        app->Step(kFrameTime);
        for (auto& player : players) player->net.Update(kFrameTime);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    Player& LogIn() {
        players.push_back(std::make_unique<Player>());
        Player& player = *players.back();
        EXPECT_TRUE(player.game.Connect("127.0.0.1", app->ListenPort()));
        EXPECT_TRUE(PumpUntil([&] { return !player.host.calls.empty(); }, [&] { Step(); }));
        return player;
    }
    static CreateChopperRecord CreateRecord(const Received& r) {
        CreateChopperRecord record;
        std::memcpy(&record, r.payload.data(), sizeof(record));
        return record;
    }
    static ChopperState State(const Received& r) {
        ChopperState state;
        std::memcpy(&state, r.payload.data(), sizeof(state));
        return state;
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(ServerAppTest, ConstructionPlacesMissionAndWorldAndUpdatesEveryUpdater) {
    EXPECT_EQ(TheServerApp(), app.get());
    EXPECT_EQ(app->Game().Dispatcher().FindByHandle(kMissionHandle), app->Mission());
    EXPECT_EQ(app->World()->Handle(), 3u);
    EXPECT_TRUE(app->flags & MLP::kUpdateWhileCovered);
    EXPECT_EQ(app->Commands().count("ENTITYDUMP"), 1u);

    // No client: zvUpdate still reaches a receiver that handles it.
    RecordingReceiver updater;
    app->Game().Dispatcher().AddWithNewHandle(&updater);
    app->Step(0.25f);
    const auto updates = updater.With(zvUpdate);
    ASSERT_EQ(updates.size(), 1u);
    float dt = 0.0f;
    std::memcpy(&dt, updates[0].payload.data(), sizeof(dt));
    EXPECT_EQ(dt, 0.25f);
    app->Game().Dispatcher().Unregister(&updater);
}

TEST_F(ServerAppTest, RequestedChopperFliesAndReportsItsState) {
    Player& player = LogIn();
    ASSERT_EQ(player.host.calls.size(), 1u);
    EXPECT_EQ(player.host.calls[0].missionHandle, 2u);
    EXPECT_EQ(player.host.calls[0].worldFile, "Maps\\World.ZVW");
    EXPECT_EQ(player.host.calls[0].missionKind, zvBaseMission_S::kKindScore);

    player.RequestChopper("Varnel");
    ASSERT_TRUE(PumpUntil([&] { return !player.mission.With(zvCreateChopper).empty(); }, [&] { Step(); }));
    const CreateChopperRecord created = CreateRecord(player.mission.With(zvCreateChopper)[0]);
    EXPECT_EQ(created.ownerClient, player.ClientId());
    EXPECT_STREQ(created.request.name, "Varnel");
    EXPECT_EQ(created.state.position.x, 0.0f);
    EXPECT_EQ(created.state.position.y, 100.0f);
    EXPECT_EQ(created.state.position.z, 0.0f);
    EXPECT_EQ(created.state.health, 1.0f);

    ASSERT_EQ(app->Mission()->Players().size(), 1u);
    zvChopper_S* chopper = app->Mission()->Players()[0].chopper;
    EXPECT_EQ(chopper->Handle(), created.handle);
    EXPECT_EQ(chopper->Lives(), 2);

    ChopperControls forward{0.0f, 0.0f, kButtonForward};
    player.game.Dispatcher().Send(created.handle, zvChopperInput, &forward, sizeof(forward));
    RecordingReceiver* seen = player.Chopper(created.handle);
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto states = seen->With(zvChopperData);
            return !states.empty() && State(states.back()).position.z > 1.0f;
        },
        [&] { Step(); }));
    const ChopperState state = State(seen->With(zvChopperData).back());
    EXPECT_EQ(state.lives, 2);
    EXPECT_EQ(state.health, 1.0f);
    EXPECT_GT(state.forwardSpeed, 0.0f);
    EXPECT_EQ(state.ammo[0], 80);  // the first type's rockets
    EXPECT_EQ(state.ammo[1], 16);
    EXPECT_EQ(chopper->Controls().buttons, kButtonForward);

    // A second request of the same client makes no second chopper.
    player.RequestChopper("Again");
    Steps(10);
    EXPECT_EQ(app->Mission()->Players().size(), 1u);

    // Leaving removes the player and its chopper.
    player.net.Close();
    ASSERT_TRUE(PumpUntil([&] { return app->Mission()->Players().empty(); }, [&] { Step(); }));
}

// Controls whose axes are not numbers, sent over the connection as a hostile client would: the
// chopper and every state the clients receive stay finite.
TEST_F(ServerAppTest, ControlsThatAreNotNumbersLeaveEveryStateFinite) {
    Player& player = LogIn();
    Player& watcher = LogIn();
    player.RequestChopper("Hostile");
    ASSERT_TRUE(PumpUntil([&] { return !player.mission.With(zvCreateChopper).empty(); }, [&] { Step(); }));
    const uint32_t handle = CreateRecord(player.mission.With(zvCreateChopper)[0]).handle;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ChopperControls controls{nan, nan, kButtonForward | kButtonClimb};
    player.game.Dispatcher().Send(handle, zvChopperInput, &controls, sizeof(controls));
    ASSERT_TRUE(PumpUntil(
        [&] { return watcher.Chopper(handle) && watcher.Chopper(handle)->With(zvChopperData).size() > 40; },
        [&] { Step(); }));
    for (const Received& r : watcher.Chopper(handle)->With(zvChopperData)) {
        const ChopperState state = State(r);
        const float values[] = {state.position.x,    state.position.y,          state.position.z,
                                state.orientation.x, state.orientation.y,       state.orientation.z,
                                state.orientation.w, state.visualOrientation.x, state.visualOrientation.w,
                                state.forwardSpeed};
        for (float value : values) ASSERT_TRUE(std::isfinite(value));
    }
    // The buttons of that record were taken: it flies.
    EXPECT_GT(State(watcher.Chopper(handle)->With(zvChopperData).back()).position.y, 101.0f);
}

// A newcomer gets the existing chopper and its three weapon records once; the player already
// there gets nothing again.
TEST_F(ServerAppTest, NewcomerAloneReceivesTheExport) {
    Player& first = LogIn();
    first.RequestChopper("First");
    ASSERT_TRUE(PumpUntil([&] { return !first.choppers.empty() && first.choppers[0]->With(zvChopperWeapon).size() == 3; },
                          [&] { Step(); }));
    const uint32_t handle = nettest::ReadU32(first.mission.With(zvCreateChopper)[0].payload);

    Player& second = LogIn();
    ASSERT_TRUE(PumpUntil([&] { return second.Chopper(handle) && second.Chopper(handle)->With(zvChopperWeapon).size() == 3; },
                          [&] { Step(); }));
    Steps(20);
    EXPECT_EQ(second.mission.With(zvCreateChopper).size(), 1u);
    EXPECT_EQ(second.Chopper(handle)->With(zvChopperWeapon).size(), 3u);
    EXPECT_EQ(first.mission.With(zvCreateChopper).size(), 1u);
    EXPECT_EQ(first.Chopper(handle)->With(zvChopperWeapon).size(), 3u);
    // Both see the chopper's state.
    EXPECT_FALSE(second.Chopper(handle)->With(zvChopperData).empty());
}

// A connection that never logged in asks the mission for the next level (twice: the last level
// would end the player's game), god mode, a chopper of its own and a respawn: its frames are
// refused like others, and nothing happens to the game.
TEST_F(ServerAppTest, MissionRequestsNeedALogin) {
    Player& player = LogIn();
    player.RequestChopper("Varnel");
    ASSERT_TRUE(PumpUntil([&] { return !player.mission.With(zvCreateChopper).empty(); }, [&] { Step(); }));
    auto* mission = static_cast<zvScoreMission_S*>(app->Mission());
    const zvChopper_S* chopper = mission->Players()[0].chopper;
    const size_t levelRecords = player.mission.With(zvScoreNextMission).size();

    zvtest::LogCapture log;
    nettest::RawPeer stranger;
    ASSERT_TRUE(stranger.Connect(app->ListenPort()));
    ChopperRequest request{};
    std::vector<uint8_t> requestBytes(sizeof(request));
    std::memcpy(requestBytes.data(), &request, sizeof(request));
    const std::vector<std::pair<MessageId, std::vector<uint8_t>>> requests = {
        {zvNextMissionCheat, {1}}, {zvNextMissionCheat, {1}}, {zvGodCheat, {1}},
        {zvRequestChopper, requestBytes}, {zvMissionRespawn, {1}},
    };
    for (const auto& [id, payload] : requests) stranger.Write(nettest::Frame(kMissionHandle, id, payload));
    ASSERT_TRUE(stranger.WaitAcknowledged());
    Steps(2);

    EXPECT_EQ(log.CountContaining("has not logged in"), static_cast<int>(requests.size()));
    EXPECT_EQ(mission->Level(), 1);
    EXPECT_FALSE(mission->Ended());
    EXPECT_FALSE(chopper->God());
    ASSERT_EQ(mission->Players().size(), 1u);
    EXPECT_EQ(player.mission.With(zvScoreNextMission).size(), levelRecords);
    EXPECT_TRUE(player.mission.With(zvLeaveGame).empty());
}

// The log lines of repeated logins and repeated chopper requests are throttled by their own
// server: a second server in the same process, within the same second, starts with a fresh
// allowance; and a second later the server's update prints how many lines it left out.
TEST_F(ServerAppTest, EachServerStartsWithAFreshLogAllowance) {
    zvtest::TestClockScope time;
    constexpr uint32_t kClient = 77;
    const struct {
        const char* line;
        const char* summary;
        void (*repeat)(ServerApp& server);
    } cases[] = {
        {"already logged in", "Logins refused 4 more times",
         [](ServerApp& server) {
             LoginRequest request{1};
             server.Game().HandleMessage(zvLoginMessage_C, &request, sizeof(request), kClient);
         }},
        {"it has a chopper", "Chopper requests refused 4 more times",
         [](ServerApp& server) {
             ChopperRequest request{};
             server.Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), kClient);
         }},
    };
    for (int server = 0; server < 2; ++server) {
        SCOPED_TRACE(server);
        if (server > 0) {
            app.reset();
            app = std::make_unique<ServerApp>(0);
        }
        zvtest::LogCapture log;
        // The first of each is granted, the others are refused.
        for (const auto& c : cases) {
            for (uint32_t i = 0; i < LogThrottle::kFirstLines + 5; ++i) c.repeat(*app);
            EXPECT_EQ(log.CountContaining(c.line), static_cast<int>(LogThrottle::kFirstLines)) << c.line;
        }
        time.clock.milliseconds += LogThrottle::kPeriodMs;
        app->Step(kFrameTime);
        for (const auto& c : cases) EXPECT_EQ(log.CountContaining(c.summary), 1) << c.summary;
    }
}

TEST_F(ServerAppTest, RestartLeavesNoChopperOfTheOldGame) {
    Player& player = LogIn();
    player.RequestChopper("Varnel");
    ASSERT_TRUE(PumpUntil([&] { return !app->Mission()->Players().empty(); }, [&] { Step(); }));
    const uint32_t old = app->Mission()->Players()[0].chopper->Handle();
    const uint32_t worldHandle = app->World()->Handle();
    const size_t weapons = choppertest::MadeWeapons().size();
    ASSERT_EQ(weapons, 3u);

    app->Restart();
    EXPECT_EQ(app->Game().Dispatcher().FindByHandle(kMissionHandle), app->Mission());
    EXPECT_TRUE(app->Mission()->Players().empty());
    EXPECT_EQ(app->Game().Dispatcher().FindByHandle(old), nullptr);
    EXPECT_EQ(app->World()->Handle(), worldHandle);
    for (MessageReceiver* r : app->Game().Dispatcher().Receivers())
        EXPECT_NE(r->GetTypeId(), MessageIdFromName("zvChopper")) << r->Handle();
    // The clients are told the chopper is gone; the same client may ask again.
    ASSERT_TRUE(PumpUntil([&] { return player.Chopper(old) && !player.Chopper(old)->With(zvDestroyEntity).empty(); },
                          [&] { Step(); }));
    player.RequestChopper("Varnel");
    ASSERT_TRUE(PumpUntil([&] { return !app->Mission()->Players().empty(); }, [&] { Step(); }));
    EXPECT_EQ(app->Mission()->Players()[0].chopper->Lives(), 2);
}

}  // namespace

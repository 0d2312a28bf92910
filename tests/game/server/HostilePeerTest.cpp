// Peers that attack a running server application on 127.0.0.1 (a free port) as a hostile player
// could: a burst of 100,000 junk frames, a flood of frames the server accepts, peers that log in
// and never read, and a crowd of connections that never log in waiting ahead of a player. The
// server's updates stay short, its log stays small, the connections stay within the cap and a
// player still logs in, within a bound of updates.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/Log.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHandles.h"
#include "game/session/SessionTestSupport.h"
#include "game/weapons/WeaponTestSupport.h"
#include "net/NetTestSupport.h"

namespace {

using nettest::Frame;
using nettest::PumpUntil;
using nettest::RawPeer;
using weapontest::ClientRig;
using zvtest::TempDir;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<ServerApp>(0);
        ASSERT_NE(app->ListenPort(), 0);
    }
    void TearDown() override {
        players.clear();
        app.reset();
    }
    uint16_t Port() const { return app->ListenPort(); }
    // A connection that sends its login request and then does whatever the test makes it do.
    // The request waits in the server's socket when this returns.
    std::unique_ptr<RawPeer> LoggedInPeer() {
        auto peer = std::make_unique<RawPeer>();
        EXPECT_TRUE(peer->Connect(Port()));
        peer->Write(Frame(kServerSessionTarget, zvLoginMessage_C, {0x85}));
        EXPECT_TRUE(peer->WaitAcknowledged());
        return peer;
    }
    ClientRig& Player() {
        players.push_back(std::make_unique<ClientRig>(app.get()));
        return *players.back();
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    std::vector<std::unique_ptr<ClientRig>> players;
};

// 100,000 frames of unknown messages (1.2 MB, written at once) from a logged-in peer, with the
// log at the warning level and written to an RTF file as in the game: no update uses more than a
// quarter of a second of processor time, the file grows by less than 100 KB, the flooding
// connection is closed, and a player logs in and is served meanwhile.
TEST_F(HostilePeerTest, FrameFloodNeitherHoldsTheServerNorFloodsTheLog) {
    const int previousLevel = EngineLog()->Level();
    auto* rtf = new RtfConsole(SharedName((dir / "Console.RTF").c_str()));
    EngineLog()->AddSink(rtf);
    EngineLog()->SetLevel(2);

    std::unique_ptr<RawPeer> attacker = LoggedInPeer();
    ASSERT_TRUE(PumpUntil([&] { return app->Net().ClientIds().size() == 1; }, [&] { app->Step(0.05f); }));
    const uint32_t attackerId = app->Net().ClientIds()[0];
    app->Step(0.05f);
    const auto sizeBefore = std::filesystem::file_size(dir / "Console.RTF");

    nettest::StreamWriter flood(attacker->Socket(),
                                nettest::FrameRun(100000, kServerSessionTarget, [](size_t i) {
                                    return static_cast<MessageId>(0x5EED0000u + i);
                                }));
    ClientRig& player = Player();
    ASSERT_TRUE(player.game.Connect("127.0.0.1", Port()));
    double longest = 0.0;
    PumpUntil(
        [&] {
            const std::vector<uint32_t> ids = app->Net().ClientIds();
            return player.host.entered && std::find(ids.begin(), ids.end(), attackerId) == ids.end();
        },
        [&] {
            const double before = zvtest::ThreadCpuSeconds();
            player.Step(0.05f);
            longest = std::max(longest, zvtest::ThreadCpuSeconds() - before);
        });
    EngineLog()->RemoveSink(rtf);
    EngineLog()->SetLevel(previousLevel);
    const auto growth = std::filesystem::file_size(dir / "Console.RTF") - sizeBefore;
    delete rtf;

    EXPECT_TRUE(player.host.entered);
    EXPECT_EQ(app->Net().ClientIds(), std::vector<uint32_t>{player.game.Handle()});
    EXPECT_TRUE(attacker->WaitClosed());
    EXPECT_LT(longest, 0.25);
    EXPECT_LT(growth, 100u * 1024u);
    RecordProperty("longest_update_cpu_ms", static_cast<int>(longest * 1000));
    RecordProperty("log_growth_bytes", static_cast<int>(growth));
}

// Peers that logged in flood frames the server accepts (controls for entities they own): each
// update handles at most 256 frames of each of the four peers (1,024 in all), the rest waits in
// its socket and arrives later in order, and no update uses much processor time, even under the
// sanitizers. The wait lasts as long as frames keep arriving, however slowly a loaded machine
// runs the updates.
TEST_F(HostilePeerTest, FloodOfAcceptedFramesIsHandledAFewFramesPerUpdate) {
    constexpr size_t kPeers = 4;
    constexpr uint32_t kFrames = 20000;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (size_t i = 0; i < kPeers; ++i) peers.push_back(LoggedInPeer());
    std::vector<uint32_t> ids;
    ASSERT_TRUE(PumpUntil(
        [&] {
            ids = app->Net().ClientIds();
            return ids.size() == kPeers && std::all_of(ids.begin(), ids.end(), [&](uint32_t id) {
                       return app->Game().IsLoggedIn(id);
                   });
        },
        [&] { app->Step(0.02f); }));

    int step = 0;
    std::vector<std::unique_ptr<sessiontest::OwnedRecorder>> entities;
    std::vector<std::unique_ptr<nettest::StreamWriter>> floods;
    for (size_t i = 0; i < kPeers; ++i) {
        entities.push_back(std::make_unique<sessiontest::OwnedRecorder>(ids[i]));
        entities.back()->step = &step;
        app->Game().Dispatcher().AddWithNewHandle(entities.back().get());
        std::vector<uint8_t> stream;
        for (uint32_t n = 0; n < kFrames; ++n) {
            std::vector<uint8_t> controls(sizeof(ChopperControls), 0);
            std::memcpy(controls.data(), &n, sizeof(n));
            std::vector<uint8_t> frame = Frame(entities.back()->Handle(), zvChopperInput, controls);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        floods.push_back(std::make_unique<nettest::StreamWriter>(peers[i]->Socket(), std::move(stream)));
    }
    double longest = 0.0;
    auto delivered = [&] {
        size_t count = 0;
        for (const auto& entity : entities) count += entity->Count(zvChopperInput);
        return count;
    };
    ASSERT_TRUE(PumpUntil([&] { return delivered() == kPeers * kFrames; },
                          [&] {
                              ++step;
                              const double before = zvtest::ThreadCpuSeconds();
                              app->Step(0.02f);
                              longest = std::max(longest, zvtest::ThreadCpuSeconds() - before);
                          },
                          delivered));
    std::vector<size_t> inAll(static_cast<size_t>(step) + 1, 0);
    for (const auto& entity : entities) {
        std::vector<size_t> perStep(static_cast<size_t>(step) + 1, 0);
        uint32_t next = 0;
        for (const nettest::Received& r : entity->With(zvChopperInput)) {
            ASSERT_EQ(nettest::ReadU32(r.payload), next++);
            ++perStep[static_cast<size_t>(r.step)];
            ++inAll[static_cast<size_t>(r.step)];
        }
        EXPECT_LE(*std::max_element(perStep.begin(), perStep.end()), 256u);
    }
    EXPECT_LE(*std::max_element(inAll.begin(), inAll.end()), 1024u);
    EXPECT_LT(longest, 0.25);
    RecordProperty("longest_update_cpu_ms", static_cast<int>(longest * 1000));
}

// Peers that log in and never read: no more than the cap are served, and those beyond it are
// closed at once (what the served ones may queue is the transport's budget, tested there).
TEST_F(HostilePeerTest, IdlePeersBeyondTheCapAreClosed) {
    constexpr size_t kPeers = NetServer::kMaxClients + 8;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (size_t i = 0; i < kPeers; ++i) peers.push_back(LoggedInPeer());
    // Those beyond the cap are closed; the first ones logged in and stay.
    for (size_t i = NetServer::kMaxClients; i < kPeers; ++i)
        EXPECT_TRUE(peers[i]->WaitClosed([&] { app->Step(0.05f); })) << i;
    EXPECT_EQ(app->Net().ClientIds().size(), NetServer::kMaxClients);
    for (size_t i = 0; i < NetServer::kMaxClients; ++i) {
        std::vector<uint8_t> ignored;
        EXPECT_TRUE(peers[i]->ReadAvailable(&ignored)) << i;
    }
}

// Connections that never log in, thousands of them waiting in the listen queue ahead of a
// player: each update takes in its bound of them, so the player, behind W of them, is logged in
// within ceil(W / kAcceptsPerUpdate) + 1 updates.
TEST_F(HostilePeerTest, ConnectionFloodDoesNotHoldALogin) {
    const size_t count = nettest::WaitingConnectionsAllowed(3000);
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (size_t i = 0; i < count; ++i) {
        crowd.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(crowd.back()->Connect(Port())) << i;
    }
    ClientRig& player = Player();
    ASSERT_TRUE(player.game.Connect("127.0.0.1", Port()));
    const int bound =
        static_cast<int>((count + NetServer::kAcceptsPerUpdate - 1) / NetServer::kAcceptsPerUpdate) + 1;
    const auto start = std::chrono::steady_clock::now();
    int updates = 0;
    PumpUntil([&] { return player.host.entered; },
              [&] {
                  player.Step(0.05f);
                  ++updates;
              });
    EXPECT_TRUE(player.host.entered) << count << " connections waiting";
    EXPECT_LE(updates, bound) << count << " connections waiting";
    EXPECT_LE(app->Net().ClientIds().size(), NetServer::kMaxClients);
    RecordProperty("waiting_connections", static_cast<int>(count));
    RecordProperty("login_updates", updates);
    RecordProperty("login_ms", static_cast<int>(SecondsSince(start) * 1000));
}

}  // namespace

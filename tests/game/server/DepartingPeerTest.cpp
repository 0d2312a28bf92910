// Peers that leave while the server is busy with them, on a running server application over TCP
// on 127.0.0.1: a chopper request whose export reaches a requester that is already gone (its
// send queue full, or its connection closed or reset right after the request), and a rocket that
// kills the chopper of a peer that is gone when the kill is announced. Whatever moment the peer
// leaves, once the server has noticed, nothing of it is left in the server dispatcher (no player
// entry, chopper, weapon or proxy), and a player watching was told of the chopper's end after its
// start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/messages/EntityTypes.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/rules/DamageRules.h"
#include "game/server/ServerApp.h"
#include "game/session/SessionHandles.h"
#include "net/NetTestSupport.h"

namespace {

using nettest::Frame;
using nettest::ParsedFrame;
using nettest::ParseStream;
using nettest::PumpUntil;
using nettest::RawPeer;
using nettest::ReadU32;
using zvtest::TempDir;

constexpr float kFrameTime = 0.02f;
// What the test queues for a client that does not read: no client half knows it.
constexpr MessageId zvTestBacklog = MessageIdFromName("zvTestBacklog");

// A raw connection that logged in through the session; it reads only when the test says so.
struct Peer {
    RawPeer socket;
    std::vector<uint8_t> stream;
    uint32_t id = 0;

    std::vector<ParsedFrame> Frames() {
        socket.ReadAvailable(&stream);
        return ParseStream(stream);
    }
};

enum class Leave {
    kQueueFull,  // never reads: its send queue is full when the server sends
    kClose,      // closes after reading everything: the server's next send but one fails
    kReset,      // closes with a reset: the server's next send fails
};

enum class Trigger {
    kChopperRequest,  // the peer asks for a chopper; its export goes to every client
    kRocketKill,      // a rocket kills the peer's chopper; the kill is announced to every client
};

class DepartingPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearChopperTypesForTests();
        std::filesystem::create_directories("Choppers/Hawk");
    }
    void TearDown() override {
        app.reset();
        ClearChopperTypesForTests();
    }

    void Step() { app->Step(kFrameTime); }

    void LogIn(Peer& peer) {
        ASSERT_TRUE(peer.socket.Connect(app->ListenPort()));
        peer.socket.Write(Frame(kServerSessionTarget, zvLoginMessage_C, {0x85}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (const ParsedFrame& frame : peer.Frames())
                    if (frame.id == zvLoginMessage_S) peer.id = ReadU32(frame.payload);
                return peer.id != 0;
            },
            [&] { Step(); }));
    }

    void RequestChopper(Peer& peer) {
        ChopperRequest request{};
        std::snprintf(request.name, sizeof(request.name), "Leaver");
        std::vector<uint8_t> bytes(sizeof(request));
        std::memcpy(bytes.data(), &request, sizeof(request));
        peer.socket.Write(Frame(kMissionHandle, zvRequestChopper, bytes));
    }

    zvChopper_S* ChopperOf(uint32_t clientId) {
        for (const PlayerEntry& player : app->Mission()->Players())
            if (player.chopper->OwnerClientId() == clientId) return player.chopper;
        return nullptr;
    }

    bool Connected(uint32_t clientId) {
        const std::vector<uint32_t> ids = app->Net().ClientIds();
        return std::find(ids.begin(), ids.end(), clientId) != ids.end();
    }

    // The bytes the client's send queue may hold: its share of the budget that the logged-in
    // clients split.
    size_t Share() {
        size_t players = 0;
        for (uint32_t id : app->Net().ClientIds()) players += app->Game().IsLoggedIn(id) ? 1 : 0;
        return std::min(NetServer::kQueuedBytesBudget / players, SendQueue::kMaxBytes);
    }

    // Sends the client frames until its send queue has less than `room` bytes and a frame's
    // header left below its share; false when that closed the client. The client reads nothing,
    // so once its socket's buffers are full everything sent stays in the queue.
    bool FillUntil(uint32_t clientId, size_t room) {
        const size_t share = Share();
        for (;;) {
            if (!Connected(clientId)) return false;
            const size_t queued = app->Net().PendingBytes(clientId);
            if (queued > 0 && share - queued < kPacketHeaderSize + room) return true;
            // Whole frames while the socket takes them, then what fits.
            const size_t size =
                queued == 0 ? kMaxFramePayload
                            : std::min<size_t>(kMaxFramePayload, share - queued - kPacketHeaderSize - room);
            app->Game().Dispatcher().Send(kAllClientsProxyHandle, zvTestBacklog, backlog_.data(),
                                          static_cast<uint32_t>(size), clientId);
        }
    }

    // Fills the client's send queue to its share. The socket can still take some bytes a while
    // after it first refused (acknowledgements and window updates come late): before the last
    // bytes, empty frames go out until it has taken nothing for a while.
    bool FillSendQueue(uint32_t clientId) {
        constexpr size_t kProbeRoom = 16u << 10;
        if (!FillUntil(clientId, kProbeRoom)) return false;
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(300)) {
            const size_t before = app->Net().PendingBytes(clientId);
            if (Share() - before < 2 * kPacketHeaderSize) break;
            app->Game().Dispatcher().Send(kAllClientsProxyHandle, zvTestBacklog, backlog_.data(), 0,
                                          clientId);
            if (!Connected(clientId)) return false;
            if (app->Net().PendingBytes(clientId) != before + kPacketHeaderSize)
                quietSince = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return FillUntil(clientId, 0);
    }

    // Every chopper the watcher was told of, it was told of the end of afterwards.
    static bool EveryChopperEnded(const std::vector<ParsedFrame>& frames, size_t* created) {
        *created = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].id != zvCreateChopper) continue;
            ++*created;
            const uint32_t handle = ReadU32(frames[i].payload);
            if (std::none_of(
                    frames.begin() + static_cast<std::ptrdiff_t>(i) + 1, frames.end(),
                    [&](const ParsedFrame& f) { return f.target == handle && f.id == zvDestroyEntity; }))
                return false;
        }
        return true;
    }

    TempDir dir;
    std::unique_ptr<ServerApp> app;
    const std::vector<uint8_t> backlog_ = std::vector<uint8_t>(kMaxFramePayload, 0xA5);
};

TEST_F(DepartingPeerTest, NothingOfAPeerOutlivesIt) {
    const struct {
        const char* what;
        Trigger trigger;
        Leave leave;
    } cases[] = {
        {"request, queue full", Trigger::kChopperRequest, Leave::kQueueFull},
        {"request, then close", Trigger::kChopperRequest, Leave::kClose},
        {"request, then reset", Trigger::kChopperRequest, Leave::kReset},
        {"rocket kill, queue full", Trigger::kRocketKill, Leave::kQueueFull},
        {"rocket kill, closed", Trigger::kRocketKill, Leave::kClose},
        {"rocket kill, reset", Trigger::kRocketKill, Leave::kReset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        app = std::make_unique<ServerApp>(0);
        ASSERT_NE(app->ListenPort(), 0);
        // The watcher comes after the peer in the server's client list, so a send to every client
        // reaches it after the peer.
        Peer peer;
        Peer watcher;
        ASSERT_NO_FATAL_FAILURE(LogIn(peer));
        ASSERT_NO_FATAL_FAILURE(LogIn(watcher));

        if (c.trigger == Trigger::kRocketKill) {
            RequestChopper(peer);
            ASSERT_TRUE(PumpUntil([&] { return ChopperOf(peer.id) != nullptr; }, [&] { Step(); }));
        }
        // What the server sent it so far is read, except by the peer that never reads.
        if (c.leave != Leave::kQueueFull) peer.Frames();
        watcher.Frames();

        if (c.trigger == Trigger::kChopperRequest) {
            RequestChopper(peer);
            ASSERT_TRUE(peer.socket.WaitAcknowledged());
        }
        // Filled after the peer's last frame: a frame tells the server's socket what room the
        // peer's receive buffer has, which its system may have made a little larger meanwhile.
        if (c.leave == Leave::kQueueFull) ASSERT_TRUE(FillSendQueue(peer.id));
        if (c.leave == Leave::kClose) peer.socket.Close();
        if (c.leave == Leave::kReset) peer.socket.Abort();
        if (c.trigger == Trigger::kRocketKill) {
            DamageInfo rocket{1.0e6f, static_cast<int32_t>(kDamageRocket), 0};
            ChopperOf(peer.id)->HandleMessage(zvDamage, &rocket, sizeof(rocket), 0);
        }

        size_t created = 0;
        // A full queue is kept full: however late its socket takes some bytes, the server's next
        // frame to the peer closes it.
        EXPECT_TRUE(
            PumpUntil([&] { return !Connected(peer.id) && EveryChopperEnded(watcher.Frames(), &created); },
                      [&] {
                          if (c.leave == Leave::kQueueFull) FillUntil(peer.id, 0);
                          Step();
                      }));
        EXPECT_EQ(created, 1u);
        EXPECT_EQ(ChopperOf(peer.id), nullptr);
        EXPECT_EQ(app->Game().Dispatcher().FindByHandle(peer.id), nullptr) << "the peer's proxy";
        for (MessageReceiver* receiver : app->Game().Dispatcher().Receivers()) {
            const MessageId type = receiver->GetTypeId();
            EXPECT_TRUE(type != kTypeChopper && type != kTypeChainGun && type != kTypeRocketLauncher)
                << receiver->GetName().CStr() << " " << receiver->Handle();
        }
    }
}

}  // namespace

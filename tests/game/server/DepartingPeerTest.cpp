// Peers that leave while the server is busy with them, on a running server application over TCP
// on 127.0.0.1: a chopper request whose export reaches a requester that is already gone (its
// send queue full, or its connection closed or reset right after the request), and a rocket that
// kills the chopper of a peer that is gone when the kill is announced. Whatever moment the peer
// leaves, once the server has noticed, nothing of it is left in the server dispatcher (no player
// entry, chopper, weapon or proxy), and a player watching was told of the chopper's end after its
// start. And a respawn request of a peer without lives whose answer (its game is over) finds it
// gone: its player leaves the mission's list in the middle of the mission's walk over the list,
// and the walk reads nothing more of it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "game/session/SessionTestSupport.h"
#include "net/NetTestSupport.h"

// AddressSanitizer's marking of a container's unused room (present in a sanitized build only).
extern "C" void __sanitizer_annotate_contiguous_container(const void* begin, const void* end,
                                                          const void* oldUsedEnd,
                                                          const void* newUsedEnd) __attribute__((weak));

namespace {

using nettest::Frame;
using nettest::ParsedFrame;
using nettest::PumpUntil;
using nettest::ReadU32;
using sessiontest::RawClient;
using zvtest::TempDir;

constexpr float kFrameTime = 0.02f;
// What the test queues for a client that does not read: no client half knows it.
constexpr MessageId zvTestBacklog = MessageIdFromName("zvTestBacklog");

enum class Leave {
    kQueueFull,  // reads nothing after its login: its send queue is full when the server sends
    kClose,      // closes after reading everything: the server's next send but one fails
    kReset,      // closes with a reset: the server's next send fails
};

enum class Trigger {
    kChopperRequest,  // the peer asks for a chopper; its export goes to every client
    kRocketKill,      // a rocket kills the peer's chopper; the kill is announced to every client
};

// The addresses a socket is bound to and connected to; false when it is no connected socket.
bool EndsOf(int socket, sockaddr_in* local, sockaddr_in* remote) {
    socklen_t length = sizeof(*local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(local), &length) != 0) return false;
    length = sizeof(*remote);
    return getpeername(socket, reinterpret_cast<sockaddr*>(remote), &length) == 0;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The server's end of the peer's connection among this process's sockets (the server runs in this
// process); -1 when there is none.
int ServerEndOf(const nettest::RawPeer& peer) {
    sockaddr_in peerEnd{};
    sockaddr_in serverEnd{};
    if (!EndsOf(peer.Socket(), &peerEnd, &serverEnd)) return -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int socket = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in remote{};
        if (EndsOf(socket, &local, &remote) && SameAddress(local, serverEnd) && SameAddress(remote, peerEnd))
            return socket;
    }
    return -1;
}

// Watches for one chopper to leave the server dispatcher, and at that moment marks the room of
// the mission's player list past its last entry as unreadable, as a checked standard library
// marks a vector's spare room: AddressSanitizer then stops any walk over the list that reads on
// past its end, where the storage still holds a copy of a moved entry.
class ListEndFence final : public DispatcherListener {
public:
    void Arm(const std::vector<PlayerEntry>* list, MessageReceiver* leaving) {
        list_ = list;
        leaving_ = leaving;
        left_ = false;
    }
    // Lifts the marking (nothing may have grown the list meanwhile); true when the chopper left.
    bool Disarm() {
        if (fenced_) __sanitizer_annotate_contiguous_container(begin_, end_, usedEnd_, end_);
        fenced_ = false;
        leaving_ = nullptr;
        return left_;
    }

    void OnAdd(MessageReceiver*) override {}
    void OnDestroyed(MessageReceiver*) override {}
    void OnRemove(MessageReceiver* receiver) override {
        if (receiver != leaving_ || left_) return;
        left_ = true;
        if (!__sanitizer_annotate_contiguous_container) return;
        begin_ = list_->data();
        end_ = begin_ + list_->capacity();
        usedEnd_ = begin_ + list_->size();
        __sanitizer_annotate_contiguous_container(begin_, end_, end_, usedEnd_);
        fenced_ = true;
    }

private:
    const std::vector<PlayerEntry>* list_ = nullptr;
    MessageReceiver* leaving_ = nullptr;
    bool left_ = false;
    bool fenced_ = false;
    const PlayerEntry* begin_ = nullptr;
    const PlayerEntry* end_ = nullptr;
    const PlayerEntry* usedEnd_ = nullptr;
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

    void LogIn(RawClient& client) {
        ASSERT_TRUE(client.peer.Connect(app->ListenPort()));
        client.peer.Write(Frame(kServerSessionTarget, zvLoginMessage_C, {0x85}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (const ParsedFrame& frame : client.Frames())
                    if (frame.id == zvLoginMessage_S) client.id = ReadU32(frame.payload);
                return client.id != 0;
            },
            [&] { Step(); }));
    }

    // A fresh server application with both peers logged in, the leaver first: the watcher comes
    // after it in the server's client list (a send to every client reaches it after the leaver)
    // and, once both have joined in that order, in the mission's player list.
    void Start(RawClient& leaver, RawClient& watcher) {
        app.reset();
        app = std::make_unique<ServerApp>(0);
        ASSERT_NE(app->ListenPort(), 0);
        ASSERT_NO_FATAL_FAILURE(LogIn(leaver));
        ASSERT_NO_FATAL_FAILURE(LogIn(watcher));
    }

    // The client asks for a chopper, and the server runs until it has one.
    void Join(RawClient& client) {
        RequestChopper(client);
        ASSERT_TRUE(PumpUntil([&] { return ChopperOf(client.id) != nullptr; }, [&] { Step(); }));
    }

    void RequestChopper(RawClient& client) {
        ChopperRequest request{};
        std::snprintf(request.name, sizeof(request.name), "Leaver");
        std::vector<uint8_t> bytes(sizeof(request));
        std::memcpy(bytes.data(), &request, sizeof(request));
        client.peer.Write(Frame(kMissionHandle, zvRequestChopper, bytes));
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
    // Outlives the server application, whose dispatcher keeps it to the end.
    ListEndFence fence;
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
        RawClient leaver;
        RawClient watcher;
        ASSERT_NO_FATAL_FAILURE(Start(leaver, watcher));

        if (c.trigger == Trigger::kRocketKill) ASSERT_NO_FATAL_FAILURE(Join(leaver));
        // What the server sent it so far is read, except by a leaver that never reads.
        if (c.leave != Leave::kQueueFull) leaver.Frames();
        watcher.Frames();

        if (c.trigger == Trigger::kChopperRequest) {
            RequestChopper(leaver);
            ASSERT_TRUE(leaver.peer.WaitAcknowledged());
        }
        // Filled after the leaver's last frame: a frame tells the server's socket what room the
        // leaver's receive buffer has, which its system may have made a little larger meanwhile.
        if (c.leave == Leave::kQueueFull) ASSERT_TRUE(FillSendQueue(leaver.id));
        if (c.leave == Leave::kClose) leaver.peer.Close();
        if (c.leave == Leave::kReset) leaver.peer.Abort();
        if (c.trigger == Trigger::kRocketKill) {
            DamageInfo rocket{1.0e6f, static_cast<int32_t>(kDamageRocket), 0};
            ChopperOf(leaver.id)->HandleMessage(zvDamage, &rocket, sizeof(rocket), 0);
        }

        size_t created = 0;
        // A full queue is kept full: however late its socket takes some bytes, the server's next
        // frame to the leaver closes it.
        EXPECT_TRUE(
            PumpUntil([&] { return !Connected(leaver.id) && EveryChopperEnded(watcher.Frames(), &created); },
                      [&] {
                          if (c.leave == Leave::kQueueFull) FillUntil(leaver.id, 0);
                          Step();
                      }));
        EXPECT_EQ(created, 1u);
        EXPECT_EQ(ChopperOf(leaver.id), nullptr);
        EXPECT_EQ(app->Game().Dispatcher().FindByHandle(leaver.id), nullptr) << "the leaver's proxy";
        for (MessageReceiver* receiver : app->Game().Dispatcher().Receivers()) {
            const MessageId type = receiver->GetTypeId();
            EXPECT_TRUE(type != kTypeChopper && type != kTypeChainGun && type != kTypeRocketLauncher)
                << receiver->GetName().CStr() << " " << receiver->Handle();
        }
    }
}

TEST_F(DepartingPeerTest, ARespawnWhoseAnswerFindsThePeerGoneReadsNoFurtherPlayer) {
    RawClient leaver;
    RawClient watcher;
    ASSERT_NO_FATAL_FAILURE(Start(leaver, watcher));
    ASSERT_NO_FATAL_FAILURE(Join(leaver));
    ASSERT_NO_FATAL_FAILURE(Join(watcher));
    zvChopper_S* leaving = ChopperOf(leaver.id);
    zvChopper_S* staying = ChopperOf(watcher.id);
    ASSERT_EQ(app->Mission()->Players().front().chopper, leaving);
    const int32_t stayingLives = staying->Lives();

    // The leaver's chopper dies with its last life: two respawns take the two it had left.
    DamageInfo rocket{1.0e6f, static_cast<int32_t>(kDamageRocket), 0};
    DummyPayload respawn{0};
    for (int life = 0; life < 3; ++life) {
        leaving->HandleMessage(zvDamage, &rocket, sizeof(rocket), 0);
        ASSERT_TRUE(leaving->IsDead());
        if (life < 2) app->Mission()->HandleMessage(zvMissionRespawn, &respawn, sizeof(respawn), leaver.id);
    }
    ASSERT_EQ(leaving->Lives(), 0);
    Step();
    leaver.Frames();
    watcher.Frames();
    // Nothing waits to be sent to the leaver, so the server's next update reads its request before
    // it sends it anything.
    ASSERT_EQ(app->Net().PendingBytes(leaver.id), 0u);

    // The leaver asks to respawn and resets its connection; the server's end has seen the reset
    // before the server reads the request, so telling the leaver that its game is over fails and
    // closes it on the spot, inside the mission's walk over its players.
    leaver.peer.Write(Frame(kMissionHandle, zvMissionRespawn, {0}));
    ASSERT_TRUE(leaver.peer.WaitAcknowledged());
    const int serverEnd = ServerEndOf(leaver.peer);
    ASSERT_GE(serverEnd, 0);
    leaver.peer.Abort();
    ASSERT_TRUE(PumpUntil(
        [&] {
            pollfd end{serverEnd, POLLIN, 0};
            return poll(&end, 1, 0) == 1 && (end.revents & (POLLERR | POLLHUP)) != 0;
        },
        [] {}));
    app->Game().Dispatcher().AddListener(&fence);
    fence.Arm(&app->Mission()->Players(), leaving);
    Step();
    EXPECT_TRUE(fence.Disarm()) << "the leaver's chopper did not leave while its request was handled";

    EXPECT_FALSE(Connected(leaver.id));
    EXPECT_EQ(ChopperOf(leaver.id), nullptr);
    EXPECT_TRUE(Connected(watcher.id));
    ASSERT_EQ(ChopperOf(watcher.id), staying);
    EXPECT_FALSE(staying->IsDead());
    EXPECT_EQ(staying->Lives(), stayingLives);
}

}  // namespace

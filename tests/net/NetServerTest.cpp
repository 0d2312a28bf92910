// The server transport over real sockets on 127.0.0.1: cutting frames however the bytes arrive,
// refusing impossible lengths, accepting waiting clients, sending to one or all clients,
// removing clients whose connection failed (also in the middle of a delivery) and logging why,
// whether a sender has logged in during its delivery, and queuing what a socket could not take at
// once.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetTestSupport.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "core/LogThrottle.h"

namespace {

using namespace nettest;

// listen() answers EADDRINUSE when another socket, bound to the port with address reuse like
// ours, began to listen between our bind and our listen. A test cannot place itself in that
// moment, so while this is set listen() answers as the system does then.
std::atomic<bool> failListen{false};

}  // namespace

extern "C" int listen(int socket, int backlog) noexcept {
    if (failListen) {
        errno = EADDRINUSE;
        return -1;
    }
    using ListenCall = int (*)(int, int);
    static const auto system = reinterpret_cast<ListenCall>(dlsym(RTLD_NEXT, "listen"));
    return system(socket, backlog);
}

namespace {

class ServerTest : public ServerFixture {
protected:
    // Connects the peer and updates until the server has accepted it, then logs it in as the
    // session would (broadcasts reach logged-in clients only); returns its client id.
    uint32_t Join(RawPeer& peer) {
        EXPECT_TRUE(peer.Connect(port));
        plat::SetNoDelay(peer.Socket(), true);
        size_t before = server.ClientIds().size();
        EXPECT_TRUE(PumpUntil([&] { return server.ClientIds().size() > before; }, [&] { Update(); }));
        if (server.ClientIds().empty()) return 0;
        server.MarkLoggedIn(server.ClientIds().back());
        return server.ClientIds().back();
    }

    // Reads from the peer until `count` whole frames arrived.
    std::vector<ParsedFrame> ReadFrames(RawPeer& peer, size_t count) {
        std::vector<uint8_t> stream;
        std::vector<ParsedFrame> frames;
        PumpUntil(
            [&] {
                frames = ParseStream(stream);
                return frames.size() >= count;
            },
            [&] {
                server.Update(0.0f);
                peer.ReadAvailable(&stream);
            },
            [&] { return stream.size(); });
        return frames;
    }
};

struct SplitCase {
    const char* name;
    // Offsets at which the stream is cut into separate writes; -1 cuts after every byte.
    std::vector<int> cuts;
};

class FrameSplitTest : public ServerTest, public ::testing::WithParamInterface<SplitCase> {};

// A 25-byte frame then a 12-byte frame with an empty payload, written in pieces with an update
// after each piece: each frame is delivered once, whole, never before its last byte was written.
TEST_P(FrameSplitTest, FramesAreDeliveredWholeOnceTheirLastByteArrived) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    std::vector<uint8_t> first = Frame(0, zvTestPing, Bytes("thirteen byte"));
    std::vector<uint8_t> second = Frame(0, zvTestPong, {});
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());

    std::vector<int> cuts = GetParam().cuts;
    if (cuts == std::vector<int>{-1}) {
        cuts.clear();
        for (int i = 1; i < static_cast<int>(stream.size()); ++i) cuts.push_back(i);
    }
    cuts.push_back(static_cast<int>(stream.size()));
    int written = 0;
    int firstCompleteStep = 0;
    int secondCompleteStep = 0;
    for (int cut : cuts) {
        peer.Write(std::vector<uint8_t>(stream.begin() + written, stream.begin() + cut));
        written = cut;
        Update();
        if (!firstCompleteStep && written >= static_cast<int>(first.size())) firstCompleteStep = step;
        if (!secondCompleteStep && written >= static_cast<int>(stream.size())) secondCompleteStep = step;
    }
    ASSERT_TRUE(PumpUntil([&] { return game.With(zvTestPong).size() == 1; }, [&] { Update(); }));

    std::vector<Received> pings = game.With(zvTestPing);
    std::vector<Received> pongs = game.With(zvTestPong);
    ASSERT_EQ(pings.size(), 1u);
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pings[0].payload, Bytes("thirteen byte"));
    EXPECT_EQ(pings[0].extra, clientId);
    EXPECT_GE(pings[0].step, firstCompleteStep);
    EXPECT_EQ(pongs[0].size, 0u);
    EXPECT_EQ(pongs[0].extra, clientId);
    EXPECT_GE(pongs[0].step, secondCompleteStep);
    if (GetParam().cuts.empty()) {
        EXPECT_EQ(pings[0].step, pongs[0].step) << "both frames came in one read";
    }
    EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{clientId});
}

INSTANTIATE_TEST_SUITE_P(Splits, FrameSplitTest,
                         ::testing::Values(SplitCase{"TwoFramesInOneWrite", {}},
                                           SplitCase{"InsidePayload", {20}},
                                           SplitCase{"InsideBothHeaders", {5, 33}},
                                           SplitCase{"ByteByByte", {-1}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    uint32_t length;
    bool delivered;
};

class FrameLengthTest : public ServerTest, public ::testing::WithParamInterface<LengthCase> {};

// After a good frame, a frame announcing the length: lengths outside 12 ... 65,536 are never
// delivered and close the connection (client removed, zvDisconnectMessage, the peer sees the
// close); the largest frame still fits the buffer and is delivered.
TEST_P(FrameLengthTest, LengthsOutsideTheLimitsCloseTheConnection) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    uint32_t length = GetParam().length;
    std::vector<uint8_t> stream = Frame(0, zvTestPing, Bytes("good"));
    size_t payloadSize =
        length >= kPacketHeaderSize && length <= kMaxFrameSize ? length - kPacketHeaderSize : 64;
    std::vector<uint8_t> next = FrameWithLength(0, zvTestPong, Pattern(payloadSize, length), length);
    stream.insert(stream.end(), next.begin(), next.end());
    peer.Write(stream);

    if (GetParam().delivered) {
        ASSERT_TRUE(PumpUntil([&] { return !game.With(zvTestPong).empty(); }, [&] { Update(); }));
        EXPECT_EQ(game.With(zvTestPong)[0].payload, Pattern(payloadSize, length));
        EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{clientId});
        return;
    }
    ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); }, [&] { Update(); }));
    EXPECT_EQ(game.With(zvTestPing).size(), 1u);
    EXPECT_TRUE(game.With(zvTestPong).empty());
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{clientId});
    EXPECT_TRUE(server.ClientIds().empty());
    EXPECT_TRUE(peer.WaitClosed());
}

INSTANTIATE_TEST_SUITE_P(Lengths, FrameLengthTest,
                         ::testing::Values(LengthCase{0, false}, LengthCase{5, false}, LengthCase{11, false},
                                           LengthCase{65537, false}, LengthCase{70000, false},
                                           LengthCase{12, true}, LengthCase{65536, true}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.length); });

TEST_F(ServerTest, AcceptsEveryWaitingClientNumberedWithTheEntityHandles) {
    RawPeer first;
    RawPeer second;
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(second.Connect(port));
    // Both connections wait in the listen queue now: one update takes both in.
    Update();
    EXPECT_EQ(server.ClientIds(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(dispatcher.AllocateHandle(), 5u);

    RawPeer third;
    EXPECT_EQ(Join(third), 6u);

    std::vector<Received> connects = game.With(zvConnectMessage);
    ASSERT_EQ(connects.size(), 3u);
    for (size_t i = 0; i < connects.size(); ++i) {
        uint32_t expected = i < 2 ? 3 + static_cast<uint32_t>(i) : 6;
        EXPECT_EQ(ReadU32(connects[i].payload), expected);
        EXPECT_EQ(connects[i].extra, expected);
        EXPECT_EQ(connects[i].size, 4u);
    }
    EXPECT_EQ(connects[0].step, 1);
    EXPECT_EQ(connects[1].step, 1);
}

// Send to 0 goes to every client, to an id to that client only, to an unknown id to nobody.
TEST_F(ServerTest, SendReachesAllClientsOneClientOrNobody) {
    RawPeer first;
    RawPeer second;
    ASSERT_EQ(Join(first), 3u);
    ASSERT_EQ(Join(second), 4u);

    std::vector<uint8_t> all = Bytes("to everyone");
    std::vector<uint8_t> nobody = Bytes("to nobody");
    std::vector<uint8_t> only = Bytes("to the second");
    std::vector<uint8_t> last = Bytes("last");
    server.Send(7, zvTestPing, all.data(), static_cast<uint32_t>(all.size()), 0);
    server.Send(8, zvTestPing, nobody.data(), static_cast<uint32_t>(nobody.size()), 99);
    server.Send(9, zvTestPong, only.data(), static_cast<uint32_t>(only.size()), 4);
    server.Send(10, zvTestPing, last.data(), static_cast<uint32_t>(last.size()), 0);

    std::vector<ParsedFrame> atFirst = ReadFrames(first, 2);
    std::vector<ParsedFrame> atSecond = ReadFrames(second, 3);
    ASSERT_EQ(atFirst.size(), 2u);
    ASSERT_EQ(atSecond.size(), 3u);
    EXPECT_EQ(atFirst[0].target, 7u);
    EXPECT_EQ(atFirst[0].payload, all);
    EXPECT_EQ(atFirst[1].target, 10u);
    EXPECT_EQ(atSecond[0].payload, all);
    EXPECT_EQ(atSecond[1].target, 9u);
    EXPECT_EQ(atSecond[1].id, zvTestPong);
    EXPECT_EQ(atSecond[1].payload, only);
    EXPECT_EQ(atSecond[2].payload, last);
}

// The first client's peer is gone (reset, or closed so that the second send fails): sending
// to everyone removes it once, raises zvDisconnectMessage, and the second client gets every
// frame, including the one whose send to the first failed. No SIGPIPE ends the test.
TEST_F(ServerTest, FailingFirstClientIsRemovedWhileTheSecondStillReceives) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "peer reset" : "peer closed");
        RawPeer first;
        RawPeer second;
        uint32_t firstId = Join(first);
        uint32_t secondId = Join(second);
        game.received.clear();
        if (reset) {
            first.Abort();
        } else {
            first.Close();
        }

        uint32_t sent = 0;
        ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); },
                              [&] {
                                  std::vector<uint8_t> payload = Pattern(40, sent++);
                                  server.Send(0, zvTestPing, payload.data(), 40, 0);
                              }));
        EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{firstId});
        EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{secondId});
        std::vector<ParsedFrame> frames = ReadFrames(second, sent);
        ASSERT_EQ(frames.size(), sent);
        for (uint32_t i = 0; i < sent; ++i) EXPECT_EQ(frames[i].payload, Pattern(40, i));
        second.Close();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    }
}

// How a connection ends and the line it leaves: a peer's own close is the ordinary end and says
// nothing; a frame length out of bounds, a failed receive, a failed send (also of bytes queued
// earlier) and a send queue over its share each say why.
TEST_F(ServerTest, EveryCloseButAPeersOwnIsLogged) {
    const std::vector<uint8_t> large = Pattern(kMaxFramePayload, 9);
    // Sends large frames to the client until its socket takes no more and bytes wait in its queue.
    auto queueBytes = [&](uint32_t clientId) {
        for (int sent = 0; sent < 2000 && server.PendingBytes(clientId) == 0; ++sent)
            server.Send(1, zvTestPing, large.data(), kMaxFramePayload, clientId);
        ASSERT_GT(server.PendingBytes(clientId), 0u);
    };
    const struct {
        const char* what;
        std::function<void(RawPeer&, uint32_t)> end;  // ends the connection, updating as needed
        const char* line;                             // the reason logged; null for none
    } cases[] = {
        {"peer closes", [&](RawPeer& peer, uint32_t) { peer.Close(); }, nullptr},
        {"frame length out of bounds",
         [&](RawPeer& peer, uint32_t) { peer.Write(FrameWithLength(0, zvTestPong, Pattern(64, 1), 70000)); },
         "closed: a frame of 70000 bytes (12 to 65536 allowed)"},
        {"peer resets", [&](RawPeer& peer, uint32_t) { peer.Abort(); },
         "closed: receive failed (socket error"},
        {"send to a peer that reset",
         [&](RawPeer& peer, uint32_t clientId) {
             peer.Abort();
             uint8_t byte = 0;
             ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); },
                                   [&] { server.Send(1, zvTestPing, &byte, 1, clientId); }));
         },
         "closed: send failed (socket error"},
        {"queued bytes for a peer that reset",
         [&](RawPeer& peer, uint32_t clientId) {
             queueBytes(clientId);
             peer.Abort();
         },
         "closed: send failed (socket error"},
        {"send queue over its share",
         [&](RawPeer&, uint32_t clientId) {
             queueBytes(clientId);
             ASSERT_TRUE(
                 PumpUntil([&] { return !DisconnectedIds().empty(); },
                           [&] { server.Send(1, zvTestPing, large.data(), kMaxFramePayload, clientId); }));
         },
         "closed: its send queue is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.received.clear();
        RawPeer peer;
        const uint32_t clientId = Join(peer);
        zvtest::LogCapture log;
        c.end(peer, clientId);
        ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); }, [&] { Update(); }));
        EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{clientId});
        const std::string closed = "NetServer: client " + std::to_string(clientId) + " closed";
        EXPECT_EQ(log.CountContaining(closed), c.line ? 1 : 0);
        if (c.line) EXPECT_EQ(log.CountContaining(c.line), 1);
    }
}

// The close lines are throttled like the others: of twelve connections closed for their frame
// lengths, ten are logged, and a second later a line counts the other two.
TEST_F(ServerTest, CloseLinesAreThrottled) {
    zvtest::TestClockScope time;
    constexpr size_t kPeers = LogThrottle::kFirstLines + 2;
    RawPeer peers[kPeers];
    for (RawPeer& peer : peers) Join(peer);
    zvtest::LogCapture log;
    for (RawPeer& peer : peers) peer.Write(FrameWithLength(0, zvTestPong, {}, 5));
    ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    EXPECT_EQ(log.CountContaining("closed: a frame of 5 bytes"), static_cast<int>(LogThrottle::kFirstLines));
    time.clock.milliseconds += LogThrottle::kPeriodMs;
    Update();
    EXPECT_EQ(log.CountContaining("NetServer: 2 more connections closed for a frame length out of bounds"),
              1);
}

// Every frame delivered asks whether its sender has logged in. The answer about the sender is
// its own record's, changed already by its login earlier in the same read; the answers about the
// other clients stay theirs.
TEST_F(ServerTest, LoggedInDuringADeliveryIsEachClientsOwn) {
    RawPeer player;
    const uint32_t playerId = Join(player);
    RawPeer stranger;
    RawPeer sender;
    ASSERT_TRUE(stranger.Connect(port));
    ASSERT_TRUE(sender.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().size() == 3; }, [&] { Update(); }));
    const uint32_t strangerId = server.ClientIds()[1];
    const uint32_t senderId = server.ClientIds()[2];
    std::vector<std::vector<bool>> answers;  // per frame of the sender: the sender, the player, the stranger
    game.action = [&](const Received& r) {
        if (r.extra != senderId) return;
        answers.push_back(
            {server.IsLoggedIn(senderId), server.IsLoggedIn(playerId), server.IsLoggedIn(strangerId)});
        if (r.id == zvTestPing) server.MarkLoggedIn(r.extra);
    };
    std::vector<uint8_t> stream = FrameRun(3, 0, [](size_t i) { return i == 1 ? zvTestPing : zvTestPong; });
    sender.Write(stream);
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }, [&] { Update(); }));
    EXPECT_EQ(answers, (std::vector<std::vector<bool>>{
                           {false, true, false}, {false, true, false}, {true, true, false}}));
    EXPECT_EQ(game.With(zvTestPong).front().step, game.With(zvTestPong).back().step) << "one read";
}

TEST_F(ServerTest, PeerThatClosesIsRemovedByTheReceive) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    peer.Write(Frame(0, zvTestPing, Bytes("bye")));
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); }, [&] { Update(); }));
    EXPECT_EQ(game.With(zvTestPing).size(), 1u);
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{clientId});
    EXPECT_TRUE(server.ClientIds().empty());
}

struct VictimCase {
    const char* name;
    int victim;                          // index of the client whose send fails
    std::vector<std::string> delivered;  // the frames delivered to the game, in order
    std::vector<uint32_t> remaining;     // client ids left
};

class RemovalDuringDeliveryTest : public ServerTest, public ::testing::WithParamInterface<VictimCase> {};

// Clients 3, 4 and 5; 4 sent two frames in one write, 5 one frame. While 4's first frame is
// delivered, its handler makes a send to one client fail. The buffer being read stays put, the
// walk over the clients skips and repeats nobody, and a removed client delivers nothing more.
TEST_P(RemovalDuringDeliveryTest, NoClientIsSkippedOrRepeated) {
    RawPeer peers[3];
    for (RawPeer& peer : peers) Join(peer);
    ASSERT_EQ(server.ClientIds(), (std::vector<uint32_t>{3, 4, 5}));
    std::vector<uint8_t> fromSecond = Frame(0, zvTestPing, Bytes("second-1"));
    std::vector<uint8_t> more = Frame(0, zvTestPing, Bytes("second-2"));
    fromSecond.insert(fromSecond.end(), more.begin(), more.end());
    peers[1].Write(fromSecond);
    peers[2].Write(Frame(0, zvTestPing, Bytes("third")));

    RawPeer& victim = peers[GetParam().victim];
    uint32_t victimId = 3 + static_cast<uint32_t>(GetParam().victim);
    bool triggered = false;
    game.action = [&](const Received& entry) {
        if (entry.id != zvTestPing || triggered) return;
        triggered = true;
        victim.Abort();
        uint8_t byte = 0;
        EXPECT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); },
                              [&] { server.Send(0, zvTestPong, &byte, 1, 0); }));
    };
    PumpUntil([&] { return game.With(zvTestPing).size() >= GetParam().delivered.size(); }, [&] { Update(); });
    for (int i = 0; i < 5; ++i) Update();

    std::vector<std::string> delivered;
    for (const Received& entry : game.With(zvTestPing))
        delivered.emplace_back(entry.payload.begin(), entry.payload.end());
    EXPECT_EQ(delivered, GetParam().delivered);
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{victimId});
    EXPECT_EQ(server.ClientIds(), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Victims, RemovalDuringDeliveryTest,
    ::testing::Values(VictimCase{"EarlierClient", 0, {"second-1", "second-2", "third"}, {4, 5}},
                      VictimCase{"ClientBeingRead", 1, {"second-1", "third"}, {3, 5}},
                      VictimCase{"LaterClient", 2, {"second-1", "second-2"}, {3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// A handler that updates the server during a delivery is refused with an error; the walk that
// was running goes on and every frame arrives once.
TEST_F(ServerTest, UpdateFromInsideADeliveryIsRefused) {
    RawPeer peer;
    Join(peer);
    std::vector<uint8_t> frames = Frame(0, zvTestPing, Bytes("one"));
    std::vector<uint8_t> second = Frame(0, zvTestPing, Bytes("two"));
    frames.insert(frames.end(), second.begin(), second.end());
    peer.Write(frames);
    zvtest::LogCapture log;
    game.action = [&](const Received& entry) {
        if (entry.id == zvTestPing) server.Update(0.0f);
    };
    PumpUntil([&] { return game.With(zvTestPing).size() >= 2; }, [&] { Update(); });
    for (int i = 0; i < 3; ++i) Update();

    std::vector<std::string> delivered;
    for (const Received& entry : game.With(zvTestPing)) delivered.emplace_back(entry.payload.begin(), entry.payload.end());
    EXPECT_EQ(delivered, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(log.CountContaining("NetServer::Update called during a delivery"), 2);
}

// Frames go out until the socket takes no more; the rest waits in the queue, more frames line
// up behind it, and the client that reads later gets every frame whole and in order.
TEST_F(ServerTest, SendLargerThanTheSocketBufferArrivesWhole) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    constexpr uint32_t kSize = 60000;
    uint32_t sent = 0;
    while (server.PendingBytes(clientId) == 0 && sent < 2000) {
        std::vector<uint8_t> payload = Pattern(kSize, sent);
        server.Send(sent, zvTestPing, payload.data(), kSize, clientId);
        ++sent;
    }
    ASSERT_GT(server.PendingBytes(clientId), 0u) << "the socket never refused a frame";
    for (int i = 0; i < 3; ++i, ++sent) {
        std::vector<uint8_t> payload = Pattern(kSize, sent);
        server.Send(sent, zvTestPing, payload.data(), kSize, 0);
    }

    std::vector<ParsedFrame> frames = ReadFrames(peer, sent);
    ASSERT_EQ(frames.size(), sent);
    for (uint32_t i = 0; i < sent; ++i) {
        EXPECT_EQ(frames[i].target, i);
        EXPECT_TRUE(frames[i].payload == Pattern(kSize, i)) << "frame " << i;
    }
    EXPECT_EQ(server.PendingBytes(clientId), 0u);
    EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{clientId});
}

// A client that never reads is given up once its queue passes the limit, instead of the queue
// growing without end.
TEST_F(ServerTest, ClientThatNeverReadsIsRemovedWhenItsQueueIsFull) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    std::vector<uint8_t> payload = Pattern(kMaxFramePayload, 1);
    size_t highest = 0;
    ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); },
                          [&] {
                              for (int i = 0; i < 16; ++i) {
                                  server.Send(1, zvTestPing, payload.data(), kMaxFramePayload, 0);
                                  highest = std::max(highest, server.PendingBytes(clientId));
                              }
                          }));
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{clientId});
    EXPECT_LE(highest, SendQueue::kMaxBytes);
    EXPECT_GT(highest, SendQueue::kMaxBytes - kMaxFrameSize);
}

TEST_F(ServerTest, OversizedMessageIsNotSent) {
    RawPeer peer;
    uint32_t clientId = Join(peer);
    std::vector<uint8_t> payload(kMaxFramePayload + 1);
    server.Send(1, zvTestPing, payload.data(), static_cast<uint32_t>(payload.size()), 0);
    server.Send(2, zvTestPong, payload.data(), 3, 0);
    std::vector<ParsedFrame> frames = ReadFrames(peer, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].target, 2u);
    EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{clientId});
}

TEST_F(ServerTest, CloseAllClosesEveryClientWithoutDisconnectMessages) {
    RawPeer first;
    RawPeer second;
    Join(first);
    Join(second);
    server.CloseAll();
    EXPECT_TRUE(server.ClientIds().empty());
    EXPECT_TRUE(game.With(zvDisconnectMessage).empty());
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_EQ(server.ListenPort(), 0);
}

// Accept hands over a blocking socket unless it is asked, in the same call, for a non-blocking
// one; either way the socket is closed on exec.
TEST(AcceptTest, NewSocketBlocksUnlessAskedNotTo) {
    for (plat::AcceptMode mode : {plat::kAcceptBlocking, plat::kAcceptNonBlocking}) {
        SCOPED_TRACE(mode);
        const plat::SocketHandle listening = plat::OpenSocket(plat::kSocketStream);
        ASSERT_EQ(plat::Bind(listening, Loopback(), 0), 0);
        ASSERT_EQ(plat::Listen(listening, 4), 0);
        uint16_t at = 0;
        ASSERT_EQ(plat::LocalPort(listening, &at), 0);
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(plat::NetToHostShort(at)));
        const plat::SocketHandle accepted = plat::Accept(listening, nullptr, nullptr, mode);
        ASSERT_NE(accepted, plat::kInvalidSocket);
        EXPECT_EQ((fcntl(accepted, F_GETFL) & O_NONBLOCK) != 0, mode == plat::kAcceptNonBlocking);
        EXPECT_NE(fcntl(accepted, F_GETFD) & FD_CLOEXEC, 0);
        plat::CloseSocket(accepted);
        plat::CloseSocket(listening);
    }
}

TEST(ServerStartTest, EmptyAddressListensOnTheLocalMachineOnly) {
    // 127.0.0.2 is this machine too, but only a socket bound to every address answers there.
    uint32_t otherLoopback = plat::HostToNetLong(0x7F000002u);
    RawListener everywhere(0);
    RawPeer probe;
    if (!probe.ConnectTo(otherLoopback, everywhere.Port())) GTEST_SKIP() << "127.0.0.2 is not reachable here";

    NetServer server;
    ASSERT_TRUE(server.Start("", 0, false));
    uint16_t port = server.ListenPort();
    RawPeer local;
    EXPECT_TRUE(local.Connect(port));
    RawPeer other;
    EXPECT_FALSE(other.ConnectTo(otherLoopback, port));
}

TEST(ServerStartTest, PortCanBeListenedOnAgainRightAfterClosing) {
    uint16_t port = 0;
    {
        NetServer server;
        ServerNetDispatcher dispatcher;
        dispatcher.Attach(&server);
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
        port = server.ListenPort();
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(port));
        ASSERT_TRUE(PumpUntil([&] { return !server.ClientIds().empty(); }, [&] { server.Update(0.0f); }));
        server.CloseAll();
    }
    // The closed connection still holds the port for a while.
    NetServer again;
    EXPECT_TRUE(again.Start("127.0.0.1", port, false));
    EXPECT_EQ(again.ListenPort(), port);
}

// A port taken after our bind: the start fails and the server holds no port, so the game takes the
// path of a port that another program holds.
TEST(ServerStartTest, FailedListenFailsTheStart) {
    NetServer server;
    failListen = true;
    const bool started = server.Start("127.0.0.1", 0, false);
    failListen = false;
    EXPECT_FALSE(started);
    EXPECT_EQ(server.ListenPort(), 0);
}

TEST(ServerStartTest, AddressThatDoesNotParseFails) {
    NetServer server;
    EXPECT_FALSE(server.Start("not an address", 0, false));
    EXPECT_EQ(server.ListenPort(), 0);
}

}  // namespace

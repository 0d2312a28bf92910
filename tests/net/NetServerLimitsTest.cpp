// What keeps a hostile or stalled peer from holding the server transport or growing it without
// bound, over real sockets on 127.0.0.1: the cap on connections (a newcomer replaces a connection
// without a login, never before reading it, or is refused), churn of connections without a login
// (which costs the players nothing, holds no login and adds nothing to an update's frames, also
// where a connection's own frame closes it), the accepts an update makes however many
// connections wait, the login time limit, the bytes read per update from one connection, the
// frames delivered per update from one connection and from all of them, the closing of a
// connection that floods frames nobody may receive, the send queues' share of the common budget
// (in bytes and in memory, given back when the shares shrink), and broadcasts that reach
// logged-in clients only.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetTestSupport.h"
#include "ServerFixture.h"
#include "TestSupport.h"

namespace {

using namespace nettest;

constexpr MessageId zvTestRefused = MessageIdFromName("zvTestRefused");

// Stands in for the session's delivery check: counts every frame the transport hands on, from
// each client, and refuses zvTestRefused, a frame nobody may receive.
struct CountingCheck {
    static bool Check(void* context, MessageReceiver*, uint32_t, MessageId id, void*, uint32_t,
                      uint32_t clientId) {
        auto* self = static_cast<CountingCheck*>(context);
        ++self->frames;
        ++self->from[clientId];
        return id != zvTestRefused;
    }
    size_t frames = 0;
    std::map<uint32_t, size_t> from;  // client id -> frames
};

// Whether the system lists a TCP connection between the two ports of 127.0.0.1 in either
// direction: an end that has closed, or taken a reset, is no longer listed.
bool ConnectionListed(std::ifstream& table, uint16_t port, uint16_t otherPort) {
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote;
        fields >> slot >> local >> remote;
        const auto portOf = [](const std::string& address) {
            return static_cast<uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        const uint16_t ends[2] = {portOf(local), portOf(remote)};
        if ((ends[0] == port && ends[1] == otherPort) || (ends[0] == otherPort && ends[1] == port))
            return true;
    }
    return false;
}

class ServerLimitsTest : public ServerFixture {
protected:
    // Connects the peers, then updates until the server has taken all of them in.
    std::vector<uint32_t> JoinAll(std::vector<std::unique_ptr<RawPeer>>& peers, size_t count) {
        size_t before = server.ClientIds().size();
        for (size_t i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<RawPeer>());
            EXPECT_TRUE(peers.back()->Connect(port));
        }
        EXPECT_TRUE(
            PumpUntil([&] { return server.ClientIds().size() >= before + count; }, [&] { Update(); }));
        std::vector<uint32_t> ids = server.ClientIds();
        return std::vector<uint32_t>(ids.begin() + static_cast<std::ptrdiff_t>(before), ids.end());
    }

    // The session stand-in logs a client in on its ping.
    void LogInOnPing() {
        game.action = [&](const Received& r) {
            if (r.id == zvTestPing) server.MarkLoggedIn(r.extra);
        };
    }

    // Takes every place; all but the connections at the indices in `waiting` log in.
    std::vector<uint32_t> FillPlaces(std::vector<std::unique_ptr<RawPeer>>& peers,
                                     const std::vector<size_t>& waiting) {
        LogInOnPing();
        std::vector<uint32_t> ids = JoinAll(peers, NetServer::kMaxClients);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (std::find(waiting.begin(), waiting.end(), i) == waiting.end()) server.MarkLoggedIn(ids[i]);
        }
        return ids;
    }

    // A ping sent in two writes: the first part is read by an update of its own.
    static std::vector<uint8_t> Login() { return Frame(0, zvTestPing, Pattern(20, 1)); }
    void SendFirstPart(RawPeer& peer) {
        std::vector<uint8_t> login = Login();
        peer.Write(std::vector<uint8_t>(login.begin(), login.begin() + 10));
        ASSERT_TRUE(peer.WaitAcknowledged());
        Update();
    }
    static void SendRest(RawPeer& peer) {
        std::vector<uint8_t> login = Login();
        peer.Write(std::vector<uint8_t>(login.begin() + 10, login.end()));
        ASSERT_TRUE(peer.WaitAcknowledged());
    }

    // Resets the peer's connection, then waits until the server's end has taken the reset: what
    // the peer sent before is still read there, and a send to it fails.
    void Reset(RawPeer& peer) {
        uint16_t local = 0;
        ASSERT_EQ(plat::LocalPort(peer.Socket(), &local), 0);
        local = plat::NetToHostShort(local);
        peer.Abort();
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::ifstream table("/proc/net/tcp");
                return table.is_open() && !ConnectionListed(table, port, local);
            },
            [] {}));
    }
};

// With every place taken, a newcomer replaces the connection that has waited longest without a
// login; once every client has logged in, newcomers are refused and never numbered.
TEST_F(ServerLimitsTest, NewcomerBeyondTheCapReplacesAConnectionWithoutLoginOrIsRefused) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = JoinAll(peers, NetServer::kMaxClients);
    ASSERT_EQ(ids.size(), NetServer::kMaxClients);
    // All but the second have logged in.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i != 1) server.MarkLoggedIn(ids[i]);
    }

    RawPeer newcomer;
    ASSERT_TRUE(newcomer.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); }, [&] { Update(); }));
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{ids[1]});
    EXPECT_TRUE(peers[1]->WaitClosed());
    ASSERT_EQ(server.ClientIds().size(), NetServer::kMaxClients);
    const uint32_t joined = server.ClientIds().back();
    EXPECT_EQ(game.With(zvConnectMessage).back().extra, joined);
    server.MarkLoggedIn(joined);

    const size_t connects = game.With(zvConnectMessage).size();
    RawPeer refused;
    ASSERT_TRUE(refused.Connect(port));
    EXPECT_TRUE(refused.WaitClosed([&] { Update(); }));
    EXPECT_EQ(server.ClientIds().size(), NetServer::kMaxClients);
    EXPECT_EQ(game.With(zvConnectMessage).size(), connects);
    EXPECT_EQ(DisconnectedIds().size(), 1u);
}

// A login under way is not replaced while a connection that has sent nothing is there.
TEST_F(ServerLimitsTest, NewcomerReplacesASilentConnectionBeforeALoginUnderWay) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = FillPlaces(peers, {0, 1});
    SendFirstPart(*peers[0]);
    RawPeer newcomer;
    ASSERT_TRUE(newcomer.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return !DisconnectedIds().empty(); }, [&] { Update(); }));
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{ids[1]});
    SendRest(*peers[0]);
    ASSERT_TRUE(PumpUntil([&] { return game.With(zvTestPing).size() == 1; }, [&] { Update(); }));
    EXPECT_EQ(game.With(zvTestPing)[0].extra, ids[0]);
    EXPECT_EQ(server.ClientIds().size(), NetServer::kMaxClients);
    EXPECT_EQ(server.ClientIds().front(), ids[0]);
}

// A connection is read before it is replaced: the rest of its login may have arrived since the
// last update. Then every place is a player's, and the newcomer is refused.
TEST_F(ServerLimitsTest, ConnectionIsReadBeforeItIsReplaced) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = FillPlaces(peers, {0});
    SendFirstPart(*peers[0]);
    SendRest(*peers[0]);
    RawPeer newcomer;
    ASSERT_TRUE(newcomer.Connect(port));
    EXPECT_TRUE(newcomer.WaitClosed([&] { Update(); }));
    EXPECT_EQ(game.With(zvTestPing).size(), 1u);
    EXPECT_TRUE(DisconnectedIds().empty());
    EXPECT_EQ(server.ClientIds(), ids);
}

// A connection has the login time limit to log in, applied after reading what arrived: an update
// that comes late (a world load, a stalled host) keeps the client whose login waits in its socket
// and closes the one that sent nothing.
TEST_F(ServerLimitsTest, ConnectionWithoutLoginIsClosedAfterTheTimeLimit) {
    zvtest::TestClockScope time;
    LogInOnPing();
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = JoinAll(peers, 3);
    ASSERT_EQ(ids.size(), 3u);
    peers[0]->Write(Frame(0, zvTestPing, {}));
    ASSERT_TRUE(PumpUntil([&] { return game.With(zvTestPing).size() == 1; }, [&] { Update(); }));
    time.clock.milliseconds += NetServer::kLoginTimeLimitMs - 1;
    Update();
    EXPECT_TRUE(DisconnectedIds().empty());

    peers[1]->Write(Frame(0, zvTestPing, {}));
    ASSERT_TRUE(peers[1]->WaitAcknowledged());
    time.clock.milliseconds += 1;
    Update();
    EXPECT_EQ(game.With(zvTestPing).size(), 2u);
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{ids[2]});
    EXPECT_TRUE(peers[2]->WaitClosed());
    EXPECT_EQ(server.ClientIds(), (std::vector<uint32_t>{ids[0], ids[1]}));
}

// Connections without a login, judged to make room, are read out of their own allowances, and
// the newcomers that replace them read with what those left. In the update that takes in a whole
// intake (kAcceptsPerUpdate newcomers in the listen queue, one of them a login, every one with
// frames waiting), with every place taken when it begins or with half of them free, the player
// gets its whole share, the newcomer that sent a login is read and logged in instead of judged
// unread and closed, and, with at least a share waiting at every place, the update delivers its
// frame budget exactly: the reads that judged connections came out of it.
TEST_F(ServerLimitsTest, ChurnOfConnectionsWithoutLoginDelaysNeitherAPlayerNorALogin) {
    const std::vector<uint8_t> chatter = FrameRun(40, 0, [](size_t) { return zvTestPong; });
    for (size_t strangerCount : {NetServer::kMaxClients - 1, NetServer::kMaxClients / 2 - 1}) {
        SCOPED_TRACE(strangerCount);
        std::vector<size_t> strangers;
        for (size_t i = 1; i <= strangerCount; ++i) strangers.push_back(i);
        std::vector<std::unique_ptr<RawPeer>> peers;
        LogInOnPing();
        const std::vector<uint32_t> ids = JoinAll(peers, strangerCount + 1);
        const uint32_t player = ids[0];
        server.MarkLoggedIn(player);
        // The strangers have spoken, and still have more than a share waiting.
        for (size_t i : strangers) peers[i]->Write(chatter);
        for (size_t i : strangers) ASSERT_TRUE(peers[i]->WaitAcknowledged());
        Update();
        for (size_t i : strangers) peers[i]->Write(chatter);
        for (size_t i : strangers) ASSERT_TRUE(peers[i]->WaitAcknowledged());

        constexpr size_t kChurn = NetServer::kAcceptsPerUpdate - 1;
        std::vector<std::unique_ptr<RawPeer>> churn;
        RawPeer newcomer;
        for (size_t i = 0; i <= kChurn; ++i) {
            RawPeer* peer = &newcomer;
            if (i != kChurn / 2) peer = churn.emplace_back(std::make_unique<RawPeer>()).get();
            ASSERT_TRUE(peer->Connect(port));
            if (peer == &newcomer) peer->Write(Login());
            peer->Write(chatter);
            ASSERT_TRUE(peer->WaitAcknowledged());
        }
        const size_t share = NetServer::kFrameBudget / NetServer::kMaxClients;
        peers[0]->Write(FrameRun(share, 0, [](size_t) { return zvTestPing; }));
        ASSERT_TRUE(peers[0]->WaitAcknowledged());
        game.received.clear();
        Update();

        EXPECT_EQ(game.Count(zvTestPing), share + 1);
        size_t fromPlayer = 0;
        uint32_t loggedIn = 0;
        for (const Received& ping : game.With(zvTestPing)) {
            if (ping.extra == player) {
                ++fromPlayer;
            } else {
                loggedIn = ping.extra;
            }
        }
        EXPECT_EQ(fromPlayer, share);
        ASSERT_NE(loggedIn, 0u);
        EXPECT_TRUE(server.IsLoggedIn(loggedIn));
        // The frames read to judge connections came out of the same budget as the rest.
        EXPECT_EQ(game.Count(zvTestPing) + game.Count(zvTestPong), NetServer::kFrameBudget);
        // Every newcomer was taken in, as many connections were closed as there were no places
        // for, and none of them had logged in.
        const size_t free = NetServer::kMaxClients - 1 - strangerCount;
        EXPECT_EQ(game.Count(zvConnectMessage), kChurn + 1);
        EXPECT_EQ(game.Count(zvDisconnectMessage), kChurn + 1 - free);
        EXPECT_EQ(server.ClientIds().size(), NetServer::kMaxClients);
        EXPECT_TRUE(server.IsLoggedIn(player));

        peers.clear();
        churn.clear();
        newcomer.Close();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    }
}

// A connection judged to make room can be closed by its own frame: the session's answer to its
// login fails to send (its peer reset after sending the login), or the frame is the
// kMaxUnwantedFrames-th in a second that nobody may receive. The newcomer that takes its place
// reads with what its share has left after that frame, so with every place taken and a share
// waiting at each, the update that takes in kAcceptsPerUpdate newcomers in place of such
// connections delivers its frame budget exactly, the frames that closed them included.
TEST_F(ServerLimitsTest, ConnectionClosedByItsOwnFrameLeavesItsNewcomerOnlyWhatItsShareHasLeft) {
    const struct {
        const char* what;
        size_t loginsThatFail;  // connections without a login that send one and reset
        size_t floods;          // connections one frame short of the frames nobody may receive
        const char* reason;     // what the log says of their closes
    } cases[] = {
        {"the answer to its login fails", 8, 0, "closed: send failed"},
        {"its frame nobody may receive is one too many", 0, 8, "frames in a second that nobody may receive"},
    };
    zvtest::TestClockScope time;
    constexpr size_t kChatter = 40;
    const std::vector<uint8_t> chatter = FrameRun(kChatter, 0, [](size_t) { return zvTestPong; });
    const size_t share = NetServer::kFrameBudget / NetServer::kMaxClients;
    CountingCheck check;
    dispatcher.SetDeliveryCheck(&CountingCheck::Check, &check);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check = {};
        // The session stand-in logs a client in on its first ping and answers it.
        game.action = [&](const Received& r) {
            if (r.id != zvTestPing || server.IsLoggedIn(r.extra)) return;
            // A failed answer raises a disconnect, whose record may move r's.
            const uint32_t client = r.extra;
            server.MarkLoggedIn(client);
            server.Send(0, zvTestPong, nullptr, 0, client);
        };
        // The player, then the connections to be closed by their own frames, then strangers.
        std::vector<std::unique_ptr<RawPeer>> peers;
        const std::vector<uint32_t> ids = JoinAll(peers, NetServer::kMaxClients);
        ASSERT_EQ(ids.size(), NetServer::kMaxClients);
        server.MarkLoggedIn(ids[0]);
        const size_t closers = c.loginsThatFail + c.floods;
        const auto isStranger = [&](size_t i) { return i > closers; };
        const auto floods = [&](size_t i) { return i >= 1 && i <= c.floods; };

        // The strangers speak; the floods send all but one of the frames nobody may receive that
        // a second allows them (the clock stands still).
        const std::vector<uint8_t> refused =
            FrameRun(NetServer::kMaxUnwantedFrames - 1, 0, [](size_t) { return zvTestRefused; });
        for (size_t i = 1; i < peers.size(); ++i) {
            if (isStranger(i)) peers[i]->Write(chatter);
            if (floods(i)) peers[i]->Write(refused);
        }
        for (auto& peer : peers) ASSERT_TRUE(peer->WaitAcknowledged());
        const auto allRead = [&] {
            for (size_t i = 1; i < peers.size(); ++i) {
                size_t expected = 0;
                if (isStranger(i)) expected = kChatter;
                if (floods(i)) expected = NetServer::kMaxUnwantedFrames - 1;
                if (check.from[ids[i]] != expected) return false;
            }
            return true;
        };
        ASSERT_TRUE(PumpUntil(
            allRead, [&] { Update(); }, [&] { return check.frames; }));
        ASSERT_TRUE(DisconnectedIds().empty());

        // The update: the closers' frames wait, every stranger and the player have at least a
        // share waiting, and kAcceptsPerUpdate newcomers with more than a share each wait in the
        // listen queue.
        for (size_t i = 1; i <= closers; ++i) {
            if (floods(i)) {
                peers[i]->Write(Frame(0, zvTestRefused, {}));
                ASSERT_TRUE(peers[i]->WaitAcknowledged());
            } else {
                peers[i]->Write(Login());
                ASSERT_TRUE(peers[i]->WaitAcknowledged());
                Reset(*peers[i]);
            }
        }
        for (size_t i = closers + 1; i < peers.size(); ++i) peers[i]->Write(chatter);
        peers[0]->Write(FrameRun(share, 0, [](size_t) { return zvTestPing; }));
        for (auto& peer : peers) ASSERT_TRUE(peer->Socket() < 0 || peer->WaitAcknowledged());
        std::vector<std::unique_ptr<RawPeer>> newcomers;
        for (size_t i = 0; i < NetServer::kAcceptsPerUpdate; ++i) {
            RawPeer& newcomer = *newcomers.emplace_back(std::make_unique<RawPeer>());
            ASSERT_TRUE(newcomer.Connect(port));
            newcomer.Write(chatter);
            ASSERT_TRUE(newcomer.WaitAcknowledged());
        }
        game.received.clear();
        check.frames = 0;
        zvtest::LogCapture log;
        Update();

        EXPECT_EQ(check.frames, NetServer::kFrameBudget);
        // Each closer was closed by its frame while room was made, before any other connection.
        EXPECT_EQ(log.CountContaining(c.reason), static_cast<int>(closers));
        const std::vector<uint32_t> closed = DisconnectedIds();
        ASSERT_GE(closed.size(), closers);
        EXPECT_EQ(
            std::vector<uint32_t>(closed.begin(), closed.begin() + static_cast<std::ptrdiff_t>(closers)),
            std::vector<uint32_t>(ids.begin() + 1, ids.begin() + 1 + static_cast<std::ptrdiff_t>(closers)));
        EXPECT_EQ(game.Count(zvConnectMessage), NetServer::kAcceptsPerUpdate);
        EXPECT_EQ(server.ClientIds().size(), NetServer::kMaxClients);

        peers.clear();
        newcomers.clear();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
        game.received.clear();
    }
}

// Thousands of connections waiting in the listen queue: each update takes in kAcceptsPerUpdate
// of them, however many wait, until none is left. Skipped where the host lets too few wait for
// more than three updates' accepts.
TEST_F(ServerLimitsTest, WaitingConnectionsCostAnUpdateNoMoreThanItsAccepts) {
    const WaitingRoom room = WaitingConnectionsRoom(2000);
    if (room.count <= 3 * NetServer::kAcceptsPerUpdate)
        GTEST_SKIP() << "only " << room.count << " connections can wait here, held down by "
                     << room.LimitedBy() << "; the test needs more than " << 3 * NetServer::kAcceptsPerUpdate;
    const size_t waiting = room.count;
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (size_t i = 0; i < waiting; ++i)
        ASSERT_TRUE(crowd.emplace_back(std::make_unique<RawPeer>())->Connect(port)) << i;
    const size_t updates = (waiting + NetServer::kAcceptsPerUpdate - 1) / NetServer::kAcceptsPerUpdate;
    for (size_t u = 0; u < updates; ++u) {
        Update();
        const size_t expected =
            std::min(NetServer::kAcceptsPerUpdate, waiting - u * NetServer::kAcceptsPerUpdate);
        ASSERT_EQ(game.Count(zvConnectMessage), expected) << "update " << u;
        game.received.clear();
    }
    Update();
    EXPECT_EQ(game.Count(zvConnectMessage), 0u);
    EXPECT_EQ(server.ClientIds().size(), NetServer::kMaxClients);
}

// The login time limit is applied after the connection was read in the same update, however
// much of the update's frames that read took: four connections without a login, each with more
// frames waiting than an update delivers from it, are all closed in the update in which their
// time runs out.
TEST_F(ServerLimitsTest, ConnectionWithoutLoginIsJudgedAfterItsReadInTheUpdateItsTimeRunsOut) {
    zvtest::TestClockScope time;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = JoinAll(peers, 4);
    ASSERT_EQ(ids.size(), 4u);
    for (auto& peer : peers) peer->Write(FrameRun(NetServer::kMaxFramesPerUpdate + 50, 0, [](size_t) { return zvTestPong; }));
    for (auto& peer : peers) ASSERT_TRUE(peer->WaitAcknowledged());
    time.clock.milliseconds += NetServer::kLoginTimeLimitMs;
    Update();
    EXPECT_EQ(game.Count(zvTestPong), 4 * NetServer::kMaxFramesPerUpdate);
    std::vector<uint32_t> closed = DisconnectedIds();
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, ids);
}

// A peer that sends without pause is read at most the budget (plus one buffer) per update, and
// everything it sent still arrives in order.
TEST_F(ServerLimitsTest, EachUpdateReadsAtMostTheBudgetFromOneConnection) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    ASSERT_EQ(JoinAll(peers, 1).size(), 1u);
    const std::vector<uint8_t> payload = Pattern(1000, 7);
    constexpr size_t kFrames = 3000;  // about 3 MB
    StreamWriter writer(peers[0]->Socket(), FrameRun(
                                                kFrames, 0, [](size_t) { return zvTestPing; }, payload));
    ASSERT_TRUE(PumpUntil([&] { return game.Count(zvTestPing) == kFrames; }, [&] { Update(); },
                          [&] { return game.received.size(); }));
    std::vector<size_t> bytesPerStep(static_cast<size_t>(step) + 1, 0);
    for (const Received& entry : game.With(zvTestPing)) {
        ASSERT_TRUE(entry.payload == payload);
        bytesPerStep[static_cast<size_t>(entry.step)] += kPacketHeaderSize + entry.size;
    }
    for (size_t bytes : bytesPerStep) EXPECT_LE(bytes, NetServer::kReceiveBudget + kMaxFrameSize);
}

// Each update delivers at most 256 frames of one connection and 1,024 of all connections
// together, an even share of them from each: 32 a connection when 32 send without pause, also
// in the update that takes them in (the shares are those among the connections there once all
// have joined). What is left waits in the buffers and the sockets and arrives later, in order.
TEST_F(ServerLimitsTest, EachUpdateDeliversAnEvenShareOfABoundedNumberOfFrames) {
    const struct {
        size_t connections;
        bool joinInTheFirstUpdate;  // connected and sent before the update that accepts them
        size_t perConnection;       // the most frames of one connection in an update
        size_t inAll;               // the most frames of all connections in an update
    } cases[] = {
        {1, false, 256, 256},
        {32, false, 1024 / 32, 1024},
        {32, true, 1024 / 32, 1024},
    };
    constexpr uint32_t kFrames = 600;  // 9,600 bytes a connection: its socket holds them all
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connections << (c.joinInTheFirstUpdate ? " joining" : ""));
        std::vector<std::unique_ptr<RawPeer>> peers;
        if (c.joinInTheFirstUpdate) {
            for (size_t i = 0; i < c.connections; ++i)
                ASSERT_TRUE(peers.emplace_back(std::make_unique<RawPeer>())->Connect(port));
        } else {
            ASSERT_EQ(JoinAll(peers, c.connections).size(), c.connections);
        }
        game.received.clear();
        // Every frame carries its number; all of them wait in the server's sockets.
        std::vector<uint8_t> stream;
        for (uint32_t n = 0; n < kFrames; ++n) {
            std::vector<uint8_t> frame = Frame(0, zvTestPing, std::vector<uint8_t>(4));
            std::memcpy(frame.data() + kPacketHeaderSize, &n, sizeof(n));
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        for (auto& peer : peers) peer->Write(stream);
        for (auto& peer : peers) ASSERT_TRUE(peer->WaitAcknowledged());

        const int first = step + 1;
        ASSERT_TRUE(PumpUntil([&] { return game.Count(zvTestPing) == c.connections * kFrames; }, [&] { Update(); },
                              [&] { return game.received.size(); }));
        std::map<std::pair<int, uint32_t>, size_t> perConnection;  // {step, client id} -> frames
        std::map<int, size_t> inAll;
        std::map<uint32_t, uint32_t> next;  // the number each client's next frame must carry
        for (const Received& entry : game.With(zvTestPing)) {
            ASSERT_EQ(ReadU32(entry.payload), next[entry.extra]++) << "client " << entry.extra;
            ++perConnection[{entry.step, entry.extra}];
            ++inAll[entry.step];
        }
        size_t mostOfOne = 0;
        for (const auto& [key, frames] : perConnection) mostOfOne = std::max(mostOfOne, frames);
        size_t mostInAll = 0;
        for (const auto& [at, frames] : inAll) mostInAll = std::max(mostInAll, frames);
        EXPECT_EQ(mostOfOne, c.perConnection);
        EXPECT_EQ(mostInAll, c.inAll);
        // The first update already delivered a full share from every connection.
        EXPECT_EQ(inAll[first], c.inAll);

        peers.clear();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    }
}

// Frames for receivers nobody has: a few are nothing unusual (an entity just removed), a flood
// closes the connection early in the burst, and no update is held by it (none uses a quarter of
// a second of processor time). Another client is served all along.
TEST_F(ServerLimitsTest, FloodOfFramesNobodyMayReceiveClosesTheConnection) {
    zvtest::TestClockScope time;
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = JoinAll(peers, 2);
    ASSERT_EQ(ids.size(), 2u);
    constexpr uint32_t kNobody = 77;

    std::vector<uint8_t> few = FrameRun(NetServer::kMaxUnwantedFrames - 1, kNobody,
                                        [](size_t i) { return static_cast<MessageId>(0x1000 + i); });
    std::vector<uint8_t> ping = Frame(0, zvTestPing, {1});
    few.insert(few.end(), ping.begin(), ping.end());
    peers[0]->Write(few);
    ASSERT_TRUE(PumpUntil([&] { return game.With(zvTestPing).size() == 1; }, [&] { Update(); }));
    EXPECT_TRUE(DisconnectedIds().empty());

    // A second later the count starts again; 100,000 frames (1.2 MB) in one burst.
    time.clock.milliseconds += 1000;
    StreamWriter flood(peers[0]->Socket(), FrameRun(100000, kNobody, [](size_t i) {
                           return static_cast<MessageId>(0x20000 + i);
                       }));
    double longest = 0.0;
    int updates = 0;
    ASSERT_TRUE(PumpUntil(
        [&] { return !DisconnectedIds().empty(); },
        [&] {
            peers[1]->Write(Frame(0, zvTestPong, {}));
            const double before = zvtest::ThreadCpuSeconds();
            Update();
            longest = std::max(longest, zvtest::ThreadCpuSeconds() - before);
            ++updates;
        }));
    EXPECT_EQ(DisconnectedIds(), std::vector<uint32_t>{ids[0]});
    EXPECT_LT(longest, 0.25);
    EXPECT_TRUE(peers[0]->WaitClosed());
    // The other client's frames kept arriving.
    EXPECT_TRUE(PumpUntil([&] { return game.With(zvTestPong).size() == static_cast<size_t>(updates); },
                          [&] { Update(); }));
    EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{ids[1]});
}

// The logged-in clients' send queues share one budget: with every place taken by players, a
// client that never reads is given up once its queue passes its share, far below the limit of a
// lone client; connections that never logged in take no share.
TEST_F(ServerLimitsTest, QueueOfAClientThatNeverReadsIsHeldToItsShare) {
    const struct {
        const char* what;
        size_t loggedIn;  // the first clients that log in; the stalled one is among them
        size_t share;
    } cases[] = {
        {"every place a player", NetServer::kMaxClients, NetServer::kQueuedBytesBudget / NetServer::kMaxClients},
        {"two players, the rest without a login", 2, SendQueue::kMaxBytes},
    };
    ASSERT_LT(cases[0].share, SendQueue::kMaxBytes);
    std::vector<uint8_t> payload = Pattern(kMaxFramePayload, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RawPeer>> peers;
        std::vector<uint32_t> ids = JoinAll(peers, NetServer::kMaxClients);
        ASSERT_EQ(ids.size(), NetServer::kMaxClients);
        for (size_t i = 0; i < c.loggedIn; ++i) server.MarkLoggedIn(ids[i]);
        const uint32_t stalled = ids[1];
        const size_t disconnectedBefore = DisconnectedIds().size();
        size_t highest = 0;
        ASSERT_TRUE(PumpUntil([&] { return DisconnectedIds().size() > disconnectedBefore; },
                              [&] {
                                  for (int i = 0; i < 16; ++i) {
                                      server.Send(1, zvTestPing, payload.data(), kMaxFramePayload, stalled);
                                      highest = std::max(highest, server.PendingBytes(stalled));
                                  }
                              }));
        EXPECT_EQ(DisconnectedIds().back(), stalled);
        EXPECT_LE(highest, c.share);
        EXPECT_GT(highest, c.share - kMaxFrameSize);
        // The next case starts from an empty server.
        peers.clear();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    }
}

// The logged-in clients share 64 MB of send queues, at most 8 MB each. A player that stopped
// reading while two were logged in has its queue's storage grown to 8 MB; when more log in, the
// smaller share takes back the storage above it, down to the bytes the queue still holds: with 10
// players, 6.4 MB are left; with 32, 2 MB or what it holds.
TEST_F(ServerLimitsTest, QueueGivesBackStorageWhenMorePlayersShareTheBudget) {
    constexpr size_t kLoneShare = 8u << 20;
    const std::vector<uint8_t> payload = Pattern(kMaxFramePayload, 5);
    for (size_t players : {10, 32}) {
        SCOPED_TRACE(players);
        const size_t share = (64u << 20) / players;
        std::vector<std::unique_ptr<RawPeer>> peers;
        std::vector<uint32_t> ids = JoinAll(peers, players);
        ASSERT_EQ(ids.size(), players);
        server.MarkLoggedIn(ids[0]);
        server.MarkLoggedIn(ids[1]);
        const uint32_t stalled = ids[0];
        // Frames for it until its storage has grown to the lone player's share.
        for (int sent = 0; sent < 1000 && server.QueuedMemory() < kLoneShare; ++sent)
            server.Send(1, zvTestPing, payload.data(), kMaxFramePayload, stalled);
        ASSERT_EQ(server.QueuedMemory(), kLoneShare);
        const size_t queued = server.PendingBytes(stalled);
        ASSERT_LT(queued, kLoneShare);

        for (size_t i = 2; i < players; ++i) server.MarkLoggedIn(ids[i]);
        EXPECT_EQ(server.QueuedMemory(), std::max(queued, share));
        EXPECT_EQ(server.PendingBytes(stalled), queued);
        EXPECT_EQ(server.ClientIds().size(), players);

        peers.clear();
        ASSERT_TRUE(PumpUntil([&] { return server.ClientIds().empty(); }, [&] { Update(); }));
    }
}

// The memory the send queues hold stays within their shares, and a connection that has not
// logged in is sent no broadcast: two players that never read and a connection without a login,
// while broadcasts of a size that does not divide the share fill the queues.
TEST_F(ServerLimitsTest, QueuesHoldNoMoreMemoryThanTheirSharesAndBroadcastsReachPlayersOnly) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<uint32_t> ids = JoinAll(peers, 3);
    ASSERT_EQ(ids.size(), 3u);
    server.MarkLoggedIn(ids[0]);
    server.MarkLoggedIn(ids[1]);
    const size_t shares = 2 * std::min(NetServer::kQueuedBytesBudget / 2, SendQueue::kMaxBytes);
    const std::vector<uint8_t> payload = Pattern(1000, 3);
    size_t most = 0;
    ASSERT_TRUE(PumpUntil([&] { return DisconnectedIds().size() >= 2; },
                          [&] {
                              for (int i = 0; i < 256; ++i) {
                                  server.Send(1, zvTestPing, payload.data(), 1000, 0);
                                  most = std::max(most, server.QueuedMemory());
                              }
                          }));
    std::vector<uint32_t> closed = DisconnectedIds();
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<uint32_t>{ids[0], ids[1]}));
    EXPECT_LE(most, shares);
    EXPECT_GT(most, shares / 2);
    std::vector<uint8_t> received;
    EXPECT_TRUE(peers[2]->ReadAvailable(&received));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.ClientIds(), std::vector<uint32_t>{ids[2]});
}

}  // namespace

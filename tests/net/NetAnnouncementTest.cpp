// The server announcement and the client's listening mode. Announcements go to a datagram
// socket on 127.0.0.1 that the test owns, never to a broadcast address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetTestSupport.h"
#include "net/ClientNetDispatcher.h"
#include "net/NetAnnouncement.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/ServerNetDispatcher.h"
#include "platform/os/Rand.h"

namespace {

using namespace nettest;

// A datagram socket on 127.0.0.1 with a port the system picked.
class DatagramSocket {
public:
    // Port 0 lets the system pick; the chosen port is read back in network order and converted by
    // Port().
    DatagramSocket() {
        socket_ = plat::OpenSocket(plat::kSocketDatagram);
        // Non-blocking, so Read returns false at once when no datagram waits rather than stalling
        // the test.
        plat::SetNonBlocking(socket_, true);
        plat::Bind(socket_, Loopback(), 0);
        plat::LocalPort(socket_, &port_);
    }
    ~DatagramSocket() { plat::CloseSocket(socket_); }
    // Copies are deleted so the one socket is closed by one destructor only.
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    uint16_t Port() const { return plat::NetToHostShort(port_); }
    // One waiting datagram, or false.
    bool Read(std::vector<uint8_t>* into) {
        uint8_t bytes[2048];
        int got = plat::ReceiveFrom(socket_, bytes, sizeof(bytes), nullptr, nullptr);
        if (got < 0) return false;
        into->assign(bytes, bytes + got);
        return true;
    }
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
        plat::SendTo(socket_, bytes.data(), static_cast<int>(bytes.size()), Loopback(),
                     plat::HostToNetShort(port));
    }

private:
    plat::SocketHandle socket_;
    uint16_t port_ = 0;
};

// A port nobody listens on right now.
uint16_t FreePort() {
    RawListener probe;
    return probe.Port();
}

// Fills the announcement record as the server session does.
void FillServerInfo(MessageId id, void* data) {
    // Only the announcement request is answered; the fields set here reappear in the datagram at
    // offsets 0, 4, 16 and 80.
    if (id != zvServerMessage) return;
    auto* info = static_cast<ServerInfo*>(data);
    info->word0 = 0xBABE;
    info->word1 = 0xB00B;
    info->name = "zvTestServer";
    for (int i = 0; i < 64; ++i) info->data[i] = static_cast<uint8_t>(i + 1);
}

class AnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.answer = &FillServerInfo;
        dispatcher.SetGameReceiver(&game);
        dispatcher.Attach(&server);
        ASSERT_TRUE(server.SetAnnounceDestination("127.0.0.1", sink.Port()));
    }

    RecordingReceiver game;
    ServerNetDispatcher dispatcher;
    NetServer server;
    DatagramSocket sink;
};

struct CountdownCase {
    const char* name;
    float frameTime;
    int updates;
    std::vector<int> announcing;  // the updates (from 1) that announce
};

class AnnounceCountdownTest : public AnnouncementTest, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(AnnounceCountdownTest, FirstUpdateAnnouncesThenOncePerSecond) {
    ASSERT_TRUE(server.Start("127.0.0.1", 0, true));
    std::vector<int> announcing;
    for (int update = 1; update <= GetParam().updates; ++update) {
        // The server asks the session for its record once per announcement, so a new
        // zvServerMessage marks an announcing update.
        size_t before = game.With(zvServerMessage).size();
        server.Update(GetParam().frameTime);
        if (game.With(zvServerMessage).size() > before) announcing.push_back(update);
    }
    EXPECT_EQ(announcing, GetParam().announcing);
    for (const Received& entry : game.With(zvServerMessage)) {
        EXPECT_EQ(entry.size, sizeof(ServerInfo));
        EXPECT_EQ(entry.extra, 0u);
    }
    // Every announcement left as one datagram.
    std::vector<uint8_t> datagram;
    size_t datagrams = 0;
    // Loopback datagrams may be readable only after Update returns, so the sink is drained until
    // the count matches.
    PumpUntil([&] { return datagrams == announcing.size(); },
              [&] {
                  while (sink.Read(&datagram)) ++datagrams;
              });
    EXPECT_EQ(datagrams, announcing.size());
}

// Half-second frames: after update 1, updates 2 and 3 bring the time to exactly one second without
// announcing and update 4 announces, so a full second must be passed; quarter-second frames
// announce again at update 6, 1.5-second frames at every update, and each case's name becomes the
// test name.
INSTANTIATE_TEST_SUITE_P(Countdown, AnnounceCountdownTest,
                         ::testing::Values(CountdownCase{"HalfSecondFrames", 0.5f, 7, {1, 4, 7}},
                                           CountdownCase{"QuarterSecondFrames", 0.25f, 11, {1, 6, 11}},
                                           CountdownCase{"FramesLongerThanASecond", 1.5f, 3, {1, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnnouncementTest, NothingIsAnnouncedWhenAnnouncingIsOff) {
    ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
    // With announcing off, even three 1.5-second updates announce nothing.
    for (int i = 0; i < 3; ++i) server.Update(1.5f);
    EXPECT_TRUE(game.With(zvServerMessage).empty());
    std::vector<uint8_t> datagram;
    EXPECT_FALSE(sink.Read(&datagram));
}

TEST_F(AnnouncementTest, DatagramCarriesTheSessionsRecordAndTheServersIdAndPort) {
    plat::SeedRand(1);  // the runtime's sequence from its start: 41, 18467, 6334, 26500, ...
    // The session id is expected to be the product of the first four values, wrapping modulo 2^32
    // in unsigned arithmetic.
    uint32_t expectedSession = 41u * 18467u * 6334u * 26500u;
    // A fixed, known port so the field at offset 12 can be compared with it.
    uint16_t port = FreePort();
    ASSERT_TRUE(server.Start("127.0.0.1", port, true));
    EXPECT_EQ(server.SessionId(), expectedSession);
    server.Update(0.1f);

    std::vector<uint8_t> datagram;
    ASSERT_TRUE(PumpUntil([&] { return sink.Read(&datagram); }, [] {}));
    // 144 bytes: word0 at 0, word1 at 4, session at 8, port at 12, the name's 64 bytes from 16 and
    // the data's 64 bytes from 80.
    ASSERT_EQ(datagram.size(), 144u);
    EXPECT_EQ(ReadU32(datagram, 0), 0xBABEu);
    EXPECT_EQ(ReadU32(datagram, 4), 0xB00Bu);
    EXPECT_EQ(ReadU32(datagram, 8), expectedSession);
    EXPECT_EQ(ReadU32(datagram, 12), port);
    // 13 bytes take in the name's terminating NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&datagram[16]), 13),
              std::string("zvTestServer\0", 13));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(datagram[80 + i], i + 1);
}

TEST(AnnouncementRecordTest, NameAndPortSitAtTheirOffsets) {
    ServerInfo info;
    info.name = "zvTestServer";
    ServerAnnouncement datagram = BuildAnnouncement(info, 7, 1413);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&datagram);
    // The port is stored little-endian in the record, not in network order.
    EXPECT_EQ(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | bytes[15] << 24, 1413);
    EXPECT_EQ(std::memcmp(bytes + 16, "zvTestServer", 13), 0);

    info.name = SharedName(std::string(100, 'n').c_str());
    datagram = BuildAnnouncement(info, 7, 1413);
    // A 100-character name keeps 63 characters, leaving the terminator inside its 64-byte field.
    EXPECT_EQ(std::string(datagram.name), std::string(63, 'n'));
}

// A listening client reads one announcement per update: junk is skipped without a word, a real
// one is logged and raised to target 1, and the session's answer (connecting to the server it
// names) ends the listening.
TEST_F(AnnouncementTest, ListeningClientConnectsToTheAnnouncedServer) {
    ASSERT_TRUE(server.Start("127.0.0.1", FreePort(), true));
    NetClient client;
    ClientNetDispatcher clientDispatcher;
    RecordingReceiver clientGame;
    clientDispatcher.SetGameReceiver(&clientGame);
    clientDispatcher.Attach(&client);
    // Port 0: the client listens on a system-picked port, found later with LocalPort().
    ASSERT_TRUE(client.ListenForAnnouncements("127.0.0.1", 0));
    EXPECT_TRUE(client.IsListening());
    EXPECT_FALSE(client.IsConnected());
    ServerInfo heard;
    // The answer connects from inside the delivery; that call is what ends the listening.
    clientGame.answer = [&](MessageId id, void* data) {
        if (id != zvServerMessage) return;
        heard = *static_cast<ServerInfo*>(data);
        client.Connect(heard.address, static_cast<uint16_t>(heard.port));
    };
    zvtest::LogCapture log(0);

    DatagramSocket stranger;
    // 143 bytes is one short of a record; 144 bytes of 'x' are full length but their name has no
    // NUL.
    std::vector<uint8_t> tooShort(143, 'x');
    std::vector<uint8_t> noNul(144, 'x');
    stranger.SendTo(client.LocalPort(), tooShort);
    stranger.SendTo(client.LocalPort(), noNul);
    // Three updates read at most three datagrams, enough for both junk ones, which raise nothing
    // and log nothing.
    for (int i = 0; i < 3; ++i) client.Update(0.1f);
    EXPECT_TRUE(clientGame.received.empty());
    EXPECT_TRUE(log.Lines().empty());

    // Redirects the announcements to the client's listening port.
    server.SetAnnounceDestination("127.0.0.1", client.LocalPort());
    server.Update(0.1f);
    ASSERT_TRUE(
        PumpUntil([&] { return !clientGame.With(zvServerMessage).empty(); }, [&] { client.Update(0.1f); }));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Receiving broadcast message"});
    EXPECT_EQ(heard.word0, 0xBABEu);
    EXPECT_EQ(heard.word1, 0xB00Bu);
    EXPECT_EQ(heard.sessionId, server.SessionId());
    EXPECT_STREQ(heard.address.CStr(), "127.0.0.1");
    EXPECT_EQ(heard.port, server.Port());
    EXPECT_STREQ(heard.name.CStr(), "zvTestServer");
    EXPECT_EQ(heard.data[63], 64);

    EXPECT_FALSE(client.IsListening());
    EXPECT_TRUE(client.IsConnected());
    // The server must see the connection the client opened from the announcement.
    ASSERT_TRUE(PumpUntil([&] { return !server.ClientIds().empty(); }, [&] { server.Update(0.1f); }));
}

}  // namespace

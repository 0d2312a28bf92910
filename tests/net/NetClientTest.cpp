// The client transport over real sockets on 127.0.0.1, against a plain socket standing in for
// the server: connecting by address or name, frames cut across reads, a lost or misbehaving
// server closing the connection, and sends that the socket cannot take at once.
#include <gtest/gtest.h>

#include <vector>

#include "NetTestSupport.h"
#include "net/ClientNetDispatcher.h"
#include "net/NetClient.h"

namespace {

using namespace nettest;

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.step = &step;
        dispatcher.SetGameReceiver(&game);
        dispatcher.Attach(&client);
    }

    // Connects the client to the listener and takes the server's end into `server`.
    void ConnectTo(const char* host) {
        ASSERT_TRUE(client.Connect(host, listener.Port()));
        listener.AcceptInto(&server);
        plat::SetNoDelay(server.Socket(), true);
    }

    void Update() {
        ++step;
        client.Update(0.02f);
    }

    RecordingReceiver game;
    ClientNetDispatcher dispatcher;
    NetClient client;
    RawListener listener;
    RawPeer server;
    int step = 0;
};

TEST_F(ClientTest, ConnectsByNameAndDeliversFramesSplitInsideTheHeader) {
    ConnectTo("localhost");
    EXPECT_TRUE(client.IsConnected());
    std::vector<uint8_t> frame = Frame(1, zvTestPing, Bytes("hello"));
    server.Write(std::vector<uint8_t>(frame.begin(), frame.begin() + 7));
    Update();
    EXPECT_TRUE(game.received.empty());
    server.Write(std::vector<uint8_t>(frame.begin() + 7, frame.end()));
    ASSERT_TRUE(PumpUntil([&] { return !game.received.empty(); }, [&] { Update(); }));
    ASSERT_EQ(game.received.size(), 1u);
    EXPECT_EQ(game.received[0].id, zvTestPing);
    EXPECT_EQ(game.received[0].payload, Bytes("hello"));
    EXPECT_EQ(game.received[0].extra, 0u);
}

TEST_F(ClientTest, ConnectFailsWhenRefused) {
    uint16_t closedPort = 0;
    {
        RawListener gone;
        closedPort = gone.Port();
    }
    EXPECT_FALSE(client.Connect("127.0.0.1", closedPort));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.Send(1, zvTestPing, nullptr, 0), -1);
}

// A frame with an impossible length closes the connection; the frame before it still arrives.
TEST_F(ClientTest, BadLengthClosesTheConnection) {
    ConnectTo("127.0.0.1");
    std::vector<uint8_t> stream = Frame(1, zvTestPing, Bytes("fine"));
    std::vector<uint8_t> bad = FrameWithLength(1, zvTestPong, Bytes("junk"), 70000);
    stream.insert(stream.end(), bad.begin(), bad.end());
    server.Write(stream);
    ASSERT_TRUE(PumpUntil([&] { return !client.IsConnected(); }, [&] { Update(); }));
    EXPECT_EQ(game.With(zvTestPing).size(), 1u);
    EXPECT_TRUE(game.With(zvTestPong).empty());
    EXPECT_TRUE(server.WaitClosed());
}

TEST_F(ClientTest, ServerClosingClosesTheConnection) {
    ConnectTo("127.0.0.1");
    server.Close();
    ASSERT_TRUE(PumpUntil([&] { return !client.IsConnected(); }, [&] { Update(); }));
    // Sending on the closed connection fails without a signal.
    EXPECT_EQ(client.Send(0, zvTestPing, "x", 1), -1);
}

// A handler that reconnects in the middle of a delivery: the rest of the old connection's
// buffer is not delivered, and the new connection starts empty.
TEST_F(ClientTest, ReconnectDuringDeliveryStopsTheOldStream) {
    ConnectTo("127.0.0.1");
    std::vector<uint8_t> stream = Frame(1, zvTestPing, Bytes("first"));
    std::vector<uint8_t> second = Frame(1, zvTestPing, Bytes("stale"));
    stream.insert(stream.end(), second.begin(), second.end());
    RawPeer newServer;
    game.action = [&](const Received& entry) {
        if (entry.payload == Bytes("first")) {
            ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
            listener.AcceptInto(&newServer);
        }
    };
    server.Write(stream);
    ASSERT_TRUE(PumpUntil([&] { return !game.received.empty(); }, [&] { Update(); }));
    newServer.Write(Frame(1, zvTestPong, Bytes("fresh")));
    ASSERT_TRUE(PumpUntil([&] { return !game.With(zvTestPong).empty(); }, [&] { Update(); }));
    ASSERT_EQ(game.received.size(), 2u);
    EXPECT_EQ(game.received[0].payload, Bytes("first"));
    EXPECT_EQ(game.received[1].payload, Bytes("fresh"));
}

TEST_F(ClientTest, SendLargerThanTheSocketBufferArrivesWhole) {
    ConnectTo("127.0.0.1");
    constexpr uint32_t kSize = 50000;
    uint32_t sent = 0;
    while (client.PendingBytes() == 0 && sent < 2000) {
        std::vector<uint8_t> payload = Pattern(kSize, sent);
        EXPECT_EQ(client.Send(sent, zvTestPong, payload.data(), kSize), static_cast<int>(kSize + 12));
        ++sent;
    }
    ASSERT_GT(client.PendingBytes(), 0u) << "the socket never refused a frame";
    for (int i = 0; i < 3; ++i, ++sent) {
        std::vector<uint8_t> payload = Pattern(kSize, sent);
        client.Send(sent, zvTestPong, payload.data(), kSize);
    }

    std::vector<uint8_t> stream;
    std::vector<ParsedFrame> frames;
    ASSERT_TRUE(PumpUntil(
        [&] {
            frames = ParseStream(stream);
            return frames.size() >= sent;
        },
        [&] {
            Update();
            server.ReadAvailable(&stream);
        },
        [&] { return stream.size(); }));
    ASSERT_EQ(frames.size(), sent);
    for (uint32_t i = 0; i < sent; ++i) {
        EXPECT_EQ(frames[i].target, i);
        EXPECT_TRUE(frames[i].payload == Pattern(kSize, i)) << "frame " << i;
    }
    EXPECT_EQ(client.PendingBytes(), 0u);
    EXPECT_TRUE(client.IsConnected());
}

}  // namespace

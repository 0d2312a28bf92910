// The network dispatchers over a real connection between a NetServer and a NetClient on
// 127.0.0.1: handle numbering, delivery by target handle with the sender's client id on the
// server, the session targets 0 and 1, dropped frames, and the delivery check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "net/ClientNetDispatcher.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/ServerNetDispatcher.h"

namespace {

using namespace nettest;

TEST(NetDispatcherHandles, CountersStartAtThreeAndAtTheTopBit) {
    ServerNetDispatcher server;
    ClientNetDispatcher client;
    EXPECT_EQ(server.AllocateHandle(), 3u);
    EXPECT_EQ(server.AllocateHandle(), 4u);
    EXPECT_EQ(client.AllocateHandle(), 0x80000000u);
    EXPECT_EQ(client.AllocateHandle(), 0x80000001u);
}

TEST(NetDispatcherHandles, AttachLinksBothWaysAndDestructionUnlinks) {
    NetServer server;
    NetClient client;
    {
        ServerNetDispatcher serverDispatcher;
        ClientNetDispatcher clientDispatcher;
        serverDispatcher.Attach(&server);
        clientDispatcher.Attach(&client);
        EXPECT_EQ(server.Owner(), &serverDispatcher);
        EXPECT_EQ(serverDispatcher.Server(), &server);
        EXPECT_EQ(client.Owner(), &clientDispatcher);
        EXPECT_EQ(clientDispatcher.Client(), &client);
    }
    EXPECT_EQ(server.Owner(), nullptr);
    EXPECT_EQ(client.Owner(), nullptr);
}

class NetDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        serverDispatcher.SetGameReceiver(&serverGame);
        serverDispatcher.Attach(&server);
        clientDispatcher.SetGameReceiver(&clientGame);
        clientDispatcher.Attach(&client);
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
        ASSERT_TRUE(client.Connect("127.0.0.1", server.ListenPort()));
        ASSERT_TRUE(PumpUntil([&] { return !server.ClientIds().empty(); }, [&] { Update(); }));
        clientId = server.ClientIds()[0];
        // As the session does at the login: broadcasts reach logged-in clients only.
        server.MarkLoggedIn(clientId);
    }

    void Update() {
        server.Update(0.02f);
        client.Update(0.02f);
    }

    // Sends a marker both ways and updates until both game receivers have it: everything sent
    // before has been delivered or dropped by then.
    void Settle() {
        uint8_t byte = 0;
        clientDispatcher.Send(0, zvTestPong, &byte, 1);
        serverDispatcher.Send(1, zvTestPong, &byte, 1, 0);
        ASSERT_TRUE(PumpUntil(
            [&] { return !serverGame.With(zvTestPong).empty() && !clientGame.With(zvTestPong).empty(); },
            [&] { Update(); }));
    }

    static std::vector<std::string> Pings(const RecordingReceiver& receiver) {
        std::vector<std::string> texts;
        for (const Received& entry : receiver.With(zvTestPing))
            texts.emplace_back(entry.payload.begin(), entry.payload.end());
        return texts;
    }

    void SendToServer(uint32_t target, const char* text) {
        clientDispatcher.Send(target, zvTestPing, text,
                              static_cast<uint32_t>(std::char_traits<char>::length(text)));
    }
    void SendToClient(uint32_t target, const char* text) {
        serverDispatcher.Send(target, zvTestPing, text,
                              static_cast<uint32_t>(std::char_traits<char>::length(text)), 0);
    }

    RecordingReceiver serverGame;
    RecordingReceiver clientGame;
    ServerNetDispatcher serverDispatcher;
    ClientNetDispatcher clientDispatcher;
    NetServer server;
    NetClient client;
    uint32_t clientId = 0;
};

TEST_F(NetDispatcherTest, ConnectMessageReachesTheServerSession) {
    std::vector<Received> connects = serverGame.With(zvConnectMessage);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(clientId, 3u);
    EXPECT_EQ(connects[0].extra, 3u);
}

// Frames from the client reach the server session (target 0) or the entity with the target
// handle, always with the sender's client id; a removed entity's handle reaches nobody.
TEST_F(NetDispatcherTest, ServerDeliversByHandleWithTheSendersId) {
    RecordingReceiver entity;
    RecordingReceiver removed;
    serverDispatcher.AddWithNewHandle(&entity);
    uint32_t entityHandle = entity.Handle();
    serverDispatcher.AddWithNewHandle(&removed);
    uint32_t removedHandle = removed.Handle();
    serverDispatcher.Remove(&removed);
    entity.received.clear();
    removed.received.clear();

    SendToServer(0, "to the session");
    SendToServer(entityHandle, "to the entity");
    SendToServer(removedHandle, "to a removed entity");
    Settle();

    EXPECT_EQ(Pings(serverGame), std::vector<std::string>{"to the session"});
    EXPECT_EQ(serverGame.With(zvTestPing)[0].extra, clientId);
    EXPECT_EQ(Pings(entity), std::vector<std::string>{"to the entity"});
    EXPECT_EQ(entity.received[0].extra, clientId);
    EXPECT_TRUE(removed.received.empty());
}

// Frames from the server reach the client session (target 1) or the entity with the handle,
// with extra 0; target 0 is dropped on the client even though a receiver holds handle 0.
TEST_F(NetDispatcherTest, ClientDeliversByHandleAndDropsTargetZero) {
    RecordingReceiver serverProxy;
    RecordingReceiver entity;
    clientDispatcher.Add(&serverProxy, 0);
    clientDispatcher.Add(&entity, 7);
    serverProxy.received.clear();
    entity.received.clear();

    SendToClient(1, "to the session");
    SendToClient(7, "to the entity");
    SendToClient(0, "to handle zero");
    SendToClient(8, "to nobody");
    Settle();

    EXPECT_EQ(Pings(clientGame), std::vector<std::string>{"to the session"});
    EXPECT_EQ(clientGame.With(zvTestPing)[0].extra, 0u);
    EXPECT_EQ(Pings(entity), std::vector<std::string>{"to the entity"});
    EXPECT_EQ(entity.received[0].extra, 0u);
    EXPECT_TRUE(serverProxy.received.empty());
}

struct CheckCall {
    MessageReceiver* receiver;
    uint32_t target;
    MessageId id;
    uint32_t size;
    uint32_t clientId;
};

// Refuses zvTestPing; records what it was asked.
bool RefusePing(void* context, MessageReceiver* receiver, uint32_t target, MessageId id, void* data, uint32_t size,
                uint32_t clientId) {
    static_cast<std::vector<CheckCall>*>(context)->push_back({receiver, target, id, size, clientId});
    return id != zvTestPing;
}

// Every arriving frame passes the delivery check with the receiver it would reach; refused
// frames are not delivered. Messages the transport raises itself do not pass it.
TEST_F(NetDispatcherTest, DeliveryCheckDecidesAboutArrivingFrames) {
    std::vector<CheckCall> serverCalls;
    std::vector<CheckCall> clientCalls;
    serverDispatcher.SetDeliveryCheck(&RefusePing, &serverCalls);
    clientDispatcher.SetDeliveryCheck(&RefusePing, &clientCalls);

    SendToServer(0, "refused");
    SendToClient(1, "refused");
    Settle();
    EXPECT_TRUE(serverGame.With(zvTestPing).empty());
    EXPECT_TRUE(clientGame.With(zvTestPing).empty());
    ASSERT_EQ(serverCalls.size(), 2u);
    EXPECT_EQ(serverCalls[0].receiver, &serverGame);
    EXPECT_EQ(serverCalls[0].target, 0u);
    EXPECT_EQ(serverCalls[0].id, zvTestPing);
    EXPECT_EQ(serverCalls[0].size, 7u);
    EXPECT_EQ(serverCalls[0].clientId, clientId);
    ASSERT_EQ(clientCalls.size(), 2u);
    EXPECT_EQ(clientCalls[0].receiver, &clientGame);
    EXPECT_EQ(clientCalls[0].target, 1u);
    EXPECT_EQ(clientCalls[0].clientId, 0u);

    // The disconnect raised by the transport is delivered without being checked.
    client.Close();
    ASSERT_TRUE(PumpUntil([&] { return !serverGame.With(zvDisconnectMessage).empty(); }, [&] { Update(); }));
    EXPECT_EQ(serverCalls.size(), 2u);
}

// A handler that answers from inside a delivery: the reply travels while the frame that caused
// it is still being delivered.
TEST_F(NetDispatcherTest, HandlerCanReplyDuringDelivery) {
    serverGame.action = [&](const Received& entry) {
        if (entry.id == zvTestPing)
            serverDispatcher.Send(1, zvTestPing, entry.payload.data(), entry.size, entry.extra);
    };
    SendToServer(0, "echo");
    ASSERT_TRUE(PumpUntil([&] { return !clientGame.With(zvTestPing).empty(); }, [&] { Update(); }));
    EXPECT_EQ(Pings(clientGame), std::vector<std::string>{"echo"});
}

}  // namespace

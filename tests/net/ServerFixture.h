// The server transport tests' fixture: a NetServer listening on a port of 127.0.0.1 that the
// system picks, attached to a dispatcher whose game receiver records what the server raises.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "NetTestSupport.h"
#include "net/NetServer.h"
#include "net/ServerNetDispatcher.h"

namespace nettest {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        game.step = &step;
        dispatcher.SetGameReceiver(&game);
        dispatcher.Attach(&server);
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
        port = server.ListenPort();
        ASSERT_NE(port, 0);
    }

    void Update() {
        ++step;
        server.Update(0.02f);
    }

    // The client ids of the zvDisconnectMessage the server raised, in order; each payload must
    // name the client the extra word names.
    std::vector<uint32_t> DisconnectedIds() const {
        std::vector<uint32_t> ids;
        for (const Received& entry : game.With(zvDisconnectMessage)) {
            EXPECT_EQ(entry.size, 4u);
            EXPECT_EQ(ReadU32(entry.payload), entry.extra);
            ids.push_back(entry.extra);
        }
        return ids;
    }

    RecordingReceiver game;
    ServerNetDispatcher dispatcher;
    NetServer server;
    int step = 0;
    uint16_t port = 0;
};

}  // namespace nettest

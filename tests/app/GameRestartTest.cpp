// Leaving a game and starting another on the same server and client applications (what the load
// screen does for every game after the first), with the demo world over TCP on a free port of
// 127.0.0.1: after each restart neither side keeps an entity of the old game (choppers, enemies,
// rockets, the old mission), the number of receivers on each side (the server's session objects
// of departed connections aside) is the same after every restart, and the new game brings the
// player's chopper back.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/server/ServerApp.h"
#include "net/NetTestSupport.h"
#include "game/DemoGameFixture.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/DemoWorld.h"

namespace {

constexpr float kFrameTime = 0.02f;

class GameRestartTest : public zvtest::DemoGameTest {
protected:
    void SetUp() override {
        StartDemoGame();
    }
    void TearDown() override {
        StopDemoGame();
    }
    void Frame() {
        server->Step(kFrameTime);
        client->Step(kFrameTime);
    }
    zvChopper_C* Local() const { return client->Mission() != nullptr ? client->Mission()->LocalChopper() : nullptr; }
    static size_t Named(const std::vector<MessageReceiver*>& receivers, const char* name) {
        size_t n = 0;
        for (MessageReceiver* r : receivers) n += r->GetName() == name ? 1 : 0;
        return n;
    }
};

TEST_F(GameRestartTest, NoEntityOfTheOldGameSurvivesARestartOnEitherSide) {
    // What a game adds on each side and a restart must take away again.
    const char* const clientEntities[] = {"zvChopper_C",      "zvChainGun_C", "zvRocketLauncher_C", "zvEnemyFighter_C",
                                          "zvRocket_C",       "zvBomb_C",     "zvPickup_C",         "zvExplosion_C",
                                          "zvBaseMission_C",  "zvScoreMission_C"};
    const char* const serverEntities[] = {"zvChopper_S", "zvEnemyFighter_S", "zvRocket_S", "zvBomb_S",
                                          "zvPickup_S",  "zvExplosion_S",    "zvBullet_S"};
    std::vector<size_t> serverCounts;
    std::vector<size_t> clientCounts;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(nettest::PumpUntil([&] { return Local() != nullptr; }, [&] { Frame(); }));
        for (int i = 0; i < 100; ++i) Frame();
        if (round == 2) break;

        server->Restart();
        client->Restart();
        const std::vector<MessageReceiver*> onServer = server->Game().Dispatcher().Receivers();
        const std::vector<MessageReceiver*> onClient = client->Game().Dispatcher().Receivers();
        for (const char* name : clientEntities) EXPECT_EQ(Named(onClient, name), 0u) << name;
        for (const char* name : serverEntities) EXPECT_EQ(Named(onServer, name), 0u) << name;
        // The session object of each departed connection stays on the server by design; all the
        // rest is counted.
        serverCounts.push_back(onServer.size() - Named(onServer, "zvClientGame_S"));
        clientCounts.push_back(onClient.size());
    }
    EXPECT_EQ(serverCounts[0], serverCounts[1]);
    EXPECT_EQ(clientCounts[0], clientCounts[1]);
}

}  // namespace

// The deathmatch mission in a whole game over TCP on 127.0.0.1: a server application running the
// deathmatch server mission and a client application on the demo world and chopper types. The
// login's mission kind gives the client the deathmatch client half; a second player joins on the
// server; the kills the server books reach the client's scoreboard through zvDMScore, each with
// its log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "LogCapture.h"
#include "game/DemoGameFixture.h"
#include "game/chopper/zvChopper_C.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvDMMission_C.h"
#include "game/mission/zvDMMission_S.h"
#include "net/NetTestSupport.h"

namespace {

constexpr float kFrameTime = 0.02f;
constexpr uint32_t kOtherClient = 0x7FFF0000u;  // a client id no connection has

class DMMissionGameTest : public zvtest::DemoGameTest {
protected:
    void SetUp() override {
        SetServerMissionMaker([]() -> zvBaseMission_S* { return new zvDMMission_S(); });
        StartDemoGame();
    }
    void TearDown() override {
        StopDemoGame();
        SetServerMissionMaker(nullptr);
    }
    void Frame() {
        server->Step(kFrameTime);
        client->timeActive = 10.0f;
        client->Step(kFrameTime);
    }
    bool FramesUntil(const std::function<bool()>& done) {
        return nettest::PumpUntil(done, [&] { Frame(); });
    }
    zvChopper_C* Local() const {
        return client->Mission() != nullptr ? client->Mission()->LocalChopper() : nullptr;
    }
    const ClientPlayerEntry* ClientPlayer(uint32_t handle) const {
        for (const ClientPlayerEntry& entry : client->Mission()->Players())
            if (entry.handle == handle) return &entry;
        return nullptr;
    }
    void Report(uint32_t killer, uint32_t victim) {
        KillRecord kill{killer, victim, 5000};
        server->Mission()->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
    }
};

TEST_F(DMMissionGameTest, ServerKillsReachTheClientsScoreboard) {
    ASSERT_TRUE(FramesUntil([&] { return Local() != nullptr; }));
    ASSERT_NE(dynamic_cast<zvDMMission_S*>(server->Mission()), nullptr);
    ASSERT_NE(dynamic_cast<zvDMMission_C*>(client->Mission()), nullptr)
        << "mission kind 1 makes the deathmatch client half";

    // A second player joins on the server; its chopper reaches this client as another player.
    ChopperRequest request{};
    std::snprintf(request.name, sizeof(request.name), "%s", "Rival");
    server->Mission()->HandleMessage(zvRequestChopper, &request, sizeof(request), kOtherClient);
    ASSERT_EQ(server->Mission()->Players().size(), 2u);
    const uint32_t rival = server->Mission()->Players()[1].chopper->Handle();
    const uint32_t local = Local()->Handle();
    ASSERT_TRUE(FramesUntil([&] { return ClientPlayer(rival) != nullptr; }));

    zvtest::LogCapture log(0);
    for (int i = 0; i < 3; ++i) Report(local, rival);
    Report(local, local);
    ASSERT_TRUE(FramesUntil([&] { return ClientPlayer(local)->deaths == 1; }));

    const struct {
        const char* what;
        uint32_t handle;
        int32_t frags, kills, deaths;
    } players[] = {
        {"local: 3 kills and a suicide", local, 2, 3, 1},
        {"rival: killed 3 times", rival, 0, 0, 3},
    };
    for (const auto& p : players) {
        SCOPED_TRACE(p.what);
        const ClientPlayerEntry* entry = ClientPlayer(p.handle);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->frags, p.frags);
        EXPECT_EQ(entry->kills, p.kills);
        EXPECT_EQ(entry->deaths, p.deaths);
    }
    EXPECT_EQ(log.Count("Varnel killed Rival"), 3);
    EXPECT_EQ(log.Count("Varnel killed his own dumb self"), 1);
}

}  // namespace

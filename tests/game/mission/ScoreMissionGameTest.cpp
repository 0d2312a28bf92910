// The score mission in a whole game over TCP on 127.0.0.1: a server application and a client
// application on the demo world and chopper types. The client gets the score mission's client
// half, learns its level from the server, keeps the points of a kill the server reports, and the
// "NEXTMISSION" command typed on the client moves the server to level 2 and, typed again, ends the
// game: the client then hands on exactly one high-score entry of the run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/chopper/zvChopper_S.h"
#include "game/client/ClientApp.h"
#include "game/hud/HighScoreEntry.h"
#include "game/mission/zvScoreMission_C.h"
#include "game/mission/zvScoreMission_S.h"
#include "game/server/ServerApp.h"
#include "net/NetTestSupport.h"
#include "game/DemoGameFixture.h"
#include "zvgen/DemoCameraPresets.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/DemoWorld.h"

namespace {

constexpr float kFrameTime = 0.02f;

std::vector<HighScoreEntry> handedOn;
void Receive(const HighScoreEntry& entry) {
    handedOn.push_back(entry);
}

class ScoreMissionGameTest : public zvtest::DemoGameTest {
protected:
    void SetUp() override {
        handedOn.clear();
        SetHighScoreReceiver(&Receive);
        StartDemoGame();
    }
    void TearDown() override {
        StopDemoGame();
        SetHighScoreReceiver(nullptr);
    }
    void Frame() {
        server->Step(kFrameTime);
        client->timeActive = 10.0f;
        client->Step(kFrameTime);
    }
    bool FramesUntil(const std::function<bool()>& done) { return nettest::PumpUntil(done, [&] { Frame(); }); }
    zvScoreMission_C* ClientMission() const { return dynamic_cast<zvScoreMission_C*>(client->Mission()); }
    zvScoreMission_S* ServerMission() const { return dynamic_cast<zvScoreMission_S*>(server->Mission()); }
    zvChopper_C* Local() const { return client->Mission() != nullptr ? client->Mission()->LocalChopper() : nullptr; }
};

TEST_F(ScoreMissionGameTest, NextMissionTwiceReachesLevelTwoThenEndsTheRunWithOneEntry) {
    ASSERT_TRUE(FramesUntil([&] { return Local() != nullptr; }));
    zvScoreMission_C* mission = ClientMission();
    ASSERT_NE(mission, nullptr) << "a score mission login makes the score mission's client half";
    ASSERT_NE(ServerMission(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return mission->Level() == 1; }));
    EXPECT_EQ(mission->Quota(), 2000);
    EXPECT_EQ(mission->StartPoint().z, ServerMission()->StartPoint().z);

    // A kill the server books reaches the client's player list with its points.
    KillRecord kill{Local()->Handle(), 0x7FFFFF00u, 700};
    ServerMission()->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
    ASSERT_TRUE(FramesUntil([&] { return mission->LocalPoints() == 700; }));

    ASSERT_TRUE(client->ExecuteCommand("NEXTMISSION", ""));
    ASSERT_TRUE(FramesUntil([&] { return mission->Level() == 2; }));
    EXPECT_EQ(ServerMission()->Level(), 2);
    EXPECT_EQ(mission->Quota(), 5200);
    EXPECT_EQ(mission->MissionNumber(), 2);
    EXPECT_TRUE(handedOn.empty());

    ASSERT_TRUE(client->ExecuteCommand("NEXTMISSION", ""));
    ASSERT_TRUE(FramesUntil([&] { return !handedOn.empty(); }));
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(handedOn.size(), 1u);
    ASSERT_NE(Local(), nullptr);
    EXPECT_STREQ(handedOn[0].chopper.CStr(), Local()->Type()->name.CStr());
    EXPECT_NE(handedOn[0].chopper.Length(), 0);
    EXPECT_EQ(handedOn[0].level, 2);
    EXPECT_EQ(handedOn[0].score, 700);
    EXPECT_STREQ(handedOn[0].name.CStr(), "");
}

// "GOD" typed on the client makes this client's chopper invulnerable on the server; typed again,
// mortal as before.
TEST_F(ScoreMissionGameTest, GodCommandTogglesTheServerChopper) {
    ASSERT_TRUE(FramesUntil([&] { return Local() != nullptr; }));
    ASSERT_EQ(ServerMission()->Players().size(), 1u);
    const zvChopper_S* chopper = ServerMission()->Players()[0].chopper;
    ASSERT_NE(chopper, nullptr);
    ASSERT_FALSE(chopper->God());
    ASSERT_TRUE(client->ExecuteCommand("GOD", ""));
    ASSERT_TRUE(FramesUntil([&] { return chopper->God(); }));
    ASSERT_TRUE(client->ExecuteCommand("GOD", ""));
    ASSERT_TRUE(FramesUntil([&] { return !chopper->God(); }));
}

}  // namespace

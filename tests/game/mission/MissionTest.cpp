// The server missions in a session without a network: chopper requests (one chopper per
// client, none without a chopper type), respawn with and without lives, god mode, removing a
// departed client's player, and the deathmatch kill bookkeeping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "game/mission/zvBaseMission_S.h"
#include "game/mission/zvDMMission_S.h"
#include "game/rules/DamageRules.h"
#include "game/session/SessionHandles.h"
#include "game/session/zvServerGame.h"

namespace {

using zvtest::LogCapture;
using zvtest::TempDir;

// Each test gets a fresh temporary directory, a server game and a deathmatch server mission, with
// exactly two chopper type folders, Hawk and Viper, for type lookups.
class MissionTest : public ::testing::Test {
protected:
    // The cached chopper types are cleared before the folders are made, so only these two types
    // are found. The damage table is filled before any test calls Kill.
    void SetUp() override {
        ClearChopperTypesForTests();
        std::filesystem::create_directories("Choppers/Hawk");
        std::filesystem::create_directories("Choppers/Viper");
        FillDamageTable();
        mission = new zvDMMission_S();
        // The mission is registered under kMissionHandle in the game's dispatcher, which is why
        // new choppers report that dispatcher as their owner.
        game.Dispatcher().Add(mission, kMissionHandle);
    }
    // RemoveAllPlayers only queues the choppers for deletion, as RemovePlayer's PendingCount
    // shows, so DeletePending must run before the mission itself is deleted.
    void TearDown() override {
        mission->RemoveAllPlayers();
        game.Dispatcher().DeletePending();
        delete mission;
        ClearChopperTypesForTests();
    }

    // Returns the chopper only if the player list grew. A refused request, such as a second one
    // from the same client, returns nullptr.
    zvChopper_S* Request(uint32_t clientId, uint32_t typeId = 0, const char* name = "Varnel") {
        ChopperRequest request{};
        std::snprintf(request.name, sizeof(request.name), "%s", name);
        request.typeId = typeId;
        const size_t before = mission->Players().size();
        mission->HandleMessage(zvRequestChopper, &request, sizeof(request), clientId);
        return mission->Players().size() > before ? mission->Players().back().chopper : nullptr;
    }
    // Used for messages whose payload these tests don't need. Only the client id picks which
    // player's chopper is affected.
    void Send(MessageId id, uint32_t clientId) {
        DummyPayload dummy{0};
        mission->HandleMessage(id, &dummy, sizeof(dummy), clientId);
    }
    // 100000 bullet damage is far above the 150 health seen on a Viper, so one call kills any
    // chopper here.
    void Kill(zvChopper_S* chopper) {
        DamageInfo damage{100000.0f, static_cast<int32_t>(kDamageBullet), 0};
        chopper->HandleMessage(zvDamage, &damage, sizeof(damage), 0);
    }
    // A killer handle of 0 stands for no player. Points are signed, so a negative value takes
    // points away.
    void Report(uint32_t killer, uint32_t victim, int32_t points) {
        KillRecord kill{killer, victim, points};
        mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
    }

    TempDir dir;
    zvServerGame game;
    zvBaseMission_S* mission = nullptr;
};

TEST_F(MissionTest, FirstRequestMakesAChopperWithTwoLivesAndOnlyOnePerClient) {
    EXPECT_EQ(mission->MissionKind(), zvBaseMission_S::kKindDeathmatch);
    // Type ids come from the folder path, written with a backslash.
    const uint32_t viper = ChopperTypeId("Choppers\\Viper");
    zvChopper_S* chopper = Request(5, viper, "Pilot");
    ASSERT_NE(chopper, nullptr);
    EXPECT_EQ(chopper->Owner(), &game.Dispatcher());
    EXPECT_EQ(chopper->Lives(), 2);
    EXPECT_EQ(chopper->Position().y, 100.0f);
    EXPECT_EQ(chopper->Position().x, 0.0f);
    EXPECT_EQ(chopper->OwnerClientId(), 5u);
    EXPECT_STREQ(chopper->Type()->name.CStr(), "Viper");
    EXPECT_STREQ(chopper->Request().name, "Pilot");
    EXPECT_EQ(chopper->Health(), 150.0f);

    LogCapture log(2);
    // Client 5 already has a chopper, so this request is refused with a log line and the player
    // count stays 1.
    EXPECT_EQ(Request(5), nullptr);
    EXPECT_TRUE(log.Contains("it has a chopper"));
    EXPECT_EQ(mission->Players().size(), 1u);
    // An unknown type id takes the first type.
    zvChopper_S* other = Request(6, 0xDEADu);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->Type()->name.CStr(), "Hawk");
}

// Respawn: nothing while alive; at (0, 100, 0) while lives remain; with none left the client's
// game ends and the wreck stays.
TEST_F(MissionTest, RespawnUsesUpTheLives) {
    zvChopper_S* chopper = Request(5);
    ASSERT_NE(chopper, nullptr);
    Send(zvMissionRespawn, 5);
    EXPECT_EQ(chopper->Lives(), 2);

    // Each respawn uses up one life: lives go 2, then 1, then 0. After the third kill no life is
    // left, so the chopper stays dead.
    for (int lives = 1; lives >= 0; --lives) {
        Kill(chopper);
        ASSERT_TRUE(chopper->IsDead());
        Send(zvMissionRespawn, 6);  // another client's request does nothing to it
        EXPECT_TRUE(chopper->IsDead());
        Send(zvMissionRespawn, 5);
        EXPECT_FALSE(chopper->IsDead());
        EXPECT_EQ(chopper->Lives(), lives);
        EXPECT_EQ(chopper->Position().y, 100.0f);
    }
    Kill(chopper);
    Send(zvMissionRespawn, 5);
    EXPECT_TRUE(chopper->IsDead());
    EXPECT_EQ(chopper->Lives(), 0);
}

TEST_F(MissionTest, GodTogglesOnlyTheSendersChopper) {
    zvChopper_S* mine = Request(5);
    zvChopper_S* theirs = Request(6);
    Send(zvGodCheat, 5);
    EXPECT_TRUE(mine->God());
    EXPECT_FALSE(theirs->God());
    Send(zvGodCheat, 5);
    EXPECT_FALSE(mine->God());
}

TEST_F(MissionTest, RemovePlayerDestroysThatClientsChopperOnly) {
    Request(5);
    zvChopper_S* stays = Request(6);
    // Client 9 has no player, so nothing changes.
    mission->RemovePlayer(9);
    EXPECT_EQ(mission->Players().size(), 2u);
    mission->RemovePlayer(5);
    ASSERT_EQ(mission->Players().size(), 1u);
    EXPECT_EQ(mission->Players()[0].chopper, stays);
    // The removed chopper is queued for deletion rather than freed at once, and it is deleted
    // here.
    EXPECT_EQ(game.Dispatcher().PendingCount(), 1);
    game.Dispatcher().DeletePending();
}

// Killer and victim are player indices, or -1 for no player, or -2 for a building handle. The
// expected values are absolute, which works because every case starts from new players.
struct KillCase {
    const char* what;
    int killer;  // index of the player, -1 no player, -2 a building handle
    int victim;
    int32_t points;
    int32_t killerPoints, killerFrags, killerKills, victimDeaths, victimFrags;
};

TEST_F(MissionTest, DeathmatchKeepsKillsFragsDeathsAndSignedPoints) {
    const std::vector<KillCase> cases = {
        {"player kills player", 0, 1, 5000, 5000, 1, 1, 1, 0},
        {"suicide", 0, 0, 5000, -5000, -1, 0, 1, -1},
        {"killed by no player", -1, 1, 5000, 0, 0, 0, 1, 0},
        {"player destroys a building", 0, -2, -100, -100, 0, 0, 0, 0},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing and deleting the old players resets every count. Players 0 and 1 are then
        // clients 5 and 6.
        mission->RemoveAllPlayers();
        game.Dispatcher().DeletePending();
        zvChopper_S* players[2] = {Request(5), Request(6)};
        auto handle = [&](int who) -> uint32_t {
            if (who >= 0) return players[who]->Handle();
            // -1 maps to handle 0 and -2 maps to 9999, a handle no player has.
            return who == -1 ? 0u : 9999u;
        };
        Report(handle(c.killer), handle(c.victim), c.points);
        // When the killer is no player this falls back to index 0, but its fields are checked only
        // for killer >= 0. For a suicide the same entry gets -5000 points, -1 frag, 0 kills and 1
        // death.
        const PlayerEntry& k = mission->Players()[c.killer >= 0 ? static_cast<size_t>(c.killer) : 0];
        if (c.killer >= 0) {
            EXPECT_EQ(k.points, c.killerPoints);
            EXPECT_EQ(k.frags, c.killerFrags);
            EXPECT_EQ(k.kills, c.killerKills);
        }
        if (c.victim >= 0) {
            const PlayerEntry& v = mission->Players()[static_cast<size_t>(c.victim)];
            EXPECT_EQ(v.deaths, c.victimDeaths);
            // For a suicide the frags were already checked on the killer's entry.
            if (c.victim != c.killer) EXPECT_EQ(v.frags, c.victimFrags);
        }
    }
}

// Only an empty Choppers folder exists, so no type is found. The request must be refused and
// logged by two messages.
TEST(MissionWithoutTypes, RequestIsRefusedWithAnError) {
    TempDir dir;
    ClearChopperTypesForTests();
    std::filesystem::create_directories("Choppers");
    zvServerGame game;
    LogCapture log(3);
    zvBaseMission_S mission;
    game.Dispatcher().Add(&mission, kMissionHandle);
    ChopperRequest request{};
    mission.HandleMessage(zvRequestChopper, &request, sizeof(request), 5);
    EXPECT_TRUE(mission.Players().empty());
    EXPECT_TRUE(log.Contains("No chopper type found"));
    EXPECT_TRUE(log.Contains("no chopper type"));
    // The mission lives on the stack and is destroyed before the game, so it is unregistered first
    // to keep the dispatcher from holding a pointer to it.
    game.Dispatcher().Unregister(&mission);
}

}  // namespace

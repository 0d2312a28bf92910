// The server half of a building: damage by the table's class-1 column, destruction (clamped
// health, the kill report to the mission, the building explosion, zvBuildingData 0 to every
// client over a real connection), restoring on zvEndGameMessage, the contact decisions of
// normal and hidden buildings, and the target queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WorldFixtures.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "game/rules/DamageRules.h"
#include "game/world/SpawnExplosion.h"
#include "game/world/zvBuilding_S.h"
#include "net/NetServer.h"
#include "net/NetTestSupport.h"
#include "net/ServerNetDispatcher.h"

namespace {

using worldtest::Message;
using worldtest::Recorder;

// Copies the first sizeof(float) bytes of the payload into a float in host byte order. The payload
// must hold at least four bytes, and memcpy reads them without an aliasing cast.
float FloatOf(const std::vector<uint8_t>& bytes) {
    float f = 0.0f;
    std::memcpy(&f, bytes.data(), sizeof(f));
    return f;
}

// A building of strength 50 in the server's network dispatcher, the mission at handle 2 and one
// client connected over 127.0.0.1 that reads what the server sends.
class BuildingTest : public ::testing::Test {
protected:
    // The order matters here. The damage table is filled and the explosion log emptied before
    // anything is hit. The dispatcher is attached before the server starts. The mission is filed
    // at kMissionHandle so kill reports reach its recorder. The building is added last, after the
    // client is logged in.
    void SetUp() override {
        FillDamageTable();
        ClearExplosionRequests();
        dispatcher.SetGameReceiver(&game);
        dispatcher.Attach(&server);
        // Port 0 lets the system pick a free port; ListenPort then tells the peer which one it
        // got.
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
        dispatcher.Add(&mission, zvBuilding_S::kMissionHandle);
        ASSERT_TRUE(peer.Connect(server.ListenPort()));
        ASSERT_TRUE(
            nettest::PumpUntil([&] { return !server.ClientIds().empty(); }, [&] { server.Update(0.0f); }));
        // As the session does at the login: broadcasts reach logged-in clients only.
        server.MarkLoggedIn(server.ClientIds()[0]);
        // The building's handle comes from the dispatcher, and every zvBuildingData frame checked
        // below must carry it as its target.
        dispatcher.AddWithNewHandle(&building);
    }
    void TearDown() override { ClearExplosionRequests(); }

    // Every hit, including one on a destroyed building, must be answered with 1. The
    // destroyed-building step in the first test relies on this.
    void Damage(float amount, int32_t kind, uint32_t source) {
        DamageInfo info{amount, kind, source};
        EXPECT_EQ(building.HandleMessage(zvDamage, &info, sizeof(info), 0), 1u);
    }
    // Every frame the client got up to a marker sent now.
    std::vector<nettest::ParsedFrame> FramesSoFar() {
        // A one-byte zvTestPong is sent after everything under test. Frames are parsed from one
        // byte stream in order, so once the marker is the last frame, all earlier sends have
        // arrived.
        uint8_t marker = 0;
        dispatcher.Send(1, nettest::zvTestPong, &marker, 1, 0);
        std::vector<nettest::ParsedFrame> frames;
        EXPECT_TRUE(nettest::PumpUntil(
            [&] {
                // The whole accumulated stream is reparsed on each pump, so frames split across
                // reads are counted once complete.
                frames = nettest::ParseStream(stream);
                return !frames.empty() && frames.back().id == nettest::zvTestPong;
            },
            [&] {
                server.Update(0.0f);
                peer.ReadAvailable(&stream);
            }));
        // The stream is emptied so the next call sees only later frames, and the marker itself is
        // dropped from the result.
        stream.clear();
        if (!frames.empty()) frames.pop_back();
        return frames;
    }
    // Fails the test if anything other than a 4-byte zvBuildingData addressed to the building
    // reached the client. Otherwise it returns the sent floats in the order they were sent.
    std::vector<float> BuildingDataSent() {
        std::vector<float> values;
        for (const nettest::ParsedFrame& f : FramesSoFar()) {
            EXPECT_EQ(f.id, zvBuildingData);
            EXPECT_EQ(f.target, building.Handle());
            EXPECT_EQ(f.payload.size(), 4u);
            values.push_back(FloatOf(f.payload));
        }
        return values;
    }
    // The status starts at 0.5, so reading 0 or -1 shows the building wrote it. The tests expect 0
    // for intact and -1 for destroyed.
    float Status() {
        TargetInfo info{{0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}, 0.5f};
        building.HandleMessage(zvTargetData, &info, sizeof(info), 0);
        return info.status;
    }

    NetServer server;
    ServerNetDispatcher dispatcher;
    Recorder game;
    Recorder mission;
    nettest::RawPeer peer;
    std::vector<uint8_t> stream;
    // Position (1, 2, 3), strength 50 and score value 100. The kill report later carries -100.
    zvBuilding_S building{{1.0f, 2.0f, 3.0f}, {3.0f, 4.0f, 0.0f}, 50.0f, 100};
};

TEST_F(BuildingTest, DestroyedBy120DamageOfKind1) {
    // Kind 1 halves the amount, so 120 costs 60 health against 50.
    Damage(120.0f, 1, 77);

    EXPECT_EQ(building.Health(), 0.0f);  // 50 - 60, clamped
    EXPECT_FALSE(building.Geometry().IsEnabled());
    EXPECT_EQ(Status(), -1.0f);

    // Exactly one kill report, with the attacker's handle 77 as killer and the negated score
    // value.
    const std::vector<Message> kills = mission.With(zvUnitKilled);
    ASSERT_EQ(kills.size(), 1u);
    ASSERT_EQ(kills[0].size, sizeof(KillRecord));
    KillRecord kill{};
    std::memcpy(&kill, kills[0].payload.data(), sizeof(kill));
    EXPECT_EQ(kill.killer, 77u);
    EXPECT_EQ(kill.victim, building.Handle());
    EXPECT_EQ(kill.score, -100);

    // One explosion of type 4 at the building's own position, following nothing, with the building
    // as its source.
    ASSERT_EQ(ExplosionRequests().size(), 1u);
    const ExplosionRequest& blast = ExplosionRequests()[0];
    EXPECT_EQ(blast.position.x, 1.0f);
    EXPECT_EQ(blast.position.y, 2.0f);
    EXPECT_EQ(blast.position.z, 3.0f);
    EXPECT_EQ(blast.follow, 0u);
    EXPECT_EQ(blast.source, building.Handle());
    EXPECT_EQ(blast.typeId, 4u);
    EXPECT_EQ(blast.debrisIndex, 0u);

    // The client learns of the destruction once, as fraction 0.
    EXPECT_EQ(BuildingDataSent(), std::vector<float>{0.0f});

    // A destroyed building ignores damage: no message, no report, no explosion.
    Damage(500.0f, 5, 78);
    EXPECT_EQ(building.Health(), 0.0f);
    EXPECT_TRUE(BuildingDataSent().empty());
    EXPECT_EQ(mission.With(zvUnitKilled).size(), 1u);
    EXPECT_EQ(ExplosionRequests().size(), 1u);
}

TEST_F(BuildingTest, DamageUsesTheEnemyColumnAndReportsTheHealthFraction) {
    struct Case {
        int32_t kind;
        float amount;
        float health;  // after the hit
    };
    const Case cases[] = {
        {1, 40.0f, 30.0f},  // 40 / 2 x 1
        {1, 20.0f, 20.0f},  // 30 of 50 loses 10: 0.4
        {0, 90.0f, 20.0f},  // kind 0 does nothing, but is still reported
        {3, 8.0f, 10.0f},   // bullets: 8 / 2 x 2.5
        {5, 4.0f, 7.0f},    // rockets: 4 / 2 x 1.5
    };
    std::vector<float> expected;
    for (const Case& c : cases) {
        Damage(c.amount, c.kind, 9);
        EXPECT_FLOAT_EQ(building.Health(), c.health) << c.kind;
        // The fraction sent is the health after the hit divided by the maximum, 50.
        expected.push_back(c.health / 50.0f);
    }
    const std::vector<float> sent = BuildingDataSent();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_FLOAT_EQ(sent[i], expected[i]);
    // The second hit: (30 - 20 / 2) / 50 = 0.4.
    EXPECT_FLOAT_EQ(sent[1], 0.4f);
    EXPECT_TRUE(building.Geometry().IsEnabled());
    EXPECT_EQ(Status(), 0.0f);
    EXPECT_TRUE(mission.With(zvUnitKilled).empty());
    EXPECT_TRUE(ExplosionRequests().empty());
}

// The building is destroyed first, and that state is confirmed on the client before the restore.
TEST_F(BuildingTest, EndGameRestoresWithoutTellingTheClients) {
    Damage(100.0f, 1, 5);
    ASSERT_EQ(BuildingDataSent(), std::vector<float>{0.0f});
    uint8_t dummy = 0;
    // The payload is a one-byte placeholder; the handler still reports it as handled.
    EXPECT_EQ(building.HandleMessage(zvEndGameMessage, &dummy, 1, 0), 1u);
    EXPECT_EQ(building.Health(), 50.0f);
    EXPECT_TRUE(building.Geometry().IsEnabled());
    EXPECT_EQ(Status(), 0.0f);
    EXPECT_TRUE(BuildingDataSent().empty());
    // Intact again, it takes damage again.
    Damage(20.0f, 1, 5);
    EXPECT_EQ(building.Health(), 40.0f);
}

TEST_F(BuildingTest, QueriesAnswerThePositionAndLeaveTheRestAlone) {
    Vec3 position{9, 9, 9};
    EXPECT_EQ(building.HandleMessage(zvGetPosition, &position, sizeof(position), 0), 1u);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(position.z, 3.0f);

    // Only the position and status are expected to change. Orientation and velocity come back as
    // passed in, and the 0.5 status becomes 0 for an intact building.
    TargetInfo info{{0, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, {5, 6, 7}, 0.5f};
    building.HandleMessage(zvTargetData, &info, sizeof(info), 0);
    EXPECT_EQ(info.position.z, 3.0f);
    EXPECT_EQ(info.orientation.y, 0.2f);
    EXPECT_EQ(info.velocity.z, 7.0f);
    EXPECT_EQ(info.status, 0.0f);
    EXPECT_STREQ(building.GetName().CStr(), "zvBuilding_S");
    EXPECT_EQ(building.GetTypeId(), MessageIdFromName("zvBuilding"));
}

TEST(BuildingAlone, WithoutAMissionTheKillIsNotReportedButTheRestHappens) {
    FillDamageTable();
    ClearExplosionRequests();
    // Handles start at 10, so the building gets 10 and the explosion's source must be 10.
    worldtest::CountingDispatcher dispatcher(10);
    Recorder other;
    dispatcher.Add(&other, 3);
    zvBuilding_S building({0, 0, 0}, {1, 1, 1}, 25.0f, 50);
    dispatcher.AddWithNewHandle(&building);
    // Cleared so that only what the damage causes is checked.
    other.messages.clear();
    DamageInfo info{60.0f, 1, 3};
    // 60 of kind 1 costs 30, more than the 25 strength.
    building.HandleMessage(zvDamage, &info, sizeof(info), 0);
    EXPECT_EQ(building.Health(), 0.0f);
    EXPECT_TRUE(other.messages.empty());  // handle 3 is not the mission
    ASSERT_EQ(ExplosionRequests().size(), 1u);
    EXPECT_EQ(ExplosionRequests()[0].source, 10u);
    ClearExplosionRequests();
    // Both are unregistered before they leave scope, so the dispatcher keeps no pointers to them.
    dispatcher.Unregister(&building);
    dispatcher.Unregister(&other);
}

TEST(BuildingAlone, ContactDecisionsOfNormalAndHiddenBuildings) {
    FillDamageTable();
    // The projectile's category is 8. The chopper's category combines 0x800 and 2.
    PhysicsSphere projectile(1.0f);
    projectile.SetCategoryBits(8);
    PhysicsSphere chopper(1.0f);
    chopper.SetCategoryBits(0x800 | 2);
    auto decide = [](zvBuilding_S& b, PhysicsGeometry& other) {
        // The contact starts accepted, with a null mesh and triangle 0, so a 0 result means the
        // building refused it.
        TriangleContactData data{nullptr, &other, 0, 1};
        b.HandleMessage(zvTriangleContact, &data, sizeof(data), 0);
        return data.accept;
    };
    zvBuilding_S normal({0, 0, 0}, {1, 1, 1}, 50.0f, 100);
    zvBuilding_S hidden({0, 0, 0}, {1, 1, 1}, 50.0f, 100);
    hidden.SetHidden(true);
    // The first pass runs on intact buildings. The 1000 kind-5 blast at the end of that pass
    // destroys both, so the second pass runs on destroyed ones. The hidden building keeps the
    // chopper and refuses the projectile in both states.
    for (int destroyed = 0; destroyed < 2; ++destroyed) {
        EXPECT_EQ(decide(normal, projectile), destroyed ? 0 : 1);
        EXPECT_EQ(decide(normal, chopper), destroyed ? 0 : 1);
        EXPECT_EQ(decide(hidden, projectile), 0);
        EXPECT_EQ(decide(hidden, chopper), 1);
        DamageInfo blast{1000.0f, 5, 1};
        normal.HandleMessage(zvDamage, &blast, sizeof(blast), 0);
        hidden.HandleMessage(zvDamage, &blast, sizeof(blast), 0);
    }
    // Both destructions added to the shared explosion log, which is emptied for the next test.
    ClearExplosionRequests();
}

}  // namespace

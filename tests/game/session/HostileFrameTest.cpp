// Frames that a hostile or broken peer writes straight onto the socket. On the server: messages
// that never leave the server, messages that only travel to clients (which a proxy would relay),
// short payloads, controls for another client's entity, requests sent elsewhere than to the
// session or the mission, and ids that claim to be another client. On the client: messages
// for the server, short records, creation records of the wrong size and texts without their NUL.
// Refused frames reach nobody and leave a warning; everything else arrives intact.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SessionTestSupport.h"
#include "collision/PhysicsSpace.h"
#include "core/LogThrottle.h"
#include "core/messages/Catalogue.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/session/SessionHandles.h"
#include "game/session/zvClientGame.h"
#include "game/session/zvServerGame.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

using namespace sessiontest;
using nettest::Frame;
using nettest::ParsedFrame;
using nettest::ParseStream;
using nettest::PumpUntil;
using nettest::RawPeer;

std::vector<uint8_t> Zeros(size_t size) {
    return std::vector<uint8_t>(size, 0);
}
std::vector<uint8_t> Filled(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}
std::vector<uint8_t> U32(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class ServerHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Dispatcher().Attach(&server);
        game.SetHost(&host);
        host.mission = &mission;
        game.Dispatcher().Add(&mission, kMissionHandle);
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
        LogIn(victim);
        LogIn(attacker);
    }

    void LogIn(RawClient& client) {
        ASSERT_TRUE(client.peer.Connect(server.ListenPort()));
        client.peer.Write(Frame(0, zvLoginMessage_C, {0x12}));
        std::vector<ParsedFrame> frames;
        ASSERT_TRUE(
            PumpUntil([&] { return client.Count(zvLoginMessage_S) == 1; }, [&] { server.Update(0.02f); }));
        for (const ParsedFrame& frame : client.Frames()) {
            if (frame.id == zvLoginMessage_S) client.id = nettest::ReadU32(frame.payload);
        }
        ASSERT_NE(client.id, 0u);
    }

    NetServer server;
    zvServerGame game;
    FakeServerHost host;
    FakeMission mission;
    RawClient victim;
    RawClient attacker;
};

struct HostileFrame {
    const char* what;
    uint32_t target;  // kVictimEntity and friends stand for the handles made in the test
    MessageId id;
    std::vector<uint8_t> payload;
};

constexpr uint32_t kVictimEntity = 0xF0000001u;
constexpr uint32_t kAttackerEntity = 0xF0000002u;
constexpr uint32_t kUnownedEntity = 0xF0000003u;
constexpr uint32_t kOwnerlessEntity = 0xF0000004u;

TEST_F(ServerHostileTest, RefusedFramesReachNobody) {
    OwnedRecorder victimEntity(victim.id);
    OwnedRecorder attackerEntity(attacker.id);
    RecordingReceiver unowned;
    OwnedRecorder ownerless(0);
    for (MessageReceiver* entity :
         std::vector<MessageReceiver*>{&victimEntity, &attackerEntity, &unowned, &ownerless})
        game.Dispatcher().AddWithNewHandle(entity);
    auto handleOf = [&](uint32_t target) {
        switch (target) {
            case kVictimEntity:
                return victimEntity.Handle();
            case kAttackerEntity:
                return attackerEntity.Handle();
            case kUnownedEntity:
                return unowned.Handle();
            case kOwnerlessEntity:
                return ownerless.Handle();
        }
        return target;
    };
    for (RecordingReceiver* r :
         std::vector<RecordingReceiver*>{&victimEntity, &attackerEntity, &unowned, &ownerless, &mission})
        r->received.clear();

    uint64_t fakePointer = 0x00000000DEADBEEFull;
    std::vector<uint8_t> pointerBytes(sizeof(fakePointer));
    std::memcpy(pointerBytes.data(), &fakePointer, sizeof(fakePointer));
    CrateRecord relay{{kTypeTestCrate, 3}, 1};
    std::vector<uint8_t> relayBytes(sizeof(relay));
    std::memcpy(relayBytes.data(), &relay, sizeof(relay));

    const std::vector<HostileFrame> refused = {
        {"server-local damage", kVictimEntity, zvDamage, Zeros(12)},
        {"geometry pointer", 0, zvGeometryAdd, pointerBytes},
        {"geometry removal", 0, zvGeometryDel, pointerBytes},
        {"disconnect in the victim's name", 0, zvDisconnectMessage, U32(victim.id)},
        {"export for the victim", kMissionHandle, zvExportEntity, U32(victim.id)},
        {"creation record for the proxy to relay", kAllClientsProxyHandle, zvCreateEntity, relayBytes},
        {"login answer for the victim's proxy", victim.id, zvLoginMessage_S, Zeros(sizeof(LoginAnswer))},
        {"controls for the victim's entity", kVictimEntity, zvChopperInput, Zeros(12)},
        {"short controls", kAttackerEntity, zvChopperInput, Zeros(8)},
        {"long controls", kAttackerEntity, zvChopperInput, Zeros(13)},
        {"controls for an entity nobody owns", kUnownedEntity, zvChopperInput, Zeros(12)},
        {"controls for an entity with owner 0", kOwnerlessEntity, zvChopperInput, Zeros(12)},
        {"empty login", 0, zvLoginMessage_C, {}},
        {"login sent to the mission", kMissionHandle, zvLoginMessage_C, {1}},
        {"cheat sent to an entity", kVictimEntity, zvGodCheat, {1}},
        {"chopper request sent to the session", 0, zvRequestChopper, Zeros(72)},
        {"short chopper request", kMissionHandle, zvRequestChopper, Zeros(71)},
        {"unknown message", 0, MessageIdFromName("zvNoSuchMessage"), Zeros(4)},
    };
    for (const HostileFrame& frame : refused)
        attacker.peer.Write(Frame(handleOf(frame.target), frame.id, frame.payload));
    // Then frames the attacker may send, the last one marking the end.
    attacker.peer.Write(Frame(attackerEntity.Handle(), zvChopperInput, Filled(12, 7)));
    attacker.peer.Write(Frame(kMissionHandle, zvGodCheat, {1}));
    std::vector<uint8_t> request = Filled(72, 'N');  // the name has no NUL
    attacker.peer.Write(Frame(kMissionHandle, zvRequestChopper, request));

    zvtest::LogCapture log;
    ASSERT_TRUE(
        PumpUntil([&] { return !mission.With(zvRequestChopper).empty(); }, [&] { server.Update(0.02f); }));

    EXPECT_TRUE(victimEntity.received.empty());
    EXPECT_TRUE(unowned.received.empty());
    EXPECT_TRUE(ownerless.received.empty());
    ASSERT_EQ(attackerEntity.received.size(), 1u);
    EXPECT_EQ(attackerEntity.received[0].id, zvChopperInput);
    EXPECT_EQ(attackerEntity.received[0].extra, attacker.id);

    // Requests act for the sender: the extra word is the attacker's own id.
    ASSERT_EQ(mission.received.size(), 2u);
    EXPECT_EQ(mission.received[0].id, zvGodCheat);
    EXPECT_EQ(mission.received[0].extra, attacker.id);
    EXPECT_EQ(mission.received[1].extra, attacker.id);
    // The 64-byte player name was cut to 63 characters and terminated.
    const std::vector<uint8_t>& name = mission.received[1].payload;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), std::string(63, 'N'));
    EXPECT_EQ(name[64], 'N');

    EXPECT_TRUE(mission.removed.empty());
    EXPECT_EQ(game.Space()->Count(), 0);
    EXPECT_EQ(game.ClientProxies().size(), 2u);
    for (const HostileFrame& frame : refused) {
        const MessageSpec* spec = FindMessageSpec(frame.id);
        std::string line = std::string("Dropped frame ") + (spec ? spec->name : "?");
        EXPECT_GE(log.CountContaining(line), 1) << frame.what;
    }
    EXPECT_EQ(log.CountContaining("Dropped frame"), static_cast<int>(refused.size()));

    // Nothing was relayed to the victim, and the attacker got no second answer.
    server.Update(0.02f);
    EXPECT_EQ(victim.Count(zvCreateEntity), 0);
    EXPECT_EQ(victim.Count(zvLoginMessage_S), 1);
    EXPECT_EQ(attacker.Count(zvLoginMessage_S), 1);
}

// A frame for a handle nobody has is dropped silently, before any check.
TEST_F(ServerHostileTest, FramesForUnknownHandlesAreDroppedSilently) {
    zvtest::LogCapture log;
    attacker.peer.Write(Frame(123456, zvDamage, Zeros(12)));
    attacker.peer.Write(Frame(kMissionHandle, zvGodCheat, {1}));
    ASSERT_TRUE(PumpUntil([&] { return !mission.With(zvGodCheat).empty(); }, [&] { server.Update(0.02f); }));
    EXPECT_EQ(log.CountContaining("Dropped frame"), 0);
}

// A second login from a connection that is already logged in is refused; a client that repeats
// it without end gets a few lines in the log, not one per request.
TEST_F(ServerHostileTest, RepeatedLoginIsRefused) {
    zvtest::LogCapture log;
    attacker.peer.Write(Frame(0, zvLoginMessage_C, {0x12}));
    attacker.peer.Write(Frame(kMissionHandle, zvGodCheat, {1}));
    ASSERT_TRUE(PumpUntil([&] { return !mission.With(zvGodCheat).empty(); }, [&] { server.Update(0.02f); }));
    EXPECT_EQ(log.CountContaining("already logged in"), 1);
    EXPECT_EQ(game.ClientProxies().size(), 2u);
    EXPECT_EQ(attacker.Count(zvLoginMessage_S), 1);

    std::vector<uint8_t> burst;
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> login = Frame(0, zvLoginMessage_C, {0x12});
        burst.insert(burst.end(), login.begin(), login.end());
    }
    std::vector<uint8_t> end = Frame(kMissionHandle, zvGodCheat, {1});
    burst.insert(burst.end(), end.begin(), end.end());
    attacker.peer.Write(burst);
    ASSERT_TRUE(
        PumpUntil([&] { return mission.With(zvGodCheat).size() == 2; }, [&] { server.Update(0.02f); }));
    EXPECT_LE(log.CountContaining("already logged in"), static_cast<int>(LogThrottle::kFirstLines) + 2);
    EXPECT_EQ(attacker.Count(zvLoginMessage_S), 1);
}

// The client side against a raw server: the session connects to a plain listener, which then
// writes what it likes.
class ClientHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Dispatcher().Attach(&net);
        game.SetHost(&host);
        game.RegisterFactory(std::make_unique<CrateFactory>(&crates, kTypePickup));
        game.Dispatcher().Add(&entity, 50);
        entity.received.clear();
        ASSERT_TRUE(game.Connect("127.0.0.1", listener.Port()));
        listener.AcceptInto(&server);
    }

    static std::vector<uint8_t> Answer(uint32_t clientId, const std::vector<uint8_t>& name, uint32_t kind,
                                       size_t size = sizeof(LoginAnswer)) {
        LoginAnswer answer{};
        answer.clientId = clientId;
        answer.missionHandle = 2;
        std::memcpy(answer.worldFile, name.data(), name.size());
        answer.missionKind = kind;
        answer.firstBuildingHandle = 100;
        std::vector<uint8_t> bytes(sizeof(answer));
        std::memcpy(bytes.data(), &answer, sizeof(answer));
        bytes.resize(size);
        return bytes;
    }

    static std::vector<uint8_t> Creation(uint32_t handle, size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        EntityCreateRecord header{kTypePickup, handle};
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    }

    nettest::RawListener listener;
    RawPeer server;
    NetClient net;
    zvClientGame game;
    FakeClientHost host;
    std::vector<std::unique_ptr<zvTestCrate_C>> crates;
    RecordingReceiver entity;
};

TEST_F(ClientHostileTest, RefusedFramesReachNobodyAndTextsAreTerminated) {
    zvtest::LogCapture log;
    server.Write(Frame(1, zvLoginMessage_S, Answer(9, {'M', 0}, 2, sizeof(LoginAnswer) - 4)));
    server.Write(Frame(1, zvChopperInput, Zeros(12)));
    server.Write(Frame(50, zvRequestChopper, Zeros(72)));
    server.Write(Frame(50, zvDamage, Zeros(12)));
    server.Write(Frame(1, zvCreateEntity, Creation(60, 20)));
    server.Write(Frame(1, zvCreateEntity, Creation(61, 37)));
    server.Write(Frame(1, zvCreateEntity, Zeros(7)));
    // Accepted: a pickup's record of its full size and two labels without their NUL.
    server.Write(Frame(1, zvCreateEntity, Creation(62, 36)));
    server.Write(Frame(50, zvStickyChopperData, Filled(10, 'L')));
    server.Write(Frame(50, zvStickyChopperData, Filled(100, 'L')));
    // Last, an answer whose world file name fills its field without a NUL.
    server.Write(Frame(1, zvLoginMessage_S, Answer(9, Filled(128, 'W'), 2)));

    ASSERT_TRUE(PumpUntil([&] { return !host.calls.empty(); }, [&] { net.Update(0.02f); }));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].worldFile, std::string(127, 'W'));
    EXPECT_EQ(game.Handle(), 9u);

    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(crates[0]->Handle(), 62u);
    EXPECT_EQ(crates[0]->recordSize, 36u);

    ASSERT_EQ(entity.received.size(), 2u);
    EXPECT_EQ(entity.received[0].id, zvStickyChopperData);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entity.received[0].payload.data())),
              std::string(9, 'L'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entity.received[1].payload.data())),
              std::string(63, 'L'));
    EXPECT_EQ(entity.received[1].size, 100u);

    EXPECT_EQ(log.CountContaining("Dropped frame"), 7);
    EXPECT_EQ(log.CountContaining("Dropped frame zvCreateEntity"), 3);
    EXPECT_EQ(log.CountContaining("Dropped frame zvLoginMessage_S"), 1);
}

}  // namespace

// The server and client sessions over a real TCP connection on 127.0.0.1: login with the login
// answer, the per-client proxies, the export of existing entities to a newcomer only, creation of
// client halves through the factories, disconnection, and the choices for answers that cannot be
// given (world file name too long, unknown mission kind).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SessionTestSupport.h"
#include "collision/PhysicsGeometry.h"
#include "collision/PhysicsSpace.h"
#include "core/messages/EntityTypes.h"
#include "game/session/SessionHandles.h"
#include "game/session/zvClientGame.h"
#include "game/session/zvClientGame_S.h"
#include "game/session/zvServerGame.h"
#include "game/session/zvServerGame_C.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

using namespace sessiontest;
using nettest::PumpUntil;

// One player's side: its transport, session, host and the client halves its factory made. A
// recorder under handle 999 takes the marker frames of Settle.
struct ClientSide {
    NetClient net;
    zvClientGame game;
    FakeClientHost host;
    std::vector<std::unique_ptr<zvTestCrate_C>> crates;
    RecordingReceiver marker;

    ClientSide() {
        game.Dispatcher().Attach(&net);
        game.SetHost(&host);
        game.RegisterFactory(std::make_unique<CrateFactory>(&crates));
        game.Dispatcher().Add(&marker, 999);
    }
    uint32_t ClientId() const { return game.Handle(); }
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        serverGame.Dispatcher().Attach(&server);
        serverGame.SetHost(&host);
        host.mission = &mission;
        serverGame.Dispatcher().Add(&mission, kMissionHandle);
        ASSERT_TRUE(server.Start("127.0.0.1", 0, false));
    }

    void Update() {
        server.Update(0.02f);
        for (auto& client : clients) client->net.Update(0.02f);
    }

    ClientSide& AddClient() {
        clients.push_back(std::make_unique<ClientSide>());
        return *clients.back();
    }

    // Connects and waits for the login answer.
    ClientSide& LogIn() {
        ClientSide& client = AddClient();
        EXPECT_TRUE(client.game.Connect("127.0.0.1", server.ListenPort()));
        EXPECT_TRUE(PumpUntil([&] { return !client.host.calls.empty(); }, [&] { Update(); }));
        return client;
    }

    // A marker to every client; once each logged-in one has it (the others get no broadcast),
    // everything the server sent before has arrived.
    void Settle() {
        uint8_t byte = 0;
        std::vector<size_t> before;
        for (auto& client : clients) before.push_back(client->marker.received.size());
        serverGame.Dispatcher().Send(999, zvDestroyEntity, &byte, 1, 0);
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (size_t i = 0; i < clients.size(); ++i) {
                    if (clients[i]->host.calls.empty()) continue;
                    if (clients[i]->marker.received.size() == before[i]) return false;
                }
                return true;
            },
            [&] { Update(); }));
    }

    NetServer server;
    zvServerGame serverGame;
    FakeServerHost host;
    FakeMission mission;
    std::vector<std::unique_ptr<ClientSide>> clients;
};

// An entity that exists before the logins reaches each newcomer, and only the newcomer, created
// by its factory under the server's handle; each client gets its own id and proxy.
TEST_F(SessionTest, LoginAnswersAndExportsExistingEntities) {
    zvTestCrate_S crate(1234);
    serverGame.Dispatcher().AddWithNewHandle(&crate);
    ASSERT_EQ(crate.Handle(), 3u);

    ClientSide& first = LogIn();
    ASSERT_EQ(first.host.calls.size(), 1u);
    EXPECT_EQ(first.host.calls[0].missionHandle, 2u);
    EXPECT_EQ(first.host.calls[0].worldFile, "Maps\\World.ZVW");
    EXPECT_EQ(first.host.calls[0].missionKind, 2u);
    EXPECT_EQ(first.host.calls[0].firstBuildingHandle, 77u);
    EXPECT_EQ(first.ClientId(), 4u);
    EXPECT_EQ(first.game.Dispatcher().FindByHandle(4), &first.game);
    ASSERT_TRUE(PumpUntil([&] { return !first.crates.empty(); }, [&] { Update(); }));

    ClientSide& second = LogIn();
    EXPECT_EQ(second.ClientId(), 5u);
    EXPECT_EQ(second.host.calls[0].worldFile, "Maps\\World.ZVW");
    ASSERT_TRUE(PumpUntil([&] { return !second.crates.empty(); }, [&] { Update(); }));
    Settle();

    for (ClientSide* client : {&first, &second}) {
        ASSERT_EQ(client->crates.size(), 1u);
        zvTestCrate_C& made = *client->crates[0];
        EXPECT_EQ(client->game.Dispatcher().FindByHandle(3), &made);
        EXPECT_EQ(made.events, (std::vector<std::string>{"add", "create"}));
        EXPECT_EQ(made.createSize, 8u);
        EXPECT_EQ(made.recordSize, sizeof(CrateRecord));
        EXPECT_EQ(made.serial, 1234u);
    }

    ASSERT_EQ(serverGame.ClientProxies().size(), 2u);
    for (uint32_t id : {4u, 5u}) {
        MessageReceiver* proxy = serverGame.Dispatcher().FindByHandle(id);
        ASSERT_NE(proxy, nullptr);
        EXPECT_STREQ(proxy->GetName().CStr(), "zvClientGame_S");
    }
    EXPECT_EQ(serverGame.Dispatcher().FindByHandle(kAllClientsProxyHandle), serverGame.AllClientsProxy());
}

// An entity added after the logins sends its record with client id 0, which reaches every client.
TEST_F(SessionTest, RecordForClientZeroReachesEveryClient) {
    ClientSide& first = LogIn();
    ClientSide& second = LogIn();
    zvTestCrate_S late(7, true);
    serverGame.Dispatcher().AddWithNewHandle(&late);
    ASSERT_TRUE(
        PumpUntil([&] { return !first.crates.empty() && !second.crates.empty(); }, [&] { Update(); }));
    Settle();
    EXPECT_EQ(first.crates.size(), 1u);
    EXPECT_EQ(second.crates.size(), 1u);
    EXPECT_EQ(second.crates[0]->recordHandle, late.Handle());
}

// A departed client's player leaves the mission and its proxy leaves the server dispatcher:
// connecting, logging in and closing again and again leaves the server session as it was.
TEST_F(SessionTest, DepartedClientsLeaveNothingBehind) {
    const size_t receivers = serverGame.Dispatcher().Receivers().size();
    std::vector<uint32_t> departed;
    for (int i = 0; i < 20; ++i) {
        ClientSide& client = LogIn();
        departed.push_back(client.ClientId());
        EXPECT_EQ(serverGame.ClientProxies().size(), 1u);
        client.game.Disconnect();
        EXPECT_EQ(client.game.ServerProxy(), nullptr);
        EXPECT_EQ(client.game.Dispatcher().FindByHandle(kServerProxyHandle), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return mission.removed.size() == departed.size(); }, [&] { Update(); }));
        // As the server application does at the start of every update.
        serverGame.Dispatcher().DeletePending();
        clients.clear();
    }
    EXPECT_EQ(mission.removed, departed);
    EXPECT_TRUE(serverGame.ClientProxies().empty());
    EXPECT_EQ(serverGame.Dispatcher().Receivers().size(), receivers);
    EXPECT_EQ(serverGame.Dispatcher().PendingCount(), 0);
    for (uint32_t id : departed) EXPECT_EQ(serverGame.Dispatcher().FindByHandle(id), nullptr);
}

// A second login on the same session (a new game) gives it a new id; it leaves its old handle
// and keeps one server proxy.
TEST_F(SessionTest, NewLoginMovesTheSessionToItsNewId) {
    ClientSide& client = LogIn();
    uint32_t oldId = client.ClientId();
    ASSERT_TRUE(client.game.Connect("127.0.0.1", server.ListenPort()));
    ASSERT_TRUE(PumpUntil([&] { return client.host.calls.size() == 2; }, [&] { Update(); }));
    uint32_t newId = client.ClientId();
    EXPECT_NE(newId, oldId);
    EXPECT_EQ(client.game.Dispatcher().FindByHandle(newId), &client.game);
    EXPECT_EQ(client.game.Dispatcher().FindByHandle(oldId), nullptr);
    int proxies = 0;
    int sessions = 0;
    for (MessageReceiver* receiver : client.game.Dispatcher().Receivers()) {
        proxies += receiver->GetTypeId() == kTypeServerGame ? 1 : 0;
        sessions += receiver == &client.game ? 1 : 0;
    }
    EXPECT_EQ(proxies, 1);
    EXPECT_EQ(sessions, 1);
}

// The answer holds a world file name of at most 127 characters: a longer one refuses the login
// (no proxy, no answer, an error line); 127 arrive whole.
TEST_F(SessionTest, WorldFileNameLongerThanTheAnswerRefusesTheLogin) {
    zvtest::LogCapture log;
    mission.worldFile = SharedName(std::string(128, 'x').c_str());
    ClientSide& refused = AddClient();
    ASSERT_TRUE(refused.game.Connect("127.0.0.1", server.ListenPort()));
    ASSERT_TRUE(PumpUntil([&] { return log.CountContaining("world file name longer than 127") == 1; },
                          [&] { Update(); }));
    Settle();
    EXPECT_TRUE(refused.host.calls.empty());
    EXPECT_TRUE(serverGame.ClientProxies().empty());

    std::string longest = "Maps\\" + std::string(127 - 9, 'y') + ".ZVW";
    ASSERT_EQ(longest.size(), 127u);
    mission.worldFile = SharedName(longest.c_str());
    ClientSide& accepted = LogIn();
    ASSERT_EQ(accepted.host.calls.size(), 1u);
    EXPECT_EQ(accepted.host.calls[0].worldFile, longest);
}

// Mission kinds 0 to 2 enter the game; any other kind refuses the answer: the host is not called
// and the session does not take the id.
TEST_F(SessionTest, MissionKindDecidesWhetherTheClientEntersTheGame) {
    zvtest::LogCapture log;
    int refusals = 0;
    for (uint32_t kind : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        mission.kind = kind;
        ClientSide& client = AddClient();
        ASSERT_TRUE(client.game.Connect("127.0.0.1", server.ListenPort()));
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !client.host.calls.empty() || log.CountContaining("unknown mission kind") > refusals;
            },
            [&] { Update(); }));
        if (kind <= 2) {
            ASSERT_EQ(client.host.calls.size(), 1u);
            EXPECT_EQ(client.host.calls[0].missionKind, kind);
            EXPECT_NE(client.ClientId(), 0u);
        } else {
            ++refusals;
            EXPECT_TRUE(client.host.calls.empty());
            EXPECT_EQ(client.game.Owner(), nullptr);
        }
    }
    EXPECT_EQ(log.CountContaining("unknown mission kind"), 2);
}

TEST(ClientGameTest, ConnectWithoutTransportOrServerFails) {
    zvClientGame game;
    EXPECT_FALSE(game.Connect("127.0.0.1", 1));
    NetClient net;
    game.Dispatcher().Attach(&net);
    uint16_t closedPort = 0;
    {
        nettest::RawListener gone;
        closedPort = gone.Port();
    }
    EXPECT_FALSE(game.Connect("127.0.0.1", closedPort));
    EXPECT_EQ(game.ServerProxy(), nullptr);
}

// Connect adds the server proxy under handle 0, which sends the one-byte login request (the low
// byte of the port) to target 0; a server's announcement connects the same way. A port number
// above 65535 is refused, not cut.
TEST(ClientGameTest, ConnectSendsTheLoginRequestThroughTheProxy) {
    zvClientGame game;
    NetClient net;
    game.Dispatcher().Attach(&net);
    nettest::RawListener listener;
    EXPECT_FALSE(game.Connect("127.0.0.1", 0x10000u + listener.Port()));
    ServerInfo announcement;
    announcement.address = "127.0.0.1";
    announcement.port = listener.Port();
    game.HandleMessage(zvServerMessage, &announcement, sizeof(announcement), 0);
    ASSERT_NE(game.ServerProxy(), nullptr);
    EXPECT_EQ(game.ServerProxy()->Handle(), kServerProxyHandle);
    nettest::RawPeer server;
    listener.AcceptInto(&server);
    std::vector<uint8_t> stream;
    std::vector<nettest::ParsedFrame> frames;
    ASSERT_TRUE(PumpUntil(
        [&] {
            frames = nettest::ParseStream(stream);
            return !frames.empty();
        },
        [&] { server.ReadAvailable(&stream); }));
    EXPECT_EQ(frames[0].target, 0u);
    EXPECT_EQ(frames[0].id, zvLoginMessage_C);
    EXPECT_EQ(frames[0].payload, std::vector<uint8_t>{static_cast<uint8_t>(listener.Port() & 0xFF)});
}

// The factory list: the first factory for the type makes the half; a type without one is
// ignored; two records of one type make two halves under their own handles.
TEST(ClientGameTest, CreationRecordsGoThroughTheFactoryOfTheirType) {
    zvClientGame game;
    std::vector<std::unique_ptr<zvTestCrate_C>> crates;
    std::vector<std::unique_ptr<zvTestCrate_C>> shadowed;
    game.RegisterFactory(std::make_unique<CrateFactory>(&crates));
    game.RegisterFactory(std::make_unique<CrateFactory>(&shadowed));

    CrateRecord a{{kTypeTestCrate, 40}, 1};
    CrateRecord b{{kTypeTestCrate, 41}, 2};
    CrateRecord stranger{{kTypePickup, 42}, 3};
    game.HandleMessage(zvCreateEntity, &a, sizeof(a), 0);
    game.HandleMessage(zvCreateEntity, &b, sizeof(b), 0);
    game.HandleMessage(zvCreateEntity, &stranger, sizeof(stranger), 0);

    ASSERT_EQ(crates.size(), 2u);
    EXPECT_TRUE(shadowed.empty());
    EXPECT_EQ(game.Dispatcher().FindByHandle(40), crates[0].get());
    EXPECT_EQ(game.Dispatcher().FindByHandle(41), crates[1].get());
    EXPECT_EQ(crates[1]->serial, 2u);
    EXPECT_EQ(game.Dispatcher().FindByHandle(42), nullptr);
}

// Handles from the server are checked before anything joins the dispatcher: a login answer
// whose client id is a fixed handle, of the client's own range or held by another receiver is
// refused; so is a creation record for such a handle or for the session's own id. Nothing is
// made for a refused record.
TEST(ClientGameTest, HandlesFromTheServerAreChecked) {
    zvClientGame game;
    FakeClientHost host;
    game.SetHost(&host);
    std::vector<std::unique_ptr<zvTestCrate_C>> crates;
    game.RegisterFactory(std::make_unique<CrateFactory>(&crates));
    RecordingReceiver other;
    game.Dispatcher().Add(&other, 50);
    zvtest::LogCapture log;

    auto logIn = [&](uint32_t clientId) {
        LoginAnswer answer{};
        answer.clientId = clientId;
        answer.missionHandle = kMissionHandle;
        answer.missionKind = 2;
        game.HandleMessage(zvLoginMessage_S, &answer, sizeof(answer), 0);
    };
    for (uint32_t refused : {0u, 1u, 2u, 50u, 0x80000000u, 0xFFFFFFFFu}) logIn(refused);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(game.Owner(), nullptr);
    EXPECT_EQ(log.CountContaining("Login answer refused"), 6);
    logIn(9);
    logIn(9);  // a new game under the same id
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(game.Dispatcher().FindByHandle(9), &game);

    auto create = [&](uint32_t handle) {
        CrateRecord record{{kTypeTestCrate, handle}, handle};
        game.HandleMessage(zvCreateEntity, &record, sizeof(record), 0);
    };
    for (uint32_t refused : {0u, 1u, 2u, 9u, 50u, 0x80000000u, 0x80000005u}) create(refused);
    EXPECT_TRUE(crates.empty());
    EXPECT_EQ(log.CountContaining("Creation record refused"), 7);
    create(60);
    create(60);  // already in use
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(game.Dispatcher().FindByHandle(60), crates[0].get());
    EXPECT_EQ(game.Dispatcher().FindByHandle(9), &game);
    EXPECT_EQ(game.Dispatcher().FindByHandle(50), &other);
    game.Dispatcher().Unregister(&other);
}

// The server session's local messages: geometries enter and leave its collision space, and an
// announcement is filled with the identification words and the name.
TEST(ServerGameTest, GeometriesAndAnnouncement) {
    zvServerGame game;
    PhysicsSphere sphere(1.0f);
    GeometryData data{&sphere};
    game.HandleMessage(zvGeometryAdd, &data, sizeof(data), 0);
    EXPECT_TRUE(game.Space()->Contains(sphere));
    game.HandleMessage(zvGeometryDel, &data, sizeof(data), 0);
    EXPECT_FALSE(game.Space()->Contains(sphere));

    ServerInfo info;
    game.HandleMessage(zvServerMessage, &info, sizeof(info), 0);
    EXPECT_EQ(info.word0, 0xBABEu);
    EXPECT_EQ(info.word1, 0xB00Bu);
    EXPECT_STREQ(info.name.CStr(), "zvTestServer");

    EXPECT_EQ(game.Dispatcher().GameReceiver(), &game);
    EXPECT_EQ(game.Dispatcher().FindByHandle(1), game.AllClientsProxy());
}

}  // namespace

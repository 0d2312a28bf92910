// The server application: the main-loop process that runs the authoritative side of a game.
// It owns the server session (with its dispatcher and collision space), the TCP server on
// 127.0.0.1, the server world and the mission. The load screen creates it for the first game,
// restarts it for later ones and stacks it below the client application with its
// update-while-covered flag, so every engine frame runs the server's update first. It handles no
// input and draws nothing.
//
// Update: pending deletions, then the transport (accepts, receives and delivers the clients'
// frames), then zvUpdate {frame time} to every server receiver that handles it.
#pragma once

#include <cstdint>

#include "core/EntityDispatcher.h"
#include "engine/MLP.h"
#include "game/session/SessionHost.h"
#include "game/session/zvServerGame.h"
#include "net/NetServer.h"

class zvBaseMission_S;
class zvWorld_S;

inline constexpr uint16_t kGamePort = 1413;
inline constexpr const char* kGameWorldFile = "Maps\\World.ZVW";

// "ENTITYDUMP" on the server: the census of the server dispatcher's receivers.
class ServerEntityDumpCommand : public ConsoleCommand {
public:
    explicit ServerEntityDumpCommand(EntityDispatcher* dispatcher)
        : ConsoleCommand("ENTITYDUMP"), dispatcher_(dispatcher) {}
    void Execute(const SharedName& arguments) override;

private:
    EntityDispatcher* dispatcher_;
};

class ServerApp : public MLP, public ServerSessionHost {
public:
    // port: 1413 in the game; tests pass 0 to get a free one.
    explicit ServerApp(uint16_t port = kGamePort);
    ~ServerApp() override;

    // One update with the engine's frame time.
    void Update() override;
    // One update with the given frame time.
    void Step(float frameTime);
    // Nothing is drawn: the server application is never current at render time in the game.
    void Render() override {}
    // A new game on this application: every entity hears zvEndGameMessage, the old mission and
    // its players' choppers leave, and a new mission starts. The world, the session and the
    // connections stay.
    void Restart();

    // ServerSessionHost.
    SessionMission* CurrentMission() override;
    uint32_t FirstBuildingHandle() const override;

    zvServerGame& Game() { return game_; }
    NetServer& Net() { return net_; }
    zvWorld_S* World() const { return world_; }
    zvBaseMission_S* Mission() const { return mission_; }
    // The port the server listens on.
    uint16_t ListenPort() const { return net_.ListenPort(); }
    const ReceiverFilterList& UpdateList() const { return updateList_; }

private:
    void StartMission();

    // First, so that it outlives the dispatcher that reports to it.
    ReceiverFilterList updateList_;
    zvServerGame game_;
    NetServer net_;
    zvWorld_S* world_ = nullptr;
    zvBaseMission_S* mission_ = nullptr;
    ServerEntityDumpCommand dumpCommand_;
};

// The one server application of the process, null while there is none.
ServerApp* TheServerApp();

// The mission a new game runs: the score mission, or what the installed maker makes.
zvBaseMission_S* CreateServerMission();
// Installs the maker of the missions new games run; null restores the score mission. The game
// installs none; tests run a deathmatch game through it.
using ServerMissionMaker = zvBaseMission_S* (*)();
void SetServerMissionMaker(ServerMissionMaker maker);

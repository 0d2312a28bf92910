// The server mission base: the entity under handle 2 that owns the players of a game. It makes
// a chopper for every client that asks for one, keeps the player list with each player's
// points, frags, kills and deaths, answers respawn requests while lives remain (and ends the
// game of a client without lives), toggles god mode and removes the players of departed
// clients. It relays the chopper creation records and the leave-game message to the clients.
#pragma once

#include <cstdint>
#include <vector>

#include "core/LogThrottle.h"
#include "core/MessageReceiver.h"
#include "core/SharedName.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/GameMessages.h"
#include "game/session/SessionHost.h"

class ServerApp;
class zvChopper_S;

struct PlayerEntry {
    zvChopper_S* chopper = nullptr;
    int32_t points = 0;
    int32_t frags = 0;  // kills of other players minus suicides
    int32_t kills = 0;
    int32_t deaths = 0;
};

class zvBaseMission_S : public Receiver<zvBaseMission_S>, public SessionMission {
public:
    static const EntityClassInfo& Info();

    static constexpr uint32_t kKindBase = 0;
    static constexpr uint32_t kKindDeathmatch = 1;
    static constexpr uint32_t kKindScore = 2;

    zvBaseMission_S();
    ~zvBaseMission_S() override;

    uint32_t OnRequestChopper(ChopperRequest* request, uint32_t size, uint32_t clientId);
    uint32_t OnCreateChopper(void* data, uint32_t size, uint32_t extra);
    uint32_t OnMissionRespawn(void* data, uint32_t size, uint32_t clientId);
    uint32_t OnLeaveGame(void* data, uint32_t size, uint32_t extra);
    uint32_t OnGodCheat(void* data, uint32_t size, uint32_t clientId);

    // Runs once the mission is in the server dispatcher and the world is loaded.
    virtual void Start() {}

    // SessionMission.
    uint32_t MissionHandle() const override { return Handle(); }
    SharedName WorldFileName() const override { return worldFile_; }
    uint32_t MissionKind() const override { return kind_; }
    void RemovePlayer(uint32_t clientId) override;

    // Destroys every player's chopper (a game that ends leaves no chopper behind).
    void RemoveAllPlayers();
    // Prints the count of refused chopper requests left out of the log in the last second (the
    // application calls it every update).
    void FlushLogs() { repeatedRequestLog_.Flush(); }

    void SetOwnerApp(ServerApp* app) { ownerApp_ = app; }
    ServerApp* OwnerApp() const { return ownerApp_; }
    void SetWorldFileName(const SharedName& name) { worldFile_ = name; }
    const std::vector<PlayerEntry>& Players() const { return players_; }
    // The entry of the player whose chopper has the handle; null when none.
    PlayerEntry* FindPlayer(uint32_t chopperHandle);

    // Where a new chopper appears.
    static constexpr Vec3 kFirstSpawn{0.0f, 100.0f, 0.0f};
    // Where a dead chopper reappears: (0, 100, 0) here; a mission with start points has its own.
    virtual Vec3 RespawnPoint() const { return kFirstSpawn; }

protected:
    void SetKind(uint32_t kind) { kind_ = kind; }
    std::vector<PlayerEntry>& MutablePlayers() { return players_; }
    void SendLeaveGame(uint32_t clientId);
    // Books a kill on both players' entries: kills and frags for the killer, a death for the
    // victim, a frag less for a suicide; points are signed (a building is worth a negative amount).
    void BookKill(const KillRecord& kill);

private:
    ServerApp* ownerApp_ = nullptr;
    SharedName worldFile_;
    uint32_t kind_ = kKindBase;
    std::vector<PlayerEntry> players_;
    // The client whose chopper is being added (0 for none), and whether it left meanwhile.
    uint32_t joiningClient_ = 0;
    bool joiningClientLeft_ = false;
    // A client can repeat its chopper request at will (and reconnect to repeat it again): after
    // the first few, the refusals are counted.
    LogThrottle repeatedRequestLog_;
};

/*
 * Runs the server half of a game: the mission holds the player list and owns the lifetime of each
 * player's chopper. A chopper request from a client without one creates a chopper at the first
 * spawn point and adds it to the dispatcher, which exports it to the clients; a client leaving
 * during that export is caught through joiningClient_ and the chopper is destroyed. Respawn
 * requests respawn a dead chopper while lives remain, else send that client a leave-game message,
 * and departing clients take their entry and chopper with them. BookKill updates the counters and
 * points that subclasses report.
 */
#include "game/mission/zvBaseMission_S.h"

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_S.h"
#include "net/ServerNetDispatcher.h"

namespace {

// Summary printer the throttle calls with the count of refusals it kept out of the log.
void PrintRepeatedRequestSummary(uint64_t, uint32_t leftOut) {
    ConsoleHub::Warning(EngineLog(),
                        "Chopper requests refused %u more times in the last second: the client has a chopper",
                        leftOut);
}

}  // namespace

const EntityClassInfo& zvBaseMission_S::Info() {
    static const EntityClassInfo info{"zvBaseMission_S", kTypeBaseMission};
    return info;
}

zvBaseMission_S::zvBaseMission_S() : repeatedRequestLog_(&PrintRepeatedRequestSummary) {
    RegisterHandler<&zvBaseMission_S::OnRequestChopper>(zvRequestChopper);
    RegisterHandler<&zvBaseMission_S::OnCreateChopper>(zvCreateChopper);
    RegisterHandler<&zvBaseMission_S::OnMissionRespawn>(zvMissionRespawn);
    RegisterHandler<&zvBaseMission_S::OnLeaveGame>(zvLeaveGame);
    RegisterHandler<&zvBaseMission_S::OnGodCheat>(zvGodCheat);
    // Chopper types are loaded at construction, with no dispatcher.
    LoadChopperTypes(nullptr);
}

zvBaseMission_S::~zvBaseMission_S() = default;

uint32_t zvBaseMission_S::OnRequestChopper(ChopperRequest* request, uint32_t, uint32_t clientId) {
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return 1;
    // One chopper per client: a player who has one respawns it instead.
    for (const PlayerEntry& player : players_) {
        if (player.chopper->OwnerClientId() == clientId) {
            // The throttle decides whether this refusal is printed or only counted.
            if (repeatedRequestLog_.Admit(0))
                ConsoleHub::Warning(EngineLog(), "Chopper request of client %u refused: it has a chopper",
                                    clientId);
            return 1;
        }
    }
    ChopperType* type = FindChopperType(request->typeId);
    if (!type) {
        ConsoleHub::Error(EngineLog(), "Chopper request of client %u refused: no chopper type", clientId);
        return 1;
    }
    auto* chopper = new zvChopper_S(type);
    chopper->Respawn(kFirstSpawn);
    chopper->SetOwnerClient(clientId);
    ChopperRequest copy = *request;
    // Forces a terminator into the last byte, so a name sent without one still ends inside the
    // array.
    copy.name[kPlayerNameLength - 1] = '\0';
    chopper->SetRequest(copy);
    // Adding the chopper exports it to every client, and any of those sends can close the
    // requester's connection on the spot. RemovePlayer, which finds no entry yet, notes that it
    // left; the chopper then goes once the export is over, so every client hears of its end
    // after its start.
    joiningClient_ = clientId;
    joiningClientLeft_ = false;
    dispatcher->AddWithNewHandle(chopper);
    // Cleared at once, so later departures of this client are handled by RemovePlayer alone.
    joiningClient_ = 0;
    if (joiningClientLeft_) {
        // The departed client keeps no entry.
        chopper->Destroy();
        return 1;
    }
    players_.push_back({chopper, 0, 0, 0, 0});
    return 1;
}

uint32_t zvBaseMission_S::OnCreateChopper(void* data, uint32_t size, uint32_t extra) {
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner())) network->Send(Handle(), zvCreateChopper, data, size, extra);
    return 1;
}

uint32_t zvBaseMission_S::OnLeaveGame(void* data, uint32_t size, uint32_t extra) {
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner())) network->Send(Handle(), zvLeaveGame, data, size, extra);
    return 1;
}

// The client id reaches OnLeaveGame as extra and goes with the message to the network.
void zvBaseMission_S::SendLeaveGame(uint32_t clientId) {
    DummyPayload leave{0};
    HandleMessage(zvLeaveGame, &leave, sizeof(leave), clientId);
}

uint32_t zvBaseMission_S::OnMissionRespawn(void*, uint32_t, uint32_t clientId) {
    // A client has one player at most. Telling it its game is over can close its connection on
    // the spot and take its entry out of the list, so the walk ends there.
    for (PlayerEntry& player : players_) {
        zvChopper_S* chopper = player.chopper;
        if (chopper->OwnerClientId() != clientId) continue;
        // A living chopper's request is ignored.
        if (!chopper->IsDead()) return 1;
        if (chopper->Lives() != 0) {
            // RespawnPoint is virtual, so missions with start points choose the place.
            chopper->Respawn(RespawnPoint());
        } else {
            SendLeaveGame(clientId);
        }
        return 1;
    }
    return 1;
}

uint32_t zvBaseMission_S::OnGodCheat(void*, uint32_t, uint32_t clientId) {
    for (PlayerEntry& player : players_) {
        // Toggles every chopper of the client, which holds at most one.
        if (player.chopper->OwnerClientId() == clientId) player.chopper->ToggleGod();
    }
    return 1;
}

void zvBaseMission_S::RemovePlayer(uint32_t clientId) {
    // Marks the joining client as gone even though it has no entry yet.
    if (joiningClient_ != 0 && clientId == joiningClient_) joiningClientLeft_ = true;
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        if (it->chopper->OwnerClientId() != clientId) continue;
        zvChopper_S* chopper = it->chopper;
        // The entry is erased before Destroy and the loop returns at once, since the iterator is
        // no longer valid.
        players_.erase(it);
        chopper->Destroy();
        return;
    }
}

void zvBaseMission_S::RemoveAllPlayers() {
    std::vector<PlayerEntry> leaving;
    // players_ is empty before the first Destroy runs, so nothing called during the loop sees a
    // player.
    leaving.swap(players_);
    for (PlayerEntry& player : leaving) player.chopper->Destroy();
}

void zvBaseMission_S::BookKill(const KillRecord& kill) {
    PlayerEntry* killer = FindPlayer(kill.killer);
    PlayerEntry* victim = FindPlayer(kill.victim);
    const bool suicide = killer && killer == victim;
    if (victim) {
        if (suicide) {
            victim->frags -= 1;
        } else if (killer) {
            killer->kills += 1;
            killer->frags += 1;
        }
        victim->deaths += 1;
    }
    // Example with score 100: A kills B, so A gets a kill, a frag and +100 and B a death; A's
    // suicide costs a frag and 100 points and adds a death. A killer whose victim is no player,
    // such as a building of score -50, changes only points, here by -50.
    if (killer) killer->points += suicide ? -kill.score : kill.score;
}

PlayerEntry* zvBaseMission_S::FindPlayer(uint32_t chopperHandle) {
    if (chopperHandle == 0) return nullptr;
    for (PlayerEntry& player : players_) {
        // Players are matched by their chopper's current handle.
        if (player.chopper->Handle() == chopperHandle) return &player;
    }
    return nullptr;
}

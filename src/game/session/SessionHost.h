// What the session objects need from the applications that own them. The server session asks
// its host for the current mission and the server world's first building handle when it answers
// a login, and tells the mission when a client is gone; the client session hands the login
// answer to its host, which enters the game.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

// The server side of a mission as the server session sees it.
class SessionMission {
public:
    // The handle under which the mission sits in the server dispatcher.
    virtual uint32_t MissionHandle() const = 0;
    virtual SharedName WorldFileName() const = 0;
    // 0 base mission, 1 deathmatch mission, 2 score mission.
    virtual uint32_t MissionKind() const = 0;
    // Removes the player whose chopper belongs to the client; nothing when there is none.
    virtual void RemovePlayer(uint32_t clientId) = 0;

protected:
    ~SessionMission() = default;
};

class ServerSessionHost {
public:
    // The current mission; null while there is none.
    virtual SessionMission* CurrentMission() = 0;
    // The handle of the server world's first building (0 without a loaded world).
    virtual uint32_t FirstBuildingHandle() const = 0;

protected:
    ~ServerSessionHost() = default;
};

class ClientSessionHost {
public:
    // The client was logged in: load the world (once), create the mission of the kind under
    // handle 2 and join it.
    virtual void EnterGame(uint32_t missionHandle, const SharedName& worldFile, uint32_t missionKind,
                           uint32_t firstBuildingHandle) = 0;

protected:
    ~ClientSessionHost() = default;
};

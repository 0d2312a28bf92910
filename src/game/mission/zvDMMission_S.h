// The server half of the deathmatch mission: the mission base plus the kill bookkeeping of a
// game between players. Every kill reported to the mission (zvUnitKilled) updates the players'
// kills, frags, deaths and points, and is passed to every client as zvDMScore {killer, victim},
// from which the clients' deathmatch missions keep their scoreboard.
#pragma once

#include <cstdint>

#include "core/messages/GameMessages.h"
#include "game/mission/zvBaseMission_S.h"

class zvDMMission_S : public Receiver<zvDMMission_S, zvBaseMission_S> {
public:
    static const EntityClassInfo& Info();

    zvDMMission_S();

    uint32_t OnUnitKilled(KillRecord* kill);
    uint32_t OnDMScore(void* data, uint32_t size, uint32_t extra);
};

// The records of the missions' own messages.
#pragma once

#include <cstdint>

// zvDMScore, server to client: a kill in a deathmatch game, by chopper handles (the killer is
// no player when its handle belongs to no chopper).
struct DMScoreRecord {
    uint32_t killer;
    uint32_t victim;
};
static_assert(sizeof(DMScoreRecord) == 8);

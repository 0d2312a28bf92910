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

// zvScoreScore, server to client: a kill in the score mission and the points it gave.
struct ScoreScoreRecord {
    uint32_t killer;
    uint32_t victim;
    uint32_t unused0;
    uint32_t unused1;
    int32_t points;
};
static_assert(sizeof(ScoreScoreRecord) == 20);

// zvScoreNextMission, server to client: the level being played and where it starts.
struct ScoreNextMissionRecord {
    int32_t level;
    int32_t quota;
    int32_t missionNumber;
    float startX, startY, startZ;
};
static_assert(sizeof(ScoreNextMissionRecord) == 24);

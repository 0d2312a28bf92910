// The record of one finished run of the score mission: the client mission builds it when the game
// is left, the high-score table keeps it and the settings file stores it, its five fields in this
// order. The table orders entries by score and, on equal scores, by level.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

struct HighScoreEntry {
    SharedName name;     // typed by the player on the high-score screen; empty when built
    SharedName chopper;  // the name of the chopper type flown
    int32_t level = 0;   // the score mission's level when the game was left
    SharedName time;     // the play time as minutes and seconds
    int32_t score = 0;   // the player's points
};

// The record of one finished run of the score mission (name, chopper, level, time, score), the
// text of a play time, and the hand-off of a run's entry to the high-score table. The table lives
// with the program's settings, above the game; it installs itself as the receiver of entries with
// SetHighScoreReceiver.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

struct HighScoreEntry {
    SharedName name;     // typed by the player on the high-score screen; empty when built
    SharedName chopper;  // the chopper type the player flew
    int32_t level = 0;
    SharedName time;     // FormatTime of the play time
    int32_t score = 0;
};

// The play time as minutes and seconds, "62:05" for 3725 seconds; a negative time is "0:00".
SharedName FormatTime(float seconds);

// The entry of a run just ended; the name stays empty for the player to type.
HighScoreEntry MakeHighScoreEntry(const SharedName& chopper, int32_t level, float playTime, int32_t score);

// Where finished runs go (the high-score table adds its own copy); null drops them.
using HighScoreReceiver = void (*)(const HighScoreEntry& entry);
void SetHighScoreReceiver(HighScoreReceiver receiver);

// Hands one run's entry to the receiver at most once, however often the run is told it ended.
class HighScoreHandOff {
public:
    // True when this call handed the entry on.
    bool Submit(const HighScoreEntry& entry);
    bool Done() const { return done_; }

private:
    bool done_ = false;
};

/*
 * Formats play times and passes one finished run's entry to an installed function, a single static
 * receiver shared by every hand-off.
 */
#include "game/hud/HighScoreEntry.h"

namespace {

HighScoreReceiver highScoreReceiver = nullptr;

}  // namespace

SharedName FormatTime(float seconds) {
    // The negated test also turns NaN into 0. For example, 3725 s gives 62 minutes and 3725 - 3720
    // = 5 seconds, so "62:05".
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    // The f32 nearest to 1/60; the minutes and seconds are truncated toward zero.
    const auto minutes = static_cast<int32_t>(seconds * 0.016666668f);
    const auto rest = static_cast<int32_t>(seconds - static_cast<float>(minutes) * 60.0f);
    return SharedName::Format(rest < 10 ? "%d:0%d" : "%d:%d", minutes, rest);
}

HighScoreEntry MakeHighScoreEntry(const SharedName& chopper, int32_t level, float playTime, int32_t score) {
    HighScoreEntry entry;
    entry.chopper = chopper;
    entry.level = level;
    entry.time = FormatTime(playTime);
    entry.score = score;
    return entry;
}

void SetHighScoreReceiver(HighScoreReceiver receiver) {
    highScoreReceiver = receiver;
}

bool HighScoreHandOff::Submit(const HighScoreEntry& entry) {
    if (done_) return false;
    // Set before the call, so a run counts as handed on even when no receiver is installed.
    done_ = true;
    if (highScoreReceiver != nullptr) highScoreReceiver(entry);
    return true;
}

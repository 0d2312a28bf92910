/*
 * Throttles repeated log lines per key: Admit lets each key's first ten lines through and counts
 * the rest, and Roll prints a count once its second is over.
 */
#include "core/LogThrottle.h"

#include "platform/os/Threads.h"

bool LogThrottle::Roll(uint64_t key, Kind& kind, uint32_t now) {
    // Example: a kind that started at 1000 is kept as it is at 1500. At 2100 with nothing left out
    // it is forgotten; with 4 left out the summary says 4, a new second starts at 2100 and printed
    // stays at 10, so further lines are still counted.
    if (now - kind.start < kPeriodMs) return true;
    if (kind.leftOut == 0) return false;
    printer_(key, kind.leftOut);
    // Still repeating: the next second goes straight to counting.
    kind.start = now;
    kind.leftOut = 0;
    return true;
}

bool LogThrottle::Admit(uint64_t key) {
    const uint32_t now = plat::TimeGetTime();
    if (now - lastFlush_ >= kPeriodMs) Flush();
    auto found = kinds_.find(key);
    if (found != kinds_.end() && !Roll(key, found->second, now)) {
        kinds_.erase(found);
        found = kinds_.end();
    }
    if (found == kinds_.end()) found = kinds_.emplace(key, Kind{now, 0, 0}).first;
    Kind& kind = found->second;
    if (kind.printed < kFirstLines) {
        ++kind.printed;
        return true;
    }
    ++kind.leftOut;
    return false;
}

void LogThrottle::Flush() {
    const uint32_t now = plat::TimeGetTime();
    lastFlush_ = now;
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        if (Roll(it->first, it->second, now)) {
            ++it;
        } else {
            it = kinds_.erase(it);
        }
    }
}

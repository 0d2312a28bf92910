// Keeps a log line that a peer can make repeat at will from flooding the log. Of each kind of line
// (a key the caller chooses, such as the reason of a refusal) the first few are printed; while more
// keep coming they are only counted, and once a second a summary tells how many were left out.
// A kind that has been quiet for a whole second starts afresh. Time is the millisecond timer.
// Throttles live on the main thread; each belongs to the object whose lines it keeps, which
// flushes it.
#pragma once

#include <cstdint>
#include <unordered_map>

class LogThrottle {
public:
    // Prints the summary of one kind: how many of its lines were left out in the last second.
    using SummaryPrinter = void (*)(uint64_t key, uint32_t leftOut);

    static constexpr uint32_t kFirstLines = 10;
    static constexpr uint32_t kPeriodMs = 1000;

    explicit LogThrottle(SummaryPrinter printer) : printer_(printer) {}
    LogThrottle(const LogThrottle&) = delete;
    LogThrottle& operator=(const LogThrottle&) = delete;

    // True when a line of this kind may be printed now; otherwise it is counted for the summary.
    bool Admit(uint64_t key);
    // Prints the summaries of the kinds whose second is over and forgets the quiet ones. Admit
    // does this too, at most once a second; the owner calls it regularly (once per update) so the
    // last count of a flood that stopped is not held back.
    void Flush();

private:
    struct Kind {
        uint32_t start;    // when the current second of this kind began
        uint32_t printed;  // lines printed since the kind started afresh
        uint32_t leftOut;  // lines counted, not printed, in the current second
    };
    // Ends the kind's second when it is over; false when the kind was quiet and can be forgotten.
    bool Roll(uint64_t key, Kind& kind, uint32_t now);

    SummaryPrinter printer_;
    std::unordered_map<uint64_t, Kind> kinds_;
    uint32_t lastFlush_ = 0;
};

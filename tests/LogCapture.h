// Log capture for the tests. CaptureSink keeps every line a log hands it; LogCapture attaches one
// to the engine log at a chosen level while it lives, then detaches it and puts the log's level
// back to what it was.
#pragma once

#include <string>
#include <vector>

#include "core/Log.h"

namespace zvtest {

class CaptureSink : public Console {
public:
    void Print(const SharedName& text) override { lines.emplace_back(text.CStr()); }
    std::vector<std::string> lines;
};

// Sets the whole engine log (every sink and the hub) to the level, so the capture sees exactly the
// lines of that severity and below; code under test that sets the log's level changes it too.
class LogCapture {
public:
    explicit LogCapture(int level = 3) : previousLevel_(EngineLog()->Level()) {
        EngineLog()->AddSink(&sink_);
        EngineLog()->SetLevel(level);
    }
    ~LogCapture() {
        EngineLog()->RemoveSink(&sink_);
        EngineLog()->SetLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return sink_.lines; }

    // Whether some line holds the text.
    bool Contains(const std::string& part) const { return CountContaining(part) > 0; }
    // How many lines are exactly the line.
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : sink_.lines) n += l == line ? 1 : 0;
        return n;
    }
    // How many lines hold the text.
    int CountContaining(const std::string& part) const {
        int n = 0;
        for (const std::string& l : sink_.lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    int previousLevel_;
    CaptureSink sink_;
};

}  // namespace zvtest

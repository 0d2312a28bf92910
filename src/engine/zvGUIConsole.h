// The in-game console: a panel that slides down from the top of the screen over everything else,
// shows the newest log lines (it is a sink of the engine log) above a command line with history,
// and runs typed commands through the command maps. It is a main-loop process that the engine
// frame calls directly every frame (never current, never stacked): the grave key opens it, the
// grave key or Esc closes it, and while open it takes every key and the typed characters.
#pragma once

#include <deque>
#include <vector>

#include "core/Log.h"
#include "engine/MLP.h"
#include "input/Input.h"
#include "render/ColorRGBA.h"

class Texture;
class zvEngine;

class zvGUIConsole : public MLP, public Console {
public:
    static constexpr int32_t kLineCapacity = 128;
    static constexpr int32_t kHistoryCapacity = 8;

    explicit zvGUIConsole(zvEngine& engine);
    ~zvGUIConsole() override;

    // Draws the panel while it is at least partly down.
    void Render() override;
    void OnActivate() override { Open(); }
    // The newest line goes to the front, at a fixed cost per line: between two frames the list
    // keeps at most 1.25 x the capacity (the oldest line leaves when a new one would pass that).
    void Print(const SharedName& text) override;

    // Loads the background on first use, plays "Console.WAV" and takes the typed characters.
    void Open();
    void Close();
    bool IsOpen() const { return open_ != 0; }
    // While open: history browsing, the width limit of the command line and running it on Enter.
    void HandleKeys(float frameTime);
    // Every frame, open or not: the slide of the panel and the trimming of the lists.
    void Tick(float frameTime);

    // Newest first.
    const std::deque<SharedName>& Lines() const { return lines_; }
    const std::vector<SharedName>& History() const { return history_; }
    const TextTarget& CommandLine() const { return commandLine_; }
    int32_t HistoryIndex() const { return historyIndex_; }
    float Slide() const { return slide_; }
    // White with alpha 0.3 + 0.7 x slide.
    ColorRGBA PanelColor() const;
    // The viewport moved up by (1 - slide) x the back-buffer height: left, top, right, bottom.
    void PanelRect(float rect[4]) const;

    // The line cut into rows that fit the width: {start, count} per row, top row first.
    struct Segment {
        int32_t start;
        int32_t count;
    };
    const std::vector<Segment>& WrapLine(const SharedName& line, float width);

private:
    void RunLine();
    void SelectHistory();

    zvEngine& engine_;
    Texture* background_ = nullptr;
    std::deque<SharedName> lines_;
    std::vector<SharedName> history_;
    std::vector<Segment> segments_;
    TextTarget commandLine_;
    float blink_ = 0.0f;
    float slide_ = 0.0f;
    int32_t historyIndex_ = -1;
    int32_t lineCapacity_ = kLineCapacity;
    int32_t historyCapacity_ = kHistoryCapacity;
    uint8_t open_ = 0;
};

// The in-game console: a sink of the engine log that keeps the newest lines, and a main-loop
// process that the engine frame calls directly every frame (never current, never stacked). The
// grave key opens it and the grave key or Esc closes it (the engine's input step). Here are the
// parts the frame relies on: the lines, opening and closing, the per-frame tick; the panel's
// drawing and the command line's keys come with the console's own screen.
#pragma once

#include <vector>

#include "core/Log.h"
#include "engine/MLP.h"

class zvGUIConsole : public MLP, public Console {
public:
    zvGUIConsole();
    ~zvGUIConsole() override;

    void Render() override;
    void OnActivate() override { Open(); }
    void Print(const SharedName& text) override;

    void Open();
    void Close();
    bool IsOpen() const { return open_ != 0; }
    // While open, the keys of the command line.
    void HandleKeys(float frameTime);
    // Every frame, open or not: the slide of the panel and the trimming of the lists.
    void Tick(float frameTime);

    // Newest first.
    const std::vector<SharedName>& Lines() const { return lines_; }
    const std::vector<SharedName>& History() const { return history_; }
    float Slide() const { return slide_; }

private:
    std::vector<SharedName> lines_;
    std::vector<SharedName> history_;
    float blink_ = 0.0f;
    float slide_ = 0.0f;
    int lineCapacity_ = 128;
    int historyCapacity_ = 8;
    uint8_t open_ = 0;
};

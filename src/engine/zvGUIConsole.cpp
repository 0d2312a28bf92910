#include "engine/zvGUIConsole.h"

#include <algorithm>
#include <cmath>

zvGUIConsole::zvGUIConsole() {
    MLP::name = SharedName("zvGUIConsole");
    Console::name_ = SharedName("zvEngine default graphical console");
}

zvGUIConsole::~zvGUIConsole() = default;

void zvGUIConsole::Render() {}

void zvGUIConsole::Print(const SharedName& text) { lines_.insert(lines_.begin(), text); }

void zvGUIConsole::Open() { open_ = 1; }

void zvGUIConsole::Close() { open_ = 0; }

void zvGUIConsole::HandleKeys(float frameTime) {}

void zvGUIConsole::Tick(float frameTime) {
    blink_ = std::sin(10.0f * timeActive);
    slide_ = open_ ? std::min(slide_ + frameTime, 1.0f) : std::max(slide_ - frameTime, 0.0f);
    if (static_cast<float>(lines_.size()) >= 1.25f * static_cast<float>(lineCapacity_)) {
        lines_.resize(static_cast<size_t>(lineCapacity_));
    }
    if (static_cast<float>(history_.size()) >= 1.25f * static_cast<float>(historyCapacity_)) {
        history_.resize(static_cast<size_t>(historyCapacity_));
    }
}

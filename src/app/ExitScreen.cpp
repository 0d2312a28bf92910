#include "app/ExitScreen.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/zvEngine.h"
#include "input/KeyBinding.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;

// Never destroyed at exit: the screens hold textures of the video device, which is gone by then
// (the other menu objects live to the end of the process the same way).
std::vector<std::unique_ptr<ExitScreen>>& MadeScreens() {
    static auto* screens = new std::vector<std::unique_ptr<ExitScreen>>;
    return *screens;
}

bool InUse(const MLP* screen) {
    const std::vector<MLP*>& stack = Engine().MLPStack();
    return Engine().CurrentMLP() == screen || std::find(stack.begin(), stack.end(), screen) != stack.end();
}

}  // namespace

ExitScreen::ExitScreen(const SharedName& background) : Screen(SharedName("Demo"), background) {}

void ExitScreen::OnActivate() {
    Screen::OnActivate();
    shownTime_ = 0.0f;
}

void ExitScreen::Update() {
    Screen::Update();
    shownTime_ += GuiFrameTime();
}

void ExitScreen::HandleInput() {
    if (shownTime_ <= kLockedSeconds) return;
    Input* input = GuiInput();
    if (input == nullptr) return;
    if (IsConfirmPressed() || input->WasPressed(kKeyEscape)) Engine().Stop();
}

MLP* MakeExitScreen(const SharedName& background) {
    std::vector<std::unique_ptr<ExitScreen>>& screens = MadeScreens();
    std::erase_if(screens, [](const std::unique_ptr<ExitScreen>& screen) { return !InUse(screen.get()); });
    screens.push_back(std::make_unique<ExitScreen>(background));
    return screens.back().get();
}

void OpenExitScreen() { Engine().FadeToMLP(MakeExitScreen(SharedName("Demo.ZVT")), true); }

void DeleteExitScreens() { MadeScreens().clear(); }

// The exit screen, the last screen of the program: its picture, and after it has been up for five
// seconds a confirm key or Esc ends the main loop (the program then shuts down and saves the
// settings). A new one is made each time it is opened.
#pragma once

#include "engine/Screen.h"

class ExitScreen : public Screen {
public:
    // Keys pressed before the screen has been up this long are ignored.
    static constexpr float kLockedSeconds = 5.0f;

    explicit ExitScreen(const SharedName& background);

    void HandleInput() override;
    void Update() override;
    void OnActivate() override;

    float ShownTime() const { return shownTime_; }

private:
    float shownTime_ = 0.0f;
};

// Makes a new exit screen over the background. Exit screens made earlier are deleted here once
// the engine neither shows nor stacks them.
MLP* MakeExitScreen(const SharedName& background);
// Makes an exit screen over "Demo.ZVT" and fades to it with activation.
void OpenExitScreen();
// Deletes every exit screen made (before the video device goes); none may be current or stacked.
void DeleteExitScreens();

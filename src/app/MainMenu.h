// The main menu, the hub of the front end: single player, resume a running game, options, high
// scores, credits and exit. Resume is enabled only while a game is running that the player may
// return to; Esc then returns to it too.
#pragma once

#include "app/MenuPage.h"

class MainMenu : public MenuPage {
public:
    enum Item : int32_t {
        kSinglePlayer = 0,
        kResume = 1,
        kOptions = 2,
        kHighScores = 3,
        kCredits = 4,
        kExit = 5,
        kItemCount = 6,
    };

    MainMenu();

    void HandleInput() override;
    void OnActivate() override;
    void OnSelect() override;

    void SetResumeEnabled(bool on) { items_[kResume].enabled = on ? 1 : 0; }
    bool ResumeEnabled() const { return items_[kResume].enabled != 0; }
};

// A game that cannot start or go on: the reason is logged as an error (so the console shows it
// too), the main menu's resume item is switched off and the main menu fades in.
void AbandonGame(const char* reason);

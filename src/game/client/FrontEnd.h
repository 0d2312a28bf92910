// What the game asks of the front end that sits above it (the menus and screens of the program).
// The game library cannot reach the program's menus directly, so the program installs these
// hooks at start-up; a hook left null (tests, tools) makes its request do nothing.
#pragma once

class MLP;

struct FrontEndHooks {
    // The main menu, pushed fully faded in when Esc is pressed during a game.
    MLP* (*mainMenu)() = nullptr;
    // Called when the client application becomes current (game mode: game sounds on, the
    // settings saved, the chosen display mode) and when it stops being current (menu mode).
    void (*enterGameMode)() = nullptr;
    void (*enterMenuMode)() = nullptr;
    // Called when a game cannot go on (its client was never logged in): the main menu comes back
    // with resume off, and the reason is logged.
    void (*abandonGame)(const char* reason) = nullptr;
};

// The process's one set of hooks.
FrontEndHooks& FrontEnd();

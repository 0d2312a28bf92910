// The credits screen: a picture; a confirm key or Esc returns to the main menu.
#pragma once

#include "engine/Screen.h"

class CreditsScreen : public Screen {
public:
    CreditsScreen();

    void HandleInput() override;
};

// The options menu: leads to the Video, Audio and Controls screens and back to the main menu
// (also with Esc).
#pragma once

#include "app/MenuPage.h"

class OptionsMenu : public MenuPage {
public:
    enum Item : int32_t {
        kVideo = 0,
        kAudio = 1,
        kControls = 2,
        kBack = 3,
        kItemCount = 4,
    };

    OptionsMenu();

    void HandleInput() override;
    void OnActivate() override;
    void OnSelect() override;
};

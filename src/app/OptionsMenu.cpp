/*
 * Runs the options page: each activation replaces its background with the video device's menu
 * texture, Esc acts as choosing Back, and a choice fades to the Video, Audio or Controls screen or
 * to the main menu.
 */
#include "app/OptionsMenu.h"

#include "app/MainMenu.h"
#include "app/Menus.h"
#include "engine/Screen.h"
#include "engine/zvEngine.h"
#include "input/Input.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;

}  // namespace

OptionsMenu::OptionsMenu() : MenuPage(SharedName("Main"), 1) {
    // One item per Item value, added in order, so each item's index matches its enum value.
    for (int32_t i = 0; i < kItemCount; ++i) AddItem();
}

void OptionsMenu::OnActivate() {
    MenuPage::OnActivate();
    Video* video = Engine().GetVideo();
    if (video != nullptr) {
        // The page owns its background, so the old texture is freed before the new one replaces
        // it.
        delete background_;
        background_ = video->GetTexture("Menu.ZVT");
    }
}

void OptionsMenu::HandleInput() {
    MenuPage::HandleInput();
    Input* input = GuiInput();
    if (input != nullptr && input->WasPressed(kKeyEscape)) {
        SelectItem(kBack, true);
        OnSelect();
    }
}

void OptionsMenu::OnSelect() {
    MLP* target = nullptr;
    switch (selected_) {
        case kVideo:
            target = GetVideoScreen();
            break;
        case kAudio:
            target = GetAudioScreen();
            break;
        case kControls:
            target = GetControlsScreen();
            break;
        case kBack:
            target = GetMainMenu();
            break;
        default:
            break;
    }
    // A screen this build lacks answers null, and the menu then stays put.
    if (target != nullptr) Engine().FadeToMLP(target, true);
}

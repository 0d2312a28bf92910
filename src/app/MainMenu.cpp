/*
 * Handles what the main menu does when an item is chosen, loads its background, and lets any part
 * of the game send the player back to it. MenuPage::HandleInput runs first for arrow keys, Enter
 * and clicks, and it calls OnSelect, which sends each item to a screen or to the running game. The
 * resume item links this menu to the game: AbandonGame switches it off and fades the menu in, and
 * while it is on, Esc also returns to the game.
 */
#include "app/MainMenu.h"

#include "app/Menus.h"
#include "app/OptionsMenu.h"
#include "core/Log.h"
#include "engine/zvEngine.h"
#include "game/client/ClientApp.h"
#include "game/server/ServerApp.h"
#include "input/Input.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;

// Fades to the screen; a screen this build lacks leaves the menu where it is.
void FadeTo(MLP* mlp) {
    if (mlp != nullptr) {
        Engine().FadeToMLP(mlp, true);
    } else {
        PlayMenuSound("False.WAV");
    }
}

}  // namespace

// One AddItem per Item entry keeps each item's index equal to its enum value; with menu id 0, item
// 2's description key is 60002. Resume starts disabled until a game is running.
MainMenu::MainMenu() : MenuPage(SharedName("Main"), 0) {
    for (int32_t i = 0; i < kItemCount; ++i) AddItem();
    items_[kResume].enabled = 0;
}

void MainMenu::OnActivate() {
    MenuPage::OnActivate();
    Video* video = Engine().GetVideo();
    if (video != nullptr) {
        // The previous background is freed before it is replaced, so repeated activations keep one
        // texture; without video the old one stays.
        delete background_;
        background_ = video->GetTexture("Menu.ZVT");
    }
}

void MainMenu::HandleInput() {
    MenuPage::HandleInput();
    Input* input = GuiInput();
    // Esc goes through the same OnSelect path as choosing resume with the keyboard or mouse, after
    // moving the selection onto it.
    if (input != nullptr && ResumeEnabled() && input->WasPressed(kKeyEscape)) {
        selected_ = kResume;
        OnSelect();
    }
}

void MainMenu::OnSelect() {
    switch (selected_) {
        case kSinglePlayer:
            FadeTo(SinglePlayerMenuSlot());
            break;
        case kResume: {
            ServerApp* server = TheServerApp();
            ClientApp* client = TheClientApp();
            // Nothing happens unless resume is on and both applications still exist.
            if (!ResumeEnabled() || server == nullptr || client == nullptr) break;
            // Server first, then client: this is the order the load screen uses to hand them over.
            Engine().FadeToMLP(server, true);
            Engine().FadeToMLP(client, true);
            break;
        }
        case kOptions:
            FadeTo(GetOptionsMenu());
            break;
        case kHighScores:
            FadeTo(HighScoreScreenSlot());
            break;
        case kCredits:
            FadeTo(CreditsScreenSlot());
            break;
        case kExit:
            // The maker may return null, and FadeTo then answers with the refusal sound.
            if (ExitScreenMakerSlot() != nullptr) {
                FadeTo(ExitScreenMakerSlot()(SharedName("Demo.ZVT")));
            } else {
                // Without an exit screen the program ends at once, as the exit screen would.
                Engine().Stop();
            }
            break;
        default:
            break;
    }
}

void AbandonGame(const char* reason) {
    ConsoleHub::Error(EngineLog(), "%s; back to the main menu", reason);
    MainMenu* menu = GetMainMenu();
    // Before the menus are built, only the error is logged.
    if (menu == nullptr) return;
    menu->SetResumeEnabled(false);
    Engine().FadeToMLP(menu, true);
}

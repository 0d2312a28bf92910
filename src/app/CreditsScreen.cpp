/*
 * Returns to the main menu with a fade when a confirm key or Esc is pressed, leaving the picture
 * up until then.
 */
#include "app/CreditsScreen.h"

#include "app/MainMenu.h"
#include "app/Menus.h"
#include "engine/zvEngine.h"
#include "input/KeyBinding.h"

namespace {
constexpr KeyCode kKeyEscape = 0x01;
}  // namespace

CreditsScreen::CreditsScreen() : Screen(SharedName("Credits"), SharedName("Credits.ZVT")) {}

void CreditsScreen::HandleInput() {
    Input* input = GuiInput();
    if (input == nullptr) return;
    if (!IsConfirmPressed() && !input->WasPressed(kKeyEscape)) return;
    if (MainMenu* menu = GetMainMenu()) Engine().FadeToMLP(menu, true);
}

/*
 * Builds every front-end screen once and keeps them in a function-static record that the accessors
 * at the end read. Build makes the main menu, the single-player menu, the options menu, the video,
 * audio and controls option screens, high scores, credits and the exit screen maker, then reads
 * the settings; later calls only read the settings again. The option screens are filled with
 * widgets and then given their rows and their Esc and Backspace hotkeys by LayoutScreen. The slot
 * accessors return references, so other code can install or replace a screen, and MainMenu treats
 * a null slot as a screen that is not there.
 */
#include "app/Menus.h"

#include <cstdio>

#include "app/CreditsScreen.h"
#include "app/ExitScreen.h"
#include "app/HighScoreScreen.h"
#include "app/MainMenu.h"
#include "app/OptionsMenu.h"
#include "app/Settings.h"
#include "app/SinglePlayerMenu.h"
#include "engine/BackButton.h"
#include "engine/KeyBindingButton.h"
#include "engine/Options.h"
#include "engine/Screen.h"
#include "engine/Selector.h"
#include "engine/Slider.h"
#include "engine/zvEngine.h"
#include "game/server/ServerApp.h"
#include "input/ControlOption.h"
#include "render/Video.h"

namespace {

constexpr KeyCode kKeyEscape = 0x01;
constexpr KeyCode kKeyBackspace = 0x0E;

// These objects live for the rest of the process; nothing here deletes them.
struct MenuObjects {
    MainMenu* mainMenu = nullptr;
    OptionsMenu* optionsMenu = nullptr;
    Screen* video = nullptr;
    Screen* audio = nullptr;
    Screen* controls = nullptr;
    MLP* singlePlayer = nullptr;
    MLP* highScores = nullptr;
    MLP* credits = nullptr;
    ExitScreenMaker exitScreen = nullptr;
};

MenuObjects& Objects() {
    static MenuObjects objects;
    return objects;
}

SharedName Text(int32_t key) { return Engine().GetLanguage().GetText(key); }

// This makes 101 entries, 0 through 100, so an entry's index equals its number; "%d%%" gives "0%"
// up to "100%".
std::vector<SharedName> NumberedItems(const char* format) {
    std::vector<SharedName> items;
    for (int i = 0; i <= 100; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, format, i);
        items.emplace_back(text);
    }
    return items;
}

Screen* BuildVideoScreen(const std::vector<SharedName>& percent) {
    Video* video = Engine().GetVideo();
    // A single-entry list, so the selector has only the current adapter's description to show.
    std::vector<SharedName> adapter{video != nullptr ? video->AdapterDescription() : SharedName("")};
    auto* screen = new Screen(SharedName("Video"), SharedName("Video.ZVT"));
    auto* adapterLine = new Selector(Text(66405), adapter, &AdapterOption(), nullptr);
    screen->AddWidget(adapterLine);
    // VideoModeItems has to be filled before this point, which Build does just ahead of this call.
    screen->AddWidget(new Selector(Text(66406), VideoModeItems(), &VideoModeOption(), nullptr));
    screen->AddWidget(new Selector(Text(66410), percent, &ViewDistanceOption(), nullptr));
    screen->AddWidget(new Selector(Text(66412), percent, &BrightnessOption(), nullptr));
    // The back button is added last, because LayoutScreen points both hotkeys at the last widget.
    screen->AddWidget(new BackButton(SharedName("<<"), &VideoBackOption()));
    // The adapter line only informs: drawn greyed and never focused.
    adapterLine->SetEnabled(false);
    Menus::LayoutScreen(screen);
    return screen;
}

Screen* BuildAudioScreen() {
    auto* screen = new Screen(SharedName("Audio"), SharedName("Audio.ZVT"));
    screen->AddWidget(new Selector(Text(66500), Menus::SampleRateItems(), &SampleRateOption(), nullptr));
    screen->AddWidget(new Selector(Text(66501), Menus::VoiceItems(), &VoiceCountOption(), nullptr));
    screen->AddWidget(new Slider(Text(100), &EffectsVolumeOption()));
    screen->AddWidget(new Slider(Text(103), &MusicVolumeOption()));
    screen->AddWidget(new BackButton(SharedName("<<"), &AudioBackOption()));
    Menus::LayoutScreen(screen);
    return screen;
}

Screen* BuildControlsScreen(const std::vector<SharedName>& twoChoices) {
    auto* screen = new Screen(SharedName("Controls"), SharedName("Controls.ZVT"));
    for (int i = 0; i < kControlActions; ++i) {
        // One binding button per control action, with text keys counting up from 140.
        screen->AddWidget(new KeyBindingButton(Text(140 + i), &ControlOptions()[i]));
    }
    screen->AddWidget(new Selector(Text(149), Menus::NumberItems(), &MouseSensitivityOption(), nullptr));
    screen->AddWidget(new Selector(Text(150), twoChoices, &InvertMouseOption(), nullptr));
    screen->AddWidget(new BackButton(Text(152), &ControlsBackOption()));
    Menus::LayoutScreen(screen);
    return screen;
}

}  // namespace

namespace Menus {

std::vector<SharedName> PercentItems() { return NumberedItems("%d%%"); }
std::vector<SharedName> NumberItems() { return NumberedItems("%d"); }
std::vector<SharedName> SampleRateItems() {
    return {SharedName("11khz"), SharedName("22khz"), SharedName("44khz")};
}
std::vector<SharedName> VoiceItems() {
    return {SharedName("4"), SharedName("8"), SharedName("16"), SharedName("32"), SharedName("64")};
}

void LayoutScreen(Screen* screen) {
    const std::vector<Widget*>& widgets = screen->Widgets();
    for (size_t i = 0; i < widgets.size(); ++i) {
        // Rows are 27 pixels apart starting at (135, 162): the third widget goes at y = 216.
        widgets[i]->SetPosition(GuiPoint{135, 162 + 27 * static_cast<int32_t>(i)}, false);
    }
    int last = static_cast<int>(widgets.size()) - 1;
    // Esc and Backspace both go to the last widget, which every builder here makes the back
    // button.
    screen->AddHotkey(kKeyEscape, last);
    screen->AddHotkey(kKeyBackspace, last);
}

void Build() {
    MenuObjects& objects = Objects();
    // A second call (a second run of the game in one process) builds nothing again but still
    // reads the settings.
    if (objects.mainMenu != nullptr) {
        LoadSettings();
        return;
    }
    std::vector<SharedName> twoChoices{Text(520), Text(521)};
    std::vector<SharedName> percent = PercentItems();

    objects.mainMenu = new MainMenu();
    // This slot is checked on its own, since it may already have been filled through
    // SinglePlayerMenuSlot before Build runs.
    if (objects.singlePlayer == nullptr) objects.singlePlayer = new SinglePlayerMenu(kGamePort);
    objects.optionsMenu = new OptionsMenu();

    Video* video = Engine().GetVideo();
    // The display mode list is built before the video screen reads it.
    if (video != nullptr) BuildVideoModeItems(video->DisplayModes());
    objects.video = BuildVideoScreen(percent);
    objects.audio = BuildAudioScreen();
    objects.controls = BuildControlsScreen(twoChoices);
    BuildHighScoresScreen();
    objects.credits = new CreditsScreen();
    // A maker rather than a screen: MainMenu calls it with a picture name each time exit is
    // chosen.
    objects.exitScreen = &MakeExitScreen;

    // The settings are read only after every screen and option widget has been built.
    LoadSettings();
}

}  // namespace Menus

MainMenu* GetMainMenu() { return Objects().mainMenu; }
OptionsMenu* GetOptionsMenu() { return Objects().optionsMenu; }
Screen* GetVideoScreen() { return Objects().video; }
Screen* GetAudioScreen() { return Objects().audio; }
Screen* GetControlsScreen() { return Objects().controls; }
// The slots are returned by reference so callers can install or replace these screens.
MLP*& SinglePlayerMenuSlot() { return Objects().singlePlayer; }
MLP*& HighScoreScreenSlot() { return Objects().highScores; }
MLP*& CreditsScreenSlot() { return Objects().credits; }
ExitScreenMaker& ExitScreenMakerSlot() { return Objects().exitScreen; }

void SetResumeEnabled(bool on) {
    // This has no effect before Build.
    if (Objects().mainMenu != nullptr) Objects().mainMenu->SetResumeEnabled(on);
}

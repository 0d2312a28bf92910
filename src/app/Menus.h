// The menu objects of the front end, each built once at start-up by Menus::Build and kept for the
// whole run, and the accessors through which the menus, the screens and the game reach them. A
// screen that this build has no object for answers null; whoever links to it then stays put.
#pragma once

#include <vector>

#include "core/SharedName.h"

class MainMenu;
class MLP;
class OptionsMenu;
class Screen;

namespace Menus {

// Builds the main menu, the options menu, the Video, Audio and Controls screens, the
// single-player menu and the high-score and credits screens, then reads the settings file when
// there is one. Called once, after the devices and the engine font exist.
void Build();

// The position of widget i of an options screen: (135, 162 + 27 i); Esc and Backspace then
// activate the last widget (the back button).
void LayoutScreen(Screen* screen);

// Item lists of the selectors.
std::vector<SharedName> PercentItems();       // "0%" ... "100%"
std::vector<SharedName> NumberItems();        // "0" ... "100"
std::vector<SharedName> SampleRateItems();    // "11khz", "22khz", "44khz"
std::vector<SharedName> VoiceItems();         // "4" ... "64"

}  // namespace Menus

MainMenu* GetMainMenu();
OptionsMenu* GetOptionsMenu();
Screen* GetVideoScreen();
Screen* GetAudioScreen();
Screen* GetControlsScreen();
// The front end's other screens, registered here by Build; null before it.
MLP*& SinglePlayerMenuSlot();
MLP*& HighScoreScreenSlot();
MLP*& CreditsScreenSlot();
// Makes a new exit screen over the background.
using ExitScreenMaker = MLP* (*)(const SharedName& background);
ExitScreenMaker& ExitScreenMakerSlot();
// Switches the main menu's resume item.
void SetResumeEnabled(bool on);

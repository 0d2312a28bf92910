// The program entry: reads the command line, brings the engine and its devices up in a fixed
// order, runs the main loop (one engine frame, then the window's messages) while the engine runs,
// and shuts down in order.
#pragma once

#include "app/StartupOptions.h"
#include "core/SharedName.h"

class Audio;
class Input;
class Video;

// The makers of the three devices, in the order start-up calls them.
struct DeviceMakers {
    Input* (*makeInput)();
    Audio* (*makeAudio)();
    Video* (*makeVideo)();
};

// Connects the game to the program's front end: Esc in a game opens the main menu, the client
// application switches between the game's and the menus' settings, and a game whose client is
// never logged in goes back to the main menu.
void InstallFrontEnd();

// The devices of this build.
DeviceMakers BuildDevices();

// The game's title, the application window's caption.
const SharedName& AppTitle();

// Start-up, main loop and shutdown with these options and devices. 0 after an orderly run; 1 when
// start-up found no window or no video device to draw with (it then shuts down at once).
int RunGame(const StartupOptions& options, const DeviceMakers& devices);

// The process entry: the command line, then RunGame with this build's devices.
int AppMain();

// The start-up settings the command line changes, and the application window's rectangle.
//
// Options (compared whole after upper-casing, so "-f" works like "-F"; evaluated in order, so the
// last one wins; anything else is ignored, the program path included):
//   "-F"   toggles fullscreen (on by default)
//   "-M"   toggles the intro movie (on by default)
//   "-W0" to "-W3"  set the warning level of the log (1 by default)
#pragma once

#include <string>
#include <vector>

#include "platform/window/Windowing.h"

struct StartupOptions {
    bool fullscreen = true;
    bool intro = true;
    int warningLevel = 1;
};

StartupOptions ParseCommandLine(const std::vector<std::string>& args);

// The 800x600 client rectangle: at the top left in fullscreen, else centred on the desktop.
plat::Rect AppWindowRect(bool fullscreen, const plat::Rect& desktop);

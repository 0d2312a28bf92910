/*
 * Turns command-line words into StartupOptions and places the 800x600 application window.
 */
#include "app/StartupOptions.h"

#include "core/SharedName.h"

StartupOptions ParseCommandLine(const std::vector<std::string>& args) {
    StartupOptions options;
    for (const std::string& arg : args) {
        SharedName option(arg.c_str(), static_cast<int>(arg.size()));
        option.ToUpper();
        if (option == "-F") {
            // Toggles rather than sets: "-F -F" leaves fullscreen on.
            options.fullscreen = !options.fullscreen;
        } else if (option == "-M") {
            options.intro = !options.intro;
        } else if (option == "-W0") {
            options.warningLevel = 0;
        } else if (option == "-W1") {
            options.warningLevel = 1;
        } else if (option == "-W2") {
            options.warningLevel = 2;
        } else if (option == "-W3") {
            options.warningLevel = 3;
        }
    }
    return options;
}

plat::Rect AppWindowRect(bool fullscreen, const plat::Rect& desktop) {
    if (fullscreen) return plat::Rect{0, 0, 800, 600};
    // Only the desktop's right and bottom are used: a 1920x1080 desktop gives left 560 and top
    // 240; a desktop narrower than 800 gives a negative left.
    int left = (desktop.right - 800) / 2;
    int top = (desktop.bottom - 600) / 2;
    return plat::Rect{left, top, left + 800, top + 600};
}

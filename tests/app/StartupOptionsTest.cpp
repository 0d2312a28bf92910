// The command line and the application window's rectangle.
#include "app/StartupOptions.h"

#include <gtest/gtest.h>

namespace {

// Defaults are fullscreen on, intro on, warning level 1. As the cases show, "-F" or "-f" toggles
// fullscreen (two of them cancel out), "-M" or "-m" only turns the intro off, and "-W0" to "-W3"
// set the level; an argument must match exactly to count.
TEST(CommandLine, OptionsToggleOrSetAndTheLastOneWins) {
    struct Case {
        std::vector<std::string> args;
        bool fullscreen;
        bool intro;
        int level;
    };
    const Case cases[] = {
        {{"./rotorwatch"}, true, true, 1},
        {{"./rotorwatch", "-F"}, false, true, 1},
        {{"./rotorwatch", "-f"}, false, true, 1},
        {{"./rotorwatch", "-F", "-F"}, true, true, 1},
        {{"./rotorwatch", "-M"}, true, false, 1},
        {{"./rotorwatch", "-m", "-M", "-m"}, true, false, 1},
        {{"./rotorwatch", "-W2", "-W0"}, true, true, 0},
        {{"./rotorwatch", "-w3"}, true, true, 3},
        {{"./rotorwatch", "-F", "-M", "-W3"}, false, false, 3},
        // Whole arguments only; anything else is ignored.
        {{"./rotorwatch", "-W4", "-W", "-FM", "F", "-F ", "--F", "-W22"}, true, true, 1},
        // The program path is compared like every other argument.
        {{"-f", "-W2"}, false, true, 2},
        {{}, true, true, 1},
    };
    for (const Case& c : cases) {
        StartupOptions options = ParseCommandLine(c.args);
        std::string given;
        // Each argument is bracketed, e.g. "[./rotorwatch][-F]", so a failing case shows its exact
        // arguments, trailing spaces included.
        for (const std::string& arg : c.args) given += "[" + arg + "]";
        EXPECT_EQ(options.fullscreen, c.fullscreen) << given;
        EXPECT_EQ(options.intro, c.intro) << given;
        EXPECT_EQ(options.warningLevel, c.level) << given;
    }
}

// The window is 800x600. When windowed, its top-left corner is half the spare desktop size, e.g.
// (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84. A width of 801 gives 1 / 2 = 0.
TEST(AppWindowRect, FullscreenAtTheTopLeftWindowedCentredOnTheDesktop) {
    struct Case {
        bool fullscreen;
        plat::Rect desktop;
        plat::Rect expected;
    };
    const Case cases[] = {
        {true, {0, 0, 1024, 768}, {0, 0, 800, 600}},
        {false, {0, 0, 1024, 768}, {112, 84, 912, 684}},
        {false, {0, 0, 1280, 1024}, {240, 212, 1040, 812}},
        {false, {0, 0, 801, 601}, {0, 0, 800, 600}},
        // A desktop smaller than the window: signed division rounds toward zero.
        {false, {0, 0, 639, 479}, {-80, -60, 720, 540}},
    };
    for (const Case& c : cases) {
        plat::Rect r = AppWindowRect(c.fullscreen, c.desktop);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

}  // namespace

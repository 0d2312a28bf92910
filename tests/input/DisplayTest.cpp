// The input device on a display: a real window, keys pressed and the mouse moved and clicked
// through xdotool (XTEST), read as key codes, movement, buttons and a cursor position. The test
// starts a display of its own (Xvfb), so that windows of tests running meanwhile cannot take the
// keyboard focus or the pointer; without Xvfb it uses the test display, and without either it is
// skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "InputFixtures.h"
#include "core/Window.h"
#include "platform/window/SdlWindowAccess.h"
#include "platform/window/Windowing.h"

namespace {

// In a corner of the 1280x1024 test screen, away from the centred windows of other tests.
constexpr int kLeft = 1040;
constexpr int kTop = 800;
constexpr int kWidth = 220;
constexpr int kHeight = 200;

intptr_t IgnoreMessages(plat::WindowHandle*, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// A borderless window at a known place: its client area is its rectangle.
class DisplayWindow : public Window {
public:
    DisplayWindow() {
        plat::RegisterWindowClass("zvInputTest", 0, &IgnoreMessages);
        handle_ = plat::CreateWindowEx(0, "zvInputTest", "zvInputTest", plat::kWsPopup, kLeft, kTop, kWidth,
                                       kHeight);
        if (handle_ == nullptr) return;
        plat::ShowWindow(handle_, plat::kSwShow);
        clientWidth_ = kWidth;
        clientHeight_ = kHeight;
        clientLeft_ = kLeft;
        clientTop_ = kTop;
        clientRight_ = kLeft + kWidth;
        clientBottom_ = kTop + kHeight;
    }
    void Show() override {}
    void PumpMessages() override {
        plat::Message message;
        while (plat::PeekMessage(&message)) {
        }
    }
};

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A private virtual display for the life of the suite; DISPLAY names it while it runs.
class PrivateDisplay {
public:
    bool Start() {
        if (!Shell("command -v Xvfb >/dev/null")) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            int number = 300 + static_cast<int>((getpid() * 7 + attempt * 131) % 600);
            std::string name = ":" + std::to_string(number);
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(socket.c_str(), F_OK) == 0) continue;
            const char* argv[] = {"Xvfb",         name.c_str(), "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp",     nullptr};
            if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
                return false;
            for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            if (access(socket.c_str(), F_OK) == 0) {
                setenv("DISPLAY", name.c_str(), 1);
                return true;
            }
            Stop();
        }
        return false;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~PrivateDisplay() { Stop(); }

private:
    pid_t pid_ = -1;
};

class DisplayInput : public zvtest::InputTest {
protected:
    static void SetUpTestSuite() {
        if (!Shell("command -v xdotool >/dev/null")) return;
        // A display of its own needs SDL's video to start here, not on an earlier display.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) display_.Start();
        const char* display = std::getenv("DISPLAY");
        haveDisplay_ = display != nullptr && display[0] != 0;
        if (haveDisplay_) window_ = new DisplayWindow;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!haveDisplay_) GTEST_SKIP() << "no display or no xdotool";
        ASSERT_NE(window_->Handle(), nullptr) << plat::LastWindowError();
        InputTest::SetUp();
        SDL_SetWindowInputFocus(plat::SdlWindowOf(window_->Handle()));
        // Let the window be mapped and focused, and drop what that reported.
        for (int i = 0; i < 20; ++i) Pump();
        input.Init(window_, false);
        Pump();
    }
    void TearDown() override {
        if (!haveDisplay_) return;
        input.Init(nullptr, false);
        InputTest::TearDown();
    }

    void Pump() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window_->PumpMessages();
        Frame();
    }
    // Runs frames until the test holds (2 seconds at most); false when it never did.
    bool FramesUntil(const std::function<bool()>& test, int frames = 200) {
        for (int i = 0; i < frames; ++i) {
            Pump();
            if (test()) return true;
        }
        return false;
    }
    // Gives the window the keyboard focus back (windows of tests running meanwhile may take it)
    // and lets the devices acquire again.
    void Refocus() {
        if (plat::GetForegroundWindow() != window_->Handle()) {
            SDL_SetWindowInputFocus(plat::SdlWindowOf(window_->Handle()));
            FramesUntil([] { return plat::GetForegroundWindow() == window_->Handle(); }, 100);
        }
        Pump();
    }
    // Runs the command with the window focused until the test holds; a try that another window
    // took the focus from is made again.
    bool Act(const std::string& command, const std::function<bool()>& test) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Refocus();
            if (!Shell(command)) return false;
            if (FramesUntil(test)) return true;
        }
        return false;
    }

    static inline PrivateDisplay display_;
    static inline bool haveDisplay_ = false;
    static inline DisplayWindow* window_ = nullptr;
};

// One test, so that no other test of this suite presses keys or moves the pointer meanwhile.
TEST_F(DisplayInput, KeysMouseAndCursorThroughXdotool) {
    struct Case {
        const char* key;
        KeyCode code;
    };
    const Case cases[] = {{"a", 0x1E},         {"Return", 28},  {"space", 57},   {"Up", 0xC8},
                          {"KP_Enter", 0x9C},  {"F12", 0x58},   {"grave", 0x29}, {"Escape", 1},
                          {"Control_R", 0x9D}, {"Delete", 0xD3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Act(std::string("xdotool keydown ") + c.key, [&] { return input.WasPressed(c.code); }))
            << c.key;
        EXPECT_TRUE(input.IsDown(c.code)) << c.key;
        EXPECT_TRUE(Act(std::string("xdotool keyup ") + c.key, [&] { return input.WasReleased(c.code); }))
            << c.key;
        EXPECT_FALSE(input.IsDown(c.code)) << c.key;
    }

    EXPECT_TRUE(Act("xdotool mousemove 1100 850",
                    [&] {
                        return input.GetCursorPosition()[0] == 1100 - kLeft &&
                               input.GetCursorPosition()[1] == 850 - kTop;
                    }))
        << input.GetCursorPosition()[0] << "," << input.GetCursorPosition()[1];

    float moved[2] = {0.0f, 0.0f};
    EXPECT_TRUE(Act("xdotool mousemove_relative -- 12 -7",
                    [&] {
                        moved[0] += input.GetMouseMovement()[0];
                        moved[1] += input.GetMouseMovement()[1];
                        return moved[0] == 12.0f && moved[1] == -7.0f;
                    }))
        << moved[0] << "," << moved[1];
    EXPECT_EQ(input.GetCursorPosition()[0], 1112 - kLeft);

    struct ButtonCase {
        const char* button;
        uint32_t engineButton;
    };
    for (const ButtonCase& c : {ButtonCase{"1", 0}, ButtonCase{"3", 1}, ButtonCase{"2", 2}}) {
        EXPECT_TRUE(Act(std::string("xdotool mousedown ") + c.button, [&] {
            return input.MouseButtonPressed(c.engineButton);
        })) << c.button;
        EXPECT_TRUE(input.IsDown(255 + static_cast<KeyCode>(c.engineButton))) << c.button;
        EXPECT_TRUE(Act(std::string("xdotool mouseup ") + c.button, [&] {
            return input.MouseButtonReleased(c.engineButton);
        })) << c.button;
    }

    // X button 4 turns the wheel forward one notch.
    float wheel = 0.0f;
    EXPECT_TRUE(Act("xdotool click 4", [&] {
        wheel += input.GetMouseMovement()[2];
        return wheel != 0.0f;
    }));
    EXPECT_EQ(wheel, -120.0f);

    // Outside the window the cursor stays on its edge.
    EXPECT_TRUE(Act("xdotool mousemove_relative -- -500 -400",
                    [&] { return input.GetCursorPosition()[0] == 0 && input.GetCursorPosition()[1] == 0; }));
}

}  // namespace

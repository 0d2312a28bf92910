// The input device on the test display: a real window, keys pressed and the mouse moved and
// clicked through xdotool (XTEST), read as key codes, movement, buttons and a cursor position.
// Skipped without a display.
#include <gtest/gtest.h>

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

constexpr int kLeft = 100;
constexpr int kTop = 80;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

intptr_t IgnoreMessages(plat::WindowHandle*, uint32_t, uintptr_t, intptr_t) { return 0; }

// A borderless window at a known place: its client area is its rectangle.
class DisplayWindow : public Window {
public:
    DisplayWindow() {
        plat::RegisterWindowClass("zvInputTest", 0, &IgnoreMessages);
        handle_ = plat::CreateWindowEx(0, "zvInputTest", "zvInputTest", plat::kWsPopup, kLeft, kTop, kWidth, kHeight);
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

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class DisplayInput : public zvtest::InputTest {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        haveDisplay_ = display != nullptr && display[0] != 0 && Shell("command -v xdotool >/dev/null");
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
    bool FramesUntil(const std::function<bool()>& test) {
        for (int i = 0; i < 200; ++i) {
            Pump();
            if (test()) return true;
        }
        return false;
    }

    static inline bool haveDisplay_ = false;
    static inline DisplayWindow* window_ = nullptr;
};

TEST_F(DisplayInput, KeyPressesReadAsScanCodes) {
    struct Case {
        const char* key;
        KeyCode code;
    };
    const Case cases[] = {{"a", 0x1E},        {"Return", 28},     {"space", 57},  {"Up", 0xC8},
                          {"KP_Enter", 0x9C}, {"F12", 0x58},      {"grave", 0x29}, {"Escape", 1},
                          {"Control_R", 0x9D}, {"Delete", 0xD3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Shell(std::string("xdotool keydown ") + c.key)) << c.key;
        EXPECT_TRUE(FramesUntil([&] { return input.WasPressed(c.code); })) << c.key;
        Pump();
        EXPECT_TRUE(input.IsDown(c.code)) << c.key;
        ASSERT_TRUE(Shell(std::string("xdotool keyup ") + c.key)) << c.key;
        EXPECT_TRUE(FramesUntil([&] { return input.WasReleased(c.code); })) << c.key;
        EXPECT_FALSE(input.IsDown(c.code)) << c.key;
    }
}

TEST_F(DisplayInput, MouseMovesClicksAndTheCursorInTheWindow) {
    ASSERT_TRUE(Shell("xdotool mousemove 300 200"));
    EXPECT_TRUE(FramesUntil([&] {
        return input.GetCursorPosition()[0] == 300 - kLeft && input.GetCursorPosition()[1] == 200 - kTop;
    })) << input.GetCursorPosition()[0] << "," << input.GetCursorPosition()[1];

    float moved[2] = {0.0f, 0.0f};
    ASSERT_TRUE(Shell("xdotool mousemove_relative -- 12 -7"));
    EXPECT_TRUE(FramesUntil([&] {
        moved[0] += input.GetMouseMovement()[0];
        moved[1] += input.GetMouseMovement()[1];
        return moved[0] == 12.0f && moved[1] == -7.0f;
    })) << moved[0] << "," << moved[1];
    EXPECT_EQ(input.GetCursorPosition()[0], 312 - kLeft);

    struct Case {
        const char* button;
        uint32_t engineButton;
    };
    for (const Case& c : {Case{"1", 0}, Case{"3", 1}, Case{"2", 2}}) {
        ASSERT_TRUE(Shell(std::string("xdotool mousedown ") + c.button));
        EXPECT_TRUE(FramesUntil([&] { return input.MouseButtonPressed(c.engineButton); })) << c.button;
        EXPECT_TRUE(input.IsDown(255 + static_cast<KeyCode>(c.engineButton))) << c.button;
        ASSERT_TRUE(Shell(std::string("xdotool mouseup ") + c.button));
        EXPECT_TRUE(FramesUntil([&] { return input.MouseButtonReleased(c.engineButton); })) << c.button;
    }

    // X button 4 turns the wheel forward one notch.
    float wheel = 0.0f;
    ASSERT_TRUE(Shell("xdotool click 4"));
    EXPECT_TRUE(FramesUntil([&] {
        wheel += input.GetMouseMovement()[2];
        return wheel != 0.0f;
    }));
    EXPECT_EQ(wheel, -120.0f);

    // Outside the window the cursor stays on its edge.
    ASSERT_TRUE(Shell("xdotool mousemove_relative -- -500 -400"));
    EXPECT_TRUE(FramesUntil([&] { return input.GetCursorPosition()[0] == 0 && input.GetCursorPosition()[1] == 0; }));
}

}  // namespace

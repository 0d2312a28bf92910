// Joysticks through SDL's virtual joystick: set-up lines, the axis curve on live axes, buttons as
// presses, releases and states, the confirm test, the joystick codes of the key bindings, and a
// button release lost to overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InputFixtures.h"
#include "LogCapture.h"
#include "input/KeyBinding.h"

namespace {

// Three axes give six binding sub-codes, 0 to 5, so sub-code 6 in the axis test is the first one
// with nothing behind it.
constexpr int kAxes = 3;
constexpr int kButtons = 4;

class Joystick : public zvtest::InputTest {
protected:
    // The virtual joystick is attached and opened before the base set-up so that the device's Init
    // finds it and logs its set-up lines. The axes are zeroed and SDL's waiting events are
    // forwarded, then cleared by the base set-up's ClearDeviceEvents, so the first frame starts
    // from centred axes.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        deviceIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kAxes, kButtons, 0);
        ASSERT_GE(deviceIndex_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(deviceIndex_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
        for (int a = 0; a < kAxes; ++a) SDL_JoystickSetVirtualAxis(joystick_, a, 0);
        zvtest::ForwardSdlEvents();
        {
            // The capture is scoped to the base set-up, so setupLines_ holds only what Init and
            // the first Update logged.
            zvtest::LogCapture log;
            InputTest::SetUp();
            setupLines_ = log.Lines();
        }
        // The device's joystick index is taken to be SDL's device index; the assertion stops the
        // test when the device counted fewer joysticks than that.
        index_ = static_cast<uint32_t>(deviceIndex_);
        ASSERT_LT(index_, input.GetJoystickCount());
    }
    // gtest runs TearDown even after a failed ASSERT in SetUp, which is why the null and negative
    // checks are there. The device is shut down before SDL's joystick is closed and detached, the
    // reverse of SetUp.
    void TearDown() override {
        InputTest::TearDown();
        if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
        if (deviceIndex_ >= 0) SDL_JoystickDetachVirtual(deviceIndex_);
    }

    // Sets the virtual device, lets SDL report it, and reads one frame.
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    // SDL_JoystickUpdate turns the virtual device's new state into queued SDL events; without it
    // the settings would not reach the hub before the frame reads.
    void Report() {
        SDL_JoystickUpdate();
        zvtest::ForwardSdlEvents();
        Frame();
    }
    // Joystick j owns the 1024 codes starting at (j + 1) * 1024; for device index 0, sub-code 3 is
    // code 1027.
    KeyCode Code(int sub) const { return (static_cast<KeyCode>(index_) + 1) * 1024 + sub; }

    SDL_Joystick* joystick_ = nullptr;
    int deviceIndex_ = -1;
    uint32_t index_ = 0;
    std::vector<std::string> setupLines_;
};

TEST_F(Joystick, SetUpIsLoggedPerJoystick) {
    auto has = [this](const std::string& line) {
        return std::find(setupLines_.begin(), setupLines_.end(), line) != setupLines_.end();
    };
    EXPECT_TRUE(has("ENGINE: Keyboard inited"));
    EXPECT_TRUE(has("ENGINE: Mouse inited"));
    EXPECT_TRUE(has("ENGINE: Setting up joystick " + std::to_string(index_)));
    EXPECT_TRUE(has("ENGINE: Joystick " + std::to_string(index_) + " set up"));
}

// SDL's +-32767 becomes -1000 ... 1000 and then passes the curve.
TEST_F(Joystick, AxesPassTheCurveAndGiveTheBindingHalves) {
    struct Case {
        int16_t x, y, z;
        float ax, ay, az;
    };
    // Raw values come from scaling by 1000/32767. 8192 gives 250, which AxisCurve maps to
    // sqrt(0.25) = 0.5. 20972 gives 640 and 0.8. 31129 gives 950, past the point where the curve
    // is full.
    const Case cases[] = {
        {0, 0, 0, 0.0f, 0.0f, 0.0f},
        {1311, -1311, 1638, 0.0f, 0.0f, 0.0f},      // raw 40, -40, 50: dead zone
        {8192, -8192, 20972, 0.5f, -0.5f, 0.8f},    // raw 250, -250, 640
        {31129, -32768, 32767, 1.0f, -1.0f, 1.0f},  // raw 950, -1000, 1000
    };
    for (const Case& c : cases) {
        Axis(0, c.x);
        Axis(1, c.y);
        Axis(2, c.z);
        Report();
        const float* axes = input.GetJoystickAxes(index_);
        EXPECT_NEAR(axes[0], c.ax, 1e-3f) << c.x;
        EXPECT_NEAR(axes[1], c.ay, 1e-3f) << c.y;
        EXPECT_NEAR(axes[2], c.az, 1e-3f) << c.z;
        // Codes: sub-code 2 axis + 1 the positive half, 2 axis the negative half.
        const float expected[6] = {c.ax < 0 ? -c.ax : 0, c.ax > 0 ? c.ax : 0,  c.ay < 0 ? -c.ay : 0,
                                   c.ay > 0 ? c.ay : 0,  c.az < 0 ? -c.az : 0, c.az > 0 ? c.az : 0};
        // For axis 1 at -0.5, sub-code 2 reads 0.5 and sub-code 3 reads 0; a half counts as down
        // from 0.5 upward.
        for (int sub = 0; sub < 6; ++sub) {
            EXPECT_NEAR(GetControlCodeValue(Code(sub)), expected[sub], 1e-3f) << c.x << " sub " << sub;
            EXPECT_EQ(IsControlCodeDown(Code(sub)), expected[sub] >= 0.5f) << sub;
            EXPECT_FALSE(WasControlCodePressed(Code(sub))) << "axes cannot fire";
        }
        EXPECT_EQ(GetControlCodeValue(Code(6)), 0.0f);
        EXPECT_EQ(GetControlCodeValue(Code(1023)), 0.0f);
    }
    // The joystick after the last one gives nothing.
    EXPECT_EQ(GetControlCodeValue(static_cast<KeyCode>(input.GetJoystickCount() + 1) * 1024 + 1), 0.0f);
    // An index equal to the count still returns an axis array, and it reads as zeros.
    const float* none = input.GetJoystickAxes(input.GetJoystickCount());
    EXPECT_EQ(none[0], 0.0f);
}

// Each Report is one frame; a button whose state did not change between two reports is down but no
// longer pressed.
TEST_F(Joystick, ButtonsArePressedDownAndReleasedAndButtonZeroConfirms) {
    Button(2, true);
    Report();
    EXPECT_TRUE(input.JoystickButtonPressed(index_, 2));
    EXPECT_TRUE(input.JoystickButtonDown(index_, 2));
    EXPECT_FALSE(IsConfirmPressed()) << "only button 0 confirms";
    Report();
    EXPECT_FALSE(input.JoystickButtonPressed(index_, 2));
    EXPECT_TRUE(input.JoystickButtonDown(index_, 2));

    Button(0, true);
    Report();
    EXPECT_TRUE(IsConfirmPressed());
    Report();
    EXPECT_FALSE(IsConfirmPressed()) << "a held button confirms once";

    Button(2, false);
    Button(0, false);
    Report();
    EXPECT_TRUE(input.JoystickButtonReleased(index_, 2));
    EXPECT_FALSE(input.JoystickButtonDown(index_, 2));
    EXPECT_FALSE(input.JoystickButtonDown(index_, 0));
    EXPECT_FALSE(input.JoystickButtonPressed(index_ + 5, 0));
    EXPECT_FALSE(input.JoystickButtonDown(index_, 500));
}

TEST_F(Joystick, OverflowLeavesNoButtonStuck) {
    Button(1, true);
    Report();
    ASSERT_TRUE(input.JoystickButtonDown(index_, 1));
    // Forty axis changes are forwarded with no frame between them, so the next frame reads them
    // all together with the button-1 release.
    for (int i = 1; i <= 40; ++i) {
        Axis(0, static_cast<int16_t>(i * 100));
        SDL_JoystickUpdate();
        zvtest::ForwardSdlEvents();
    }
    Button(1, false);
    Report();
    EXPECT_FALSE(input.JoystickButtonReleased(index_, 1)) << "the release did not fit in the buffer";
    // The button is not left down, even though its release record was dropped.
    EXPECT_FALSE(input.JoystickButtonDown(index_, 1));
}

}  // namespace

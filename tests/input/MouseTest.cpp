// The mouse of the input device: movement and wheel per frame, buttons as key codes 255 to 262,
// the cursor of a fullscreen window, overflow and focus loss.
#include <gtest/gtest.h>

#include "InputFixtures.h"
#include "core/Window.h"

namespace {

using zvtest::InjectButton;
using zvtest::InjectMotion;
using zvtest::InjectWheel;

class Mouse : public zvtest::InputTest {};

// Motions sum per axis, 3 + 4 = 7 and -2 + 7 = 5, and two forward notches read -240, so each
// forward notch counts -120.
TEST_F(Mouse, MovementAndWheelAddUpPerFrame) {
    InjectMotion(3, -2);
    InjectMotion(4, 7);
    InjectWheel(1);  // one notch forward
    InjectWheel(1);
    Frame();
    const float* movement = input.GetMouseMovement();
    EXPECT_EQ(movement[0], 7.0f);
    EXPECT_EQ(movement[1], 5.0f);
    EXPECT_EQ(movement[2], -240.0f);

    InjectWheel(-1);
    Frame();
    // The same pointer now shows the new frame: movement does not carry over, and the single
    // backward notch reads +120.
    EXPECT_EQ(movement[0], 0.0f);
    EXPECT_EQ(movement[1], 0.0f);
    EXPECT_EQ(movement[2], 120.0f);
}

TEST_F(Mouse, ButtonsAreKeyCodesFrom255) {
    struct Case {
        uint8_t sdlButton;
        uint32_t button;
    };
    // The device orders left 0, right 1, middle 2 although SDL numbers middle 2 and right 3; from
    // X1 on the index is SDL's number minus one, so SDL button 8 becomes 7, key code 262.
    const Case cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2},
                          {SDL_BUTTON_X1, 3},   {SDL_BUTTON_X2, 4},    {8, 7}};
    for (const Case& c : cases) {
        KeyCode code = 255 + static_cast<KeyCode>(c.button);
        InjectButton(c.sdlButton, true);
        Frame();
        EXPECT_TRUE(input.WasPressed(code)) << code;
        EXPECT_TRUE(input.MouseButtonPressed(c.button)) << code;
        EXPECT_TRUE(input.IsDown(code)) << code;
        EXPECT_TRUE(input.MouseButtonDown(c.button)) << code;
        EXPECT_FALSE(input.WasPressed(static_cast<KeyCode>(c.button))) << "a key code, not the button";
        InjectButton(c.sdlButton, false);
        Frame();
        EXPECT_TRUE(input.WasReleased(code)) << code;
        EXPECT_TRUE(input.MouseButtonReleased(c.button)) << code;
        EXPECT_FALSE(input.MouseButtonDown(c.button)) << code;
    }
    EXPECT_FALSE(input.MouseButtonDown(8));
    EXPECT_FALSE(input.MouseButtonPressed(1000));
}

TEST_F(Mouse, ButtonsRepeatWithTheirOwnTimer) {
    InjectButton(SDL_BUTTON_LEFT, true);
    Frame();
    EXPECT_TRUE(input.KeyRepeat(255, 0.25f, 0.05f));
    InjectMotion(1, 1);
    // A 0.3-second frame takes the held time past the 0.25 delay, so the button repeats again.
    Frame(0.3f);
    EXPECT_TRUE(input.IsHeld(255, 0.3f));
    EXPECT_TRUE(input.KeyRepeat(255, 0.25f, 0.05f));
    // A key pressed meanwhile does not take the button's place.
    zvtest::InjectKey(SDL_SCANCODE_A, true);
    Frame(0.1f);
    // The held time keeps growing to 0.3 + 0.1 = 0.4 across the key press, so the key did not
    // restart it.
    EXPECT_TRUE(input.IsHeld(255, 0.35f));
}

TEST_F(Mouse, OverflowLeavesNoButtonStuck) {
    InjectButton(SDL_BUTTON_RIGHT, true);
    for (int i = 0; i < 70; ++i) InjectMotion(1, 0);
    InjectButton(SDL_BUTTON_RIGHT, false);
    Frame();
    // Of 1 press, 70 motions and 1 release, the 64 records kept the press and 63 motions, so the
    // release was lost, yet the button reads up while its press still shows.
    EXPECT_TRUE(input.MouseButtonPressed(1));
    EXPECT_FALSE(input.MouseButtonDown(1));
    EXPECT_EQ(input.GetMouseMovement()[0], 63.0f);  // what the 64 records held
    Frame();
    EXPECT_FALSE(input.MouseButtonDown(1));
    // Key code 256 is button 1; a frame later it is neither down nor held.
    EXPECT_FALSE(input.IsHeld(256, 0.0f));
}

TEST_F(Mouse, FocusLossReleasesTheButtons) {
    InjectButton(SDL_BUTTON_LEFT, true);
    Frame();
    zvtest::InjectFocus(false);
    InjectButton(SDL_BUTTON_LEFT, false);  // happens while another window has the focus
    Frame();
    // The button reads up even though its release arrived while unfocused.
    EXPECT_FALSE(input.MouseButtonDown(0));
    InjectMotion(5, 5);
    Frame();
    EXPECT_EQ(input.GetMouseMovement()[0], 0.0f);
    zvtest::InjectFocus(true);
    Frame();
    InjectMotion(5, 5);
    Frame();
    EXPECT_EQ(input.GetMouseMovement()[0], 5.0f);
}

// A window with no platform behind it: the constructor writes Window's client size, extent and
// fullscreen flag directly, and Show and PumpMessages do nothing.
class TestWindow : public Window {
public:
    TestWindow(int width, int height, bool fullscreen) {
        clientWidth_ = width;
        clientHeight_ = height;
        clientRight_ = width;
        clientBottom_ = height;
        fullscreen_ = fullscreen ? 1 : 0;
    }
    void Show() override {}
    void PumpMessages() override {}
};

TEST_F(Mouse, FullscreenCursorFollowsTheMovementInsideTheWindow) {
    TestWindow window(800, 600, true);
    input.Init(&window, true);
    InjectMotion(100, 50);
    Frame();
    EXPECT_EQ(input.GetCursorPosition()[0], 100);
    EXPECT_EQ(input.GetCursorPosition()[1], 50);
    // From (100, 50): x -200 clamps to 0 and y 950 to 599, one less than the height.
    InjectMotion(-300, 900);
    Frame();
    EXPECT_EQ(input.GetCursorPosition()[0], 0);
    EXPECT_EQ(input.GetCursorPosition()[1], 599);
    // The clamped position is the new start: 0 + 2000 clamps to 799, and 599 - 10 gives 589.
    InjectMotion(2000, -10);
    Frame();
    EXPECT_EQ(input.GetCursorPosition()[0], 799);
    EXPECT_EQ(input.GetCursorPosition()[1], 589);
    input.Init(nullptr, false);  // the window goes before the device
}

}  // namespace

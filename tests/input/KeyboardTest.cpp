// The keyboard of the input device: scan codes, the frame's presses and releases, the last pressed
// key with its hold timer (key repeat, held keys), key names, text targets, and what happens when
// the buffer overflows or the window loses the focus.
#include <gtest/gtest.h>

#include <string>

#include "InputFixtures.h"

namespace {

using zvtest::InjectKey;

class Keyboard : public zvtest::InputTest {};

TEST_F(Keyboard, KeysReadAsTheirScanCodes) {
    struct Case {
        SDL_Scancode key;
        KeyCode code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_SPACE, 57},         {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x9C},    {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},       {SDL_SCANCODE_END, 0xCF},    {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},   {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36},      {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_KP_7, 0x47},
    };
    for (const Case& c : cases) {
        InjectKey(c.key, true);
        Frame();
        EXPECT_TRUE(input.WasPressed(c.code)) << SDL_GetScancodeName(c.key);
        EXPECT_TRUE(input.IsDown(c.code)) << SDL_GetScancodeName(c.key);
        InjectKey(c.key, false);
        Frame();
        EXPECT_TRUE(input.WasReleased(c.code)) << SDL_GetScancodeName(c.key);
        EXPECT_FALSE(input.IsDown(c.code)) << SDL_GetScancodeName(c.key);
    }
}

TEST_F(Keyboard, PressAndReleaseInOneFrameAreBothSeenAndTheKeyIsUp) {
    Tap(SDL_SCANCODE_SPACE);
    Frame();
    EXPECT_TRUE(input.WasPressed(57));
    EXPECT_TRUE(input.WasReleased(57));
    EXPECT_FALSE(input.IsDown(57));
    Frame();
    EXPECT_FALSE(input.WasPressed(57));
    EXPECT_FALSE(input.WasReleased(57));
}

TEST_F(Keyboard, SdlKeyRepeatsAreNotPresses) {
    InjectKey(SDL_SCANCODE_A, true);
    Frame();
    InjectKey(SDL_SCANCODE_A, true, true);
    InjectKey(SDL_SCANCODE_A, true, true);
    Frame();
    EXPECT_FALSE(input.WasPressed(0x1E));
    EXPECT_TRUE(input.IsDown(0x1E));
}

TEST_F(Keyboard, CodesOutsideTheDeviceAnswerNothing) {
    InjectKey(SDL_SCANCODE_A, true);
    Frame();
    for (KeyCode code : {-1, -30, 263, 264, 1025, 100000}) {
        EXPECT_FALSE(input.WasPressed(code)) << code;
        EXPECT_FALSE(input.WasReleased(code)) << code;
        EXPECT_FALSE(input.IsDown(code)) << code;
        EXPECT_FALSE(input.IsHeld(code, 0.0f)) << code;
        EXPECT_FALSE(input.KeyRepeat(code, 0.0f, 0.0f)) << code;
    }
}

// Held with 0.02-second frames: the press, nothing until 0.30 s, then about every 0.05 s.
TEST_F(Keyboard, KeyRepeatFiresOnThePressThenAfterTheDelayEveryInterval) {
    InjectKey(SDL_SCANCODE_RIGHT, true);
    std::vector<int> firing;
    for (int frame = 0; frame < 50; ++frame) {
        Frame(0.02f);
        if (input.KeyRepeat(0xCD, 0.25f, 0.05f)) firing.push_back(frame);
    }
    ASSERT_GE(firing.size(), 3u);
    EXPECT_EQ(firing[0], 0);
    // Held time at frame f is 0.02 f; the first repeat comes at 0.30 s (frame 15, or 16 when the
    // sum of the frame times falls just short).
    EXPECT_GE(firing[1], 15);
    EXPECT_LE(firing[1], 16);
    for (size_t i = 2; i < firing.size(); ++i) {
        int gap = firing[i] - firing[i - 1];
        EXPECT_GE(gap, 2) << i;
        EXPECT_LE(gap, 3) << i;
    }
    // 0.98 s held: 0.68 s of repeating at 0.05 s, about 13 repeats.
    EXPECT_GE(firing.size(), 12u);
    EXPECT_LE(firing.size(), 15u);

    InjectKey(SDL_SCANCODE_RIGHT, false);
    Frame();
    EXPECT_FALSE(input.KeyRepeat(0xCD, 0.25f, 0.05f));
}

TEST_F(Keyboard, OnlyTheLastPressedKeyIsHeld) {
    InjectKey(SDL_SCANCODE_A, true);
    Frame();
    InjectKey(SDL_SCANCODE_S, true);
    Frame();
    EXPECT_TRUE(input.IsHeld(0x1F, 10.0f)) << "pressed this frame";
    for (int i = 0; i < 30; ++i) Frame(0.02f);
    EXPECT_TRUE(input.IsHeld(0x1F, 0.5f));
    EXPECT_FALSE(input.IsHeld(0x1F, 0.7f));
    EXPECT_TRUE(input.IsDown(0x1E));
    EXPECT_FALSE(input.IsHeld(0x1E, 0.1f)) << "down, but not the last pressed key";

    // Releasing the last pressed key leaves no key held, not even the one still down.
    InjectKey(SDL_SCANCODE_S, false);
    Frame();
    EXPECT_FALSE(input.IsHeld(0x1E, 0.0f));
    EXPECT_FALSE(input.KeyRepeat(0x1E, 0.0f, 0.05f));
}

TEST_F(Keyboard, OfKeysPressedInOneFrameTheFirstIsTheLastPressed) {
    InjectKey(SDL_SCANCODE_D, true);
    InjectKey(SDL_SCANCODE_F, true);
    Frame();
    Frame(0.5f);
    EXPECT_TRUE(input.IsHeld(0x20, 0.5f));
    EXPECT_FALSE(input.IsHeld(0x21, 0.5f));
}

TEST_F(Keyboard, KeyNames) {
    struct Case {
        KeyCode code;
        const char* name;
    };
    const Case cases[] = {
        {0x1E, "A"},      {0x1C, "Return"}, {0x39, "Space"},  {0x9C, "Keypad Enter"}, {0xC8, "Up"},
        {0x54, "Key 84"}, {0x00, "Key 0"},  {255, "Mouse 1"}, {262, "Mouse 8"},       {-1, "None"},
        {263, "None"},    {300, "None"},    {1025, "None"},
    };
    for (const Case& c : cases) {
        SharedName name;
        input.GetKeyName(name, c.code);
        EXPECT_STREQ(name.CStr(), c.name) << c.code;
    }
}

TEST_F(Keyboard, TypedCharactersGoToTheNewestTextTarget) {
    TextTarget console;
    TextTarget entry;
    input.OnCharacter('x');  // no target: nothing happens
    input.AddTextTarget(&console);
    input.OnCharacter('a');
    input.AddTextTarget(&entry);
    for (char c : std::string("Pilot")) input.OnCharacter(static_cast<uint32_t>(c));
    input.OnCharacter(0x1E9);  // low 8 bits: 0xE9
    // Control characters never enter the text: Tab, Enter, Esc, Delete, NUL, and one that is only
    // a control character in its low 8 bits.
    for (uint32_t control : {0x09u, 0x0Du, 0x1Bu, 0x7Fu, 0x00u, 0x10Au}) input.OnCharacter(control);
    EXPECT_STREQ(entry.text.CStr(), "Pilot\xE9");
    EXPECT_EQ(entry.cursor, 6);
    EXPECT_STREQ(console.text.CStr(), "a");

    entry.cursor = 2;  // backspace removes the last character wherever the cursor is
    input.OnCharacter(8);
    EXPECT_STREQ(entry.text.CStr(), "Pilot");
    EXPECT_EQ(entry.cursor, 1);

    input.RemoveTextTarget(&entry);
    input.OnCharacter(8);
    input.OnCharacter(8);  // empty: nothing changes
    EXPECT_STREQ(console.text.CStr(), "");
    EXPECT_EQ(console.cursor, 0);
}

TEST_F(Keyboard, TextTargetsDoNotChangeNamesSharingTheirText) {
    SharedName shared("ab");
    TextTarget target{shared, 2};
    input.AddTextTarget(&target);
    input.OnCharacter('c');
    input.OnCharacter(8);
    input.OnCharacter(8);
    EXPECT_STREQ(shared.CStr(), "ab");
    EXPECT_STREQ(target.text.CStr(), "a");
}

// More records in a frame than the buffer holds: the release of a key may be lost, yet the key
// does not stay down; a key still held stays down.
TEST_F(Keyboard, OverflowLeavesNoKeyStuck) {
    InjectKey(SDL_SCANCODE_A, true);
    InjectKey(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20; ++i) Tap(SDL_SCANCODE_J);
    InjectKey(SDL_SCANCODE_A, false);  // beyond the 32 records of the buffer
    Frame();
    EXPECT_TRUE(input.WasPressed(0x1E));
    EXPECT_FALSE(input.WasReleased(0x1E));
    EXPECT_FALSE(input.IsDown(0x1E));
    EXPECT_TRUE(input.IsDown(0x11));
    EXPECT_FALSE(input.IsDown(0x24));
    Frame();
    EXPECT_FALSE(input.IsDown(0x1E));
    EXPECT_TRUE(input.IsDown(0x11));
}

// Events lost before the device read them (the hub keeps only the newest) release every key the
// system does not report down.
TEST_F(Keyboard, EventsLostInTheHubLeaveNoKeyStuck) {
    InjectKey(SDL_SCANCODE_A, true);
    Frame();
    ASSERT_TRUE(input.IsDown(0x1E));
    InjectKey(SDL_SCANCODE_A, false);
    for (size_t i = 0; i < plat::kDeviceEventCapacity; ++i) zvtest::InjectMotion(1, 0);
    Frame();
    EXPECT_FALSE(input.IsDown(0x1E));
}

TEST_F(Keyboard, FocusLossReleasesKeysAndStopsReadingUntilTheFocusReturns) {
    InjectKey(SDL_SCANCODE_A, true);
    Frame();
    ASSERT_TRUE(input.IsDown(0x1E));
    zvtest::InjectFocus(false);
    InjectKey(SDL_SCANCODE_S, true);
    Frame();
    EXPECT_FALSE(input.IsDown(0x1E));
    EXPECT_FALSE(input.WasPressed(0x1F));
    InjectKey(SDL_SCANCODE_D, true);
    Frame();
    EXPECT_FALSE(input.WasPressed(0x20));

    zvtest::InjectFocus(true);
    Frame();  // the device is acquired again by this read
    InjectKey(SDL_SCANCODE_G, true);
    Frame();
    EXPECT_TRUE(input.WasPressed(0x22));
    EXPECT_TRUE(input.IsDown(0x22));
}

TEST(AxisCurve, DeadZoneSquareRootAndFullDeflection) {
    struct Case {
        int32_t raw;
        float value;
    };
    const Case cases[] = {
        {0, 0.0f},   {40, 0.0f},    {50, 0.0f},    {-50, 0.0f},      {60, 0.244949f},
        {250, 0.5f}, {-250, -0.5f}, {640, 0.8f},   {900, 0.948683f}, {902, 0.949737f},
        {903, 1.0f}, {950, 1.0f},   {-950, -1.0f}, {1000, 1.0f},     {-1000, -1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(DI8Input::AxisCurve(c.raw), c.value, 1e-5f) << c.raw;
}

}  // namespace

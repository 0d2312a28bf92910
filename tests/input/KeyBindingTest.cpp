// Key bindings over the input device: values and down and pressed tests of keys, mouse buttons
// and mouse-axis halves; codes that are no input; bindings with two keys; the control options
// keeping every code in one place; the confirm keys.
#include <gtest/gtest.h>

#include "InputFixtures.h"
#include "input/ControlOption.h"
#include "input/KeyBinding.h"

namespace {

using zvtest::InjectKey;
using zvtest::InjectMotion;

class Bindings : public zvtest::InputTest {
protected:
    // ControlOptions, EditedColumn and OptionsChanged are shared by every test, so each test
    // starts from empty bindings, column 0 and no change mark.
    void SetUp() override {
        InputTest::SetUp();
        for (int i = 0; i < kControlActions; ++i) ControlOptions()[i].binding = KeyBinding();
        EditedColumn() = 0;
        OptionsChanged() = 0.0f;
    }
    // Clearing again before the base tear-down keeps bindings made here out of later tests.
    void TearDown() override {
        for (int i = 0; i < kControlActions; ++i) ControlOptions()[i].binding = KeyBinding();
        InputTest::TearDown();
    }
    // Returns a reference into the shared table, so SetKey through it changes the live binding.
    KeyBinding& Binding(int action) { return ControlOptions()[action].binding; }
};

TEST_F(Bindings, MouseAxisHalvesScaleTheFrameMovement) {
    struct Case {
        int dx, dy;
        KeyCode code;
        float value;
    };
    // Mouse codes 264 to 269 are the halves of x, y and the wheel, with the negative half at the
    // even code. A half reads the frame's movement over 10, capped at 1, so dx 5 gives 0.5 on 265
    // and dx 30 gives 1.0.
    const Case cases[] = {
        {5, 0, 265, 0.5f}, {30, 0, 265, 1.0f},  {-5, 0, 265, 0.0f}, {-5, 0, 264, 0.5f},
        {4, 0, 265, 0.4f}, {0, -12, 266, 1.0f}, {0, 3, 267, 0.3f},  {0, 3, 266, 0.0f},
    };
    for (const Case& c : cases) {
        InjectMotion(c.dx, c.dy);
        Frame();
        EXPECT_NEAR(GetControlCodeValue(c.code), c.value, 1e-6f) << c.dx << "," << c.dy << " code " << c.code;
        EXPECT_EQ(IsControlCodeDown(c.code), c.value >= 0.5f) << c.code;
        // Axis halves never count as pressed, even at full value.
        EXPECT_FALSE(WasControlCodePressed(c.code)) << c.code;
    }
    // The wheel: one notch forward is -120, the negative half at full.
    zvtest::InjectWheel(1);
    Frame();
    EXPECT_EQ(GetControlCodeValue(268), 1.0f);
    EXPECT_EQ(GetControlCodeValue(269), 0.0f);
    // A frame without movement releases the halves.
    Frame();
    EXPECT_EQ(GetControlCodeValue(268), 0.0f);
}

// Code 57 is Space and 255 the first mouse button; both read 1.0 and count as pressed in the frame
// they go down.
TEST_F(Bindings, KeysAndMouseButtonsAreFullWhileDownAndOtherCodesAreNoInput) {
    InjectKey(SDL_SCANCODE_SPACE, true);
    zvtest::InjectButton(SDL_BUTTON_LEFT, true);
    InjectMotion(50, 50);
    Frame();
    EXPECT_EQ(GetControlCodeValue(57), 1.0f);
    EXPECT_EQ(GetControlCodeValue(255), 1.0f);
    EXPECT_TRUE(WasControlCodePressed(57));
    EXPECT_TRUE(WasControlCodePressed(255));
    // 263 and 270 border the mouse halves, 500 and 1023 lie between the mouse codes and the first
    // joystick range, and the negative codes are no input at all. The joystick-range codes 1025,
    // 1030 and 2051 also give nothing here.
    for (KeyCode code : {-1, -2, -1024, 263, 270, 500, 1023, 1025, 1030, 2048 + 3}) {
        EXPECT_EQ(GetControlCodeValue(code), 0.0f) << code;
        EXPECT_FALSE(IsControlCodeDown(code)) << code;
        EXPECT_FALSE(WasControlCodePressed(code)) << code;
    }
    // Still down a frame later: it keeps its full value but no longer counts as a press.
    Frame();
    EXPECT_EQ(GetControlCodeValue(57), 1.0f);
    EXPECT_FALSE(WasControlCodePressed(57));
}

TEST_F(Bindings, ABindingIsDownWhileEitherKeyIsDown) {
    KeyBinding binding;
    // Column 1 is the second key, so name1 stays the "None" text from the fixture's table.
    binding.SetKey(1, 57);
    EXPECT_STREQ(binding.name1.CStr(), "None");
    EXPECT_STREQ(binding.name2.CStr(), "Space");
    EXPECT_FALSE(binding.IsDown());
    InjectKey(SDL_SCANCODE_SPACE, true);
    Frame();
    EXPECT_TRUE(binding.IsDown());
    EXPECT_TRUE(binding.WasPressed());
    Frame();
    EXPECT_TRUE(binding.IsDown());
    EXPECT_FALSE(binding.WasPressed());
    InjectKey(SDL_SCANCODE_SPACE, false);
    Frame();
    EXPECT_FALSE(binding.IsDown());

    // The first column becomes the x-axis positive half. 6 pixels give 0.6, enough for down, yet a
    // half never makes the binding pressed.
    binding.SetKey(0, 265);
    InjectMotion(6, 0);
    Frame();
    EXPECT_TRUE(binding.IsDown());
    EXPECT_FALSE(binding.WasPressed());
}

// Binding 2 holds 0x1E and 28, and binding 5 holds 28; giving 28 to binding 7 through Set must
// clear it from both.
TEST_F(Bindings, SettingACodeTakesItOutOfEveryOtherBinding) {
    Binding(2).SetKey(0, 0x1E);
    Binding(2).SetKey(1, 28);
    Binding(5).SetKey(0, 28);  // a settings file may hold the same code twice
    EditedColumn() = 0;
    KeyBinding value = Binding(7);
    value.SetKey(0, 28);
    // Set, not SetKey, takes the code out of the other bindings and sets OptionsChanged to 1.
    ControlOptions()[7].Set(value);
    EXPECT_EQ(Binding(7).key1, 28);
    EXPECT_STREQ(Binding(7).name1.CStr(), "Return");
    EXPECT_EQ(Binding(2).key1, 0x1E);
    EXPECT_EQ(Binding(2).key2, -1);
    EXPECT_STREQ(Binding(2).name2.CStr(), "None");
    EXPECT_EQ(Binding(5).key1, -1);
    EXPECT_EQ(OptionsChanged(), 1.0f);

    // Moving a code to the other column of the same binding leaves it there only.
    EditedColumn() = 1;
    // The copy still has 28 in column 0, so after SetKey both columns hold 28; with EditedColumn
    // at 1, Set keeps the code in column 1 only.
    value = Binding(7);
    value.SetKey(1, 28);
    ControlOptions()[7].Set(value);
    EXPECT_EQ(Binding(7).key1, -1);
    EXPECT_EQ(Binding(7).key2, 28);
}

TEST_F(Bindings, StoredKeyCodesComeBackNamedByTheDevice) {
    // Entries go in pairs, two per action. Entry 12 (255) is binding 6's first key, named Mouse 1.
    // Entries 16 and 17 belong to binding 8, so 999999 becomes its second key, named None.
    const KeyCode stored[kStoredKeyCodes] = {0x11, -1,   0x1F, 0xD0, 0x1E, -1,  0x20, -1,  0x39,
                                             265,  0x1D, 1025, 255,  -1,   256, 28,   257, 999999};
    SetStoredKeyCodes(stored);
    EXPECT_STREQ(Binding(0).name1.CStr(), "W");
    EXPECT_STREQ(Binding(0).name2.CStr(), "None");
    EXPECT_STREQ(Binding(1).name2.CStr(), "Down");
    EXPECT_STREQ(Binding(6).name1.CStr(), "Mouse 1");
    EXPECT_STREQ(Binding(8).name2.CStr(), "None");
    EXPECT_EQ(Binding(4).key2, 265);
    KeyCode back[kStoredKeyCodes];
    // The stored codes come back unchanged, 1025 and 999999 included, though they name no input
    // here.
    GetStoredKeyCodes(back);
    for (int i = 0; i < kStoredKeyCodes; ++i) EXPECT_EQ(back[i], stored[i]) << i;
    // A code that is no input stays harmless.
    EXPECT_FALSE(Binding(8).IsDown());
    EXPECT_FALSE(Binding(8).WasPressed());
}

TEST_F(Bindings, ConfirmIsEnterKeypadEnterOrSpacePressedThisFrame) {
    struct Case {
        SDL_Scancode key;
        bool confirms;
    };
    const Case cases[] = {{SDL_SCANCODE_RETURN, true},
                          {SDL_SCANCODE_KP_ENTER, true},
                          {SDL_SCANCODE_SPACE, true},
                          {SDL_SCANCODE_ESCAPE, false},
                          {SDL_SCANCODE_A, false}};
    for (const Case& c : cases) {
        // Each case is released and read out before the next, so no key is still down when the
        // next case is checked.
        InjectKey(c.key, true);
        Frame();
        EXPECT_EQ(IsConfirmPressed(), c.confirms) << SDL_GetScancodeName(c.key);
        Frame();
        EXPECT_FALSE(IsConfirmPressed()) << "held, not pressed";
        InjectKey(c.key, false);
        Frame();
    }
    // With no active device, the confirm and code queries read as nothing.
    SetActiveInput(nullptr);
    EXPECT_FALSE(IsConfirmPressed());
    EXPECT_EQ(GetControlCodeValue(57), 0.0f);
}

}  // namespace

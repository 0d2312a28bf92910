// The widget rules: focus and enable, the highlight pulse, activation by mouse and keys, key
// capture in the binding rows, the slider's value and sound level, the selector's stepping and
// the back button. Input goes through the real input device and engine frames with the widget on
// the current screen.
#include <gtest/gtest.h>

#include "engine/BackButton.h"
#include "engine/GuiFixtures.h"
#include "engine/KeyBindingButton.h"
#include "engine/Screen.h"
#include "engine/Selector.h"
#include "engine/Slider.h"

namespace {

using zvtest::GuiTest;
using zvtest::InjectButton;
using zvtest::InjectKey;
using zvtest::ProbeWidget;
using zvtest::RecordingOption;

// SDL's mouse-button numbers. The activation test shows the left button activating with code 1,
// the right with 2 and the middle with 3; only the middle button works with the cursor away from
// the widget.
constexpr uint8_t kSdlLeft = 1, kSdlMiddle = 2, kSdlRight = 3;

// A screen holding the widgets, made current; the first widget is placed at (100, 100).
class WidgetTest : public GuiTest {
protected:
    // Stacks the widgets 40 pixels apart from y = 100, so a second widget sits at (100, 140),
    // which is where the disabled-click test aims (110, 145). The one frame lets the switch to the
    // screen take effect, and TakeSounds then drops whatever it played, so later checks see only
    // the test's own sounds.
    void Show(std::initializer_list<Widget*> widgets) {
        int y = 100;
        for (Widget* widget : widgets) {
            widget->SetPosition(GuiPoint{100, y}, false);
            screen.AddWidget(widget);
            y += 40;
        }
        Engine().SwitchMLP(&screen, true);
        Frame();
        TakeSounds();
    }
    // Writes straight into the input device's cursor. The widgets see the new place only on the
    // next Frame.
    void PlaceCursor(int x, int y) {
        input.cursor[0] = x;
        input.cursor[1] = y;
    }

    // The screen lives in screenOwner; resetting it here frees the screen when the fixture calls
    // this hook.
    void ReleaseScreens() override { screenOwner.reset(); }

    std::unique_ptr<Screen> screenOwner = std::make_unique<Screen>("WidgetScreen", "Back.ZVT");
    // Bound to the object screenOwner holds, and declared after it so that it is initialised
    // second. It dangles once ReleaseScreens has run.
    Screen& screen = *screenOwner;
};

// The table shows that focus is taken only by an enabled element that is focusable or has the
// override. A disabled element refuses focus even with the override set.
TEST(GuiElement, FocusIsRefusedWhenDisabledOrNotFocusableUnlessAHotkeyOverrides) {
    struct Case {
        bool enabled, focusable, override, taken;
    };
    const Case cases[] = {
        {true, true, false, true},   {true, false, false, false}, {true, false, true, true},
        {false, true, false, false}, {false, false, true, false}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        ProbeWidget widget("W");
        if (!c.focusable) widget.elementFlags &= ~GuiElement::kFocusable;
        if (c.override) widget.rectFlags |= GuiRect::kFocusOverride;
        widget.SetEnabled(c.enabled);
        EXPECT_EQ(widget.SetFocus(true), c.taken) << c.enabled << c.focusable << c.override;
        EXPECT_EQ(widget.IsFocused(), c.taken);
    }
    // Disabling a focused element drops its focus first.
    ProbeWidget widget("W");
    ASSERT_TRUE(widget.SetFocus(true));
    widget.SetEnabled(false);
    EXPECT_FALSE(widget.IsFocused());
    EXPECT_FALSE(widget.IsEnabled());
}

TEST(GuiWidget, AFocusedWidgetPulsesAndAnUnfocusedOneBrightensBack) {
    ProbeWidget widget("W");
    widget.SetFocus(true);
    // 2 per second down to 0.25, then up to 1.0: one cycle in 0.75 s.
    const float pulse[] = {0.75f, 0.5f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f};
    for (float expected : pulse) {
        widget.Update(0.125f);
        EXPECT_FLOAT_EQ(widget.highlight, expected);
    }
    // Unfocused, the highlight rises: 0.5 + 4 × 0.1 = 0.9. The next step would give 1.3, which
    // stops at 1.0.
    widget.Update(0.125f);  // 0.5, falling
    widget.SetFocus(false);
    widget.Update(0.1f);  // 4 per second while unfocused
    EXPECT_FLOAT_EQ(widget.highlight, 0.9f);
    EXPECT_EQ(widget.highlightPhase, 1);
    widget.Update(0.1f);
    EXPECT_FLOAT_EQ(widget.highlight, 1.0f);
}

// "Probe" centred on x = 200 gives 200 − 20 = 180 to 220, and y from 50 to 50 + 16 = 66. The right
// and bottom edges are outside. The cases show focus moving the hit rectangle 2 left and 2 down,
// to x 178..217 and y 52..67.
TEST_F(WidgetTest, TheHitRectangleFollowsTheLabelAndMovesWithTheFocus) {
    auto* widget = new ProbeWidget("Probe");  // 5 glyphs: 40 x 16
    widget->SetPosition(GuiPoint{200, 50}, true);
    EXPECT_EQ(widget->hitLeft, 180);
    EXPECT_EQ(widget->hitRight, 220);
    EXPECT_EQ(widget->hitBottom, 66);
    EXPECT_EQ(widget->left, 180);
    EXPECT_EQ(widget->bottom - widget->top, 24);

    struct Case {
        bool focused;
        GuiPoint point;
        bool inside;
    };
    const Case cases[] = {
        {false, {180, 50}, true}, {false, {219, 65}, true},  {false, {220, 50}, false},
        {false, {180, 66}, false}, {true, {178, 52}, true},  {true, {180, 51}, false},
        {true, {217, 67}, true},   {true, {218, 60}, false},
    };
    for (const Case& c : cases) {
        widget->SetFocus(c.focused);
        EXPECT_EQ(widget->Contains(c.point), c.inside) << c.point.x << "," << c.point.y << " focused " << c.focused;
    }
    // Never added to a screen, so the test frees it itself.
    delete widget;
}

// Expected codes, frame by frame: left pressed over the widget gives 1; left released and right
// clicked in one frame gives 2; left away from the widget gives nothing; middle away gives 3;
// Enter and keypad Enter each give 0.
TEST_F(WidgetTest, MouseButtonsAndEnterActivateWithTheirCodes) {
    std::vector<int> codes;
    Show({new ProbeWidget("Probe", &codes)});
    PlaceCursor(110, 105);
    InjectButton(kSdlLeft, true);
    Frame();
    InjectButton(kSdlLeft, false);
    InjectButton(kSdlRight, true);
    InjectButton(kSdlRight, false);
    Frame();
    PlaceCursor(500, 500);  // buttons 0 and 1 need the cursor over the widget; 2 does not
    InjectButton(kSdlLeft, true);
    InjectButton(kSdlLeft, false);
    Frame();
    InjectButton(kSdlMiddle, true);
    InjectButton(kSdlMiddle, false);
    Frame();
    Tap(SDL_SCANCODE_RETURN);
    Frame();
    Tap(SDL_SCANCODE_KP_ENTER);
    Frame();
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 0, 0}));

    // Held over the widget: again after the repeat delay, then every repeat interval.
    codes.clear();
    PlaceCursor(110, 105);
    InjectButton(kSdlLeft, true);
    Frame(0.02f);
    for (int i = 0; i < 11; ++i) Frame(0.02f);  // held 0.22 s
    EXPECT_EQ(codes.size(), 1u);
    for (int i = 0; i < 15; ++i) Frame(0.02f);  // held 0.52 s: repeats at about 0.3, 0.35, ... 0.5
    // A range, not a count, because each repeat can only land on a 0.02 s frame.
    EXPECT_GE(codes.size(), 4u);
    EXPECT_LE(codes.size(), 7u);
    InjectButton(kSdlLeft, false);
    Frame();
}

// (110, 145) lies in the second widget's rectangle, y 140..156. The click must leave focus on the
// first widget, activate nothing and play only the refusal sound.
TEST_F(WidgetTest, AClickOnADisabledWidgetSoundsFalseAndTakesNoFocus) {
    std::vector<int> codes;
    auto* first = new ProbeWidget("First", &codes);
    auto* disabled = new ProbeWidget("Second", &codes);
    disabled->SetEnabled(false);
    Show({first, disabled});
    ASSERT_EQ(screen.Focus(), 0);
    PlaceCursor(110, 145);
    InjectButton(kSdlLeft, true);
    InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_EQ(screen.Focus(), 0);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"False.WAV"}));
}

// Capturing in one column: the captured key stays; when the row's other column held it, that
// column is cleared; any other binding that held it loses it.
TEST_F(WidgetTest, ABindingRowCapturesTheNextKeyOrButtonForTheEditedColumn) {
    // Binding codes the input stores for the A, B and C keys, as the cases pair them with
    // SDL_SCANCODE_A, B and C.
    constexpr KeyCode kA = 0x1E, kB = 0x30, kC = 0x2E;
    struct Case {
        int column;
        KeyCode key1, key2;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: mouse button 1 instead
        KeyCode expect1, expect2;
    };
    // Traces: case 3 captures A in column 1 while column 0 held it, so column 0 becomes kNoKey.
    // Case 4 is the mirror case with B. Case 5 captures the right button, stored as 256. Escape is
    // captured like any key and stored as 0x01.
    const Case cases[] = {
        {0, kA, kB, SDL_SCANCODE_C, kC, kB},
        {1, kA, kB, SDL_SCANCODE_C, kA, kC},
        {1, kA, kB, SDL_SCANCODE_A, kNoKey, kA},
        {0, kA, kB, SDL_SCANCODE_B, kB, kNoKey},
        {1, kA, kNoKey, SDL_SCANCODE_UNKNOWN, kA, 256},
        {0, kA, kB, SDL_SCANCODE_ESCAPE, 0x01, kB},
    };
    // Rows of the shared control table. Every case resets their keys first, so the cases do not
    // depend on each other.
    ControlOption& row = ControlOptions()[0];
    ControlOption& other = ControlOptions()[3];
    Show({new KeyBindingButton("Forward", &row)});
    auto* button = static_cast<KeyBindingButton*>(screen.Widgets()[0]);
    EXPECT_EQ(row.owner, button);
    for (const Case& c : cases) {
        row.binding.SetKey(0, c.key1);
        row.binding.SetKey(1, c.key2);
        // Gives the other row kC each time. Any case that captures C must take it away from that
        // row, as checked below.
        other.binding.SetKey(1, kC);
        EditedColumn() = c.column;

        // Enter starts the capture. Until a key or button arrives, the cursor, hotkeys and mouse
        // input are all switched off, so the next key goes only to the binding.
        Tap(SDL_SCANCODE_RETURN);
        Frame();
        ASSERT_TRUE(button->IsCapturing());
        EXPECT_FALSE(screen.CursorVisible());
        EXPECT_FALSE(screen.HotkeysEnabled());
        EXPECT_FALSE(screen.MouseEnabled());
        if (c.key == SDL_SCANCODE_UNKNOWN) {
            InjectButton(kSdlRight, true);
            InjectButton(kSdlRight, false);
        } else {
            Tap(c.key);
        }
        Frame();
        EXPECT_FALSE(button->IsCapturing());
        EXPECT_TRUE(screen.CursorVisible() && screen.HotkeysEnabled() && screen.MouseEnabled());
        EXPECT_EQ(row.binding.key1, c.expect1) << "column " << c.column << " key " << c.key;
        EXPECT_EQ(row.binding.key2, c.expect2) << "column " << c.column << " key " << c.key;
        // The shown name of column 2 must match the input device's name for the stored key, kNoKey
        // included.
        SharedName name;
        input.GetKeyName(name, c.expect2);
        EXPECT_STREQ(row.binding.name2.CStr(), name.CStr());
        EXPECT_EQ(other.binding.key2, c.expect1 == kC || c.expect2 == kC ? kNoKey : kC);
        // One click when capture starts and one when the key is taken.
        EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Click.WAV", "Click.WAV"}));
    }
}

TEST_F(WidgetTest, ArrowsChooseTheColumnDeleteClearsItAndAClickOnAColumnPicksIt) {
    ControlOption& row = ControlOptions()[0];
    row.binding.SetKey(0, 0x1E);
    row.binding.SetKey(1, 0x30);
    Show({new KeyBindingButton("Forward", &row)});
    // Right chooses column 1. Delete then clears only that column, to kNoKey shown as "None". Left
    // returns to column 0. Each step clicks.
    Tap(SDL_SCANCODE_RIGHT);
    Frame();
    EXPECT_EQ(EditedColumn(), 1);
    Tap(SDL_SCANCODE_DELETE);
    Frame();
    EXPECT_EQ(row.binding.key1, 0x1E);
    EXPECT_EQ(row.binding.key2, kNoKey);
    EXPECT_STREQ(row.binding.name2.CStr(), "None");
    Tap(SDL_SCANCODE_LEFT);
    Frame();
    EXPECT_EQ(EditedColumn(), 0);
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Click.WAV", "Click.WAV", "Click.WAV"}));

    // The column texts: the first at +250, the second at +400, as wide as their names.
    auto* button = static_cast<KeyBindingButton*>(screen.Widgets()[0]);
    // The button is at x = 100, so column texts start at 350 and 500. Contains also sets the
    // edited column to the one hit, which the following checks rely on.
    float width2 = Engine().GetFont()->TextWidth(row.binding.name2.CStr());
    EXPECT_TRUE(button->Contains(GuiPoint{500 + static_cast<int>(width2) - 1, 105}));
    EXPECT_EQ(EditedColumn(), 1);
    EXPECT_FALSE(button->Contains(GuiPoint{500 + static_cast<int>(width2), 105}));
    EXPECT_TRUE(button->Contains(GuiPoint{350, 100}));
    EXPECT_EQ(EditedColumn(), 0);
}

TEST_F(WidgetTest, KeyNamesAsWideAs151PixelsOrWiderAreShortened) {
    Font* font = Engine().GetFont();
    const std::string wide18(18, 'a'), wide19(19, 'a');
    struct Case {
        std::string name, shown;
    };
    // Widths come from the engine font at 8 pixels per 'a': 18 of them are 144 pixels and stay
    // whole, while 19 are 152 pixels and lose the last character and gain "...". A name of exactly
    // 151 pixels is already shortened.
    const Case cases[] = {
        {wide18, wide18},              // 144 pixels
        {wide19, wide18 + "..."},      // 152 pixels
        {"@", "..."},                  // exactly 151 pixels
        {"x@", "x..."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ShortenKeyName(font, SharedName(c.name.c_str())).CStr(), c.shown.c_str()) << c.name;
    }
}

TEST_F(WidgetTest, SliderValuesAreClampedAndTheArrowsSweepInOneSecond) {
    RecordingOption option;
    option.value = OptionValue::FromFloat(0.5f);
    auto* slider = new Slider("Volume", &option);
    // The constructor applies the stored value at once, before the slider is shown.
    ASSERT_EQ(option.invoked.size(), 1u);  // the stored value applied at construction
    EXPECT_FLOAT_EQ(option.invoked[0].AsFloat(), 0.5f);
    Show({slider});

    // SetValue clamps to 0..1 and tells the option exactly once, with the clamped value.
    const float values[][2] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.0f}};
    for (const auto& v : values) {
        option.invoked.clear();
        slider->SetValue(v[0]);
        ASSERT_EQ(option.invoked.size(), 1u);
        EXPECT_FLOAT_EQ(option.invoked[0].AsFloat(), v[1]);
        EXPECT_FLOAT_EQ(slider->Value(), v[1]);
    }

    slider->SetValue(0.5f);
    InjectKey(SDL_SCANCODE_RIGHT, true);
    // Held for three 0.1 s frames at 1 per second: 0.5 + 0.3 = 0.8. The release frame adds
    // nothing. Twelve frames left would take away 1.2, which stops at 0.
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    InjectKey(SDL_SCANCODE_RIGHT, false);
    Frame(0.1f);
    EXPECT_NEAR(slider->Value(), 0.8f, 1e-4f);
    InjectKey(SDL_SCANCODE_LEFT, true);
    for (int i = 0; i < 12; ++i) Frame(0.1f);
    InjectKey(SDL_SCANCODE_LEFT, false);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(slider->Value(), 0.0f);

    // The sound level starts at 1 with a change and falls to 0 within 0.1 s.
    slider->SetValue(0.3f);
    EXPECT_FLOAT_EQ(Slider::SoundLevel(), 1.0f);
    // The level falls 10 per second: 1 − 0.05 × 10 = 0.5. Two more steps reach 0 and stay there,
    // not going negative.
    slider->Update(0.05f);
    EXPECT_FLOAT_EQ(Slider::SoundLevel(), 0.5f);
    slider->Update(0.05f);
    slider->Update(0.05f);
    EXPECT_FLOAT_EQ(Slider::SoundLevel(), 0.0f);
}

TEST_F(WidgetTest, TheMouseSetsTheSliderWhereItHoldsTheBar) {
    RecordingOption option;
    auto* slider = new Slider("Volume", &option);
    Show({slider});
    const float width = slider->BarWidth();
    ASSERT_GT(width, 0.0f);
    struct Case {
        int x, y;
        float value;
    };
    // The bar starts at 350; a held button counts 10 pixels beside it and 5 above and below.
    const Case cases[] = {
        {350 + static_cast<int>(width / 4), 104, 0.25f},
        {345, 96, 0.0f},
        {350 + static_cast<int>(width) + 9, 100, 1.0f},
    };
    for (const Case& c : cases) {
        slider->SetValue(0.5f);
        PlaceCursor(c.x, c.y);
        InjectButton(kSdlLeft, true);
        Frame();
        InjectButton(kSdlLeft, false);
        Frame();
        EXPECT_FLOAT_EQ(slider->Value(), c.value) << c.x << "," << c.y;
    }
    slider->SetValue(0.5f);
    // 11 past the end is beyond the 10-pixel margin, so the value keeps 0.5.
    PlaceCursor(350 + static_cast<int>(width) + 11, 100);
    InjectButton(kSdlLeft, true);
    Frame();
    InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_FLOAT_EQ(slider->Value(), 0.5f);
}

TEST_F(WidgetTest, SelectorsWrapAtBothEndsAndAlwaysClick) {
    RecordingOption option;
    option.value = OptionValue::FromInt(2);
    auto* selector = new Selector("Rate", {"11khz", "22khz", "44khz"}, &option, nullptr);
    ASSERT_EQ(option.invoked.size(), 1u);
    EXPECT_EQ(option.invoked[0].AsInt(), 2);
    Show({selector});
    option.invoked.clear();

    struct Case {
        int code;  // activation code
        int32_t index;
    };
    // From 2: Enter steps forward and wraps to 0; button 1 steps back and wraps to 2; button 0
    // steps forward to 0. kActivateOther changes nothing and plays nothing, hence 5 calls and 5
    // sounds for six activations.
    const Case cases[] = {{kActivateEnter, 0}, {kActivateButton1, 2}, {kActivateButton0, 0},
                          {kActivateOther, 0}, {kActivateButton1, 2}, {kActivateButton1, 1}};
    for (const Case& c : cases) {
        selector->Activate(c.code);
        EXPECT_EQ(selector->Index(), c.index) << "code " << c.code;
    }
    EXPECT_EQ(option.invoked.size(), 5u);
    EXPECT_EQ(TakeSounds().size(), 5u);

    Tap(SDL_SCANCODE_RIGHT);
    Frame();
    EXPECT_EQ(selector->Index(), 2);
    Tap(SDL_SCANCODE_LEFT);
    Frame();
    EXPECT_EQ(selector->Index(), 1);

    // The current item's text counts as part of the widget: "22khz" at +250 is 40 wide.
    EXPECT_TRUE(selector->Contains(GuiPoint{389, 110}));
    EXPECT_FALSE(selector->Contains(GuiPoint{390, 110}));

    // A single item: the option is not told again, the click still plays.
    RecordingOption single;
    Selector one("One", {"only"}, &single, nullptr);
    single.invoked.clear();
    TakeSounds();
    one.Next();
    one.Previous();
    EXPECT_TRUE(single.invoked.empty());
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Click.WAV", "Click.WAV"}));

    // No items: input and activation do nothing.
    RecordingOption none;
    Selector empty("Empty", {}, &none, nullptr);
    none.invoked.clear();
    empty.Activate(kActivateEnter);
    empty.Next();
    EXPECT_TRUE(none.invoked.empty());
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(WidgetTest, TheBackButtonFadesToThePreviousMLP) {
    static MLP menu;
    static MLP options;
    RecordingOption option;
    BackButton back("<<", &option);
    EXPECT_EQ(option.owner, &back);

    Engine().SwitchMLP(&menu, false);
    Engine().SwitchMLP(&options, false);
    // Options was made current after menu, so going back returns to menu, with its fade starting
    // at 0. The option is told 0 and then 1 and keeps 1.
    back.Activate(kActivateEnter);
    EXPECT_EQ(Engine().CurrentMLP(), &menu);
    EXPECT_FLOAT_EQ(menu.progress, 0.0f);
    ASSERT_EQ(option.invoked.size(), 2u);
    EXPECT_EQ(option.invoked[0].AsByte(), 0);
    EXPECT_EQ(option.invoked[1].AsByte(), 1);
    EXPECT_EQ(option.value.AsByte(), 1);
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Back.WAV"}));
}

}  // namespace

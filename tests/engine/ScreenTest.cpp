// The GUI screen base: focus moves (modulo the widget count, skipping widgets that refuse),
// hotkeys, the mouse and the wheel, activation and covering with the private render target, and
// the fade.
#include <gtest/gtest.h>

#include "engine/GuiFixtures.h"
#include "engine/Screen.h"

namespace {

using zvtest::CallLog;
using zvtest::GuiTest;
using zvtest::InjectMotion;
using zvtest::InjectWheel;
using zvtest::ProbeWidget;

// Three widgets at (100, 100), (100, 140) and (100, 180); the middle one disabled.
class ScreenTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        const char* labels[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) {
            auto* widget = new ProbeWidget(labels[i], &activations);
            widget->SetPosition(GuiPoint{100, 100 + 40 * i}, false);
            screen.AddWidget(widget);
        }
        Widget(1)->SetEnabled(false);
    }
    ProbeWidget* Widget(int i) { return static_cast<ProbeWidget*>(screen.Widgets()[static_cast<size_t>(i)]); }
    std::vector<int> Focused() {
        std::vector<int> on;
        for (int i = 0; i < 3; ++i) {
            if (Widget(i)->IsFocused()) on.push_back(i);
        }
        return on;
    }
    void Current() {
        Engine().SwitchMLP(&screen, true);
        Frame();
        TakeSounds();
    }

    void ReleaseScreens() override { screenOwner.reset(); }

    std::unique_ptr<Screen> screenOwner = std::make_unique<Screen>("TestScreen", "Back.ZVT");
    Screen& screen = *screenOwner;
    std::vector<int> activations;
};

TEST_F(ScreenTest, SetFocusTakesTheIndexModuloTheCountAndRefusalsChangeNothing) {
    struct Case {
        int index;
        bool taken;
        int focus;
        bool moveSound;
    };
    const Case cases[] = {
        {-1, true, 2, true}, {3, true, 0, true}, {1, false, 0, false},
        {0, true, 0, false}, {-3, true, 0, false}, {5, true, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen.SetFocus(c.index), c.taken) << c.index;
        EXPECT_EQ(screen.Focus(), c.focus) << c.index;
        EXPECT_EQ(Focused(), std::vector<int>{c.focus}) << c.index;
        EXPECT_EQ(TakeSounds().size(), c.moveSound ? 1u : 0u) << c.index;
    }

    Screen empty("Empty", "Back.ZVT");
    EXPECT_TRUE(empty.SetFocus(4));
    EXPECT_EQ(empty.Focus(), -1);
}

TEST_F(ScreenTest, FocusNextAndPreviousSkipRefusingWidgetsAndWrap) {
    screen.SetFocus(0);
    screen.FocusNext();
    EXPECT_EQ(screen.Focus(), 2);
    screen.FocusNext();
    EXPECT_EQ(screen.Focus(), 0);
    screen.FocusPrevious();
    EXPECT_EQ(screen.Focus(), 2);

    // Every widget refusing: each is tried once and the focus stays.
    Widget(0)->elementFlags &= ~GuiElement::kFocusable;
    Widget(2)->SetEnabled(false);
    screen.FocusNext();
    screen.FocusPrevious();
    EXPECT_EQ(screen.Focus(), 2);
}

TEST_F(ScreenTest, AHotkeyFocusesAndActivatesEvenANonFocusableWidgetButNotADisabledOne) {
    Widget(2)->elementFlags &= ~GuiElement::kFocusable;
    screen.AddHotkey(0x10, 1);  // Q on the disabled widget: does nothing
    screen.AddHotkey(0x10, 2);  // then Q on the non-focusable one
    screen.AddHotkey(0x11, 7);  // W on no widget at all
    Current();
    ASSERT_EQ(screen.Focus(), 0);

    // The hotkey ends the frame's input: Down in the same frame does not move the focus.
    Tap(SDL_SCANCODE_Q);
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_W);
    Frame();
    EXPECT_EQ(screen.Focus(), 2);
    EXPECT_EQ(activations, std::vector<int>{kActivateEnter});
    EXPECT_EQ((Widget(2)->rectFlags & GuiRect::kFocusOverride), 0u);

    // Hotkeys off: the key does nothing, and neither do Up and Down.
    activations.clear();
    screen.SetHotkeysEnabled(false);
    screen.SetFocus(0);
    Tap(SDL_SCANCODE_Q);
    Tap(SDL_SCANCODE_DOWN);
    Frame();
    EXPECT_EQ(screen.Focus(), 0);
    EXPECT_TRUE(activations.empty());
}

TEST_F(ScreenTest, ArrowsTheWheelAndTheMouseMoveTheFocus) {
    Widget(1)->SetEnabled(true);
    Current();
    ASSERT_EQ(screen.Focus(), 0);
    Tap(SDL_SCANCODE_DOWN);
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
    Tap(SDL_SCANCODE_UP);
    Frame();
    EXPECT_EQ(screen.Focus(), 0);

    // One widget per frame in which the wheel turned, whatever the amount: a forward turn (which
    // the device reports as negative) goes up the list.
    InjectWheel(-3);
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
    InjectWheel(2);
    Frame();
    EXPECT_EQ(screen.Focus(), 0);
    InjectWheel(1);
    Frame();
    EXPECT_EQ(screen.Focus(), 2);

    // Moving onto a widget focuses it; moving over empty space keeps the focus.
    input.cursor[0] = 110;
    input.cursor[1] = 145;
    InjectMotion(3, 0);
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
    input.cursor[0] = 600;
    InjectMotion(3, 0);
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
    // Without movement or a click the cursor over a widget changes nothing.
    input.cursor[0] = 110;
    input.cursor[1] = 105;
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
    // The mouse turned off: neither movement nor the wheel.
    screen.SetMouseEnabled(false);
    InjectMotion(3, 0);
    InjectWheel(1);
    Frame();
    EXPECT_EQ(screen.Focus(), 1);
}

TEST_F(ScreenTest, ActivationMakesTheTargetOnceAndCoveringReleasesItWithTheLastUser) {
    screen.initialFocus = 2;
    log.clear();
    screen.OnActivate();
    EXPECT_EQ(log, (CallLog{"Video.CreateTarget 1024x1024 image 800x600", "Video.CreateDepth 1024x1024 for target"}));
    ASSERT_NE(screen.RenderTarget(), nullptr);
    EXPECT_NE(screen.Background(), nullptr);
    EXPECT_EQ(screen.Users(), 1);
    EXPECT_EQ(Focused(), std::vector<int>{2});

    // Leaving: "Menu.WAV", the widget loses the focus, the index stays for the next activation.
    screen.SetFocus(0);
    TakeSounds();
    screen.OnDeactivate();
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Menu.WAV"}));
    EXPECT_TRUE(Focused().empty());
    EXPECT_EQ(screen.Background(), nullptr);

    // Activated again while the target lives: no new target, focus back on initialFocus.
    log.clear();
    screen.OnActivate();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(screen.Users(), 2);
    EXPECT_EQ(screen.Focus(), 2);

    screen.OnCovered();
    EXPECT_NE(screen.RenderTarget(), nullptr);
    screen.OnCovered();
    EXPECT_EQ(screen.RenderTarget(), nullptr);
    EXPECT_EQ(screen.Users(), 0);
}

TEST_F(ScreenTest, UpdateFadesInAndDrawsIntoTheScreensOwnTarget) {
    Engine().FadeToMLP(&screen, true);
    EXPECT_FLOAT_EQ(screen.progress, 0.0f);
    log.clear();
    Frame(0.25f);
    EXPECT_FLOAT_EQ(screen.progress, 0.25f);
    const CallLog drawn = zvtest::Only(log, {"Video.SetRenderTarget", "Video.BeginScene", "Video.EndScene"});
    // The screen's own scene first, then the frame's.
    EXPECT_EQ(drawn, (CallLog{"Video.SetRenderTarget target", "Video.BeginScene", "Video.EndScene",
                              "Video.SetRenderTarget none", "Video.BeginScene", "Video.EndScene"}));
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    EXPECT_FLOAT_EQ(screen.progress, 1.0f);
}

}  // namespace

// The animated menu pages and the menus built at start-up: arrow moves that skip the disabled
// resume item and wrap, Esc in the main and options menus, a click that selects and activates, a
// release that activates only the item its press began on in this page, the slide-in, the picture
// history, and the way from the main menu to each options screen and back with the screens'
// layout and hotkeys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/MainMenu.h"
#include "app/Menus.h"
#include "app/OptionsMenu.h"
#include "engine/GuiFixtures.h"
#include "engine/Options.h"
#include "engine/Screen.h"
#include "engine/Selector.h"

namespace {

using zvtest::FixedFont;
using zvtest::GuiTest;

constexpr uint8_t kSdlLeft = 1;

class MenuPageTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (const char* sound : {"MenuOver.WAV", "MenuBar.WAV", "MenuChar.WAV"}) {
            zvtest::WriteFile(dir_ / sound, zvtest::TinyWav());
        }
        MenuPage::UseFonts(new FixedFont, new FixedFont);
        Menus::Build();
        GetMainMenu()->SetResumeEnabled(false);
        // Menu sounds play at the effects volume.
        EffectsVolumeOption().SetFloat(1.0f);
    }
    void ReleaseScreens() override {
        // The pages left current or stacked are covered while the video device they drew with
        // still exists (a page that is covered later would release its target into a gone device).
        floor.progress = 1.0f;
        Engine().PushMLP(&floor, false);
        Frame();
        MenuPage::ReleaseShared();
    }

    // Makes the page current and lets every item arrive.
    void Show(MLP* page) {
        Engine().SwitchMLP(page, true);
        // Frames longer than 0.05 s advance by the millisecond clock whatever the counter
        // frequency the engine's timer took when it was built (another test may have built it).
        for (int i = 0; i < 30; ++i) Frame(0.1f);
        TakeSounds();
    }
    void PlaceCursor(int x, int y) {
        input.cursor[0] = x;
        input.cursor[1] = y;
        zvtest::InjectMotion(1, 1);
    }
    // Stays the current MLP after the test, until the next one parks the engine.
    static inline MLP floor;

    int CountOf(const std::vector<std::string>& sounds, const char* name) {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
    }
};

TEST_F(MenuPageTest, ArrowsSkipTheDisabledResumeItemAndWrap) {
    struct Case {
        bool resume;
        int32_t start;
        SDL_Scancode key;
        int32_t expected;
    };
    const Case cases[] = {
        {false, 0, SDL_SCANCODE_DOWN, 2}, {false, 2, SDL_SCANCODE_UP, 0}, {false, 0, SDL_SCANCODE_UP, 5},
        {false, 5, SDL_SCANCODE_DOWN, 0}, {true, 0, SDL_SCANCODE_DOWN, 1}, {true, 2, SDL_SCANCODE_UP, 1},
    };
    MainMenu* menu = GetMainMenu();
    Show(menu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start * 10 + c.expected);
        menu->SetResumeEnabled(c.resume);
        menu->SelectItem(c.start, true);
        Tap(c.key);
        Frame();
        EXPECT_EQ(menu->Selected(), c.expected);
        EXPECT_EQ(TakeSounds(), std::vector<std::string>{"MenuOver.WAV"});
    }
}

TEST_F(MenuPageTest, EscInTheMainMenuDoesNothingWhileResumeIsDisabled) {
    MainMenu* menu = GetMainMenu();
    Show(menu);
    menu->SelectItem(3, true);
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(menu->Selected(), 3);
    EXPECT_EQ(Engine().CurrentMLP(), menu);

    // With resume on, Esc picks the resume item (no game runs here, so the menu stays).
    menu->SetResumeEnabled(true);
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(menu->Selected(), MainMenu::kResume);
    EXPECT_EQ(Engine().CurrentMLP(), menu);
}

TEST_F(MenuPageTest, AClickOnAnUnselectedItemSelectsAndActivatesIt) {
    OptionsMenu* options = GetOptionsMenu();
    Show(options);
    ASSERT_EQ(options->Selected(), 0);
    // Item i has arrived at x = 60 + 10 i, y = 203 + 40 i.
    ASSERT_NEAR(options->Items()[2].slide, 0.0f, 1.0f);
    PlaceCursor(72, 245);
    Frame();
    EXPECT_EQ(options->Selected(), 1);
    EXPECT_EQ(Engine().CurrentMLP(), options);  // hovering selects only
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"MenuOver.WAV"});
    // Moving onto item 2 with a whole click in the same frame selects and activates it.
    PlaceCursor(82, 285);
    zvtest::InjectButton(kSdlLeft, true);
    zvtest::InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_EQ(options->Selected(), 2);
    EXPECT_EQ(Engine().CurrentMLP(), GetControlsScreen());

    // Left of the first letter nothing is hit.
    EXPECT_EQ(options->ItemAt(GuiPoint{79, 285}), -1);
    EXPECT_EQ(options->ItemAt(GuiPoint{80, 285}), 2);
    EXPECT_EQ(options->ItemAt(GuiPoint{80, 283 + static_cast<int>(FixedFont::kHeight)}), -1);
}

TEST_F(MenuPageTest, AReleaseActivatesTheItemThePressBeganOnHereMovedOrNot) {
    // One frame of a gesture: where the cursor is (moved there this frame or resting), what button
    // 0 does, and whether another screen is current instead of the options menu (the page's input
    // step does not run then). Coming back to the page lets its items arrive again, button held
    // or not.
    struct Step {
        int x, y;
        bool move, press, release;
        bool away = false;
    };
    struct Case {
        const char* gesture;
        std::vector<Step> steps;
        bool activates;
    };
    // Item 1 (Audio) lies at (70, 243), item 2 (Controls) at (80, 283); (300, 500) is no item.
    const Step pressedAway{0, 0, false, true, false, true};
    const Case cases[] = {
        {"still click",
         {{82, 285, true, false, false}, {82, 285, false, true, false}, {82, 285, false, false, true}},
         true},
        {"press and release in one still frame",
         {{82, 285, true, false, false}, {82, 285, false, true, true}},
         true},
        {"moved within the item", {{82, 285, true, true, false}, {90, 288, true, false, true}}, true},
        // Held on the screen before (an Audio "<<" held through its fade, a trigger held through Esc).
        {"pressed elsewhere, released with a move",
         {pressedAway, {82, 285, true, false, false}, {84, 286, true, false, true}},
         false},
        {"pressed elsewhere, released still",
         {pressedAway, {82, 285, true, false, false}, {82, 285, false, false, true}},
         false},
        // The page saw a press begin on the item, then another screen took over (Enter in the same
        // frame, say) and had the release and a new press: the release back here ends that one.
        {"pressed on another screen between frames of the page",
         {{82, 285, true, true, false},
          {0, 0, false, false, true, true},
          pressedAway,
          {82, 285, true, false, false},
          {82, 285, false, false, true}},
         false},
        {"pressed on another item", {{72, 245, true, true, false}, {82, 285, true, false, true}}, false},
        {"pressed beside the items", {{300, 500, true, true, false}, {82, 285, true, false, true}}, false},
    };
    OptionsMenu* options = GetOptionsMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        bool onPage = false;
        for (const Step& step : c.steps) {
            if (step.away) {
                Engine().SwitchMLP(&floor, false);
                onPage = false;
            } else if (!onPage) {
                Show(options);
                ASSERT_NEAR(options->Items()[2].slide, 0.0f, 1.0f);
                onPage = true;
            }
            input.cursor[0] = step.x;
            input.cursor[1] = step.y;
            if (step.move) zvtest::InjectMotion(1, 1);
            if (step.press) zvtest::InjectButton(kSdlLeft, true);
            if (step.release) zvtest::InjectButton(kSdlLeft, false);
            Frame();
        }
        EXPECT_EQ(Engine().CurrentMLP(), c.activates ? static_cast<MLP*>(GetControlsScreen()) : options);
        EXPECT_EQ(options->Selected(), 2);
    }
}

TEST_F(MenuPageTest, ItemsSlideInOneAfterAnotherWithOneBarSoundEach) {
    OptionsMenu* options = GetOptionsMenu();
    Engine().SwitchMLP(options, true);
    std::vector<MenuItem>& items = options->Items();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_FLOAT_EQ(items[i].slide, -200.0f - 80.0f * std::pow(static_cast<float>(i), 0.9f));
    }
    TakeSounds();
    // 0.3 s at 400 px/s: item 0 (-200) is not there yet.
    options->Animate(0.3f, true);
    EXPECT_FLOAT_EQ(items[0].slide, -80.0f);
    EXPECT_NEAR(items[3].slide, -200.0f - 80.0f * std::pow(3.0f, 0.9f) + 120.0f, 0.01f);
    EXPECT_EQ(CountOf(TakeSounds(), "MenuBar.WAV"), 0);
    for (int i = 0; i < 200; ++i) options->Animate(0.02f, true);
    EXPECT_EQ(CountOf(TakeSounds(), "MenuBar.WAV"), static_cast<int>(items.size()));
    for (const MenuItem& item : items) EXPECT_NEAR(item.slide, 0.0f, 0.5f);
    // The selected item grew and glows; the others did not.
    EXPECT_NEAR(items[0].scale, 1.25f, 0.01f);
    EXPECT_NEAR(items[1].scale, 1.0f, 0.01f);
    EXPECT_NEAR(items[1].glow, 0.0f, 0.01f);
}

TEST_F(MenuPageTest, ThePictureHistoryStaysShortAndEndsWithTheNewestAlone) {
    OptionsMenu* options = GetOptionsMenu();
    Show(options);
    for (int i = 0; i < 12; ++i) {
        options->SelectItem(i % 4, true);
        options->Animate(0.01f, true);
        EXPECT_LE(options->History().size(), 6u);
    }
    for (int i = 0; i < 100; ++i) options->Animate(0.02f, true);
    ASSERT_EQ(options->History().size(), 1u);
    EXPECT_EQ(options->History()[0].item, 11 % 4);
}

TEST_F(MenuPageTest, TheMainMenuLeadsToEachOptionsScreenAndBack) {
    Show(GetMainMenu());
    Tap(SDL_SCANCODE_DOWN);  // skips resume
    Frame();
    Tap(SDL_SCANCODE_RETURN);
    Frame();
    ASSERT_EQ(Engine().CurrentMLP(), GetOptionsMenu());

    struct Case {
        int downs;
        Screen* screen;
        SDL_Scancode back;
    };
    const Case cases[] = {
        {0, GetVideoScreen(), SDL_SCANCODE_ESCAPE},
        {1, GetAudioScreen(), SDL_SCANCODE_BACKSPACE},
        {2, GetControlsScreen(), SDL_SCANCODE_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen->name.CStr());
        for (int i = 0; i < 60; ++i) Frame();
        for (int i = 0; i < c.downs; ++i) {
            Tap(SDL_SCANCODE_DOWN);
            Frame();
        }
        Tap(SDL_SCANCODE_RETURN);
        Frame();
        ASSERT_EQ(Engine().CurrentMLP(), c.screen);
        for (int i = 0; i < 60; ++i) Frame();
        Tap(c.back);
        Frame();
        ASSERT_EQ(Engine().CurrentMLP(), GetOptionsMenu());
    }
    for (int i = 0; i < 60; ++i) Frame();
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(Engine().CurrentMLP(), GetMainMenu());
}

TEST_F(MenuPageTest, OptionsScreensAreLaidOutWithTheBackButtonOnEscAndBackspace) {
    struct Case {
        Screen* screen;
        size_t widgets;
    };
    const Case cases[] = {{GetVideoScreen(), 5}, {GetAudioScreen(), 5}, {GetControlsScreen(), 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen->name.CStr());
        const std::vector<Widget*>& widgets = c.screen->Widgets();
        ASSERT_EQ(widgets.size(), c.widgets);
        for (size_t i = 0; i < widgets.size(); ++i) {
            EXPECT_EQ(widgets[i]->left, 135);
            EXPECT_EQ(widgets[i]->top, 162 + 27 * static_cast<int32_t>(i));
        }
        ASSERT_EQ(c.screen->Hotkeys().size(), 2u);
        EXPECT_EQ(c.screen->Hotkeys()[0].key, 0x01);
        EXPECT_EQ(c.screen->Hotkeys()[1].key, 0x0E);
        for (const Screen::Hotkey& hotkey : c.screen->Hotkeys()) EXPECT_EQ(hotkey.widget, widgets.back());
    }
    // The adapter line never takes the focus; the first Down from it reaches the video modes.
    Screen* video = GetVideoScreen();
    EXPECT_FALSE(video->Widgets()[0]->IsEnabled());
    EXPECT_FALSE(video->Widgets()[0]->SetFocus(true));
    const std::vector<SharedName> percent = Menus::PercentItems();
    ASSERT_EQ(percent.size(), 101u);
    EXPECT_EQ(percent[0], SharedName("0%"));
    EXPECT_EQ(percent[100], SharedName("100%"));
    EXPECT_EQ(Menus::NumberItems()[42], SharedName("42"));
}

}  // namespace

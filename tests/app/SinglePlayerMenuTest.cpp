// The single-player menu over a small mask (pilot A's area ends at the last column of one row,
// pilot B's begins at the first column of the next, so an index that wrapped would land on the
// other pilot): hovering, clicking (a release confirms only the pilot its press began on), the
// confirm keys, Esc before and after confirming, the throttled menu sound, the hand-over to a new
// load screen with the chosen chopper type.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LoadScreen.h"
#include "app/MainMenu.h"
#include "app/Menus.h"
#include "app/SinglePlayerMenu.h"
#include "engine/GuiFixtures.h"
#include "engine/Options.h"
#include "game/chopper/ChopperType.h"
#include "game/mission/zvBaseMission_C.h"
#include "zvgen/MaskWriter.h"

namespace {

using zvtest::FixedFont;
using zvtest::GuiTest;

constexpr uint8_t kSdlLeft = 1;
constexpr int16_t kMaskWidth = 10;
constexpr int16_t kMaskHeight = 4;
// Frames longer than 0.05 s advance by the millisecond clock whatever counter frequency the
// engine's timer took when it was built (another test of the program may have built it).
constexpr float kLongFrame = 0.1f;

class SinglePlayerMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (const char* sound : {"MenuOver.WAV", "MenuBar.WAV", "MenuChar.WAV"}) {
            zvtest::WriteFile(dir_ / sound, zvtest::TinyWav());
        }
        // Row 1 ends in pilot A's area, row 2 starts in pilot B's; (2, 0) is A, (5, 3) is B.
        std::vector<uint8_t> values(static_cast<size_t>(kMaskWidth * kMaskHeight), 0);
        values[1 * kMaskWidth + 9] = SinglePlayerMenu::kMaskA;
        values[2 * kMaskWidth + 0] = SinglePlayerMenu::kMaskB;
        values[0 * kMaskWidth + 2] = SinglePlayerMenu::kMaskA;
        values[3 * kMaskWidth + 5] = SinglePlayerMenu::kMaskB;
        std::filesystem::create_directories(dir_ / "Menu");
        std::string error;
        ASSERT_TRUE(WriteMenuMask(std::filesystem::path(dir_ / "Menu") / "SPMask.TGA", kMaskWidth, kMaskHeight, values, &error)) << error;
        ClearChopperTypesForTests();
        MenuPage::UseFonts(new FixedFont, new FixedFont);
        Menus::Build();
        EffectsVolumeOption().SetFloat(1.0f);
        menu = new SinglePlayerMenu(0);
        Engine().FadeToMLP(menu, true);
        TakeSounds();
    }
    void ReleaseScreens() override {
        // Everything current or stacked is covered while the video device still exists.
        floor.progress = 1.0f;
        Engine().PushMLP(&floor, false);
        Frame();
        delete menu;
        MenuPage::ReleaseShared();
        ClearChopperTypesForTests();
    }

    // The cursor moved to (x, y) this frame, with a whole click when asked for.
    void MoveTo(int x, int y, bool click = false) {
        input.cursor[0] = x;
        input.cursor[1] = y;
        zvtest::InjectMotion(1, 1);
        if (click) Click(kSdlLeft);
        Frame();
    }

    SinglePlayerMenu* menu = nullptr;
    // Static: it stays the current MLP after the test, until the next one parks the engine.
    static inline MLP floor;
};

TEST_F(SinglePlayerMenuTest, ActivationLoadsTheMaskAndSwitchesResumeOff) {
    EXPECT_EQ(menu->MaskWidth(), kMaskWidth);
    EXPECT_EQ(menu->Mask().size(), static_cast<size_t>(kMaskWidth * kMaskHeight));
    EXPECT_EQ(menu->Users(), 1);
    EXPECT_FALSE(GetMainMenu()->ResumeEnabled());
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceNone);
}

TEST_F(SinglePlayerMenuTest, ACursorOutsideTheMaskLeavesTheChoiceAsItWas) {
    struct Case {
        int x, y;
    };
    // Past the last column (would wrap to B), before the first (would wrap back to A), and rows
    // above and below the mask.
    const Case outside[] = {{kMaskWidth, 1}, {-1, 2}, {3, kMaskHeight}, {3, -1}, {kMaskWidth + 5, 100}};
    for (const int32_t start : {SinglePlayerMenu::kChoiceA, SinglePlayerMenu::kChoiceB}) {
        MoveTo(start == SinglePlayerMenu::kChoiceA ? 9 : 0, start == SinglePlayerMenu::kChoiceA ? 1 : 2);
        ASSERT_EQ(menu->Choice(), start);
        for (const Case& c : outside) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
            MoveTo(c.x, c.y);
            EXPECT_EQ(menu->Choice(), start);
        }
    }
    // A neutral pixel inside the mask clears the choice.
    MoveTo(4, 1);
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceNone);
}

TEST_F(SinglePlayerMenuTest, HoveringEasesThePoseTowardsThePilot) {
    MoveTo(2, 0);
    ASSERT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceA);
    for (int i = 0; i < 20; ++i) Frame(kLongFrame);
    EXPECT_NEAR(menu->Pose(), -1.0f, 1e-3f);
    MoveTo(5, 3);
    ASSERT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceB);
    for (int i = 0; i < 20; ++i) Frame(kLongFrame);
    EXPECT_NEAR(menu->Pose(), 1.0f, 1e-3f);
    EXPECT_FALSE(menu->Confirmed());
}

TEST_F(SinglePlayerMenuTest, ConfirmKeysNeedAHoveredPilot) {
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_KP_ENTER}) {
        Tap(key);
        Frame();
        EXPECT_FALSE(menu->Confirmed()) << key;
    }
    EXPECT_EQ(Engine().CurrentMLP(), menu);

    MoveTo(5, 3);
    Tap(SDL_SCANCODE_SPACE);
    Frame();
    EXPECT_TRUE(menu->Confirmed());
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceB);
    EXPECT_EQ(LastPilotChoice(), 1);
}

TEST_F(SinglePlayerMenuTest, EscWithdrawsAConfirmationThenLeavesForTheMainMenu) {
    MoveTo(2, 0, true);
    ASSERT_TRUE(menu->Confirmed());
    EXPECT_EQ(LastPilotChoice(), 0);
    for (int i = 0; i < 3; ++i) Frame(kLongFrame);
    const float fade = menu->FadeOut();
    EXPECT_GT(fade, 0.1f);

    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_FALSE(menu->Confirmed());
    EXPECT_EQ(Engine().CurrentMLP(), menu);
    Frame(kLongFrame);
    EXPECT_LT(menu->FadeOut(), fade);  // the fade to black reverses

    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(Engine().CurrentMLP(), GetMainMenu());
    EXPECT_FALSE(GetMainMenu()->ResumeEnabled());
}

TEST_F(SinglePlayerMenuTest, MenuSoundsWithinATenthOfASecondAreDropped) {
    // Hovering A, B and A again on frames 0.02 s apart: only the first sound plays.
    MoveTo(2, 0);
    MoveTo(5, 3);
    MoveTo(2, 0);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"MenuMove.WAV"});
    Frame(kLongFrame);
    MoveTo(5, 3);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"MenuMove.WAV"});
}

TEST_F(SinglePlayerMenuTest, AClickWithoutMovingConfirmsTheHoveredPilot) {
    MoveTo(5, 3);
    Frame();
    zvtest::InjectButton(kSdlLeft, true);
    Frame();
    EXPECT_FALSE(menu->Confirmed());
    zvtest::InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_TRUE(menu->Confirmed());
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceB);
}

TEST_F(SinglePlayerMenuTest, AReleaseConfirmsOnlyThePilotItsPressBeganOnHere) {
    // Pressed over pilot A, released over pilot B.
    MoveTo(2, 0);
    zvtest::InjectButton(kSdlLeft, true);
    Frame();
    input.cursor[0] = 5;
    input.cursor[1] = 3;
    zvtest::InjectMotion(1, 1);
    zvtest::InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_FALSE(menu->Confirmed());
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceB);

    // Held down since before the menu was current, released over a pilot with a move.
    Engine().SwitchMLP(&floor, false);
    zvtest::InjectButton(kSdlLeft, true);
    Frame();
    Engine().FadeToMLP(menu, true);
    Frame();
    input.cursor[0] = 2;
    input.cursor[1] = 0;
    zvtest::InjectMotion(1, 1);
    zvtest::InjectButton(kSdlLeft, false);
    Frame();
    EXPECT_FALSE(menu->Confirmed());
    EXPECT_EQ(menu->Choice(), SinglePlayerMenu::kChoiceA);
}

TEST_F(SinglePlayerMenuTest, AtFullBlackTheChosenTypeIsNotedAndALoadScreenTakesOver) {
    struct Case {
        std::vector<const char*> folders;
        int pilotX, pilotY;
        const char* expectedType;
    };
    // Pilot A flies the second type, pilot B the first; with one type both fly it.
    const Case cases[] = {
        {{"Hawk", "Viper"}, 2, 0, "Choppers\\Viper"},
        {{"Hawk", "Viper"}, 5, 3, "Choppers\\Hawk"},
        {{"Hawk"}, 2, 0, "Choppers\\Hawk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedType);
        ClearChopperTypesForTests();
        std::filesystem::remove_all(dir_ / "Choppers");
        for (const char* folder : c.folders) std::filesystem::create_directories(std::filesystem::path(dir_ / "Choppers") / folder);
        Engine().FadeToMLP(menu, true);
        ChosenChopperTypeId() = 0;
        MoveTo(c.pilotX, c.pilotY, true);
        ASSERT_TRUE(menu->Confirmed());
        // One second of fade to black.
        for (int i = 0; i < 8; ++i) Frame(kLongFrame);
        EXPECT_EQ(Engine().CurrentMLP(), menu);
        for (int i = 0; i < 4 && Engine().CurrentMLP() == menu; ++i) Frame(kLongFrame);
        auto* load = dynamic_cast<LoadScreen*>(Engine().CurrentMLP());
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load, menu->LastLoadScreen());
        EXPECT_EQ(ChosenChopperTypeId(), ChopperTypeId(SharedName(c.expectedType)));
        EXPECT_TRUE(GetMainMenu()->ResumeEnabled());
        EXPECT_FALSE(load->CursorVisible());
    }
}

}  // namespace

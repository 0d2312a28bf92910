// The graphical console's command line: typing while open, history browsing, running a line
// through the command maps with its echo, the width limit, and cutting long lines into rows.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "engine/GuiFixtures.h"
#include "engine/zvGUIConsole.h"

namespace {

using zvtest::GuiTest;

class RecordingCommand final : public ConsoleCommand {
public:
    RecordingCommand(const char* commandName, std::vector<std::string>* runs)
        : ConsoleCommand(commandName), runs_(runs) {}
    void Execute(const SharedName& arguments) override {
        runs_->push_back(std::string(name.CStr()) + "(" + arguments.CStr() + ")");
    }

private:
    std::vector<std::string>* runs_;
};

class GUIConsoleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        console = Engine().GetConsole();
        // The recording command stands in for the engine's own "FPS" while the test runs.
        auto engineFps = Engine().Commands().find("FPS");
        if (engineFps != Engine().Commands().end()) engineFpsCommand_ = engineFps->second;
        Engine().UnregisterCommand(&fps);
        Engine().RegisterCommand(&fps);
        Tap(SDL_SCANCODE_GRAVE);
        Frame();
        ASSERT_TRUE(console->IsOpen());
    }
    void TearDown() override {
        Engine().UnregisterCommand(&fps);
        if (engineFpsCommand_ != nullptr) Engine().RegisterCommand(engineFpsCommand_);
        GuiTest::TearDown();
    }
    // Characters as the window's character messages bring them, then Enter.
    void TypeLine(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) input.OnCharacter(static_cast<unsigned char>(*c));
        Tap(SDL_SCANCODE_RETURN);
        Frame();
    }

    zvGUIConsole* console = nullptr;
    std::vector<std::string> runs;
    RecordingCommand fps{"FPS", &runs};

private:
    ConsoleCommand* engineFpsCommand_ = nullptr;
};

TEST_F(GUIConsoleTest, ATypedLineIsEchoedUpperCasedRememberedAndRun) {
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Console.WAV"}));
    TypeLine("  fps 1 ");
    EXPECT_EQ(runs, (std::vector<std::string>{"FPS(1)"}));
    EXPECT_STREQ(console->Lines().front().CStr(), "FPS 1");
    ASSERT_EQ(console->History().size(), 1u);
    EXPECT_STREQ(console->History().front().CStr(), "FPS 1");
    EXPECT_STREQ(console->CommandLine().text.CStr(), "");
    EXPECT_EQ(console->CommandLine().cursor, 0);
    EXPECT_EQ(console->HistoryIndex(), -1);

    struct Case {
        const char* typed;
        const char* echo;
    };
    // Unknown and empty names, and a line that would be a format if it were read as one.
    const Case cases[] = {{"xyzzy", "XYZZY"}, {"", ""}, {"%s%n %d", "%S%N %D"}};
    for (const Case& c : cases) {
        TypeLine(c.typed);
        ASSERT_GE(console->Lines().size(), 2u);
        EXPECT_STREQ(console->Lines()[0].CStr(), "Command not recognized") << c.typed;
        EXPECT_STREQ(console->Lines()[1].CStr(), c.echo) << c.typed;
    }
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(GUIConsoleTest, TypedCharactersReachTheLineOnlyWhileTheConsoleIsOpen) {
    input.OnCharacter('a');
    EXPECT_STREQ(console->CommandLine().text.CStr(), "a");
    TakeSounds();
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_FALSE(console->IsOpen());
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"Console.WAV"}));
    input.OnCharacter('b');
    EXPECT_STREQ(console->CommandLine().text.CStr(), "a");

    // The grave key's own character, typed just before the key closes the console, is dropped.
    Tap(SDL_SCANCODE_GRAVE);
    Frame();
    ASSERT_TRUE(console->IsOpen());
    input.OnCharacter('`');
    Tap(SDL_SCANCODE_GRAVE);
    Frame();
    EXPECT_FALSE(console->IsOpen());
    EXPECT_STREQ(console->CommandLine().text.CStr(), "a");
    EXPECT_EQ(console->CommandLine().cursor, 1);
}

TEST_F(GUIConsoleTest, UpAndDownBrowseTheHistoryAndStopAtItsEnds) {
    TypeLine("first");
    TypeLine("second");
    struct Step {
        SDL_Scancode key;
        int index;
        const char* line;
    };
    const Step steps[] = {
        {SDL_SCANCODE_UP, 0, "SECOND"}, {SDL_SCANCODE_UP, 1, "FIRST"},    {SDL_SCANCODE_UP, 1, "FIRST"},
        {SDL_SCANCODE_DOWN, 0, "SECOND"}, {SDL_SCANCODE_DOWN, 0, "SECOND"},
    };
    for (const Step& step : steps) {
        Tap(step.key);
        Frame();
        EXPECT_EQ(console->HistoryIndex(), step.index);
        EXPECT_STREQ(console->CommandLine().text.CStr(), step.line);
        EXPECT_EQ(console->CommandLine().cursor, static_cast<int>(std::strlen(step.line)));
    }
    // A chosen entry is a copy: editing it leaves the history alone.
    input.OnCharacter(8);
    EXPECT_STREQ(console->History()[0].CStr(), "SECOND");
}

TEST_F(GUIConsoleTest, TheLineStaysWithinTheScreenAndLongLinesWrapIntoRows) {
    // 800 pixels less 30: 96 glyphs of 8 pixels fit, the 97th is cut.
    for (int i = 0; i < 100; ++i) input.OnCharacter('x');
    Frame();
    EXPECT_EQ(console->CommandLine().text.Length(), 96);
    EXPECT_EQ(console->CommandLine().cursor, 96);

    // Rows of 780 pixels: 97 glyphs (776 pixels) each.
    std::string line(200, 'y');
    const auto& rows = console->WrapLine(SharedName(line.c_str()), 780.0f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].start, 0);
    EXPECT_EQ(rows[0].count, 97);
    EXPECT_EQ(rows[1].start, 97);
    EXPECT_EQ(rows[1].count, 97);
    EXPECT_EQ(rows[2].start, 194);
    EXPECT_EQ(rows[2].count, 6);
    EXPECT_TRUE(console->WrapLine(SharedName(""), 780.0f).empty());
}

TEST_F(GUIConsoleTest, HalfASecondAfterOpeningThePanelIsHalfwayDown) {
    // The console opened in the set-up frame; it slides by the frame time, from 0.
    Frame(0.25f);
    Frame(0.25f);
    float slide = console->Slide();
    ASSERT_GT(slide, 0.0f);
    float rect[4];
    console->PanelRect(rect);
    // 800 x 600 viewport moved up by (1 - slide) x 600, truncated.
    EXPECT_FLOAT_EQ(rect[0], 0.0f);
    EXPECT_FLOAT_EQ(rect[1], -static_cast<float>(static_cast<int>((1.0f - slide) * 600.0f)));
    EXPECT_FLOAT_EQ(rect[2], 800.0f);
    EXPECT_FLOAT_EQ(rect[3], rect[1] + 600.0f);
    EXPECT_FLOAT_EQ(console->PanelColor().a, 0.3f + 0.7f * slide);

    zvEngine engine;
    zvGUIConsole fresh(engine);
    fresh.Open();
    fresh.Tick(0.5f);
    EXPECT_FLOAT_EQ(fresh.Slide(), 0.5f);
    EXPECT_FLOAT_EQ(fresh.PanelColor().a, 0.65f);
    fresh.Close();
    fresh.Tick(0.3f);
    EXPECT_FLOAT_EQ(fresh.Slide(), 0.2f);
}

}  // namespace

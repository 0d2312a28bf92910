// The engine commands typed into the graphical console of the process's engine object, with the
// real input device: the grave key opens the console, the characters go to its command line and
// Enter runs the line through the command maps.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "engine/GuiFixtures.h"
#include "engine/zvGUIConsole.h"

namespace {

class ConsoleCommandsTest : public zvtest::GuiTest {
protected:
    void OpenConsole() {
        Tap(SDL_SCANCODE_GRAVE);
        Frame();
        ASSERT_TRUE(Engine().GetConsole()->IsOpen());
    }
    // The characters as the window hands them over, then Enter in the next frame.
    void TypeLine(const std::string& text) {
        for (char c : text) input.OnCharacter(static_cast<uint8_t>(c));
        Tap(SDL_SCANCODE_RETURN);
        Frame();
    }
};

TEST_F(ConsoleCommandsTest, TypedLinesRunTheEngineCommands) {
    OpenConsole();
    zvtest::LogCapture capture(0);
    TypeLine("fps 1");
    EXPECT_NE(Engine().EngineFlags() & zvEngine::kFpsLine, 0u);
    TypeLine("  t 0.5 ");
    EXPECT_FLOAT_EQ(Engine().TimeScale(), 0.5f);
    TypeLine("t -2");
    EXPECT_FLOAT_EQ(Engine().TimeScale(), 0.5f);
    TypeLine("printmlpstack");
    TypeLine("nosuchcommand");
    std::vector<std::string> expected = {"FPS 1", "T 0.5", "T -2", "T: the time scale must lie between 0 and 100",
                                         "PRINTMLPSTACK"};
    const std::vector<MLP*>& stack = Engine().MLPStack();
    expected.push_back("MLPStack has " + std::to_string(stack.size() + 1) + " entries");
    for (size_t i = 0; i <= stack.size(); ++i) {
        MLP* mlp = i < stack.size() ? stack[i] : Engine().CurrentMLP();
        expected.push_back(std::to_string(i) + ". " + (mlp != nullptr ? mlp->name.CStr() : "null"));
    }
    expected.push_back("NOSUCHCOMMAND");
    expected.push_back("Command not recognized");
    EXPECT_EQ(capture.Lines(), expected);
    Engine().SetTimeScale(1.0f);
}

// "EXIT" typed in a frame: that frame is the last one the main loop runs.
TEST_F(ConsoleCommandsTest, ExitTypedInAFrameEndsTheLoopAfterIt) {
    OpenConsole();
    for (char c : std::string("exit")) input.OnCharacter(static_cast<uint8_t>(c));
    Tap(SDL_SCANCODE_RETURN);
    int frames = 0;
    while (Engine().IsRunning() && frames < 5) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(log.back(), "Video.EndScene");
}

}  // namespace

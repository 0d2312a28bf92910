// The engine frame over recording main-loop processes: the order of input, updates and draws,
// the restart after a switch, the cover and stack rules, fades, the frame without an MLP, the
// console's hold on the input step, and the timing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "LogCapture.h"
#include "TestSupport.h"
#include "core/SharedName.h"
#include "engine/EngineFakes.h"
#include "engine/zvEngine.h"
#include "engine/zvGUIConsole.h"
#include "platform/os/Rand.h"
#include "platform/os/Threads.h"

namespace {

using zvtest::CallLog;
using zvtest::RecordingMLP;

class EngineFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::InstallTestClock(&clock_);
        input_ = std::make_unique<zvtest::RecordingInput>(&log);
        engine.Init(new zvtest::RecordingVideo(&log), new zvtest::RecordingAudio(&log), input_.get(), "English");
        engine.SetEngineFlags(zvEngine::kRunning | zvEngine::kStacking);
        engine.CreateSpriteRenderer();
    }
    void TearDown() override {
        engine.Shutdown();
        zvtest::RemoveRtfSinks();
        plat::InstallTestClock(nullptr);
    }

    // One frame after the clock moved on by the given microseconds.
    void Frame(int64_t microseconds = 100000) {
        clock_.counter += microseconds;
        clock_.milliseconds += static_cast<uint32_t>(microseconds / 1000);
        engine.Frame();
    }
    std::vector<std::string> StackNames() const {
        std::vector<std::string> names;
        for (MLP* mlp : engine.MLPStack()) names.emplace_back(mlp ? mlp->name.CStr() : "null");
        return names;
    }

    zvtest::TempDir dir_;
    plat::TestClock clock_;
    zvEngine engine;
    CallLog log;
    std::unique_ptr<zvtest::RecordingInput> input_;
};

// The game as the load screen leaves it: the load screen (shown) and the server application
// (updated while covered) on the stack, the client application current and never faded in.
TEST_F(EngineFrameTest, UpdatesCoveredMLPsThatAskForItBeforeTheCurrentOneAndDrawsTheStack) {
    RecordingMLP load("LoadScreen", &log, 1.0f), server("Server", &log), client("Client", &log);
    server.flags = MLP::kUpdateWhileCovered;
    client.flags = MLP::kUpdateWhileCovered;
    engine.SwitchMLP(&load, true);
    engine.FadeToMLP(&server, false);
    engine.FadeToMLP(&client, false);
    log.clear();

    Frame();
    const CallLog oneFrame = {"Input.Update 0.1",  "Client.HandleInput", "Server.Update",     "Client.Update",
                              "Audio.Update",      "Video.BeginScene",   "Audio.BeginFrame",  "LoadScreen.Render",
                              "Server.Render",     "Client.Render",      "Video.EndScene",    "Video.Present",
                              "Audio.EndFrame"};
    EXPECT_EQ(log, oneFrame);
    log.clear();
    Frame();
    EXPECT_EQ(log, oneFrame);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"LoadScreen", "Server"}));
    EXPECT_EQ(engine.FrameCounter(), 2u);
}

// Esc in the game pushes the main menu fully shown: the same frame covers the whole stack and
// starts again, so the menu alone is drawn and the game is not updated.
TEST_F(EngineFrameTest, ASwitchToAFullyShownMLPCoversTheStackAndRestartsWithoutDrawing) {
    RecordingMLP load("LoadScreen", &log, 1.0f), server("Server", &log), client("Client", &log), menu("Menu", &log);
    server.flags = MLP::kUpdateWhileCovered;
    engine.SwitchMLP(&load, true);
    engine.FadeToMLP(&server, false);
    engine.FadeToMLP(&client, false);
    client.onHandleInput = [&] { engine.PushMLP(&menu, false); };
    log.clear();

    Frame();
    EXPECT_EQ(log, (CallLog{"Input.Update 0.1", "Client.HandleInput", "Client.OnDeactivate", "Menu.OnActivate",
                            "LoadScreen.OnCovered", "Server.OnCovered", "Client.OnCovered", "Audio.Update",
                            // the frame starts again with a new time
                            "Input.Update 0", "Menu.HandleInput", "Menu.Update", "Audio.Update", "Video.BeginScene",
                            "Audio.BeginFrame", "Menu.Render", "Video.EndScene", "Video.Present", "Audio.EndFrame"}));
    EXPECT_TRUE(engine.MLPStack().empty());
    EXPECT_EQ(engine.CurrentMLP(), &menu);
    EXPECT_EQ(engine.PreviousMLP(), &client);
    EXPECT_EQ(engine.FrameCounter(), 1u);
}

TEST_F(EngineFrameTest, ASwitchDuringTheUpdateRestartsTheFrameWithTheNewMLP) {
    RecordingMLP first("First", &log, 1.0f), second("Second", &log);
    engine.SwitchMLP(&first, true);
    first.onUpdate = [&] { engine.SwitchMLP(&second, true); };
    log.clear();

    Frame();
    EXPECT_EQ(zvtest::Only(log, {"First.", "Second.", "Video.BeginScene"}),
              (CallLog{"First.HandleInput", "First.Update", "First.OnDeactivate", "Second.OnActivate",
                       "Second.HandleInput", "Second.Update", "Video.BeginScene", "Second.Render"}));
    // A switch leaves the stack alone and keeps the new MLP's progress.
    EXPECT_TRUE(engine.MLPStack().empty());
    EXPECT_EQ(second.progress, 0.0f);
}

// A slow frame whose input opens another MLP: that frame's time went by under the old MLP, so the
// new one's updates add up to the time it has been current, whichever way it was opened.
TEST_F(EngineFrameTest, TheUpdatesOfANewMLPSeeOnlyTheTimeSinceItBecameCurrent) {
    using Open = std::function<void(zvEngine&, MLP*)>;
    const std::pair<const char*, Open> ways[] = {
        {"FadeToMLP", [](zvEngine& e, MLP* m) { e.FadeToMLP(m, true); }},
        {"PushMLP", [](zvEngine& e, MLP* m) { e.PushMLP(m, false); }},
        {"SwitchMLP", [](zvEngine& e, MLP* m) { e.SwitchMLP(m, true); }},
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        RecordingMLP old("Old", &log, 1.0f), next("Next", &log);
        engine.SwitchMLP(&old, true);
        old.onHandleInput = [&, open = open] { open(engine, &next); };
        float updated = 0.0f;
        next.onUpdate = [&] { updated += engine.FrameTime(); };
        Frame(2000000);
        ASSERT_EQ(engine.CurrentMLP(), &next);
        EXPECT_FLOAT_EQ(updated, 0.0f);
        Frame(500000);
        Frame(500000);
        EXPECT_FLOAT_EQ(next.timeActive, 1.0f);
        EXPECT_FLOAT_EQ(updated, next.timeActive);
        engine.SwitchMLP(&old, false);
        old.onHandleInput = nullptr;
        Frame();
    }
}

TEST_F(EngineFrameTest, AFadeDrawsTheOldMLPBelowUntilTheNewOneIsFullyShown) {
    RecordingMLP menu("Menu", &log, 1.0f), options("Options", &log);
    options.progressStep = 0.5f;
    engine.SwitchMLP(&menu, true);
    engine.FadeToMLP(&options, true);
    EXPECT_EQ(engine.PreviousMLP(), &menu);
    log.clear();

    Frame();
    EXPECT_EQ(zvtest::Only(log, {"Menu.", "Options.Render"}), (CallLog{"Menu.Render", "Options.Render"}));
    log.clear();
    Frame();
    EXPECT_EQ(zvtest::Only(log, {"Menu.", "Options.Render"}), (CallLog{"Menu.OnCovered", "Options.Render"}));
    EXPECT_TRUE(engine.MLPStack().empty());
    log.clear();
    Frame();
    EXPECT_EQ(zvtest::Only(log, {"Menu.", "Options.Render"}), (CallLog{"Options.Render"}));
}

TEST_F(EngineFrameTest, TheTopmostFullyShownStackedMLPCoversEverythingBelowIt) {
    RecordingMLP a("A", &log), b("B", &log), c("C", &log), d("D", &log), e("E", &log);
    // Fading in with no current MLP stacks an empty entry first.
    engine.FadeToMLP(&a, false);
    engine.FadeToMLP(&b, false);
    engine.FadeToMLP(&c, false);
    engine.FadeToMLP(&d, false);
    engine.FadeToMLP(&e, false);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"null", "A", "B", "C", "D"}));
    a.progress = 1.0f;
    b.progress = 0.3f;
    c.progress = 1.0f;
    d.progress = 0.2f;
    e.progress = 0.1f;
    log.clear();

    Frame();
    EXPECT_EQ(zvtest::Only(log, {"A.", "B.", "C.", "D.", "E."}),
              (CallLog{"E.HandleInput", "E.Update", "A.OnCovered", "B.OnCovered", "C.Render", "D.Render", "E.Render"}));
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"C", "D"}));

    // With the fully shown one at the bottom nothing is covered.
    log.clear();
    Frame();
    EXPECT_EQ(zvtest::Only(log, {"C.", "D.", "E.Render"}), (CallLog{"C.Render", "D.Render", "E.Render"}));
}

TEST_F(EngineFrameTest, StackOperationsSetProgressActivationAndThePreviousMLP) {
    RecordingMLP a("A", &log), b("B", &log), c("C", &log), d("D", &log);
    a.progress = 0.5f;
    a.timeActive = 3.0f;
    engine.SwitchMLP(&a, false);
    EXPECT_EQ(a.progress, 0.5f);
    EXPECT_EQ(a.timeActive, 0.0f);
    EXPECT_EQ(engine.PreviousMLP(), nullptr);

    engine.PushMLP(&b, true);
    EXPECT_EQ(b.progress, 0.0f);
    engine.PushMLP(&c, false);
    EXPECT_EQ(c.progress, 1.0f);
    d.progress = 0.7f;
    engine.FadeToMLP(&d, false);
    EXPECT_EQ(d.progress, 0.0f);
    engine.FadeToMLP(&a, true);

    EXPECT_EQ(log, (CallLog{"A.OnDeactivate", "B.OnActivate", "B.OnDeactivate", "C.OnActivate", "C.OnDeactivate",
                            "D.OnDeactivate", "A.OnActivate"}));
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(engine.PreviousMLP(), &d);
    EXPECT_EQ(engine.CurrentMLP(), &a);
}

TEST_F(EngineFrameTest, WithoutAnMLPTheFrameClearsToWhiteAndTellsOnlyTheConsole) {
    zvtest::LogCapture capture(3);
    Frame();
    EXPECT_EQ(log, (CallLog{"Input.Update 0.1", "Audio.Update", "Video.BeginScene", "Audio.BeginFrame",
                            "Video.Clear 7 1 1 1 1 1 0", "Video.EndScene", "Video.Present", "Audio.EndFrame"}));
    ASSERT_FALSE(engine.GetConsole()->Lines().empty());
    EXPECT_STREQ(engine.GetConsole()->Lines().front().CStr(), "zvEngine: No MLP loaded!");
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(engine.timeActive, 0.0f);
    EXPECT_EQ(engine.FrameCounter(), 1u);

    // The console still opens without an MLP.
    input_->Press(zvEngine::kKeyGrave);
    Frame();
    EXPECT_TRUE(engine.GetConsole()->IsOpen());
}

TEST_F(EngineFrameTest, TheOpenConsoleTakesTheKeysAndTheOpeningKeyIsNotPassedOn) {
    RecordingMLP game("Game", &log, 1.0f);
    engine.SwitchMLP(&game, true);
    zvGUIConsole* console = engine.GetConsole();
    auto handled = [&] { return zvtest::Only(log, {"Game.HandleInput"}).size(); };

    input_->Press(zvEngine::kKeyGrave);
    Frame();
    EXPECT_TRUE(console->IsOpen());
    Frame();
    EXPECT_EQ(handled(), 0u);
    input_->Press(zvEngine::kKeyEscape);
    Frame();
    EXPECT_FALSE(console->IsOpen());
    EXPECT_EQ(handled(), 0u);
    Frame();
    EXPECT_EQ(handled(), 1u);

    // An MLP that skips the input step: the device is not even read.
    game.flags = MLP::kSkipInput;
    log.clear();
    input_->Press(zvEngine::kKeyGrave);
    Frame();
    EXPECT_TRUE(zvtest::Only(log, {"Input.", "Game.HandleInput"}).empty());
    EXPECT_FALSE(console->IsOpen());
}

TEST_F(EngineFrameTest, TheTimeScaleStretchesTheFrameTimeAndTheFpsFigure) {
    zvtest::LogCapture capture(3);
    RecordingMLP game("Game", &log, 1.0f);
    engine.SwitchMLP(&game, true);
    engine.SetTimeScale(2.0f);
    for (int i = 0; i < 4; ++i) Frame(125000);
    EXPECT_FLOAT_EQ(engine.FrameTime(), 0.25f);
    EXPECT_FLOAT_EQ(game.timeActive, 1.0f);
    EXPECT_FLOAT_EQ(engine.timeActive, 1.0f);
    // Four frames in half a second, measured in scaled time: 4 per second instead of 8.
    EXPECT_FLOAT_EQ(engine.Fps(), 4.0f);
    EXPECT_EQ(capture.Lines()[1], "zvEngine: Using Game for 0.25 seconds");
}

TEST_F(EngineFrameTest, EveryFrameDrawsOneRandomNumber) {
    RecordingMLP game("Game", &log, 1.0f);
    engine.SwitchMLP(&game, true);
    plat::SeedRand(1);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(EngineRand(), 26500);
}

}  // namespace

// The engine's console commands as the graphical console runs them (a typed line through the
// command maps): the switch rule of the overlay lines and wireframe, the warning level, the time
// scale with its bounds and its effect on the frame time, the MLP stack listing and "EXIT".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "engine/EngineCommands.h"
#include "engine/EngineFakes.h"
#include "engine/zvEngine.h"
#include "platform/os/Threads.h"

namespace {

using zvtest::CallLog;
using zvtest::RecordingMLP;

class EngineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::InstallTestClock(&clock_);
        input_ = std::make_unique<zvtest::RecordingInput>(&log);
        video_ = new zvtest::RecordingVideo(&log);
        engine.Init(video_, new zvtest::RecordingAudio(&log), input_.get(), "English");
        engine.SetEngineFlags(zvEngine::kRunning | zvEngine::kStacking);
        engine.CreateSpriteRenderer();
    }
    void TearDown() override {
        engine.Shutdown();
        zvtest::RemoveRtfSinks();
        plat::InstallTestClock(nullptr);
    }

    // A line as the console hands it over: trimmed and upper-cased already.
    void Type(const char* line) { RunCommandLine(line, engine.MLPStack(), engine.CurrentMLP(), &engine, nullptr); }
    void Frame(int64_t microseconds) {
        clock_.counter += microseconds;
        clock_.milliseconds += static_cast<uint32_t>(microseconds / 1000);
        engine.Frame();
    }

    zvtest::TempDir dir_;
    plat::TestClock clock_;
    zvEngine engine;
    CallLog log;
    zvtest::RecordingVideo* video_ = nullptr;
    std::unique_ptr<zvtest::RecordingInput> input_;
};

TEST_F(EngineCommandsTest, EveryEngineCommandIsFoundFromTheConsole) {
    RecordingMLP menu("MainMenu", &log, 1.0f);
    engine.SwitchMLP(&menu, true);
    zvtest::LogCapture capture(0);
    for (const char* line : {"FPS", "POLY", "VERTEX", "RENDERCALL", "SHADERVAR", "SHADERVARIGNORE", "TEXSWITCH",
                             "SETWARNINGLEVEL 0", "T 1", "PRINTMLPSTACK", "WIREFRAME", "MEMREPORT", "EXIT"}) {
        Type(line);
        EXPECT_FALSE(capture.Contains("Command not recognized")) << line;
    }
    EXPECT_FALSE(engine.IsRunning());
    Type("NOSUCHCOMMAND");
    EXPECT_EQ(capture.Count("Command not recognized"), 1);
}

// Each overlay command owns one flag bit and no other.
TEST_F(EngineCommandsTest, OverlayCommandsSwitchTheirOwnLine) {
    const struct {
        const char* name;
        uint32_t bit;
    } commands[] = {{"FPS", zvEngine::kFpsLine},
                    {"POLY", zvEngine::kPolyLine},
                    {"VERTEX", zvEngine::kVertexLine},
                    {"RENDERCALL", zvEngine::kRenderCallLine},
                    {"SHADERVAR", zvEngine::kShaderVarLine},
                    {"SHADERVARIGNORE", zvEngine::kShaderVarIgnoreLine},
                    {"TEXSWITCH", zvEngine::kTexSwitchLine}};
    for (const auto& c : commands) {
        engine.SetEngineFlags(zvEngine::kRunning | zvEngine::kStacking);
        Type((std::string(c.name) + " 1").c_str());
        EXPECT_EQ(engine.EngineFlags(), zvEngine::kRunning | zvEngine::kStacking | c.bit) << c.name;
        Type(c.name);
        EXPECT_EQ(engine.EngineFlags(), zvEngine::kRunning | zvEngine::kStacking) << c.name;
    }
}

TEST_F(EngineCommandsTest, SwitchRuleTurnsOnOffOrToggles) {
    const struct {
        const char* arguments;
        bool before;
        bool after;
    } cases[] = {
        {"", false, true}, {"", true, false},     {"1", true, true},    {"1", false, true},
        {"0", true, false}, {"0", false, false},  {"x", false, true},   {"x", true, false},
        {"   1", false, true}, {"  0", true, false}, {"10", false, true}, {"2", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSwitch(c.arguments, c.before), c.after) << "'" << c.arguments << "' from " << c.before;
    }
    // Typed twice with 1 the line stays on; 0 turns it off.
    Type("FPS 1");
    Type("FPS 1");
    EXPECT_NE(engine.EngineFlags() & zvEngine::kFpsLine, 0u);
    Type("FPS 0");
    EXPECT_EQ(engine.EngineFlags() & zvEngine::kFpsLine, 0u);
}

TEST_F(EngineCommandsTest, WireframeFollowsTheSwitchRule) {
    Type("WIREFRAME");
    EXPECT_EQ(video_->Wireframe(), 1);
    Type("WIREFRAME x");
    EXPECT_EQ(video_->Wireframe(), 0);
    Type("WIREFRAME 1");
    Type("WIREFRAME 1");
    EXPECT_EQ(video_->Wireframe(), 1);
    Type("WIREFRAME 0");
    EXPECT_EQ(video_->Wireframe(), 0);
}

TEST_F(EngineCommandsTest, WarningLevelIsZeroToTwoOrElseThree) {
    const struct {
        const char* line;
        int level;
    } cases[] = {{"SETWARNINGLEVEL 2", 2}, {"SETWARNINGLEVEL 3", 3}, {"SETWARNINGLEVEL 0", 0},
                 {"SETWARNINGLEVEL 7", 3}, {"SETWARNINGLEVEL 1", 1}, {"SETWARNINGLEVEL", 3},
                 {"SETWARNINGLEVEL   2", 2}, {"SETWARNINGLEVEL -1", 3}, {"SETWARNINGLEVEL X", 3}};
    int previous = EngineLog()->Level();
    for (const auto& c : cases) {
        EngineLog()->SetLevel(c.level == 1 ? 2 : 1);  // a level the command has to change
        Type(c.line);
        EXPECT_EQ(EngineLog()->Level(), c.level) << c.line;
    }
    EngineLog()->SetLevel(previous);
}

TEST_F(EngineCommandsTest, TimeScaleReadsTheNumberAndRefusesNegativeOrAbsurdValues) {
    const struct {
        const char* line;
        float scale;  // expected afterwards, starting from 1.5
    } cases[] = {
        {"T 2", 2.0f},     {"T  0.5", 0.5f},  // the second space stays in the arguments
        {"T", 0.0f},       {"T ABC", 0.0f},   {"T 100", 100.0f},
        {"T -1", 1.5f},    {"T -0.001", 1.5f}, {"T 101", 1.5f},
        {"T 1E30", 1.5f},  {"T INF", 1.5f},   {"T NAN", 1.5f},
    };
    zvtest::LogCapture capture(0);
    for (const auto& c : cases) {
        engine.SetTimeScale(1.5f);
        Type(c.line);
        EXPECT_FLOAT_EQ(engine.TimeScale(), c.scale) << c.line;
    }
    EXPECT_EQ(capture.CountContaining("T: the time scale must lie between 0 and 100"), 6);
}

// "T 2" doubles the frame time every part sees; the FPS figure, counted in scaled time, halves.
TEST_F(EngineCommandsTest, TimeScaleTwoDoublesTheFrameTimeAndHalvesTheFps) {
    RecordingMLP game("Game", &log, 1.0f);
    engine.SwitchMLP(&game, true);
    Type("T 2");
    for (int i = 0; i < 20; ++i) Frame(100000);  // 10 frames a second of real time
    EXPECT_FLOAT_EQ(engine.FrameTime(), 0.2f);
    EXPECT_NEAR(engine.Fps(), 5.0f, 0.01f);
}

TEST_F(EngineCommandsTest, PrintMLPStackListsTheStackThenTheCurrentMLP) {
    RecordingMLP load("LoadScreen", &log, 1.0f), server("Unknown MLP", &log), client("Unknown MLP", &log);
    engine.SwitchMLP(&load, true);
    engine.FadeToMLP(&server, false);
    engine.FadeToMLP(&client, false);
    zvtest::LogCapture capture(0);
    Type("PRINTMLPSTACK");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"MLPStack has 3 entries", "0. LoadScreen", "1. Unknown MLP",
                                                          "2. Unknown MLP"}));
}

TEST_F(EngineCommandsTest, PrintMLPStackShowsEmptyEntriesAsNull) {
    RecordingMLP menu("MainMenu", &log);
    engine.FadeToMLP(&menu, true);  // from no current MLP: an empty stack entry
    zvtest::LogCapture capture(0);
    Type("PRINTMLPSTACK");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"MLPStack has 2 entries", "0. null", "1. MainMenu"}));
}

// "EXIT" typed in a frame: that frame still ends (drawn and presented), then the loop stops.
TEST_F(EngineCommandsTest, ExitEndsTheLoopAfterTheCurrentFrame) {
    RecordingMLP game("Game", &log, 1.0f);
    engine.SwitchMLP(&game, true);
    game.onHandleInput = [this] { Type("EXIT"); };
    int frames = 0;
    while (engine.IsRunning() && frames < 5) {
        Frame(20000);
        ++frames;
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(log.back(), "Audio.EndFrame");
    EXPECT_EQ(zvtest::Only(log, {"Video.Present"}).size(), 1u);
}

}  // namespace

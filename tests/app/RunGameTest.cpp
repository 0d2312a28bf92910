// The start-up sequence, main loop and shutdown with recording devices. The runs open a real
// window and need the test display; the run without a display checks the orderly stop.
#include "app/AppMain.h"
#include "app/Settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "engine/EngineFakes.h"
#include "core/Window.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "platform/window/Windowing.h"

namespace {

using zvtest::CallLog;

CallLog* calls = nullptr;
zvtest::RecordingInput* madeInput = nullptr;
bool videoCreatesDevice = true;
int frames = 0;

Input* MakeInput() {
    calls->push_back("Make Input");
    madeInput = new zvtest::RecordingInput(calls);
    return madeInput;
}

Audio* MakeAudio() {
    calls->push_back("Make Audio");
    return new zvtest::RecordingAudio(calls);
}

// Closes the window after the third frame, as the window manager would.
Video* MakeVideo() {
    calls->push_back("Make Video");
    auto* video = new zvtest::RecordingVideo(calls, videoCreatesDevice);
    video->onPresent = [] {
        if (++frames == 3) plat::PostMessage(Engine().GetWindow()->Handle(), plat::kWmClose, 0, 0);
    };
    return video;
}

class RunGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls = &log;
        frames = 0;
        videoCreatesDevice = true;
    }
    void TearDown() override {
        zvtest::RemoveRtfSinks();
        delete madeInput;
        madeInput = nullptr;
        calls = nullptr;
    }
    static bool HaveDisplay() {
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && display[0] != 0;
    }
    std::string LastRtfLine() const {
        std::string rtf = zvtest::ReadFile(dir_ / "Console.RTF");
        size_t end = rtf.rfind("\\par\r\n}\r\n");
        if (end == std::string::npos) return "";
        size_t start = rtf.rfind("\\cf0 ", end);
        return start == std::string::npos ? "" : rtf.substr(start + 5, end - start - 5);
    }

    // Puts a settings file with an effects volume of 0.3 whose own name (which the reader
    // ignores) is upper-cased, and returns the bytes the game writes for the same settings.
    std::string PutSettingsFile() const {
        std::filesystem::create_directory(dir_ / "Textures");
        SettingsRecord record;
        record.displayMode = "1024*768@32";
        record.effectsVolume = 0.3f;
        record.keyCodes[0] = 17;
        EXPECT_TRUE(WriteSettingsFile(kSettingsFileName, record));
        std::string bytes = zvtest::ReadFile(SettingsPath());
        std::string put = bytes;
        put.replace(put.find("Textures\\crete07.ZVT"), 20, "TEXTURES\\CRETE07.ZVT");
        zvtest::WriteFile(SettingsPath(), put);
        return bytes;
    }
    std::string SettingsPath() const { return dir_ / "Textures/crete07.ZVT"; }

    zvtest::TempDir dir_;
    CallLog log;
    const DeviceMakers makers{&MakeInput, &MakeAudio, &MakeVideo};
};

TEST_F(RunGameTest, StartsInOrderRunsFramesUntilTheWindowClosesAndShutsDown) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    StartupOptions options;
    options.fullscreen = false;
    options.intro = false;
    options.warningLevel = 3;
    const std::string settings = PutSettingsFile();
    EffectsVolumeOption().SetFloat(0.0f);
    EXPECT_EQ(RunGame(options, makers), 0);
    // The settings were read at start (the menu sounds take the effects volume) and written
    // anew at shutdown.
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.3f);
    EXPECT_EQ(zvtest::ReadFile(SettingsPath()), settings);

    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(CallLog(log.begin(), log.begin() + 7),
              (CallLog{"Make Input", "Make Audio", "Make Video", "Video.Init window 800x600", "Audio.Init window",
                       "Input.Init window shared", "Input.Update 0.1"}));
    // Then the first frame's input step.
    EXPECT_EQ(log[7].rfind("Input.Update", 0), 0u);
    EXPECT_EQ(zvtest::Only(log, {"Video.Present"}).size(), 3u);
    EXPECT_EQ(CallLog(log.end() - 2, log.end()), (CallLog{"Audio.Delete", "Video.Delete"}));

    EXPECT_EQ(LastRtfLine(), "Shutting down...");
    EXPECT_EQ(Engine().GetVideo(), nullptr);
    EXPECT_EQ(Engine().GetAudio(), nullptr);
    EXPECT_EQ(Engine().GetWindow(), nullptr);
    EXPECT_EQ(Engine().GetConsole(), nullptr);
    EXPECT_EQ(Engine().GetInput(), madeInput);
    EXPECT_EQ(Engine().FrameCounter(), 3u);
}

TEST_F(RunGameTest, WithoutAVideoDeviceNothingRunsAfterTheVideoStart) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    videoCreatesDevice = false;
    StartupOptions options;
    options.fullscreen = false;
    PutSettingsFile();
    const std::string put = zvtest::ReadFile(SettingsPath());
    EXPECT_EQ(RunGame(options, makers), 1);
    // The settings were never read, so they are not written over either.
    EXPECT_EQ(zvtest::ReadFile(SettingsPath()), put);
    EXPECT_EQ(log, (CallLog{"Make Input", "Make Audio", "Make Video", "Video.Init window 800x600", "Audio.Delete",
                            "Video.Delete"}));
    EXPECT_EQ(LastRtfLine(), "Shutting down...");
}

TEST_F(RunGameTest, WithoutADisplayTheStartStopsInOrderInsteadOfWaitingForever) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "the display is open already in this process";
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    std::string saved = previous ? previous : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    StartupOptions options;
    int result = RunGame(options, makers);
    if (previous) {
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_VIDEODRIVER");
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log, (CallLog{"Make Input", "Make Audio", "Make Video", "Audio.Delete", "Video.Delete"}));
    std::string rtf = zvtest::ReadFile(dir_ / "Console.RTF");
    EXPECT_NE(rtf.find("zvWindow: Cannot create the application window"), std::string::npos);
    EXPECT_EQ(LastRtfLine(), "Shutting down...");
}

}  // namespace

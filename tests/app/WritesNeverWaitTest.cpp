// The files the game writes (a screenshot, the log "Console.RTF", SAVECAM's camera presets, the
// settings' new file) with a FIFO in the way: the write never waits for a reader; the FIFO is left
// as it is, and logged and skipped, or, in the way of the settings' new file, passed over for
// another name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "app/Settings.h"
#include "engine/EngineFakes.h"
#include "engine/Screenshot.h"
#include "engine/zvEngine.h"
#include "game/chopper/ChopperType.h"
#include "game/client/GameCommands.h"

namespace {

namespace fs = std::filesystem;

void SaveAlphaPresets() {
    ChopperType type;
    type.path = "Choppers\\Alpha";
    SaveCameraPresets(type);
}

// Each preset file but the fourth is written whole; nothing is left beside them.
void ExpectPresetsButTheFourth() {
    for (int i = 0; i < kCameraPresetCount; ++i) {
        if (i != 4) EXPECT_EQ(zvtest::ReadFile("Choppers/Alpha/" + std::to_string(i) + ".CAM").size(), 45u) << i;
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator("Choppers/Alpha")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, kCameraPresetCount - 1);
}

TEST(WritesNeverWait, AFifoInTheWayOfAFileTheGameWritesIsLoggedAndSkipped) {
    zvtest::CallLog calls;
    const std::string settingsNewFile = "Textures/crete07.ZVT." + std::to_string(getpid()) + ".tmp";
    struct Case {
        const char* name;
        std::string fifo;
        std::function<void()> write;
        std::string logged;           // empty: nothing is logged
        std::function<void()> check;  // what was written besides
        std::function<void()> before = [] {};  // done before the FIFO is made
    };
    // The settings file the run saved before the FIFO took its new file's first name.
    std::string settings;
    ino_t settingsInode = 0;
    auto inode = [](const char* path) {
        struct stat info {};
        return stat(path, &info) == 0 ? info.st_ino : 0;
    };
    const Case cases[] = {
        {"screenshot", "Shot0001.TGA",
         [&] {
             zvtest::CapturingVideo video(&calls, 4, 2);
             EXPECT_TRUE(SaveScreenshot(&video));
         },
         "Screenshot: Shot0001.TGA is not a file; it is skipped",
         [] { EXPECT_EQ(zvtest::ReadFile("Shot0002.TGA").size(), 18u + 4u * 4u * 2u); }},
        {"log", "Console.RTF",
         [&] {
             zvtest::RecordingInput input(&calls);
             zvEngine engine;
             engine.Init(new zvtest::RecordingVideo(&calls), new zvtest::RecordingAudio(&calls), &input, "English");
             engine.Shutdown();
             zvtest::RemoveRtfSinks();
         },
         "ENGINE: Console.RTF cannot be written; the log goes to the console only", [] {}},
        {"camera preset's new file", "Choppers/Alpha/4.CAM.PART", SaveAlphaPresets,
         "SAVECAM: cannot write Choppers\\Alpha\\4.CAM; it is left as it was", ExpectPresetsButTheFourth},
        {"camera preset", "Choppers/Alpha/4.CAM", SaveAlphaPresets,
         "SAVECAM: Choppers\\Alpha\\4.CAM is not a file; it is left alone", ExpectPresetsButTheFourth},
        {"settings' new file", settingsNewFile, SaveSettings, "",
         [&] {
             // Saved anew under the next name.
             EXPECT_NE(inode("Textures/crete07.ZVT"), settingsInode);
             EXPECT_EQ(zvtest::ReadFile("Textures/crete07.ZVT"), settings);
         },
         [&] {
             fs::create_directory("Textures");
             SaveSettings();
             settings = zvtest::ReadFile("Textures/crete07.ZVT");
             settingsInode = inode("Textures/crete07.ZVT");
             ASSERT_FALSE(settings.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::TempDir dir;
        // A run that found no settings file saves it.
        LoadSettings();
        c.before();
        fs::create_directories(fs::path(c.fifo).parent_path().empty() ? "." : fs::path(c.fifo).parent_path());
        ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
        zvtest::LogCapture capture(3);
        EXPECT_TRUE(zvtest::RunBesideFifo(c.fifo, c.write));
        if (c.logged.empty()) {
            EXPECT_TRUE(capture.Lines().empty());
        } else {
            EXPECT_EQ(capture.Count(c.logged), 1);
        }
        EXPECT_EQ(fs::symlink_status(c.fifo).type(), fs::file_type::fifo);
        c.check();
    }
}

}  // namespace

// The settings file and the option objects: the file's layout written field by field, reading it
// back, values out of range (replaced alone), a name that links to a file (read and saved
// through), writes that fail or are cut short, and what each option and the menu and game modes
// apply to the devices and the sound groups. Files the game cannot use whole: SettingsFaultsTest.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "LogCapture.h"
#include "SettingsFixture.h"
#include "audio/SoundGroup.h"

namespace {

using namespace zvtest;

// Saves with every file limited to the given size: the write that passes it kills the process.
void SaveUnderFileSizeLimit(rlim_t bytes) {
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveSettings();
    std::exit(0);
}

TEST_F(SettingsTest, WritesEveryFieldInItsPlaceAndReadsItBackByteForByte) {
    SetDistinctState();
    SaveSettings();
    const std::string written = FileNow();
    EXPECT_EQ(written, BuildFile(Fields{}));
    // Nothing is left beside the file.
    EXPECT_EQ(FilesBesideTheSettings(), 0);

    ApplySettings(SettingsRecord());
    LoadSettings();
    ExpectDistinctState();
    // Each binding's slot is named by the input device.
    EXPECT_STREQ(ControlOptions()[4].binding.name2.CStr(), "K1025");
    EXPECT_STREQ(ControlOptions()[2].binding.name2.CStr(), "K-1");

    SaveSettings();
    EXPECT_EQ(FileNow(), written);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
}

TEST_F(SettingsTest, AnEmptyTableAndDuplicateKeysReadBackAsStored) {
    Fields f;
    f.scoreCount = 0;
    f.scores.clear();
    f.keys[0] = 30;
    f.keys[11] = 30;  // the same key as the second key of action 5
    VideoModeItems() = {"800*600@32"};
    zvtest::WriteFile(FilePath(), BuildFile(f));
    HighScores().push_back(HighScoreEntry{});

    LoadSettings();
    EXPECT_TRUE(HighScores().empty());
    EXPECT_EQ(ControlOptions()[0].binding.key1, 30);
    EXPECT_EQ(ControlOptions()[5].binding.key2, 30);
    SaveSettings();
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, AModeTheDeviceDoesNotListSelectsTheFirstMode) {
    BuildVideoModeItems({{800, 600, 32}, {640, 400, 32}, {800, 600, 32}, {640, 480, 16}, {1024, 768, 32}});
    EXPECT_EQ(VideoModeItems(), (std::vector<SharedName>{"800*600@32", "640*480@16", "1024*768@32"}));
    EXPECT_EQ(FindVideoModeIndex("1024*768@32"), 2);

    Fields f;
    f.mode = "1280*1024@32";
    zvtest::WriteFile(FilePath(), BuildFile(f));
    VideoModeOption().SetInt(2);
    LoadSettings();
    EXPECT_EQ(VideoModeOption().value.AsInt(), 0);
    int32_t width, height, bits;
    ASSERT_TRUE(ParseVideoMode(width, height, bits));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(bits, 32);
}

TEST_F(SettingsTest, WithNoModeListedTheStoredModeIsKeptAndTheScreenSizeStays) {
    Fields f;
    f.mode = "1280*1024@32";
    zvtest::WriteFile(FilePath(), BuildFile(f));
    LoadSettings();
    int32_t width, height, bits;
    EXPECT_FALSE(ParseVideoMode(width, height, bits));

    log_.clear();
    ApplyGameSettings();
    EXPECT_TRUE(zvtest::Only(log_, {"Video.Init"}).empty());
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, AValueOutOfRangeIsReplacedAloneAndTheLogNamesIt) {
    struct Case {
        const char* logged;
        std::function<void(Fields&)> damage;
        std::function<void(Fields&)> repaired;  // from the file's values
    };
    const Case cases[] = {
        {"the brightness 101 is out of range; 100 is used", [](Fields& f) { f.brightness = 101; },
         [](Fields& f) { f.brightness = 100; }},
        {"the view distance -5 is out of range; 0 is used", [](Fields& f) { f.viewDistance = -5; },
         [](Fields& f) { f.viewDistance = 0; }},
        {"the sample-rate index 3 is out of range; 2 is used", [](Fields& f) { f.sampleRate = 3; },
         [](Fields& f) { f.sampleRate = 2; }},
        {"the voice-count index -1 is out of range; 0 is used", [](Fields& f) { f.voiceCount = -1; },
         [](Fields& f) { f.voiceCount = 0; }},
        {"the mouse sensitivity 1000 is out of range; 100 is used", [](Fields& f) { f.sensitivity = 1000; },
         [](Fields& f) { f.sensitivity = 100; }},
        {"the invert-mouse choice 2 is out of range; 1 is used", [](Fields& f) { f.invert = 2; },
         [](Fields& f) { f.invert = 1; }},
        {"the pilot choice -3 is out of range; 0 is used", [](Fields& f) { f.pilot = -3; },
         [](Fields& f) { f.pilot = 0; }},
        {"the effects volume 1.5 is not between 0 and 1; 1 is used", [](Fields& f) { f.effects = 1.5f; },
         [](Fields& f) { f.effects = 1.0f; }},
        // A value with no place in the range keeps the default.
        {"the music volume is not a number; 0 is used", [](Fields& f) { f.music = std::nanf(""); },
         [](Fields& f) { f.music = 0.0f; }},
        {"key code 4 (263) is no input; the key is unbound", [](Fields& f) { f.keys[3] = 263; },
         [](Fields& f) { f.keys[3] = -1; }},
        {"key code 1 (-2) is no input", [](Fields& f) { f.keys[0] = -2; }, [](Fields& f) { f.keys[0] = -1; }},
        {"key code 18 (1030) is no input", [](Fields& f) { f.keys[17] = 1030; },
         [](Fields& f) { f.keys[17] = -1; }},
        {"the display mode is 300 bytes long", [](Fields& f) { f.mode = std::string(300, '8'); },
         [](Fields& f) { f.mode = ""; }},
        {"the high-score name is 300 bytes long", [](Fields& f) { f.scores[1].name = std::string(300, 'x'); },
         [](Fields& f) { f.scores[1].name = ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        Fields damaged;
        c.damage(damaged);
        zvtest::WriteFile(FilePath(), BuildFile(damaged));
        ApplySettings(SettingsRecord());

        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.CountContaining(c.logged), 1);
        EXPECT_EQ(capture.CountContaining("Settings:"), 1);
        // Every other field, the high scores among them, is the file's.
        Fields expected;
        c.repaired(expected);
        SaveSettings();
        EXPECT_EQ(FileNow(), BuildFile(expected));
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// A settings name that is a link to a file is read through it and saved through it: the file it
// leads to gets the new content, and the link stays.
TEST_F(SettingsTest, ANameThatLinksToAFileIsReadAndSavedThroughTheLink) {
    namespace fs = std::filesystem;
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    zvtest::WriteFile(dir_ / "Saved/mine.ZVT", BuildFile(Fields{}));
    fs::create_symlink("../Saved/mine.ZVT", FilePath());
    LoadSettings();
    ExpectDistinctState();

    ViewDistanceOption().SetInt(99);
    SaveSettings();
    Fields saved;
    saved.viewDistance = 99;
    EXPECT_EQ(fs::read_symlink(FilePath()), "../Saved/mine.ZVT");
    EXPECT_EQ(zvtest::ReadFile(dir_ / "Saved/mine.ZVT"), BuildFile(saved));
    EXPECT_EQ(FilesBesideTheSettings(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved"), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, AWriteThatCannotFinishLeavesTheOldFileWhole) {
    SetDistinctState();
    SaveSettings();
    const std::string old = FileNow();
    ViewDistanceOption().SetInt(99);

    // The program is killed part-way through writing the new file (the file-size limit kills a
    // process that writes past it).
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(SaveUnderFileSizeLimit(64), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(FileNow(), old);

    // The new file cannot be made at all.
    const std::string temporary = FilePath() + "." + std::to_string(getpid()) + ".tmp";
    std::filesystem::create_directory(temporary);
    {
        zvtest::LogCapture capture(2);
        SaveSettings();
        EXPECT_EQ(capture.Count("Settings: cannot write Textures\\crete07.ZVT; the file is left as it was"), 1);
    }
    EXPECT_EQ(FileNow(), old);

    // Once it can, the write goes through.
    std::filesystem::remove(temporary);
    SaveSettings();
    Fields f;
    f.viewDistance = 99;
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, OptionsApplyTheirValuesWhereTheyTakeEffect) {
    struct Case {
        const char* name;
        std::function<void()> set;
        CallLog calls;
    };
    const Case cases[] = {
        {"11khz", [] { SampleRateOption().SetInt(0); }, {"Audio.SetSampleRate 11"}},
        {"44khz", [] { SampleRateOption().SetInt(2); }, {"Audio.SetSampleRate 44"}},
        {"4 voices", [] { VoiceCountOption().SetInt(0); }, {"Audio.SetMaxVoices 4"}},
        {"64 voices", [] { VoiceCountOption().SetInt(4); }, {"Audio.SetMaxVoices 64"}},
        {"brightness 100", [] { BrightnessOption().SetInt(100); }, {"Video.SetGamma 0.5"}},
        {"brightness 0", [] { BrightnessOption().SetInt(0); }, {"Video.SetGamma 0"}},
        {"brightness 37", [] { BrightnessOption().SetInt(37); }, {"Video.SetGamma 0.185"}},
        {"view distance", [] { ViewDistanceOption().SetInt(50); }, {}},
        {"mouse sensitivity", [] { MouseSensitivityOption().SetInt(80); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        c.set();
        EXPECT_EQ(log_, c.calls);
    }

    EffectsVolumeOption().SetFloat(0.4f);
    MusicVolumeOption().SetFloat(0.7f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.4f);
    EXPECT_EQ(Engine().GetSoundGroup().GetVolume(), 0.4f);
    EXPECT_EQ(MusicSoundGroup().GetVolume(), 0.7f);
    EXPECT_EQ(EffectsVolumeOption().value.AsFloat(), 0.4f);
}

TEST_F(SettingsTest, MenuAndGameModesMoveTheEffectsVolumeAndTheScreenSize) {
    VideoModeItems() = {"800*600@32", "1024*768@32"};
    VideoModeOption().SetInt(1);
    EffectsVolumeOption().SetFloat(0.6f);

    log_.clear();
    ApplyGameSettings();
    EXPECT_EQ(GameEffectsSoundGroup().GetVolume(), 0.6f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.0f);
    // The settings are written before the display mode changes.
    EXPECT_EQ(log_, (CallLog{"settings file present", "Video.Init null 1024x768"}));

    log_.clear();
    ApplyMenuSettings();
    EXPECT_EQ(GameEffectsSoundGroup().GetVolume(), 0.0f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.6f);
    EXPECT_EQ(log_, (CallLog{"settings file present", "Video.Init null 800x600"}));
}

}  // namespace

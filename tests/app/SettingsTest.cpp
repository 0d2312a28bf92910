// The settings file and the option objects: the file's layout written field by field, reading it
// back, files that are ignored or refused as damaged, writes that fail or are cut short, and what
// each option and the menu and game modes apply to the devices and the sound groups.
#include "app/Settings.h"

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "audio/SoundGroup.h"
#include "core/Stream.h"
#include "engine/EngineFakes.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "input/ControlOption.h"

namespace {

using zvtest::CallLog;

// Records what the options hand to the audio device.
class SettingsAudio : public zvtest::RecordingAudio {
public:
    explicit SettingsAudio(CallLog* log) : RecordingAudio(log), log_(log) {}
    void SetSampleRate(uint32_t rate) override { log_->push_back("Audio.SetSampleRate " + std::to_string(rate)); }
    void SetMaxVoices(uint32_t voices) override { log_->push_back("Audio.SetMaxVoices " + std::to_string(voices)); }

private:
    CallLog* log_;
};

// Records the gamma level and, at each Init, whether the settings file exists yet.
class SettingsVideo : public zvtest::RecordingVideo {
public:
    explicit SettingsVideo(CallLog* log) : RecordingVideo(log), log_(log) {}
    void SetGamma(float level) override {
        char text[64];
        std::snprintf(text, sizeof text, "Video.SetGamma %g", static_cast<double>(level));
        log_->push_back(text);
    }
    void Init(Window* window, const int size[2]) override {
        log_->push_back(FileExists(kSettingsFileName) ? "settings file present" : "no settings file");
        RecordingVideo::Init(window, size);
    }

private:
    CallLog* log_;
};

// Names every code "K<code>", so the names the bindings take can be told apart.
class NamingInput : public zvtest::RecordingInput {
public:
    explicit NamingInput(CallLog* log) : RecordingInput(log) {}
    void GetKeyName(SharedName& name, KeyCode code) override { name = SharedName::Format("K%d", code); }
};

// A settings file built field by field, in the order the file holds them.
class FileBytes {
public:
    FileBytes& Raw(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    FileBytes& I32(int32_t v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    FileBytes& F32(float v) {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    FileBytes& Str(const std::string& text) {
        I32(static_cast<int32_t>(text.size()));
        return Raw(text);
    }
    std::string data;
};

struct Score {
    std::string name, chopper;
    int32_t level;
    std::string time;
    int32_t score;
};

// The values of one settings file; the defaults are a state unlike the game's own defaults in
// every field.
struct Fields {
    int32_t version = 0x10000001;
    std::string mode = "800*600@32";
    int32_t stored[4] = {11, 12, 13, 15};
    int32_t viewDistance = 40;
    int32_t brightness = 60;
    int32_t sampleRate = 1;
    int32_t voiceCount = 3;
    float effects = 0.25f;
    float music = 0.75f;
    int32_t keys[18] = {17, 200, 31, 208, 30, -1, 32, 205, 57, 1025, 29, 264, 255, 18, 256, 16, 257, 34};
    int32_t sensitivity = 70;
    int32_t invert = 1;
    int32_t pilot = 1;
    int32_t value5 = -5;
    int32_t value6 = 6;
    int32_t scoreCount = 2;
    std::vector<Score> scores = {{"Ann", "Hornet", 2, "12:05", 5200}, {"", "Apache", 1, "0:07", 40}};
    int32_t best = 5200;
    std::string text1 = "alpha";
    std::string text2 = "";
};

std::string BuildFile(const Fields& f) {
    FileBytes b;
    b.Raw("ZV2").I32(f.version).Str("Textures\\crete07.ZVT").Str(f.mode);
    b.I32(f.stored[0]).I32(f.stored[1]).I32(f.stored[2]).I32(f.viewDistance).I32(f.stored[3]).I32(f.brightness);
    b.I32(f.sampleRate).I32(f.voiceCount).F32(f.effects).F32(f.music);
    for (int32_t key : f.keys) b.I32(key);
    b.I32(f.sensitivity).I32(f.invert).I32(f.pilot).I32(f.value5).I32(f.value6).I32(f.scoreCount);
    for (const Score& s : f.scores) b.Str(s.name).Str(s.chopper).I32(s.level).Str(s.time).I32(s.score);
    b.I32(f.best).Str(f.text1).Str(f.text2);
    return b.data;
}

// Puts the state of Fields{} where the game keeps it, through the holders themselves.
void SetDistinctState() {
    const Fields f;
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    VideoModeOption().SetInt(1);
    for (int i = 0; i < kStoredOptions; ++i) StoredOption(i).SetInt(f.stored[i]);
    ViewDistanceOption().SetInt(f.viewDistance);
    BrightnessOption().SetInt(f.brightness);
    SampleRateOption().SetInt(f.sampleRate);
    VoiceCountOption().SetInt(f.voiceCount);
    EffectsVolumeOption().SetFloat(f.effects);
    MusicVolumeOption().SetFloat(f.music);
    SetStoredKeyCodes(f.keys);
    MouseSensitivityOption().SetInt(f.sensitivity);
    InvertMouseOption().SetInt(f.invert);
    StoredValues& stored = SettingsStoredValues();
    stored.lastPilotChoice = f.pilot;
    stored.value5 = f.value5;
    stored.value6 = f.value6;
    stored.bestScore = f.best;
    stored.text1 = f.text1.c_str();
    stored.text2 = f.text2.c_str();
    HighScores().clear();
    for (const Score& s : f.scores) {
        HighScores().push_back(HighScoreEntry{s.name.c_str(), s.chopper.c_str(), s.level, s.time.c_str(), s.score});
    }
}

void ExpectDistinctState() {
    const Fields f;
    EXPECT_EQ(VideoModeOption().value.AsInt(), 1);
    for (int i = 0; i < kStoredOptions; ++i) EXPECT_EQ(StoredOption(i).value.AsInt(), f.stored[i]) << i;
    EXPECT_EQ(ViewDistanceOption().value.AsInt(), f.viewDistance);
    EXPECT_EQ(BrightnessOption().value.AsInt(), f.brightness);
    EXPECT_EQ(SampleRateOption().value.AsInt(), f.sampleRate);
    EXPECT_EQ(VoiceCountOption().value.AsInt(), f.voiceCount);
    EXPECT_EQ(EffectsVolumeOption().value.AsFloat(), f.effects);
    EXPECT_EQ(MusicVolumeOption().value.AsFloat(), f.music);
    KeyCode keys[kStoredKeyCodes];
    GetStoredKeyCodes(keys);
    for (int i = 0; i < kStoredKeyCodes; ++i) EXPECT_EQ(keys[i], f.keys[i]) << i;
    EXPECT_EQ(MouseSensitivityOption().value.AsInt(), f.sensitivity);
    EXPECT_EQ(InvertMouseOption().value.AsInt(), f.invert);
    const StoredValues& stored = SettingsStoredValues();
    EXPECT_EQ(stored.lastPilotChoice, f.pilot);
    EXPECT_EQ(stored.value5, f.value5);
    EXPECT_EQ(stored.value6, f.value6);
    EXPECT_EQ(stored.bestScore, f.best);
    EXPECT_STREQ(stored.text1.CStr(), f.text1.c_str());
    ASSERT_EQ(HighScores().size(), f.scores.size());
    for (size_t i = 0; i < f.scores.size(); ++i) {
        EXPECT_STREQ(HighScores()[i].name.CStr(), f.scores[i].name.c_str());
        EXPECT_STREQ(HighScores()[i].chopper.CStr(), f.scores[i].chopper.c_str());
        EXPECT_EQ(HighScores()[i].level, f.scores[i].level);
        EXPECT_STREQ(HighScores()[i].time.CStr(), f.scores[i].time.c_str());
        EXPECT_EQ(HighScores()[i].score, f.scores[i].score);
    }
}

// Saves with every file limited to the given size: the write that passes it kills the process.
void SaveUnderFileSizeLimit(rlim_t bytes) {
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveSettings();
    std::exit(0);
}

// The game's own defaults: nothing bound, every option word 0.
void ExpectDefaults() {
    EXPECT_EQ(SampleRateOption().value.AsInt(), 0);
    EXPECT_EQ(VoiceCountOption().value.AsInt(), 0);
    EXPECT_EQ(ViewDistanceOption().value.AsInt(), 0);
    EXPECT_EQ(EffectsVolumeOption().value.AsFloat(), 0.0f);
    EXPECT_EQ(MusicVolumeOption().value.AsFloat(), 0.0f);
    EXPECT_EQ(InvertMouseOption().value.AsInt(), 0);
    EXPECT_EQ(SettingsStoredValues().bestScore, 0);
    KeyCode keys[kStoredKeyCodes];
    GetStoredKeyCodes(keys);
    for (KeyCode key : keys) EXPECT_EQ(key, kNoKey);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "Textures");
        Engine().Init(new SettingsVideo(&log_), new SettingsAudio(&log_), &input_, "English");
        VideoModeItems().clear();
        ApplySettings(SettingsRecord());
        log_.clear();
    }
    void TearDown() override {
        Engine().Shutdown();
        zvtest::RemoveRtfSinks();
    }
    std::string FilePath() const { return dir_ / "Textures/crete07.ZVT"; }
    std::string FileNow() const { return zvtest::ReadFile(FilePath()); }

    zvtest::TempDir dir_;
    CallLog log_;
    NamingInput input_{&log_};
};

TEST_F(SettingsTest, WritesEveryFieldInItsPlaceAndReadsItBackByteForByte) {
    SetDistinctState();
    SaveSettings();
    const std::string written = FileNow();
    EXPECT_EQ(written, BuildFile(Fields{}));
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));

    ApplySettings(SettingsRecord());
    LoadSettings();
    ExpectDistinctState();
    // Each binding's slot is named by the input device.
    EXPECT_STREQ(ControlOptions()[4].binding.name2.CStr(), "K1025");
    EXPECT_STREQ(ControlOptions()[2].binding.name2.CStr(), "K-1");

    SaveSettings();
    EXPECT_EQ(FileNow(), written);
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

TEST_F(SettingsTest, AFileWhoseHeaderFailsChangesNothingAndSaysNothing) {
    const std::string valid = BuildFile(Fields{});
    Fields oldVersion;
    oldVersion.version = 0x10000000;
    struct Case {
        const char* name;
        std::string bytes;
        bool present;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"nine bytes", valid.substr(0, 9), true},
        {"wrong magic", "ZV3" + valid.substr(3), true},
        {"older version", BuildFile(oldVersion), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FilePath());
        if (c.present) zvtest::WriteFile(FilePath(), c.bytes);
        ApplySettings(SettingsRecord());
        SetDistinctState();
        zvtest::LogCapture capture(3);
        LoadSettingsIfPresent();
        ExpectDistinctState();
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST_F(SettingsTest, DamageAfterTheHeaderIsRefusedWithAWarningAndTheDefaultsAreUsed) {
    const std::string valid = BuildFile(Fields{});
    const size_t keyCodesAt = valid.find("800*600@32") + 10 + 10 * 4;
    const size_t bestScoreAt = valid.size() - 4 - (4 + 5) - 4;
    struct Case {
        const char* name;
        std::function<void(Fields&)> change;
        size_t cutAt;  // 0: whole file
        bool scoresKept;
    };
    const Case cases[] = {
        {"sample-rate index 3", [](Fields& f) { f.sampleRate = 3; }, 0, true},
        {"voice-count index -1", [](Fields& f) { f.voiceCount = -1; }, 0, true},
        {"view distance 101", [](Fields& f) { f.viewDistance = 101; }, 0, true},
        {"invert-mouse choice 2", [](Fields& f) { f.invert = 2; }, 0, true},
        {"effects volume 1.5", [](Fields& f) { f.effects = 1.5f; }, 0, true},
        {"music volume NaN", [](Fields& f) { f.music = std::nanf(""); }, 0, true},
        {"key code 263", [](Fields& f) { f.keys[3] = 263; }, 0, true},
        {"key code -2", [](Fields& f) { f.keys[0] = -2; }, 0, true},
        {"joystick sub-code 6", [](Fields& f) { f.keys[17] = 1030; }, 0, true},
        {"high-score count 21", [](Fields& f) { f.scoreCount = 21; }, 0, false},
        {"negative high-score count", [](Fields& f) { f.scoreCount = -1; }, 0, false},
        {"mode text of 300 bytes", [](Fields& f) { f.mode = std::string(300, '8'); }, 0, false},
        {"cut inside the key codes", [](Fields&) {}, keyCodesAt + 6, false},
        {"cut inside the best score", [](Fields&) {}, bestScoreAt + 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        c.change(f);
        std::string bytes = BuildFile(f);
        if (c.cutAt != 0) bytes.resize(c.cutAt);
        zvtest::WriteFile(FilePath(), bytes);
        SetDistinctState();

        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.CountContaining("Settings: Textures\\crete07.ZVT is damaged"), 1);
        ExpectDefaults();
        EXPECT_EQ(HighScores().size(), c.scoresKept ? 2u : 0u);
        if (c.scoresKept) {
            EXPECT_STREQ(HighScores()[0].name.CStr(), "Ann");
        }
    }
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
    std::filesystem::remove(FilePath() + ".tmp");
    std::filesystem::create_directory(FilePath() + ".tmp");
    {
        zvtest::LogCapture capture(2);
        SaveSettings();
        EXPECT_EQ(capture.Count("Settings: cannot write Textures\\crete07.ZVT; the file is left as it was"), 1);
    }
    EXPECT_EQ(FileNow(), old);

    // Once it can, the write goes through.
    std::filesystem::remove(FilePath() + ".tmp");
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

// The settings file and the option objects: the file's layout written field by field, reading it
// back, files with a bad header (kept aside), values out of range (replaced alone), files cut
// short (what was read whole is kept) or damaged after the header or holding bytes after the last
// field (kept aside too), a name that is no file (never waited on, left alone), writes that fail
// or are cut short, and what each option and the menu and game modes apply to the devices and the
// sound groups.
#include "app/Settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    // How many files the settings folder holds besides the settings file.
    int FilesBesideTheSettings() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Textures")) {
            n += entry.path().filename() != "crete07.ZVT" ? 1 : 0;
        }
        return n;
    }

    zvtest::TempDir dir_;
    CallLog log_;
    NamingInput input_{&log_};
};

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

TEST_F(SettingsTest, AFileWhoseHeaderFailsChangesNothingAndIsKeptAside) {
    const std::string valid = BuildFile(Fields{});
    Fields oldVersion;
    oldVersion.version = 0x10000000;
    struct Case {
        const char* name;
        std::string bytes;
        const char* keptAs;  // null: no file, nothing to keep
    };
    // Each damaged file is kept under a name of its own: none overwrites the one before.
    const Case cases[] = {
        {"missing", "", nullptr},
        {"nine bytes", valid.substr(0, 9), "crete07.ZVT.damaged"},
        {"wrong magic", "ZV3" + valid.substr(3), "crete07.ZVT.damaged2"},
        {"older version", BuildFile(oldVersion), "crete07.ZVT.damaged3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FilePath());
        if (c.keptAs != nullptr) zvtest::WriteFile(FilePath(), c.bytes);
        ApplySettings(SettingsRecord());
        SetDistinctState();
        zvtest::LogCapture capture(3);
        LoadSettingsIfPresent();
        ExpectDistinctState();
        if (c.keptAs == nullptr) {
            EXPECT_TRUE(capture.Lines().empty());
            continue;
        }
        EXPECT_EQ(capture.CountContaining(std::string("it is kept as Textures\\") + c.keptAs), 1);
        EXPECT_EQ(zvtest::ReadFile(dir_ / (std::string("Textures/") + c.keptAs)), c.bytes);
        // The next save writes a new file and leaves the kept one alone.
        EXPECT_FALSE(std::filesystem::exists(FilePath()));
        SaveSettings();
        EXPECT_EQ(FileNow(), valid);
        EXPECT_EQ(zvtest::ReadFile(dir_ / (std::string("Textures/") + c.keptAs)), c.bytes);
    }
}

TEST_F(SettingsTest, ANameThatIsNoFileIsNeverWaitedOnAndIsLeftAlone) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        fs::file_type type;  // of the name itself, links not followed
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"link to a device", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
         fs::file_type::symlink},
        {"folder", [](const std::string& path) { fs::create_directory(path); }, fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(FilePath());
        c.make(FilePath());
        SetDistinctState();
        zvtest::LogCapture capture(3);
        EXPECT_TRUE(zvtest::RunBesideFifo(FilePath(), [] { LoadSettingsIfPresent(); }));
        ExpectDistinctState();
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{"Settings: Textures\\crete07.ZVT is not a file; it is left "
                                           "alone and the default settings are used"});

        SaveSettings();
        EXPECT_EQ(capture.Count("Settings: cannot write Textures\\crete07.ZVT; the file is left as it was"),
                  1);
        std::error_code none;
        EXPECT_EQ(fs::symlink_status(FilePath()).type(), c.type);
        if (c.type == fs::file_type::symlink) EXPECT_EQ(fs::read_symlink(FilePath(), none), "/dev/null");
        if (c.type == fs::file_type::directory) EXPECT_TRUE(fs::is_empty(FilePath(), none));
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// The state ApplySettings(SettingsRecord()) leaves, as a file would hold it.
Fields GameDefaults() {
    Fields f;
    f.mode = "";
    for (int32_t& v : f.stored) v = 0;
    f.viewDistance = f.brightness = f.sampleRate = f.voiceCount = 0;
    f.effects = f.music = 0.0f;
    for (int32_t& key : f.keys) key = -1;
    f.sensitivity = f.invert = f.pilot = f.value5 = f.value6 = 0;
    f.scoreCount = 0;
    f.scores.clear();
    f.best = 0;
    f.text1 = f.text2 = "";
    return f;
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

TEST_F(SettingsTest, AFileCutShortKeepsWhatWasReadWholeAndADamagedOneIsKeptAside) {
    const std::string valid = BuildFile(Fields{});
    const size_t keyCodesAt = valid.find("800*600@32") + 10 + 10 * 4;
    const size_t countAt = valid.find("Ann") - 4 - 4;
    const size_t secondEntryAt = valid.find("Apache") - 4 - 4;
    const size_t bestScoreAt = valid.size() - 4 - (4 + 5) - 4;
    using Damage = std::function<void(std::string&)>;
    auto cut = [](size_t at) -> Damage { return [at](std::string& b) { b.resize(at); }; };
    auto put = [](size_t at, int32_t v) -> Damage { return [at, v](std::string& b) { std::memcpy(&b[at], &v, 4); }; };

    // What of the file's values stays, over the defaults.
    auto upToKey1 = [](Fields& f) {
        const Fields file;
        f.mode = file.mode;
        std::copy(std::begin(file.stored), std::end(file.stored), std::begin(f.stored));
        f.viewDistance = file.viewDistance;
        f.brightness = file.brightness;
        f.sampleRate = file.sampleRate;
        f.voiceCount = file.voiceCount;
        f.effects = file.effects;
        f.music = file.music;
        f.keys[0] = file.keys[0];
    };
    auto upToBest = [](Fields& f) {
        f = Fields{};
        f.best = 0;
        f.text1 = "";
    };
    auto firstEntry = [&](Fields& f) {
        upToBest(f);
        f.scores.resize(1);
        f.scoreCount = 1;
    };
    auto noTable = [&](Fields& f) {
        upToBest(f);
        f.scores.clear();
        f.scoreCount = 0;
    };
    auto upToTexts = [](Fields& f) {
        f = Fields{};
        f.text1 = "";
    };
    // A table of 20 whose fifth entry has no name, with one bit of its count flipped (20 -> 4):
    // the fifth entry's name length, chopper and level read as the best score, stored text 1 and
    // the length of stored text 2, which takes two bytes of the time's length; the rest of the
    // file follows the last field.
    Fields twenty;
    twenty.scoreCount = 20;
    twenty.scores.clear();
    for (int i = 0; i < 20; ++i) {
        twenty.scores.push_back({i == 4 ? "" : "Pilot " + std::to_string(i), i % 2 ? "Apache" : "Hornet",
                                 1 + i % 3, std::to_string(i) + ":00", 9000 - 100 * i});
    }
    std::string flipped = BuildFile(twenty);
    flipped[countAt] ^= 0x10;
    auto flippedRead = [&](Fields& f) {
        f = twenty;
        f.scoreCount = 4;
        f.scores.resize(4);
        f.best = 0;
        f.text1 = "Hornet";
        f.text2 = std::string("\x04\0", 2);
    };
    Fields read;
    flippedRead(read);
    const size_t afterFlippedFields = flipped.size() - BuildFile(read).size();

    constexpr const char* kEnds = " (the file ends inside a record)";
    constexpr const char* kLengthPastEnd = " (a string length runs past the end of the file)";
    auto cutShortAt = [](const std::string& stop) { return "is cut short at the " + stop; };
    auto damagedAt = [](const std::string& stop) { return "is damaged at the " + stop; };
    auto bytesAfter = [](size_t n) { return "has " + std::to_string(n) + " bytes after its last field"; };
    struct Case {
        std::string logged;  // what the log says of the file, after its name
        Damage damage;
        bool keptAside;  // bytes follow the break that the next save would lose
        std::function<void(Fields&)> kept;
    };
    const Case cases[] = {
        // Cut where a field begins, as a shorter writer would have ended: nothing of the file is lost.
        {cutShortAt(std::string("key code 2") + kEnds), cut(keyCodesAt + 4), false, upToKey1},
        {cutShortAt(std::string("high-score name") + kEnds), cut(secondEntryAt), false, firstEntry},
        {cutShortAt(std::string("best score") + kEnds), cut(bestScoreAt), false, upToBest},
        // Damaged: each is kept under the next free name.
        {damagedAt(std::string("key code 2") + kEnds), cut(keyCodesAt + 6), true, upToKey1},
        {damagedAt(std::string("high-score chopper") + kLengthPastEnd), cut(valid.find("Apache") + 3), true,
         firstEntry},
        {damagedAt(std::string("high-score level") + kEnds), cut(valid.find("Apache") + 6), true, firstEntry},
        {damagedAt("high-score count (it is out of range)"), put(countAt, 21), true, noTable},
        {damagedAt("high-score count (it is out of range)"), put(countAt, -1), true, noTable},
        {damagedAt(std::string("stored text 1") + kLengthPastEnd), put(bestScoreAt + 4, 1000), true,
         upToTexts},
        {damagedAt(std::string("best score") + kEnds), cut(bestScoreAt + 2), true, upToBest},
        // Every field read whole, with bytes after the last one.
        {bytesAfter(8), [](std::string& b) { b += "garbage!"; }, true, [](Fields& f) { f = Fields{}; }},
        {bytesAfter(afterFlippedFields), [&](std::string& b) { b = flipped; }, true, flippedRead},
    };
    int asides = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string bytes = valid;
        c.damage(bytes);
        zvtest::WriteFile(FilePath(), bytes);
        ApplySettings(SettingsRecord());

        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.CountContaining("Settings:"), 1);
        Fields expected = GameDefaults();
        c.kept(expected);
        if (!c.keptAside) {
            EXPECT_EQ(capture.CountContaining("Textures\\crete07.ZVT " + c.logged), 1);
            SaveSettings();
            EXPECT_EQ(FileNow(), BuildFile(expected));
            EXPECT_EQ(FilesBesideTheSettings(), asides);
            continue;
        }
        const std::string keptAs = "crete07.ZVT.damaged" + (++asides == 1 ? "" : std::to_string(asides));
        EXPECT_EQ(capture.CountContaining("Textures\\crete07.ZVT " + c.logged + "; it is kept as Textures\\" +
                                          keptAs),
                  1);
        SaveSettings();
        EXPECT_EQ(FileNow(), BuildFile(expected));
        EXPECT_EQ(zvtest::ReadFile(dir_ / ("Textures/" + keptAs)), bytes);
        EXPECT_EQ(FilesBesideTheSettings(), asides);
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

// The settings tests' fixture: the engine over recording devices in a temporary working folder,
// settings files built field by field, and a state unlike the game's defaults in every field to
// put where the game keeps it and to check there.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "SyscallTrap.h"
#include "TestSupport.h"
#include "app/Settings.h"
#include "core/Stream.h"
#include "engine/EngineFakes.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "input/ControlOption.h"

namespace zvtest {

// Records what the options hand to the audio device.
class SettingsAudio : public RecordingAudio {
public:
    explicit SettingsAudio(CallLog* log) : RecordingAudio(log), log_(log) {}
    void SetSampleRate(uint32_t rate) override { log_->push_back("Audio.SetSampleRate " + std::to_string(rate)); }
    void SetMaxVoices(uint32_t voices) override { log_->push_back("Audio.SetMaxVoices " + std::to_string(voices)); }

private:
    CallLog* log_;
};

// Records the gamma level and, at each Init, whether the settings file exists yet.
class SettingsVideo : public RecordingVideo {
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
class NamingInput : public RecordingInput {
public:
    explicit NamingInput(CallLog* log) : RecordingInput(log) {}
    void GetKeyName(SharedName& name, KeyCode code) override { name = SharedName::Format("K%d", code); }
};

// A settings file built field by field, in the order the file holds them; where each field
// begins is recorded under the name the game's log gives it.
class FileBytes {
public:
    FileBytes& At(const std::string& field) {
        offsets[field] = data.size();
        return *this;
    }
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
    std::map<std::string, size_t> offsets;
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

// The fields of a high-score entry are named with the entry's number from 1 ("high-score name 2").
inline FileBytes LayOutFile(const Fields& f) {
    FileBytes b;
    b.Raw("ZV2").I32(f.version).At("file's own name").Str("Textures\\crete07.ZVT");
    b.At("display mode").Str(f.mode);
    b.At("stored option 1").I32(f.stored[0]).At("stored option 2").I32(f.stored[1]);
    b.At("stored option 3").I32(f.stored[2]).At("view distance").I32(f.viewDistance);
    b.At("stored option 4").I32(f.stored[3]).At("brightness").I32(f.brightness);
    b.At("sample-rate index").I32(f.sampleRate).At("voice-count index").I32(f.voiceCount);
    b.At("effects volume").F32(f.effects).At("music volume").F32(f.music);
    for (int i = 0; i < 18; ++i) b.At("key code " + std::to_string(i + 1)).I32(f.keys[i]);
    b.At("mouse sensitivity").I32(f.sensitivity).At("invert-mouse choice").I32(f.invert);
    b.At("pilot choice").I32(f.pilot).At("stored value 5").I32(f.value5).At("stored value 6").I32(f.value6);
    b.At("high-score count").I32(f.scoreCount);
    for (size_t i = 0; i < f.scores.size(); ++i) {
        const Score& s = f.scores[i];
        const std::string n = " " + std::to_string(i + 1);
        b.At("high-score name" + n).Str(s.name).At("high-score chopper" + n).Str(s.chopper);
        b.At("high-score level" + n).I32(s.level).At("high-score time" + n).Str(s.time);
        b.At("high-score points" + n).I32(s.score);
    }
    b.At("best score").I32(f.best).At("stored text 1").Str(f.text1).At("stored text 2").Str(f.text2);
    return b;
}

inline std::string BuildFile(const Fields& f) {
    return LayOutFile(f).data;
}

// Where the field begins in the file of those values.
inline size_t FieldAt(const Fields& f, const std::string& field) {
    return LayOutFile(f).offsets.at(field);
}

// Puts the state of Fields{} where the game keeps it, through the holders themselves.
inline void SetDistinctState() {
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

inline void ExpectDistinctState() {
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

// The state ApplySettings(SettingsRecord()) leaves, as a file would hold it.
inline Fields GameDefaults() {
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

// Takes from the calling thread the powers to open files whatever their modes say and to act on
// files whatever their owners (root's CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER), so
// that modes and owners bind it as they bind a player even when the tests run as root; the other
// threads keep them. Capabilities are the thread's own.
inline void DropFileAccessOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// Runs work on a thread that the file modes bind.
inline void RunBoundByFileModes(const std::function<void()>& work) {
    std::thread([&work] {
        DropFileAccessOverride();
        work();
    }).join();
}

// Waits until the clock the file system stamps files with has passed the times of the file at the
// path (when there is one), so that whatever changes the file next gives it times of its own,
// however coarse that clock. Each step is a millisecond; the clock moves on every few.
inline void WaitForTheFileClockToPass(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    const timespec latest = later(info.st_mtim, info.st_ctim) ? info.st_mtim : info.st_ctim;
    constexpr int kMostSteps = 10000;
    for (int step = 0; step < kMostSteps; ++step) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (later(now, latest)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the file system's clock did not pass the times of " << path << " in " << kMostSteps
           << " steps";
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "Textures");
        Engine().Init(new SettingsVideo(&log_), new SettingsAudio(&log_), &input_, "English");
        VideoModeItems().clear();
        ApplySettings(SettingsRecord());
        // A run that finds no file, whatever the test before found.
        LoadSettings();
        log_.clear();
    }
    void TearDown() override {
        Engine().Shutdown();
        RemoveRtfSinks();
        // The suites after this one start as a run that finds no file, too.
        std::filesystem::remove_all(dir_ / "Textures");
        LoadSettings();
    }
    std::string FilePath() const { return dir_ / "Textures/crete07.ZVT"; }
    // Empties the settings folder and "Saved", then puts the bytes at the settings name, or behind
    // a link from it to "Saved/mine.ZVT"; returns the path of the file on the disk.
    std::string PutSettingsFile(const std::string& bytes, bool behindALink) {
        namespace fs = std::filesystem;
        fs::remove_all(dir_ / "Textures");
        fs::remove_all(dir_ / "Saved");
        fs::create_directories(dir_ / "Textures");
        const std::string file = behindALink ? dir_ / "Saved/mine.ZVT" : FilePath();
        WriteFile(file, bytes);
        if (behindALink) fs::create_symlink("../Saved/mine.ZVT", FilePath());
        return file;
    }
    std::string FileNow() const { return ReadFile(FilePath()); }
    // The settings the game holds now as the file would hold them, written outside the settings
    // folder and removed again.
    std::string StateAsFile() const {
        const std::string path = dir_ / "State.ZVT";
        EXPECT_TRUE(WriteSettingsFile("State.ZVT", GatherSettings()));
        std::string bytes = ReadFile(path);
        std::filesystem::remove(path);
        return bytes;
    }
    // How many files the settings folder holds besides the settings file.
    int FilesBesideTheSettings() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Textures")) {
            n += entry.path().filename() != "crete07.ZVT" ? 1 : 0;
        }
        return n;
    }

    TempDir dir_;
    CallLog log_;
    NamingInput input_{&log_};
};

}  // namespace zvtest

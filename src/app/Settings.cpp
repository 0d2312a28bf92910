// Loading, saving and applying the settings, and the menu and game modes.
#include "app/Settings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "audio/SoundGroup.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "input/ControlOption.h"
#include "platform/os/Files.h"
#include "platform/os/Threads.h"

namespace {

constexpr int kMenuWidth = 800;
constexpr int kMenuHeight = 600;
constexpr int kMinModeWidth = 640;
constexpr int kMinModeHeight = 480;
// More than any settings file the game writes; a bigger file is read only this far.
constexpr int kMaxSettingsFileSize = 1 << 20;

// The mode text last read from the file: saved again while the device lists no mode, so that
// the player's choice is not lost on a machine that cannot show it.
SharedName& StoredModeText() {
    static SharedName text;
    return text;
}

// The integer at the start of [begin, end) as the runtime's text-to-integer conversion reads it:
// leading blanks, a sign, digits; 0 without digits; held within the i32 range.
int32_t LeadingInteger(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    int64_t value = 0;
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin) {
        value = std::min<int64_t>(value * 10 + (*begin - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

constexpr const char* kNotSaved = "the settings of this run are not saved";
constexpr const char* kLeftAloneWithDefaults = "it is left alone, the default settings are used";

// Set when the file found at start-up must stay as it is: it cannot be read, it is not a file, or
// it is damaged and could not be kept aside. The saves of the run then leave it alone.
bool& FileLeftAlone() {
    static bool leftAlone = false;
    return leftAlone;
}

// The file is left as it is for the whole run. fault says what is wrong with it, consequence what
// the game uses instead.
void LeaveFileAlone(const std::string& fault, const char* consequence) {
    FileLeftAlone() = true;
    ConsoleHub::Error(EngineLog(), "Settings: %s %s; %s and %s", kSettingsFileName, fault.c_str(), consequence,
                      kNotSaved);
}

// A settings file that cannot be read whole may still hold what the player had: it is renamed
// beside itself, to the first free name of "....damaged", "....damaged2" and so on (a name taken
// by anything, a file, a folder or a link, is skipped), before a new one is written over its name.
// Where it cannot be renamed, the run does not save over it. fault says what is wrong with the
// file, consequence what the game uses instead.
void KeepDamagedFileAside(const std::string& fault, const char* consequence) {
    constexpr int kMostAsides = 100;
    for (int i = 1; i <= kMostAsides; ++i) {
        SharedName aside = i == 1 ? SharedName::Format("%s.damaged", kSettingsFileName)
                                  : SharedName::Format("%s.damaged%d", kSettingsFileName, i);
        const plat::RenameResult renamed = plat::RenameToFreeName(kSettingsFileName, aside.CStr());
        if (renamed == plat::RenameResult::kTaken) continue;
        if (renamed == plat::RenameResult::kRenamed) {
            ConsoleHub::Error(EngineLog(), "Settings: %s %s; it is kept as %s and %s", kSettingsFileName,
                              fault.c_str(), aside.CStr(), consequence);
            return;
        }
        break;
    }
    LeaveFileAlone(fault + " and cannot be kept aside", consequence);
}

// A settings name that names no file (a folder, a FIFO, a device) is never opened, so reading
// cannot wait on it, and never replaced: whoever put it there keeps it.
bool NamesNoFile(const char* fileName) {
    return plat::GetPathKind(fileName) == plat::PathKind::kOther;
}

}  // namespace

std::vector<SharedName>& VideoModeItems() {
    static std::vector<SharedName> items;
    return items;
}

void BuildVideoModeItems(const std::vector<DisplayMode>& modes) {
    std::vector<SharedName>& items = VideoModeItems();
    items.clear();
    for (const DisplayMode& mode : modes) {
        if (mode.width < kMinModeWidth || mode.height < kMinModeHeight) continue;
        SharedName text = SharedName::Format("%d*%d@%d", mode.width, mode.height, mode.bitsPerPixel);
        if (std::find(items.begin(), items.end(), text) == items.end()) items.push_back(text);
    }
}

int32_t FindVideoModeIndex(const SharedName& text) {
    const std::vector<SharedName>& items = VideoModeItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) return static_cast<int32_t>(i);
    }
    return 0;
}

bool ParseVideoMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel) {
    width = height = bitsPerPixel = 0;
    const std::vector<SharedName>& items = VideoModeItems();
    int32_t index = VideoModeOption().value.AsInt();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return false;
    const char* text = items[static_cast<size_t>(index)].CStr();
    const char* end = text + items[static_cast<size_t>(index)].Length();
    const char* star = std::find(text, end, '*');
    const char* at = std::find(text, end, '@');
    if (star == end || at == end) return false;
    width = LeadingInteger(text, star);
    height = LeadingInteger(star + 1, at);
    bitsPerPixel = LeadingInteger(at + 1, end);
    return true;
}

std::vector<HighScoreEntry>& HighScores() {
    static std::vector<HighScoreEntry> table;
    return table;
}

SettingsRecord GatherSettings() {
    SettingsRecord r;
    const std::vector<SharedName>& items = VideoModeItems();
    int32_t mode = VideoModeOption().value.AsInt();
    if (items.empty()) {
        r.displayMode = StoredModeText();
    } else {
        r.displayMode = items[mode >= 0 && static_cast<size_t>(mode) < items.size() ? static_cast<size_t>(mode) : 0];
    }
    r.storedOptions[0] = StoredOption(0).value.AsInt();
    r.storedOptions[1] = StoredOption(1).value.AsInt();
    r.storedOptions[2] = StoredOption(2).value.AsInt();
    r.viewDistance = ViewDistanceOption().value.AsInt();
    r.storedOptions[3] = StoredOption(3).value.AsInt();
    r.brightness = BrightnessOption().value.AsInt();
    r.sampleRate = SampleRateOption().value.AsInt();
    r.voiceCount = VoiceCountOption().value.AsInt();
    r.effectsVolume = EffectsVolumeOption().value.AsFloat();
    r.musicVolume = MusicVolumeOption().value.AsFloat();
    GetStoredKeyCodes(r.keyCodes);
    r.mouseSensitivity = MouseSensitivityOption().value.AsInt();
    r.invertMouse = InvertMouseOption().value.AsInt();
    const StoredValues& stored = SettingsStoredValues();
    r.lastPilotChoice = stored.lastPilotChoice;
    r.storedValue5 = stored.value5;
    r.storedValue6 = stored.value6;
    r.highScores = HighScores();
    r.bestScore = stored.bestScore;
    r.storedText1 = stored.text1;
    r.storedText2 = stored.text2;
    return r;
}

void ApplySettings(const SettingsRecord& r) {
    StoredModeText() = r.displayMode;
    VideoModeOption().SetInt(FindVideoModeIndex(r.displayMode));
    StoredOption(0).SetInt(r.storedOptions[0]);
    StoredOption(1).SetInt(r.storedOptions[1]);
    StoredOption(2).SetInt(r.storedOptions[2]);
    ViewDistanceOption().SetInt(r.viewDistance);
    StoredOption(3).SetInt(r.storedOptions[3]);
    BrightnessOption().SetInt(r.brightness);
    SampleRateOption().SetInt(r.sampleRate);
    VoiceCountOption().SetInt(r.voiceCount);
    EffectsVolumeOption().SetFloat(r.effectsVolume);
    MusicVolumeOption().SetFloat(r.musicVolume);
    // Stored as they are: a file keeps the bindings the player made, duplicates included.
    SetStoredKeyCodes(r.keyCodes);
    MouseSensitivityOption().SetInt(r.mouseSensitivity);
    InvertMouseOption().SetInt(r.invertMouse);
    StoredValues& stored = SettingsStoredValues();
    stored.lastPilotChoice = r.lastPilotChoice;
    stored.value5 = r.storedValue5;
    stored.value6 = r.storedValue6;
    HighScores() = r.highScores;
    stored.bestScore = r.bestScore;
    stored.text1 = r.storedText1;
    stored.text2 = r.storedText2;
}

bool WriteSettingsFile(const SharedName& fileName, const SettingsRecord& record) {
    if (NamesNoFile(fileName.CStr())) return false;
    // A name that is a link is saved through it: the file it leads to is replaced, the link stays.
    const std::string target = plat::FollowLink(fileName.CStr());
    // Named after this process, so that two games sharing the folder never write one new file.
    SharedName temporary = SharedName::Format("%s.%u.tmp", target.c_str(), plat::GetCurrentProcessId());
    FileOutputStream out(temporary);
    // Only a file made here is removed again: a folder, a FIFO or a device at the name stays.
    if (!out.IsOpen()) return false;
    WriteSettings(out, record);
    out.Sync();
    if (out.Close() && plat::RenameFile(temporary.CStr(), target.c_str())) return true;
    plat::RemoveFile(temporary.CStr());
    return false;
}

void SaveSettings() {
    if (FileLeftAlone()) return;
    if (!WriteSettingsFile(kSettingsFileName, GatherSettings())) {
        ConsoleHub::Warning(EngineLog(), "Settings: cannot write %s; the file is left as it was", kSettingsFileName);
    }
}

void LoadSettings() {
    FileLeftAlone() = false;
    std::vector<uint8_t> bytes;
    int fileSize;
    {
        FileInputStream in(kSettingsFileName);
        if (!in.IsOpen()) {
            switch (plat::GetPathKind(kSettingsFileName)) {
                case plat::PathKind::kMissing:
                    break;
                case plat::PathKind::kFile:
                    LeaveFileAlone("cannot be opened for reading", kLeftAloneWithDefaults);
                    break;
                case plat::PathKind::kOther:
                    LeaveFileAlone("is not a file", kLeftAloneWithDefaults);
                    break;
            }
            return;
        }
        fileSize = in.Size();
        bytes.resize(static_cast<size_t>(std::min(fileSize, kMaxSettingsFileSize)));
        if (!bytes.empty()) bytes.resize(static_cast<size_t>(in.ReadBytes(bytes.data(), static_cast<int>(bytes.size()))));
    }
    // What the file cannot give keeps the value it has now: the default when the menus are built.
    SettingsRecord record = GatherSettings();
    SettingsParseResult result = ParseSettings(bytes.data(), bytes.size(), record);
    if (result.state == SettingsFileState::BadHeader) {
        KeepDamagedFileAside("lacks the header of this game's settings file", "the default settings are used");
        return;
    }
    for (const std::string& line : result.replaced) {
        ConsoleHub::Error(EngineLog(), "Settings: in %s %s", kSettingsFileName, line.c_str());
    }
    // A file not read cleanly to its end is kept aside; what was read of it is still used.
    if (fileSize > kMaxSettingsFileSize) {
        KeepDamagedFileAside("is too large (" + std::to_string(fileSize) + " bytes; only the first " +
                                 std::to_string(kMaxSettingsFileSize) + " are read)",
                             "the settings read from them are used");
    } else if (result.bytesAfterFields > 0) {
        KeepDamagedFileAside("has " + std::to_string(result.bytesAfterFields) + " bytes after its last field",
                             "the settings read before them are used");
    } else if (!result.stop.empty()) {
        KeepDamagedFileAside(result.stop, "the settings from there on keep their defaults");
    }
    ApplySettings(record);
}

void ApplyMenuSettings() {
    GameEffectsSoundGroup().SetVolume(0.0f);
    MenuSoundGroup().SetVolume(EffectsVolumeOption().value.AsFloat());
    Video* video = Engine().GetVideo();
    if (video == nullptr) return;
    const int size[2] = {kMenuWidth, kMenuHeight};
    video->Init(Engine().GetWindow(), size);
}

void ApplyGameSettings() {
    SaveSettings();
    GameEffectsSoundGroup().SetVolume(EffectsVolumeOption().value.AsFloat());
    MenuSoundGroup().SetVolume(0.0f);
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    Video* video = Engine().GetVideo();
    if (video == nullptr || !ParseVideoMode(width, height, bitsPerPixel)) return;
    const int size[2] = {width, height};
    video->Init(nullptr, size);
}

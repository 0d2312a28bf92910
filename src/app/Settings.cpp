// Loading, saving and applying the settings, and the menu and game modes.
#include "app/Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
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
constexpr uint64_t kMaxSettingsFileSize = 1 << 20;
// The names tried for a damaged file kept aside, and for a save's new file, before giving up.
constexpr int kMostNamesTried = 100;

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
// it is damaged and could not be kept aside; or when a save found a file it may not write over.
// The saves of the run then leave it alone.
bool& FileLeftAlone() {
    static bool leftAlone = false;
    return leftAlone;
}

// The file is left as it is for the rest of the run. fault says what is wrong with it,
// consequence what the game does instead.
void LeaveFileAlone(const std::string& fault, const char* consequence) {
    FileLeftAlone() = true;
    ConsoleHub::Error(EngineLog(), "Settings: %s %s; %s and %s", kSettingsFileName, fault.c_str(), consequence,
                      kNotSaved);
}

// The file at the settings name (links followed), or none.
using KnownFile = std::optional<plat::FileIdentity>;

KnownFile FileAtTheName(const char* fileName) {
    plat::FileIdentity identity;
    if (!plat::GetFileIdentity(fileName, &identity)) return std::nullopt;
    return identity;
}

// What this run last read or wrote at the settings name. Another game sharing the folder saves by
// renaming its new file over the name: a save finds a file other than this one, or a file where
// this run found none, and leaves it alone.
KnownFile& LastKnownFile() {
    static KnownFile known;
    return known;
}

// Where this run itself has left the settings name a link that leads nowhere (a damaged file
// behind it renamed aside, where the file system refuses a hard link): the path the link leads
// to, which the next save makes again. Empty otherwise.
std::string& LinkTargetKeptAside() {
    static std::string path;
    return path;
}

// A settings file that cannot be read whole may still hold what the player had: it is kept beside
// itself under the first free name of "....damaged", "....damaged2" and so on (a name taken by
// anything, a file, a folder or a link, is skipped), as a second name of the same file, so that
// the settings name keeps it until a save replaces it: a run that ends before it saves leaves
// the file where the next run finds it again (and finds it kept aside already). Where the file
// system refuses hard links, the file is renamed to that name instead. Behind a link the file the
// link leads to is kept, beside that file, and the link stays. Where it cannot be kept aside, the
// run does not save over it. fault says what is wrong with the file, consequence what the game
// uses instead.
void KeepDamagedFileAside(const std::string& fault, const char* consequence) {
    const std::string file = plat::FollowLink(kSettingsFileName);
    for (int i = 1; !file.empty() && i <= kMostNamesTried; ++i) {
        // Built without the formatting buffer's limit, which could cut a long name back to the file's.
        const std::string aside = file + ".damaged" + (i == 1 ? "" : std::to_string(i));
        const plat::KeepResult kept = plat::KeepUnderFreeName(file.c_str(), aside.c_str());
        if (kept == plat::KeepResult::kTaken) continue;
        if (kept == plat::KeepResult::kFailed) break;
        if (kept == plat::KeepResult::kMoved) {
            // The name is free now, or a link that leads to the path the file had: the saves may
            // write either.
            LastKnownFile().reset();
            if (file != kSettingsFileName) LinkTargetKeptAside() = file;
        }
        ConsoleHub::Error(EngineLog(), "Settings: %s %s; it is kept as %s and %s", kSettingsFileName,
                          fault.c_str(), aside.c_str(), consequence);
        return;
    }
    LeaveFileAlone(fault + " and cannot be kept aside", consequence);
}

// What a settings name that is a link that cannot be followed to anything is, for the log; null
// for any other name.
const char* LinkToNothing(plat::PathKind kind) {
    switch (kind) {
        case plat::PathKind::kBrokenLink:
            return "is a link that leads nowhere";
        case plat::PathKind::kLinkLoop:
            return "is a link that loops back on itself or passes through too many links";
        default:
            return nullptr;
    }
}

// A settings name that names no file (a folder, a FIFO, a device) is never opened, so reading
// cannot wait on it, and never replaced: whoever put it there keeps it.
bool NamesNoFile(const char* fileName) {
    return plat::GetPathKind(fileName) == plat::PathKind::kOther;
}

enum class WriteResult { kWritten, kMayNotWrite, kNoFreeName, kFailed };

// Writes the record into a new file beside the file the name leads to, with that file's
// permissions, and renames it over that file. The file written goes to known.
WriteResult WriteThroughTheName(const char* fileName, const SettingsRecord& record, KnownFile& known) {
    if (NamesNoFile(fileName)) return WriteResult::kFailed;
    // A name that is a link is saved through it: the file it leads to is replaced, the link stays.
    const std::string target = plat::FollowLink(fileName);
    if (target.empty()) return WriteResult::kFailed;
    const int permissions = plat::GetPermissions(target.c_str());
    if (permissions >= 0 && !plat::MayWriteFile(target.c_str())) return WriteResult::kMayNotWrite;
    // The new file is made, never through a link and never over anything, under the first free
    // name of "<target>.<process>.tmp", "<target>.<process>.2.tmp" and so on: named after this
    // process, so that two games sharing the folder never make one new file, and built without the
    // formatting buffer's limit, which could cut it back to the target's name.
    const std::string stem = target + "." + std::to_string(plat::GetCurrentProcessId());
    std::string temporary;
    FILE* file = nullptr;
    for (int i = 1; file == nullptr; ++i) {
        if (i > kMostNamesTried) return WriteResult::kNoFreeName;
        temporary = stem + (i == 1 ? "" : "." + std::to_string(i)) + ".tmp";
        if (plat::CreateNewFile(temporary.c_str(), &file) == plat::CreateResult::kFailed)
            return WriteResult::kFailed;
    }
    // Until the rename the new file is handled through its descriptor alone, never by its name: it
    // takes the old one's permissions before it holds anything, and its identity is taken from it.
    FileOutputStream out(file);
    plat::FileIdentity made;
    bool ready = permissions < 0 || plat::SetPermissions(file, permissions);
    if (ready) {
        WriteSettings(out, record);
        out.Sync();
        ready = plat::GetFileIdentity(file, &made);
    }
    if (out.Close() && ready && plat::RenameFile(temporary.c_str(), target.c_str())) {
        // A rename keeps the time of modification: should another file take the name after it, the
        // next save finds that one is not this.
        known = made;
        return WriteResult::kWritten;
    }
    // Only the file made here is removed again.
    plat::RemoveFile(temporary.c_str());
    return WriteResult::kFailed;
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
    KnownFile known;
    return WriteThroughTheName(fileName.CStr(), record, known) == WriteResult::kWritten;
}

void SaveSettings() {
    if (FileLeftAlone()) return;
    // The name is checked as the load checks it: a link that leads nowhere (or round a loop) is
    // not this game's to follow and make a file at, unless this run left it so by keeping the file
    // aside, and it leads where that file was.
    const char* linkFault = LinkToNothing(plat::GetPathKind(kSettingsFileName));
    if (linkFault != nullptr &&
        (LinkTargetKeptAside().empty() || plat::FollowLink(kSettingsFileName) != LinkTargetKeptAside())) {
        LeaveFileAlone(linkFault, "it is left alone");
        return;
    }
    const KnownFile now = FileAtTheName(kSettingsFileName);
    const KnownFile& known = LastKnownFile();
    if (now && !known) {
        LeaveFileAlone("has appeared since this game found none (another game has saved it)",
                       "it is left alone");
        return;
    }
    if (now && now != known) {
        LeaveFileAlone("is not the file this game last read or wrote (another game has saved it since)",
                       "it is left alone");
        return;
    }
    switch (WriteThroughTheName(kSettingsFileName, GatherSettings(), LastKnownFile())) {
        case WriteResult::kWritten:
            // The link leads to this run's file now: should it lead nowhere again, that is not
            // this run's doing.
            LinkTargetKeptAside().clear();
            break;
        case WriteResult::kMayNotWrite:
            LeaveFileAlone("cannot be opened for writing", "it is left as it was");
            break;
        case WriteResult::kNoFreeName:
            ConsoleHub::Warning(
                EngineLog(),
                "Settings: cannot write %s: the %d names tried for its new file are all taken; "
                "the file is left as it was",
                kSettingsFileName, kMostNamesTried);
            break;
        case WriteResult::kFailed:
            ConsoleHub::Warning(EngineLog(), "Settings: cannot write %s; the file is left as it was",
                                kSettingsFileName);
            break;
    }
}

void LoadSettings() {
    FileLeftAlone() = false;
    LastKnownFile().reset();
    LinkTargetKeptAside().clear();
    std::vector<uint8_t> bytes;
    uint64_t fileSize = 0;
    {
        FILE* file = plat::OpenFile(kSettingsFileName, "rb");
        if (file == nullptr) {
            const plat::PathKind kind = plat::GetPathKind(kSettingsFileName);
            switch (kind) {
                case plat::PathKind::kMissing:
                    break;
                case plat::PathKind::kFile:
                    LeaveFileAlone("cannot be opened for reading", kLeftAloneWithDefaults);
                    break;
                case plat::PathKind::kOther:
                    LeaveFileAlone("is not a file", kLeftAloneWithDefaults);
                    break;
                case plat::PathKind::kBrokenLink:
                case plat::PathKind::kLinkLoop:
                    // A save would put a file of its own in the link's place.
                    LeaveFileAlone(LinkToNothing(kind), kLeftAloneWithDefaults);
                    break;
            }
            return;
        }
        // The identity of the file read, taken from the open file itself.
        plat::FileIdentity identity;
        if (plat::GetFileIdentity(file, &identity)) {
            LastKnownFile() = identity;
            fileSize = identity.size;
        }
        bytes.resize(static_cast<size_t>(std::min(fileSize, kMaxSettingsFileSize)));
        if (!bytes.empty()) bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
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

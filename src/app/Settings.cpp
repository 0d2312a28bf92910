// Loading, saving and applying the settings, and the menu and game modes.
#include "app/Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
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
// The names tried for a damaged file's copy, and for a save's new file, before giving up.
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

// The file this run last read or wrote at the settings name (behind a link, the file the link leads
// to), or none where it found none. Another game sharing the folder saves by renaming its new file
// over the name: a save finds a file other than this one, or a file where this run found none, and
// leaves it alone.
using KnownFile = std::optional<plat::FileIdentity>;

KnownFile& LastKnownFile() {
    static KnownFile known;
    return known;
}

// A new file as WriteNewFile made it: its name and identity, when written.
struct NewFile {
    enum class Result { kWritten, kNoFreeName, kFailed } result;
    plat::FilePath name;
    plat::FileIdentity identity;
};

// Makes a new file under the first free name of nameFor(1), nameFor(2) and so on, up to
// kMostNamesTried (never through a link nor over anything: whatever holds a name keeps it), gives
// it its permission bits (-1: those of any new file) before it holds anything, writes it through
// write and syncs it to the disk. From its making to its close it is written through its
// descriptor alone, never opened by its name; a file that cannot be written whole is removed again,
// by its name.
NewFile WriteNewFile(const std::function<plat::FilePath(int)>& nameFor, int permissions,
                     const std::function<void(FileOutputStream&)>& write) {
    NewFile made{NewFile::Result::kFailed, {}, {}};
    FILE* file = nullptr;
    for (int i = 1; file == nullptr; ++i) {
        if (i > kMostNamesTried) {
            made.result = NewFile::Result::kNoFreeName;
            return made;
        }
        made.name = nameFor(i);
        if (plat::CreateNewFile(made.name, &file) == plat::CreateResult::kFailed) return made;
    }
    FileOutputStream out(file);
    bool ready = plat::SetPermissions(file, permissions >= 0 ? permissions : plat::NewFilePermissions());
    if (ready) {
        write(out);
        out.Sync();
        ready = plat::GetFileIdentity(file, &made.identity);
    }
    if (out.Close() && ready) {
        made.result = NewFile::Result::kWritten;
    } else {
        plat::RemoveFile(made.name);
    }
    return made;
}

// A settings file that cannot be read whole may still hold what the player had: before anything
// is written over it, its bytes are copied into a new file beside it (behind a link, beside the
// file the link leads to) under the first free name of "....damaged", "....damaged2" and so on,
// made as a save makes its new file, with the file's permission bits, and on the disk, its name in
// its folder included, before it is logged as kept. The file itself stays at its name, untouched,
// until a save replaces it: a run that ends first leaves it for the next, which finds the copy
// made before (under one of those names, a file of the player's own and not a link, holding
// exactly these bytes) and makes no second one. A file not read whole (fileRead is null, or its
// size is not the bytes') cannot be copied, and a copy that cannot be made, written whole or synced
// is removed again: the file is then left alone and the run does not save over it. fault says
// what is wrong with the file, consequence what the game uses instead.
void KeepDamagedFileAside(const std::vector<uint8_t>& bytes, const plat::FileIdentity* fileRead,
                          const std::string& fault, const char* consequence) {
    const plat::FilePath file = plat::FollowLink(kSettingsFileName);
    // Built without the formatting buffer's limit, which could cut a long name back to the file's.
    auto nameFor = [&file](int i) {
        return file + (".damaged" + (i == 1 ? std::string() : std::to_string(i)));
    };
    if (fileRead != nullptr && bytes.size() == fileRead->size && !file.IsEmpty()) {
        // A second name of the file itself (a hard link) is no copy: a write in place changes both.
        auto isACopy = [&](const plat::FilePath& name) {
            plat::FileIdentity found;
            return plat::FileHoldsExactly(name, bytes.data(), bytes.size(), &found) &&
                   (found.device != fileRead->device || found.inode != fileRead->inode);
        };
        std::optional<plat::FilePath> kept;
        for (int i = 1; !kept && i <= kMostNamesTried; ++i) {
            const plat::FilePath name = nameFor(i);
            if (isACopy(name)) kept = name;
        }
        if (!kept) {
            auto writeBytes = [&bytes](FileOutputStream& out) {
                out.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
            };
            const NewFile copy = WriteNewFile(nameFor, plat::GetPermissions(file), writeBytes);
            if (copy.result == NewFile::Result::kWritten) {
                // Its name must survive a crash as well as its bytes.
                if (plat::SyncFolderOf(copy.name)) {
                    kept = copy.name;
                } else {
                    plat::RemoveFile(copy.name);
                }
            }
        }
        if (kept) {
            ConsoleHub::Error(EngineLog(), "Settings: %s %s; it is kept as %s and %s", kSettingsFileName,
                              fault.c_str(), kept->Text().c_str(), consequence);
            return;
        }
    }
    LeaveFileAlone(fault + " and cannot be kept aside", consequence);
}

// A settings name that names no file (a folder, a FIFO, a device) is never opened, so reading
// cannot wait on it, and never replaced: whoever put it there keeps it.
bool NamesNoFile(const char* fileName) {
    return plat::GetPathKind(fileName) == plat::PathKind::kOther;
}

enum class WriteResult {
    kWritten,
    kWrittenNotDurable,  // the file is replaced, but its folder could not be synced
    kNotTheFileKnown,    // another file than the one known is there
    kAppeared,           // a file is there where none was known
    kMayNotWrite,
    kNoFreeName,
    kFailed,
};

// Writes the record into a new file beside the file the name leads to, with that file's
// permissions, and renames it over that file. The link is followed once: the file checked is the
// one replaced. With known, the file there just before the rename (after the new file is written
// and synced) must be the one known, or there must be none: none where none is known, and none
// where the known file has gone since (its name is free, so the save takes it and loses nothing);
// known then becomes the file written. Without it, whatever file is there is replaced.
WriteResult WriteThroughTheName(const char* fileName, const SettingsRecord& record, KnownFile* known) {
    if (NamesNoFile(fileName)) return WriteResult::kFailed;
    // A name that is a link is saved through it: the file it leads to is replaced, the link stays.
    const plat::FilePath target = plat::FollowLink(fileName);
    if (target.IsEmpty()) return WriteResult::kFailed;
    const int permissions = plat::GetPermissions(target);
    if (permissions >= 0 && !plat::MayWriteFile(target)) return WriteResult::kMayNotWrite;
    // The new file is "<target>.<process>.tmp", "<target>.<process>.2.tmp" and so on: named after
    // this process, so that two games sharing the folder never make one new file, and built without
    // the formatting buffer's limit, which could cut it back to the target's name.
    const std::string process = "." + std::to_string(plat::GetCurrentProcessId());
    auto nameFor = [&](int i) {
        return target + (process + (i == 1 ? "" : "." + std::to_string(i)) + ".tmp");
    };
    auto writeRecord = [&record](FileOutputStream& out) { WriteSettings(out, record); };
    const NewFile made = WriteNewFile(nameFor, permissions, writeRecord);
    switch (made.result) {
        case NewFile::Result::kWritten:
            break;
        case NewFile::Result::kNoFreeName:
            return WriteResult::kNoFreeName;
        case NewFile::Result::kFailed:
            return WriteResult::kFailed;
    }
    if (known != nullptr) {
        // As late as can be: whatever changed the file while the new one was written is found.
        plat::FileIdentity now;
        const plat::PathKind there = plat::GetNameIdentity(target, &now);
        const bool same =
            there == plat::PathKind::kMissing || (there == plat::PathKind::kFile && *known && now == **known);
        if (!same) {
            plat::RemoveFile(made.name);
            return there == plat::PathKind::kFile && !*known ? WriteResult::kAppeared
                                                             : WriteResult::kNotTheFileKnown;
        }
    }
    if (!plat::RenameFile(made.name, target)) {
        // Only the file made here is removed again.
        plat::RemoveFile(made.name);
        return WriteResult::kFailed;
    }
    // A rename keeps the time of modification: should another file take the name after it, the
    // next save finds that one is not this.
    if (known != nullptr) *known = made.identity;
    return plat::SyncFolderOf(target) ? WriteResult::kWritten : WriteResult::kWrittenNotDurable;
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
    const WriteResult result = WriteThroughTheName(fileName.CStr(), record, nullptr);
    return result == WriteResult::kWritten || result == WriteResult::kWrittenNotDurable;
}

void SaveSettings() {
    if (FileLeftAlone()) return;
    // The name is checked as the load checks it: a link that leads nowhere (or round a loop) is
    // not this game's to follow and make a file at.
    const plat::PathKind kind = plat::GetPathKind(kSettingsFileName);
    if (kind == plat::PathKind::kBrokenLink || kind == plat::PathKind::kLinkLoop) {
        LeaveFileAlone(plat::NameFault(kind), "it is left alone");
        return;
    }
    switch (WriteThroughTheName(kSettingsFileName, GatherSettings(), &LastKnownFile())) {
        case WriteResult::kWritten:
            break;
        case WriteResult::kWrittenNotDurable:
            ConsoleHub::Warning(EngineLog(),
                                "Settings: %s is saved, but its folder cannot be synced to the disk; a crash "
                                "may still lose the save",
                                kSettingsFileName);
            break;
        case WriteResult::kNotTheFileKnown:
            LeaveFileAlone(
                "is not the file this game last read or wrote (it was written or replaced since, or "
                "its link now leads elsewhere)",
                "it is left alone");
            break;
        case WriteResult::kAppeared:
            LeaveFileAlone("has appeared since this game found none", "it is left alone");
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
                case plat::PathKind::kBrokenLink:
                case plat::PathKind::kLinkLoop:
                    // A save would put a file of its own in the place of any of them.
                    LeaveFileAlone(plat::NameFault(kind), kLeftAloneWithDefaults);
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
    // A copy kept aside must hold the whole file read: the bytes read are all of it, no more than
    // the limit, and none went missing in the read.
    const plat::FileIdentity* fileRead = LastKnownFile() ? &*LastKnownFile() : nullptr;
    auto keepAside = [&](const std::string& fault, const char* consequence) {
        KeepDamagedFileAside(bytes, fileRead, fault, consequence);
    };
    // What the file cannot give keeps the value it has now: the default when the menus are built.
    SettingsRecord record = GatherSettings();
    SettingsParseResult result = ParseSettings(bytes.data(), bytes.size(), record);
    if (result.state == SettingsFileState::BadHeader) {
        keepAside("lacks the header of this game's settings file", "the default settings are used");
        return;
    }
    for (const std::string& line : result.replaced) {
        ConsoleHub::Error(EngineLog(), "Settings: in %s %s", kSettingsFileName, line.c_str());
    }
    // A file not read cleanly to its end is kept aside, unless it is too large to be read whole,
    // when it is left alone; either way, what was read of it is used.
    if (fileSize > kMaxSettingsFileSize) {
        keepAside("is too large (" + std::to_string(fileSize) + " bytes; only the first " +
                      std::to_string(kMaxSettingsFileSize) + " are read)",
                  "the settings read from them are used");
    } else if (result.bytesAfterFields > 0) {
        keepAside("has " + std::to_string(result.bytesAfterFields) + " bytes after its last field",
                  "the settings read before them are used");
    } else if (!result.stop.empty()) {
        keepAside(result.stop, "the settings from there on keep their defaults");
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

// The settings file's format, apart from where its values live: one record with every field of
// the file, read from the file's bytes and written to an engine output stream. The file is a ZV2
// file: magic "ZV2", the version, its own name, the display-mode text, the options, the 18 key
// codes, the stored values, the high-score table and two stored texts, all little-endian, strings
// as an int32 length and the bytes. The reader checks every value against the range the game can
// produce and brings it into that range, so what it hands back can be applied without further
// checks, and one bad value never costs the player the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/SharedName.h"
#include "game/hud/HighScoreEntry.h"

class OutputStream;

constexpr int32_t kSettingsVersion = 0x10000001;
// Also the name the file holds of itself.
constexpr const char* kSettingsFileName = "Textures\\crete07.ZVT";
constexpr int kSettingsKeyCodes = 18;  // per control action in bit order, key 1 then key 2
constexpr int kMaxHighScores = 20;
// Longest text the file may hold; the game never writes one near it.
constexpr int kMaxSettingsText = 256;

struct SettingsRecord {
    SharedName displayMode;             // "%d*%d@%d" of width, height, bits per pixel
    int32_t storedOptions[4] = {};      // the options in the 1st, 2nd, 3rd and 5th places
    int32_t viewDistance = 0;           // 0 to 100
    int32_t brightness = 0;             // 0 to 100
    int32_t sampleRate = 0;             // 0 to 2
    int32_t voiceCount = 0;             // 0 to 4
    float effectsVolume = 0.0f;         // 0 to 1
    float musicVolume = 0.0f;           // 0 to 1
    int32_t keyCodes[kSettingsKeyCodes];  // -1 none
    int32_t mouseSensitivity = 0;       // 0 to 100
    int32_t invertMouse = 0;            // 0 or 1
    int32_t lastPilotChoice = 0;        // 0 or 1
    int32_t storedValue5 = 0;
    int32_t storedValue6 = 0;
    std::vector<HighScoreEntry> highScores;  // at most 20
    int32_t bestScore = 0;
    SharedName storedText1;
    SharedName storedText2;

    SettingsRecord();
};

enum class SettingsFileState {
    BadHeader,  // too short, not a ZV2 file or another version: nothing was read
    // Not read cleanly to its end: the reading stopped before the end (the file is cut short, or a
    // high-score count or a string length breaks the layout), or bytes follow the last field. The
    // fields read whole are in the result; the next save would lose the rest.
    Damaged,
    Repaired,  // every field read, and values were brought into range (see the result)
    Valid,     // every field read and in range
};

struct SettingsParseResult {
    SettingsFileState state = SettingsFileState::BadHeader;
    // One line per value brought into range, naming the field, the value and what is used.
    std::vector<std::string> replaced;
    // Where the reading stopped and why, as it follows the file's name in a sentence: "is cut
    // short: it ends before the key code 12" (the file ends where that field begins), "... ends
    // inside the key code 2", "is damaged at the high-score count (it is out of range)"; empty
    // when the last field was read.
    std::string stop;
    // The bytes that follow the last field (the file is then Damaged).
    size_t bytesAfterFields = 0;
};

// Reads a whole settings file into out. Every field read whole replaces out's value; a value out
// of range is brought into range (a number clamped, an invalid key code unbound, an overlong or
// unreadable value left at out's) and noted. Where the file ends early or its layout breaks, the
// reading stops: the fields from there on keep out's values, except the high-score table, which
// keeps the entries read whole once its count was read. Any stop, and any byte after the last
// field, makes the file Damaged.
SettingsParseResult ParseSettings(const uint8_t* bytes, size_t size, SettingsRecord& out);

// Writes every field in the file's order.
void WriteSettings(OutputStream& stream, const SettingsRecord& record);

// A key code a binding can hold: -1, a key or mouse button, a mouse-axis half or a joystick axis
// half.
bool IsStorableKeyCode(int32_t code);

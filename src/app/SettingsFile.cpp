// Reading and writing the settings file's fields.
#include "app/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteCursor.h"
#include "core/Stream.h"
#include "engine/Options.h"
#include "input/KeyBinding.h"

namespace {

constexpr size_t kMinimumSize = 10;
constexpr size_t kHeaderSize = 7;  // magic and version
constexpr int32_t kPilots = 2;

// Reads the fields in order into their places. A value out of range is brought into range and
// noted; the first read that runs past the end (or a count that breaks the layout) stops the
// reading, and from there on nothing is stored.
class FieldReader {
public:
    FieldReader(const uint8_t* bytes, size_t size, SettingsParseResult& result)
        : cursor_(bytes, size), end_(bytes + size), result_(result) {}

    // The bytes after the last field when every field was read whole.
    size_t BytesAfterFields() const { return cursor_.Remaining(); }

    void Int(const char* what, int32_t& field) {
        int32_t v = cursor_.I32();
        if (Read(what)) field = v;
    }
    // An index into a list of count items: clamped into it.
    void Index(const char* what, int32_t count, int32_t& field) {
        int32_t v = cursor_.I32();
        if (!Read(what)) return;
        if (v < 0 || v >= count) {
            const int32_t kept = std::clamp(v, 0, count - 1);
            Replaced("the %s %d is out of range; %d is used", what, v, kept);
            v = kept;
        }
        field = v;
    }
    void Volume(const char* what, float& field) {
        float v = cursor_.Read<float>();
        if (!Read(what)) return;
        if (std::isnan(v)) {
            Replaced("the %s is not a number; %g is used", what, static_cast<double>(field));
            return;
        }
        if (v < 0.0f || v > 1.0f) {
            const float kept = std::clamp(v, 0.0f, 1.0f);
            Replaced("the %s %g is not between 0 and 1; %g is used", what, static_cast<double>(v),
                     static_cast<double>(kept));
            v = kept;
        }
        field = v;
    }
    void Key(int index, int32_t& field) {
        int32_t v = cursor_.I32();
        char what[32];
        std::snprintf(what, sizeof what, "key code %d", index + 1);
        if (!Read(what)) return;
        if (!IsStorableKeyCode(v)) {
            Replaced("%s (%d) is no input; the key is unbound", what, v);
            v = kNoKey;
        }
        field = v;
    }
    void Text(const char* what, SharedName& field) {
        SharedName text = cursor_.String();
        if (!Read(what)) return;
        if (text.Length() > kMaxSettingsText) {
            Replaced("the %s is %d bytes long, longer than the game ever writes; \"%s\" is used", what,
                     text.Length(), field.CStr());
            return;
        }
        field = text;
    }
    // A text the reader does not keep (whatever its length).
    void SkipText(const char* what) {
        cursor_.String();
        Read(what);
    }
    // The high-score count: one outside 0 to 20 breaks the layout and ends the reading.
    int32_t HighScoreCount() {
        int32_t n = cursor_.I32();
        if (cursor_.Ok() && (n < 0 || n > kMaxHighScores)) cursor_.Fail("it is out of range");
        return Read("high-score count") ? n : -1;
    }
    // One high-score entry, kept only whole; false when the reading stopped inside it.
    bool HighScore(HighScoreEntry& entry) {
        Text("high-score name", entry.name);
        Text("high-score chopper", entry.chopper);
        Int("high-score level", entry.level);
        Text("high-score time", entry.time);
        Int("high-score points", entry.score);
        return Read("high-score entry");
    }

private:
    // True when the last read was whole; else the first failed one is noted as the stop. A file
    // that ends is told apart from one whose layout breaks, and one that ends where the field
    // begins from one that ends inside it (a failed read leaves the cursor where the field begins).
    bool Read(const char* what) {
        if (cursor_.Ok()) return true;
        if (!result_.stop.empty()) return false;
        if (cursor_.RanPastTheEnd()) {
            result_.stop = std::string("is cut short: it ends ") + (cursor_.Here() == end_ ? "before" : "inside") +
                           " the " + what;
        } else {
            result_.stop = std::string("is damaged at the ") + what + " (" + cursor_.Reason() + ")";
        }
        return false;
    }
    void Replaced(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[kMaxSettingsText + 160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        result_.replaced.push_back(text);
    }

    ByteCursor cursor_;
    const uint8_t* end_;
    SettingsParseResult& result_;
};

}  // namespace

SettingsRecord::SettingsRecord() {
    for (int32_t& code : keyCodes) code = kNoKey;
}

bool IsStorableKeyCode(int32_t code) {
    if (code == kNoKey) return true;
    if (code >= 0 && code <= kLastDeviceCode) return true;
    if (code >= kFirstMouseAxisCode && code <= kLastMouseAxisCode) return true;
    return code >= kJoystickCodeBase && code % kJoystickCodeBase < kJoystickAxisHalves;
}

SettingsParseResult ParseSettings(const uint8_t* bytes, size_t size, SettingsRecord& out) {
    SettingsParseResult result;
    if (bytes == nullptr || size < kMinimumSize || std::memcmp(bytes, "ZV2", 3) != 0) return result;
    int32_t version;
    std::memcpy(&version, bytes + 3, sizeof version);
    if (version != kSettingsVersion) return result;

    FieldReader in(bytes + kHeaderSize, size - kHeaderSize, result);
    SettingsRecord& r = out;
    in.SkipText("file's own name");
    in.Text("display mode", r.displayMode);
    in.Int("stored option 1", r.storedOptions[0]);
    in.Int("stored option 2", r.storedOptions[1]);
    in.Int("stored option 3", r.storedOptions[2]);
    in.Index("view distance", kPercentItems, r.viewDistance);
    in.Int("stored option 4", r.storedOptions[3]);
    in.Index("brightness", kPercentItems, r.brightness);
    in.Index("sample-rate index", kSampleRateItems, r.sampleRate);
    in.Index("voice-count index", kVoiceCountItems, r.voiceCount);
    in.Volume("effects volume", r.effectsVolume);
    in.Volume("music volume", r.musicVolume);
    for (int i = 0; i < kSettingsKeyCodes; ++i) in.Key(i, r.keyCodes[i]);
    in.Index("mouse sensitivity", kNumberItems, r.mouseSensitivity);
    in.Index("invert-mouse choice", kTwoChoiceItems, r.invertMouse);
    in.Index("pilot choice", kPilots, r.lastPilotChoice);
    in.Int("stored value 5", r.storedValue5);
    in.Int("stored value 6", r.storedValue6);

    const int32_t n = in.HighScoreCount();
    if (n >= 0) {
        // The entries read whole are kept, also when the file ends inside a later one.
        std::vector<HighScoreEntry> table;
        for (int32_t i = 0; i < n; ++i) {
            HighScoreEntry entry;
            if (!in.HighScore(entry)) break;
            table.push_back(entry);
        }
        r.highScores = table;
    }
    in.Int("best score", r.bestScore);
    in.Text("stored text 1", r.storedText1);
    in.Text("stored text 2", r.storedText2);

    result.bytesAfterFields = in.BytesAfterFields();
    if (!result.stop.empty() || result.bytesAfterFields > 0) {
        result.state = SettingsFileState::Damaged;
    } else {
        result.state = result.replaced.empty() ? SettingsFileState::Valid : SettingsFileState::Repaired;
    }
    return result;
}

void WriteSettings(OutputStream& stream, const SettingsRecord& r) {
    stream.WriteBytes("ZV2", 3);
    stream.WriteInt(kSettingsVersion);
    stream.WriteString(kSettingsFileName);
    stream.WriteString(r.displayMode);
    stream.WriteInt(r.storedOptions[0]);
    stream.WriteInt(r.storedOptions[1]);
    stream.WriteInt(r.storedOptions[2]);
    stream.WriteInt(r.viewDistance);
    stream.WriteInt(r.storedOptions[3]);
    stream.WriteInt(r.brightness);
    stream.WriteInt(r.sampleRate);
    stream.WriteInt(r.voiceCount);
    stream.WriteFloat(r.effectsVolume);
    stream.WriteFloat(r.musicVolume);
    for (int32_t code : r.keyCodes) stream.WriteInt(code);
    stream.WriteInt(r.mouseSensitivity);
    stream.WriteInt(r.invertMouse);
    stream.WriteInt(r.lastPilotChoice);
    stream.WriteInt(r.storedValue5);
    stream.WriteInt(r.storedValue6);
    stream.WriteInt(static_cast<int32_t>(r.highScores.size()));
    for (const HighScoreEntry& entry : r.highScores) {
        stream.WriteString(entry.name);
        stream.WriteString(entry.chopper);
        stream.WriteInt(entry.level);
        stream.WriteString(entry.time);
        stream.WriteInt(entry.score);
    }
    stream.WriteInt(r.bestScore);
    stream.WriteString(r.storedText1);
    stream.WriteString(r.storedText2);
}

// Reading and writing the settings file's fields.
#include "app/SettingsFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteCursor.h"
#include "core/Stream.h"
#include "input/KeyBinding.h"

namespace {

constexpr size_t kMinimumSize = 10;
constexpr size_t kHeaderSize = 7;  // magic and version

// Fields are read on after a value out of range, so that the high-score table behind it can
// still be kept; only the first problem is reported.
class FieldReader {
public:
    FieldReader(const uint8_t* bytes, size_t size) : cursor_(bytes, size) {}

    bool Ok() const { return cursor_.Ok(); }
    bool Clean() const { return cursor_.Ok() && problem_.empty(); }
    std::string Problem() const { return cursor_.Ok() ? problem_ : std::string(cursor_.Reason()); }

    int32_t Int() { return cursor_.I32(); }
    int32_t Index(const char* what, int32_t count) {
        int32_t v = cursor_.I32();
        if (cursor_.Ok() && (v < 0 || v >= count)) Note("%s %d is out of range", what, v);
        return v;
    }
    float Volume(const char* what) {
        float v = cursor_.Read<float>();
        if (cursor_.Ok() && !(v >= 0.0f && v <= 1.0f)) Note("%s %g is not between 0 and 1", what, static_cast<double>(v));
        return v;
    }
    int32_t KeyCode() {
        int32_t v = cursor_.I32();
        if (cursor_.Ok() && !IsStorableKeyCode(v)) Note("key code %d is no input", v);
        return v;
    }
    SharedName Text() {
        SharedName text = cursor_.String();
        if (cursor_.Ok() && text.Length() > kMaxSettingsText) {
            cursor_.Fail("a text is longer than the game ever writes");
            return SharedName();
        }
        return text;
    }
    // A count that breaks the file's structure ends the reading.
    int32_t HighScoreCount() {
        int32_t n = cursor_.I32();
        if (cursor_.Ok() && (n < 0 || n > kMaxHighScores)) {
            cursor_.Fail("the high-score count is out of range");
            return 0;
        }
        return n;
    }

private:
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!problem_.empty()) return;
        char text[128];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        problem_ = text;
    }

    ByteCursor cursor_;
    std::string problem_;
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

    FieldReader in(bytes + kHeaderSize, size - kHeaderSize);
    SettingsRecord r;
    in.Text();  // the file's own name
    r.displayMode = in.Text();
    r.storedOptions[0] = in.Int();
    r.storedOptions[1] = in.Int();
    r.storedOptions[2] = in.Int();
    r.viewDistance = in.Index("the view distance", 101);
    r.storedOptions[3] = in.Int();
    r.brightness = in.Index("the brightness", 101);
    r.sampleRate = in.Index("the sample-rate index", 3);
    r.voiceCount = in.Index("the voice-count index", 5);
    r.effectsVolume = in.Volume("the effects volume");
    r.musicVolume = in.Volume("the music volume");
    for (int32_t& code : r.keyCodes) code = in.KeyCode();
    r.mouseSensitivity = in.Index("the mouse sensitivity", 101);
    r.invertMouse = in.Index("the invert-mouse choice", 2);
    r.lastPilotChoice = in.Index("the pilot choice", 2);
    r.storedValue5 = in.Int();
    r.storedValue6 = in.Int();

    int32_t n = in.HighScoreCount();
    r.highScores.resize(static_cast<size_t>(n));
    for (HighScoreEntry& entry : r.highScores) {
        entry.name = in.Text();
        entry.chopper = in.Text();
        entry.level = in.Int();
        entry.time = in.Text();
        entry.score = in.Int();
    }
    result.highScoresRead = in.Ok();
    r.bestScore = in.Int();
    r.storedText1 = in.Text();
    r.storedText2 = in.Text();

    if (in.Clean()) {
        result.state = SettingsFileState::Valid;
        out = r;
        return result;
    }
    result.state = SettingsFileState::Damaged;
    result.problem = in.Problem();
    out = SettingsRecord();
    if (result.highScoresRead) out.highScores = r.highScores;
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

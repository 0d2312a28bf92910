// libFuzzer target for the settings-file reader. The input is taken as a whole settings file:
// the reader must ignore it (a bad header) or hand back values that are all in range, repaired
// where the file held a value out of range, ended early or went on after its last field. What it
// hands back, written again, must read back unrepaired and the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/SettingsFile.h"
#include "core/Stream.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// An output stream into memory, for writing a record back.
class MemoryOutputStream : public OutputStream {
public:
    int32_t GetPosition() override { return static_cast<int32_t>(bytes.size()); }
    void SetPosition(int32_t) override {}
    void WriteChar(int8_t v) override { WriteBytes(&v, 1); }
    void WriteShort(int16_t v) override { WriteBytes(&v, 2); }
    void WriteInt(int32_t v) override { WriteBytes(&v, 4); }
    void WriteFloat(float v) override { WriteBytes(&v, 4); }
    void WriteDouble(double v) override { WriteBytes(&v, 8); }
    void WriteString(const SharedName& text, int n) override {
        int32_t length = n < 0 ? text.Length() : n;
        WriteInt(length);
        WriteBytes(text.CStr(), length);
    }
    void WriteBytes(const void* source, int n) override {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<uint8_t> bytes;
};

bool InRange(int32_t v, int32_t count) { return v >= 0 && v < count; }

void CheckValues(const SettingsRecord& r) {
    Require(InRange(r.viewDistance, 101) && InRange(r.brightness, 101));
    Require(InRange(r.sampleRate, 3) && InRange(r.voiceCount, 5));
    Require(r.effectsVolume >= 0.0f && r.effectsVolume <= 1.0f);
    Require(r.musicVolume >= 0.0f && r.musicVolume <= 1.0f);
    for (int32_t code : r.keyCodes) Require(IsStorableKeyCode(code));
    Require(InRange(r.mouseSensitivity, 101) && InRange(r.invertMouse, 2) && InRange(r.lastPilotChoice, 2));
    Require(r.displayMode.Length() <= kMaxSettingsText);
    Require(r.highScores.size() <= static_cast<size_t>(kMaxHighScores));
}

bool SameEntry(const HighScoreEntry& a, const HighScoreEntry& b) {
    return a.name == b.name && a.chopper == b.chopper && a.level == b.level && a.time == b.time &&
           a.score == b.score;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SettingsRecord record;
    record.bestScore = 12345;  // a mark that only a read changes
    SettingsParseResult result = ParseSettings(data, size, record);
    if (result.state == SettingsFileState::BadHeader) {
        Require(record.bestScore == 12345);
        return 0;
    }
    CheckValues(record);
    const bool clean = result.replaced.empty() && result.stop.empty() && result.bytesAfterFields == 0;
    Require(clean == (result.state == SettingsFileState::Valid));
    // Not read cleanly to its end: the game keeps it aside.
    const bool damaged = !result.stop.empty() || result.bytesAfterFields > 0;
    Require(damaged == (result.state == SettingsFileState::Damaged));

    // Whatever the reader hands back, repaired or not, is a file the game can write and read again.
    MemoryOutputStream out;
    WriteSettings(out, record);
    SettingsRecord again;
    Require(ParseSettings(out.bytes.data(), out.bytes.size(), again).state == SettingsFileState::Valid);
    Require(again.displayMode == record.displayMode && again.bestScore == record.bestScore);
    Require(std::memcmp(again.keyCodes, record.keyCodes, sizeof record.keyCodes) == 0);
    Require(again.highScores.size() == record.highScores.size());
    for (size_t i = 0; i < record.highScores.size(); ++i) Require(SameEntry(again.highScores[i], record.highScores[i]));
    Require(again.storedText1 == record.storedText1 && again.storedText2 == record.storedText2);
    return 0;
}

// The option objects and what each applies.
#include "engine/Options.h"

#include <cassert>

#include "audio/Audio.h"
#include "engine/zvEngine.h"
#include "render/Video.h"

namespace {

class SampleRate : public OptionCallback {
public:
    void Invoke(const OptionValue* value) override {
        int32_t index = value->AsInt();
        Audio* audio = Engine().GetAudio();
        // An index outside the table or a missing audio device changes nothing here, but Set still
        // stores the index.
        if (audio != nullptr && index >= 0 && index < kSampleRateItems) audio->SetSampleRate(kSampleRates[index]);
    }
};

class VoiceCount : public OptionCallback {
public:
    void Invoke(const OptionValue* value) override {
        int32_t index = value->AsInt();
        Audio* audio = Engine().GetAudio();
        // The same bounds rule as the sample rate, applied against the voice-count table.
        if (audio != nullptr && index >= 0 && index < kVoiceCountItems) audio->SetMaxVoices(kVoiceCounts[index]);
    }
};

// The effects volume is that of the menu sounds and of the console's sound; the game-effects
// group takes it when a game starts.
class EffectsVolume : public OptionCallback {
public:
    void Invoke(const OptionValue* value) override {
        float volume = value->AsFloat();
        // One value drives both the menu sound group and the engine's own sound group.
        MenuSoundGroup().SetVolume(volume);
        Engine().GetSoundGroup().SetVolume(volume);
    }
};

class MusicVolume : public OptionCallback {
public:
    void Invoke(const OptionValue* value) override { MusicSoundGroup().SetVolume(value->AsFloat()); }
};

class Brightness : public OptionCallback {
public:
    void Invoke(const OptionValue* value) override {
        int32_t index = value->AsInt();
        Video* video = Engine().GetVideo();
        // Gamma grows linearly with the index: index 4 gives 4 × kGammaPerBrightnessStep, and
        // index 0 gives 0.
        if (video != nullptr) video->SetGamma(static_cast<float>(index) * kGammaPerBrightnessStep);
    }
};

}  // namespace

OptionCallback& SampleRateOption() {
    // Each accessor makes its option on the first call as a function-local static, so every caller
    // gets the same object for the rest of the run.
    static SampleRate option;
    return option;
}

OptionCallback& VoiceCountOption() {
    static VoiceCount option;
    return option;
}

OptionCallback& EffectsVolumeOption() {
    static EffectsVolume option;
    return option;
}

OptionCallback& MusicVolumeOption() {
    static MusicVolume option;
    return option;
}

OptionCallback& AudioBackOption() {
    // Plain base-class options only store their value; their Invoke does nothing.
    static OptionCallback option;
    return option;
}

OptionCallback& AdapterOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& VideoModeOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& ViewDistanceOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& BrightnessOption() {
    static Brightness option;
    return option;
}

OptionCallback& VideoBackOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& MouseSensitivityOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& InvertMouseOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& ControlsBackOption() {
    static OptionCallback option;
    return option;
}

OptionCallback& StoredOption(int index) {
    // All kStoredOptions plain options are created together on the first call.
    static OptionCallback options[kStoredOptions];
    // The bounds check is an assert, so it is removed in builds that define NDEBUG.
    assert(index >= 0 && index < kStoredOptions);
    return options[index];
}

StoredValues& SettingsStoredValues() {
    // A single set of stored values shared by every caller.
    static StoredValues values;
    return values;
}

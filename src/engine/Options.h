// The process-wide option objects of the video, audio and controls menus and the few values the
// settings file keeps beside them. The menus' widgets edit the options, the settings file saves
// and restores them, and the game reads the ones that take effect there (view distance, mouse
// sensitivity, invert mouse, the best score). Options that apply themselves do so through the
// engine's devices and the sound groups:
//   sample rate    the audio device's sample rate: 11, 22 or 44 (item index 0 to 2)
//   voice count    the audio device's voice limit: 4, 8, 16, 32 or 64 (item index 0 to 4)
//   effects volume the menu-sound group and the engine's own sound group
//   music volume   the music group
//   brightness     the video device's gamma level, item index x 0.005 (index 0 to 100)
// The others only keep their value. The key bindings are the ControlOptions of the input library.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "engine/OptionCallback.h"

// Item counts of the selectors' lists.
constexpr int kSampleRateItems = 3;
constexpr int kVoiceCountItems = 5;
constexpr int kPercentItems = 101;  // "0%" to "100%"
constexpr int kNumberItems = 101;   // "0" to "100"
constexpr int kTwoChoiceItems = 2;  // index 1 = yes

// The value each item of the sample-rate and voice-count lists passes to the audio device.
constexpr uint32_t kSampleRates[kSampleRateItems] = {11, 22, 44};
constexpr uint32_t kVoiceCounts[kVoiceCountItems] = {4, 8, 16, 32, 64};
// The gamma level per brightness step.
constexpr float kGammaPerBrightnessStep = 0.005f;

// Audio screen.
OptionCallback& SampleRateOption();
OptionCallback& VoiceCountOption();
OptionCallback& EffectsVolumeOption();
OptionCallback& MusicVolumeOption();
OptionCallback& AudioBackOption();
// Video screen.
OptionCallback& AdapterOption();
OptionCallback& VideoModeOption();  // index in the video-mode list; applied when a game starts
OptionCallback& ViewDistanceOption();
OptionCallback& BrightnessOption();
OptionCallback& VideoBackOption();
// Controls screen (besides the nine key bindings).
OptionCallback& MouseSensitivityOption();
OptionCallback& InvertMouseOption();
OptionCallback& ControlsBackOption();
// Four options no menu shows; the settings file writes and reads them back in their places.
constexpr int kStoredOptions = 4;
OptionCallback& StoredOption(int index);

// Values the settings file keeps that no option object holds.
struct StoredValues {
    int32_t lastPilotChoice = 0;  // 1 pilot B, 0 pilot A
    int32_t value5 = 0;           // written and read back only
    int32_t value6 = 0;           // written and read back only
    int32_t bestScore = 0;        // the score mission's running maximum of the player's points
    SharedName text1;             // written and read back only
    SharedName text2;             // written and read back only
};
StoredValues& SettingsStoredValues();

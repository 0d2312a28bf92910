// The first-run settings.
#include "zvgen/DemoSettings.h"

#include <cstdio>

#include "core/Stream.h"

namespace {

// DirectInput scan codes and the mouse-button codes of the input device.
constexpr int32_t kKeyW = 0x11, kKeyE = 0x12, kKeyR = 0x13, kKeyT = 0x14;
constexpr int32_t kKeyA = 0x1E, kKeyS = 0x1F, kKeyD = 0x20, kKeyF = 0x21, kKeyG = 0x22;
constexpr int32_t kKeyLeftControl = 0x1D, kKeySpace = 0x39;
constexpr int32_t kKeyUp = 0xC8, kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyDown = 0xD0;
constexpr int32_t kMouseLeft = 255, kMouseRight = 256, kMouseMiddle = 257;

// Per control action in bit order (throttle forward, back, strafe left, right, climb, descend,
// chain gun, rockets, missiles): the first and the second key. Keys the game reads for itself
// stay free: Q (freezes the visible set, holds the preset editor's turn), X and F1 to F12 (the
// cameras).
constexpr int32_t kDemoBindings[9][2] = {
    {kKeyW, kKeyUp},        {kKeyS, kKeyDown},   {kKeyA, kKeyLeft},
    {kKeyD, kKeyRight},     {kKeySpace, kKeyR},  {kKeyLeftControl, kKeyF},
    {kMouseLeft, kKeyE},    {kMouseRight, kKeyT}, {kMouseMiddle, kKeyG},
};

}  // namespace

SettingsRecord BuildDemoSettings() {
    SettingsRecord r;
    r.displayMode = "800*600@32";
    r.viewDistance = 75;
    r.brightness = 0;
    r.sampleRate = 2;  // "44khz"
    r.voiceCount = 3;  // "32"
    r.effectsVolume = 0.5f;
    r.musicVolume = 0.5f;
    for (int action = 0; action < 9; ++action) {
        r.keyCodes[2 * action] = kDemoBindings[action][0];
        r.keyCodes[2 * action + 1] = kDemoBindings[action][1];
    }
    r.mouseSensitivity = 50;
    r.invertMouse = 0;
    return r;
}

bool MakeDemoSettings(const std::filesystem::path& outDir, std::string* error) {
    const std::string target = (outDir / "Textures" / "crete07.ZVT").string();
    // Looked up as the game looks it up, in any letter case.
    if (FileExists(SharedName(target.c_str()))) {
        std::printf("zvgen: kept the settings in %s\n", target.c_str());
        return true;
    }
    FileOutputStream out(SharedName(target.c_str()));
    if (!out.IsOpen()) {
        *error = "cannot write " + target;
        return false;
    }
    WriteSettings(out, BuildDemoSettings());
    if (!out.Close()) {
        std::remove(target.c_str());
        *error = "cannot write " + target;
        return false;
    }
    std::printf("zvgen: wrote %s\n", target.c_str());
    return true;
}

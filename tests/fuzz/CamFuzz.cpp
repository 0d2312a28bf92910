// libFuzzer target for the camera preset reader: any bytes are refused or read into a preset
// whose flags are 0 or 1, without reading past the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/chopper/CameraPresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so a read past it is seen by the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    CameraPreset preset{};
    preset.distance = -1.0f;
    if (ParseCameraPreset(bytes.data(), bytes.size(), preset)) {
        if (preset.viewEntity > 1 || preset.attached > 1) __builtin_trap();
    } else if (preset.distance != -1.0f) {
        __builtin_trap();
    }
    return 0;
}

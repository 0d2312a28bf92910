/*
 * Converts a camera preset to and from its fixed 45-byte record. Parsing checks the minimum size
 * and the magic, then reads floats in native byte order from a zero-filled copy. Writing lays out
 * the same offsets, so a formatted record parses back to the same fields; the mode is in neither
 * direction.
 */
#include "game/chopper/CameraPresetFile.h"

#include <algorithm>
#include <cstring>

bool ParseCameraPreset(const uint8_t* bytes, size_t size, CameraPreset& preset) {
    if (size < kCameraPresetMinimumSize || std::memcmp(bytes, "ZV2", 3) != 0) return false;
    uint8_t record[kCameraPresetFileSize] = {};
    // At most 45 bytes are copied. Example: a 19-byte file fills the offset, while rotation,
    // distance and follow rate read as zero, not an identity rotation.
    std::memcpy(record, bytes, std::min(size, kCameraPresetFileSize));
    auto f32 = [&](size_t offset) {
        float value;
        std::memcpy(&value, record + offset, 4);
        return value;
    };
    preset.offset = {f32(7), f32(11), f32(15)};
    preset.rotation = {f32(19), f32(23), f32(27), f32(31)};
    preset.distance = f32(35);
    preset.followRate = f32(39);
    preset.viewEntity = record[43] != 0 ? 1 : 0;
    preset.attached = record[44] != 0 ? 1 : 0;
    return true;
}

void FormatCameraPreset(const CameraPreset& preset, uint8_t (&bytes)[kCameraPresetFileSize]) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, "ZV2", 3);
    const float values[9] = {preset.offset.x,   preset.offset.y,   preset.offset.z,
                             preset.rotation.x, preset.rotation.y, preset.rotation.z,
                             preset.rotation.w, preset.distance,   preset.followRate};
    // Nine floats of 4 bytes fill bytes 7 to 42, the offsets the parser reads.
    std::memcpy(bytes + 7, values, sizeof values);
    bytes[43] = preset.viewEntity;
    bytes[44] = preset.attached;
}

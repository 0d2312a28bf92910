#include "zvgen/DemoCameraPresets.h"

#include <cmath>
#include <cstdio>

#include "zvgen/CamWriter.h"

namespace {

// The rotation by yaw about Y, then pitch about the new X (radians).
Quaternion YawPitch(float yaw, float pitch) {
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    q.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, pitch);
    q.RotateAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
    return q;
}

struct PresetSpec {
    Vec3 offset;
    float yaw, pitch;
    float distance;
    float followRate;
    uint8_t viewEntity;
    uint8_t attached;
};

// Preset n is the view of function key F(n + 1). The yaw and pitch turn the camera within the
// preset's follow frame. The frame of a preset that follows the heading only (attached 0) faces
// the chopper's back, so those presets carry a half turn in their yaw to look the chopper's way.
const PresetSpec kPresets[10] = {
    {{0.0f, 3.0f, 0.0f}, 3.1415927f, 0.12f, 18.0f, 4.0f, 1, 0},   // chase, heading only
    {{0.0f, 2.0f, 0.0f}, 0.0f, 0.08f, 11.0f, 6.0f, 1, 1},         // close chase, turns with the chopper
    {{0.0f, 8.0f, 0.0f}, 3.1415927f, 0.25f, 45.0f, 2.5f, 1, 0},   // far chase
    {{0.0f, 0.9f, 1.6f}, 0.0f, 0.0f, 0.05f, 20.0f, 0, 1},         // cockpit
    {{0.0f, 1.0f, 0.0f}, -1.5707964f, 0.05f, 22.0f, 3.0f, 1, 0},  // left side
    {{0.0f, 1.5f, 0.0f}, 0.0f, 0.1f, 22.0f, 3.0f, 1, 0},          // front
    {{0.0f, 0.0f, 0.0f}, 3.1415927f, 1.4f, 70.0f, 2.0f, 1, 0},    // top down
    {{0.0f, -1.0f, 0.0f}, 3.1415927f, -0.15f, 15.0f, 5.0f, 1, 0}, // low rear
    {{0.0f, 10.0f, 0.0f}, -2.3561945f, 0.35f, 32.0f, 1.5f, 1, 0}, // high quarter, from the left
    {{0.0f, 3.0f, 0.0f}, 3.1415927f, 0.12f, 18.0f, 1.0f, 1, 0},   // slow chase
};

bool WriteType(const std::filesystem::path& folder, float scale, float rate, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    for (int n = 0; n < 10; ++n) {
        const PresetSpec& spec = kPresets[n];
        CameraPreset preset{};
        preset.mode = n;
        preset.offset = Vec3::Scale(spec.offset, scale);
        preset.rotation = YawPitch(spec.yaw, spec.pitch);
        preset.distance = spec.distance * scale;
        preset.followRate = spec.followRate * rate;
        preset.viewEntity = spec.viewEntity;
        preset.attached = spec.attached;
        const std::string path = (folder / (std::to_string(n) + ".CAM")).string();
        if (!WriteCameraPreset(SharedName(path.c_str()), preset)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace

bool MakeDemoCameraPresets(const std::filesystem::path& outDir, std::string* error) {
    if (!WriteType(outDir / "Choppers" / "Hawk", 1.0f, 1.0f, error)) return false;
    if (!WriteType(outDir / "Choppers" / "Viper", 0.85f, 1.25f, error)) return false;
    std::printf("zvgen: wrote the camera presets of Choppers\\Hawk and Choppers\\Viper\n");
    return true;
}

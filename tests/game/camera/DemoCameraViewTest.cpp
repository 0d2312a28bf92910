// The demo choppers' camera presets as the player sees them: for each function key the settled
// camera sits on the side of the chopper its view is named after (behind for the chase views, in
// front for the front view, ...) and looks at the chopper. Checked for a level chopper and for
// one turned and nosed down, so a preset read in a turned-round follow frame shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/CameraPresetFile.h"
#include "zvgen/DemoCameraPresets.h"

namespace {

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const Vec3& v) {
    return std::sqrt(Dot(v, v));
}

// -1, 0 or +1: the sign of the component, 0 when it is under a quarter of the whole length.
int Side(float component, float length) {
    if (std::fabs(component) < 0.25f * length) return 0;
    return component > 0.0f ? 1 : -1;
}

CameraPreset ReadPreset(const std::filesystem::path& file) {
    const std::string bytes = zvtest::ReadFile(file.string());
    CameraPreset preset{};
    EXPECT_TRUE(ParseCameraPreset(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), preset)) << file;
    return preset;
}

TEST(DemoCameraView, EachPresetShowsTheChopperFromItsNamedSide) {
    zvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeDemoCameraPresets(dir.Path(), &error)) << error;

    // Where the camera is, seen from the chopper, in the chopper's frame (right, up, forward;
    // the heading alone for a heading-only preset), and whether it looks at the chopper.
    struct Case {
        int key;  // F1 to F10
        int right, up, forward;
        bool looksAtChopper;
    };
    const Case cases[] = {
        {1, 0, 1, -1, true},   // chase
        {2, 0, 1, -1, true},   // close chase
        {3, 0, 1, -1, true},   // far chase
        {4, 0, 1, 1, false},   // cockpit: above the nose, looking ahead
        {5, -1, 0, 0, true},   // left side
        {6, 0, 0, 1, true},    // front
        {7, 0, 1, 0, true},    // top down
        {8, 0, 0, -1, true},   // low rear
        {9, -1, 1, -1, true},  // high quarter, from the left
        {10, 0, 1, -1, true},  // slow chase
    };
    Quaternion turned{0.0f, 0.0f, 0.0f, 1.0f};
    turned.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, 0.3f);
    turned.RotateAxisAngle({0.0f, 1.0f, 0.0f}, 2.0f);
    const Quaternion poses[] = {{0.0f, 0.0f, 0.0f, 1.0f}, turned};
    const Vec3 at{100.0f, 50.0f, -20.0f};

    for (const char* type : {"Hawk", "Viper"}) {
        for (const Case& c : cases) {
            const CameraPreset preset =
                ReadPreset(std::filesystem::path(dir.Path()) / "Choppers" / type / (std::to_string(c.key - 1) + ".CAM"));
            for (const Quaternion& pose : poses) {
                SCOPED_TRACE(std::string(type) + " F" + std::to_string(c.key) + (pose.w == 1.0f ? " level" : " turned"));
                zvEntityCamera camera;
                // A long frame settles the camera at once.
                camera.Follow(at, pose, preset, c.key - 1, 10.0f);

                Matrix4 frame = Matrix4::FromQuaternion(pose);
                if (!preset.attached) {
                    Vec3 heading = frame.RotateVector({0.0f, 0.0f, 1.0f});
                    heading.y = 0.0f;
                    ASSERT_TRUE(BasisFromDirection(heading, frame));
                }
                const Vec3 axes[3] = {frame.RotateVector({1, 0, 0}), frame.RotateVector({0, 1, 0}),
                                      frame.RotateVector({0, 0, 1})};
                const Vec3 fromChopper = Vec3::Sub(camera.position, at);
                const float length = Length(fromChopper);
                EXPECT_EQ(Side(Dot(fromChopper, axes[0]), length), c.right) << "right";
                EXPECT_EQ(Side(Dot(fromChopper, axes[1]), length), c.up) << "up";
                EXPECT_EQ(Side(Dot(fromChopper, axes[2]), length), c.forward) << "forward";

                const Vec3 look = Matrix4::FromQuaternion(camera.orientation).RotateVector({0, 0, 1});
                if (c.looksAtChopper) {
                    const Vec3 toChopper = Vec3::Sub(at, camera.position);
                    EXPECT_GT(Dot(look, toChopper), 0.9f * Length(toChopper)) << "looks away from the chopper";
                } else {
                    EXPECT_GT(Dot(look, axes[2]), 0.9f) << "does not look ahead";
                }
            }
        }
    }
}

}  // namespace

// The camera-preset editor of the client application in a whole demo game: the mouse turns the
// preset being viewed (Q and W hold one axis each), the wheel sets its distance and the keypad
// and Page Up / Down move its offset. In modes 10 and 11 the camera's own preset is edited, kept
// upright, looking at most slightly down and between 4 and 30 away; in camera-edit mode the
// player's chopper type's preset of modes 0 to 8, which "SAVECAM" then writes as edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "TestSupport.h"
#include "game/DemoGameFixture.h"
#include "game/camera/zvEntityCamera.h"
#include "game/chopper/CameraPresetFile.h"
#include "game/chopper/ChopperTestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/mission/zvBaseMission_C.h"
#include "net/NetTestSupport.h"

namespace {

constexpr float kFrameTime = 0.02f;
constexpr KeyCode kKeyQ = 0x10, kKeyW = 0x11;
constexpr KeyCode kKeyPad2 = 0x50, kKeyPad4 = 0x4B, kKeyPad6 = 0x4D, kKeyPad8 = 0x48;
constexpr KeyCode kKeyPageUp = 0xC9, kKeyPageDown = 0xD1;
constexpr float kTol = 1e-4f;

Vec3 Forward(const Quaternion& q) {
    return Matrix4::FromQuaternion(q).RotateVector({0.0f, 0.0f, 1.0f});
}

void ExpectVec(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTol);
    EXPECT_NEAR(actual.y, expected.y, kTol);
    EXPECT_NEAR(actual.z, expected.z, kTol);
}

class CameraEditTest : public zvtest::DemoGameTest {
protected:
    void SetUp() override {
        SetActiveInput(&input);
        StartDemoGame();
        ASSERT_TRUE(nettest::PumpUntil([&] { return Local() != nullptr; }, [&] { Frame(); }));
    }
    void TearDown() override {
        StopDemoGame();
        SetActiveInput(nullptr);
    }
    // One frame of both applications, the client's input step included; the mouse moves and the
    // keys are held for this frame only.
    void Frame() {
        server->Step(kFrameTime);
        client->timeActive = 10.0f;
        client->HandleInputStep(kFrameTime);
        client->Step(kFrameTime);
        input.held.clear();
        std::fill(std::begin(input.mouse), std::end(input.mouse), 0.0f);
    }
    zvChopper_C* Local() const { return client->Mission() != nullptr ? client->Mission()->LocalChopper() : nullptr; }
    static CameraPreset Fresh() {
        return CameraPreset{0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 1.0f, 1, 1, {0, 0}};
    }

    choppertest::FrameInput input;
};

TEST_F(CameraEditTest, MouseWheelAndKeysEditTheCamerasOwnPreset) {
    struct Case {
        const char* what;
        float mouse[3];
        std::set<KeyCode> held;
        Vec3 forward;
        float distance;
        Vec3 offset;
    };
    // One mouse step turns 0.0175 radians: ten steps right turn the view left about the vertical,
    // ten steps down tilt it up.
    const Case cases[] = {
        {"turn", {10, 0, 0}, {}, {-0.174108f, 0.0f, 0.984726f}, 10.0f, {}},
        {"turn held by Q", {10, 0, 0}, {kKeyQ}, {0, 0, 1}, 10.0f, {}},
        {"tilt up", {0, 10, 0}, {}, {0.0f, 0.174108f, 0.984726f}, 10.0f, {}},
        {"tilt held by W", {0, 10, 0}, {kKeyW}, {0, 0, 1}, 10.0f, {}},
        {"slightly down", {0, -4, 0}, {}, {0.0f, -0.069943f, 0.997551f}, 10.0f, {}},
        {"too far down: refused", {0, -10, 0}, {}, {0, 0, 1}, 10.0f, {}},
        {"upside down: refused", {0, 100, 0}, {}, {0, 0, 1}, 10.0f, {}},
        {"wheel nearer", {0, 0, -120}, {}, {0, 0, 1}, 7.6f, {}},
        {"wheel past 4", {0, 0, -1200}, {}, {0, 0, 1}, 4.0f, {}},
        {"wheel past 30", {0, 0, 1200}, {}, {0, 0, 1}, 30.0f, {}},
        {"keypad 4", {}, {kKeyPad4}, {0, 0, 1}, 10.0f, {-0.2f, 0.0f, 0.0f}},
        {"keypad 6, Page Up", {}, {kKeyPad6, kKeyPageUp}, {0, 0, 1}, 10.0f, {0.2f, 0.2f, 0.0f}},
        {"Page Down, keypad 8", {}, {kKeyPageDown, kKeyPad8}, {0, 0, 1}, 10.0f, {0.0f, -0.2f, 0.2f}},
        {"keypad 2", {}, {kKeyPad2}, {0, 0, 1}, 10.0f, {0.0f, 0.0f, -0.2f}},
    };
    for (int32_t mode : {kCameraModeOwnWorldFrame, kCameraModeOwnEntityFrame}) {
        client->EntityCamera().SetMode(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ": " << c.what);
            CameraPreset& own = client->EntityCamera().OwnPreset();
            own = Fresh();
            std::copy(std::begin(c.mouse), std::end(c.mouse), input.mouse);
            input.held = c.held;
            Frame();
            ExpectVec(Forward(own.rotation), c.forward);
            EXPECT_NEAR(own.distance, c.distance, kTol);
            ExpectVec(own.offset, c.offset);
        }
    }
}

// Which preset the editor changes, by camera mode and camera-edit mode; SAVECAM then writes the
// chopper type's presets as edited, never the camera's own.
TEST_F(CameraEditTest, EditsTheViewedPresetAndSaveCamWritesTheTypes) {
    ChopperType* type = Local()->Type();
    ASSERT_NE(type, nullptr);
    struct Case {
        int32_t mode;
        bool edit;
        int typePreset;  // the type's preset that changes, -1 none
        bool own;        // the camera's own preset changes
    };
    const Case cases[] = {
        {11, false, -1, true}, {10, true, -1, true}, {3, false, -1, false}, {3, true, 3, false},
        {0, true, 0, false},   {8, true, 8, false},  {9, true, -1, false},  {12, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.edit ? " editing" : ""));
        client->EntityCamera().SetMode(c.mode);
        client->SetCameraEdit(c.edit);
        client->EntityCamera().OwnPreset() = Fresh();
        float before[kCameraPresetCount];
        for (int i = 0; i < kCameraPresetCount; ++i) before[i] = type->cameraPresets[i].distance;
        input.mouse[2] = 120.0f;  // one notch: 2.4 farther in a frame of 0.02 s
        Frame();
        for (int i = 0; i < kCameraPresetCount; ++i) {
            EXPECT_NEAR(type->cameraPresets[i].distance, before[i] + (i == c.typePreset ? 2.4f : 0.0f), kTol) << i;
        }
        EXPECT_NEAR(client->EntityCamera().OwnPreset().distance, c.own ? 12.4f : 10.0f, kTol);
    }

    client->EntityCamera().SetMode(3);
    ASSERT_TRUE(client->ExecuteCommand("SAVECAM", ""));
    for (int i = 0; i < kCameraPresetCount; ++i) {
        std::string path = std::string(type->path.CStr()) + "/" + std::to_string(i) + ".CAM";
        std::replace(path.begin(), path.end(), '\\', '/');
        uint8_t expected[kCameraPresetFileSize];
        FormatCameraPreset(type->cameraPresets[i], expected);
        EXPECT_EQ(zvtest::ReadFile(path), std::string(reinterpret_cast<const char*>(expected), sizeof expected)) << path;
    }
}

}  // namespace

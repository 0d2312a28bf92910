// The entity camera: modes from the keys, following an entity with a preset, the modes that put
// the camera in the entity or look at it, and what happens without an entity.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/messages/GameMessages.h"
#include "game/camera/zvEntityCamera.h"
#include "input/Input.h"
#include "net/ClientNetDispatcher.h"

namespace {

constexpr float kTol = 1e-4f;

// An entity with a pose, a preset it answers for every asked mode, and an optional override.
class PosedEntity : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvTestPosed"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestPosed"); }
    bool CanHandle(MessageId id) override { return Handles(id); }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t, uint32_t) override {
        if (!Handles(id)) return 0;
        if (id == zvOrientation) {
            auto* info = static_cast<OrientationInfo*>(data);
            info->position = position;
            info->orientation = orientation;
        } else if (id == zvCamModeOverride) {
            if (overrideMode >= 0) *static_cast<int32_t*>(data) = overrideMode;
        } else {
            auto* asked = static_cast<CameraPreset*>(data);
            askedModes.push_back(asked->mode);
            const int32_t mode = asked->mode;
            *asked = preset;
            asked->mode = mode;
        }
        return 1;
    }
    bool Handles(MessageId id) const {
        return id == zvOrientation || id == zvCamModeOverride || (id == zvCamMode && answersCamMode);
    }

    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    CameraPreset preset{0, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 10.0f, 15.0f, 1, 1, {0, 0}};
    bool answersCamMode = true;
    int32_t overrideMode = -1;
    std::vector<int32_t> askedModes;
};

class HeldKeys : public Input {
public:
    void Init(Window*, bool) override {}
    void Update(float) override {}
    bool WasPressed(KeyCode) override { return false; }
    bool IsDown(KeyCode code) override { return held.count(code) != 0; }
    void OnCharacter(uint32_t) override {}
    std::set<KeyCode> held;
};

Quaternion Yaw(float radians) {
    return {0.0f, std::sin(radians * 0.5f), 0.0f, std::cos(radians * 0.5f)};
}

void ExpectVec(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTol);
    EXPECT_NEAR(actual.y, expected.y, kTol);
    EXPECT_NEAR(actual.z, expected.z, kTol);
}

// The angle between two orientations, in radians.
float AngleBetween(const Quaternion& a, const Quaternion& b) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(dot, 1.0f));
}

class EntityCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher.Add(&entity, 0x100);
        dispatcher.AddWithNewHandle(&camera);
        camera.SetViewEntity(0x100);
    }
    void TearDown() override {
        dispatcher.Unregister(&camera);
        dispatcher.Unregister(&entity);
        SetActiveInput(nullptr);
    }
    void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) camera.HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    }

    ClientNetDispatcher dispatcher;
    PosedEntity entity;
    zvEntityCamera camera;
};

TEST_F(EntityCameraTest, ModeKeysOfTheMainCameraLaterKeyWins) {
    HeldKeys keys;
    SetActiveInput(&keys);
    camera.SetMain(true);
    struct Case {
        std::set<KeyCode> held;
        int32_t mode;
    };
    const Case cases[] = {
        {{0x3B}, 0},        {{0x43}, 8},  {{0x44}, 9},        {{0x57}, 10}, {{0x58}, 11},
        {{0x2D}, 13},       {{0x3D, 0x57}, 10},  // F3 and F11 together
        {{0x2D, 0x3B}, 13}, {{}, 13},            // nothing held keeps the mode
    };
    for (const Case& c : cases) {
        keys.held = c.held;
        float dt = 0.016f;
        camera.HandleMessage(zvUserInput, &dt, sizeof(dt), 0);
        EXPECT_EQ(camera.Mode(), c.mode);
    }
    camera.SetMain(false);
    keys.held = {0x3B};
    float dt = 0.016f;
    camera.HandleMessage(zvUserInput, &dt, sizeof(dt), 0);
    EXPECT_EQ(camera.Mode(), 13) << "only the main camera reads the keys";
}

TEST_F(EntityCameraTest, SettledAttachedPresetSitsBehindTheLookPoint) {
    // Follow rate 15 at 1/60 s closes the whole angle every frame.
    Step(1.0f / 60.0f);
    ExpectVec(camera.LookPoint(), {0.0f, 5.0f, 0.0f});
    ExpectVec(camera.position, {0.0f, 5.0f, -10.0f});
    EXPECT_NEAR(AngleBetween(camera.orientation, {0, 0, 0, 1}), 0.0f, 1e-3f);
    ASSERT_FALSE(entity.askedModes.empty());
    EXPECT_EQ(entity.askedModes.back(), 0);
}

TEST_F(EntityCameraTest, FollowRateClosesAFractionOfTheAnglePerFrame) {
    entity.orientation = Yaw(1.0f);
    struct Case {
        float rate;
        float remaining;  // share of the angle left after one frame of 1/60 s
    };
    const Case cases[] = {{1.0f, 14.0f / 15.0f}, {7.5f, 0.5f}, {15.0f, 0.0f}, {40.0f, 0.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        camera.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        entity.preset.followRate = c.rate;
        Step(1.0f / 60.0f);
        EXPECT_NEAR(AngleBetween(camera.orientation, entity.orientation), c.remaining * 1.0f, 1e-3f) << c.rate;
    }
}

TEST_F(EntityCameraTest, FrameOfTheFollow) {
    // The entity at (10, 0, 0) turned a quarter right and pitched; the preset's offset is in the
    // follow frame.
    Quaternion pitched = Yaw(1.5707964f);
    pitched.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, -0.5f);
    entity.position = {10.0f, 0.0f, 0.0f};
    entity.orientation = pitched;
    entity.preset.offset = {0.0f, 0.0f, 2.0f};
    struct Case {
        int32_t mode;
        uint8_t attached;
        Vec3 lookPoint;
        Vec3 position;
        Vec3 forward;  // the camera's forward axis
    };
    const Vec3 forward = Matrix4::FromQuaternion(pitched).RotateVector({0.0f, 0.0f, 2.0f});
    const Vec3 nose = Vec3::Scale(forward, 0.5f);
    const Case cases[] = {
        // Turns with the entity in full.
        {0, 1, Vec3::Add({10, 0, 0}, forward), Vec3::Add(Vec3::Add({10, 0, 0}, forward), Vec3::Scale(forward, -5.0f)),
         nose},
        // Heading only: the frame is level and faces the entity's back (-x), so the offset lies
        // behind the entity and the unturned camera sits beyond it, looking back at its front.
        {0, 0, {8, 0, 0}, {18, 0, 0}, {-1, 0, 0}},
        // The camera's own preset in the world frame: the entity's turn does not count.
        {11, 1, {10, 0, 2}, {10, 0, -8}, {0, 0, 1}},
        {11, 0, {10, 0, -2}, {10, 0, 8}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " attached " << int(c.attached));
        entity.preset.attached = c.attached;
        camera.SetMode(c.mode);
        camera.OwnPreset() = entity.preset;
        camera.OwnPreset().followRate = 15.0f;
        Step(1.0f / 60.0f);
        ExpectVec(camera.LookPoint(), c.lookPoint);
        ExpectVec(camera.position, c.position);
        ExpectVec(Matrix4::FromQuaternion(camera.orientation).RotateVector({0, 0, 1}), c.forward);
    }
}

TEST_F(EntityCameraTest, ModesThatPlaceTheCameraInTheEntity) {
    entity.position = {3.0f, 4.0f, 5.0f};
    entity.orientation = Yaw(0.7f);
    struct Case {
        int32_t mode;
        bool answers;
    };
    // Mode 12, and an entity that does not answer zvCamMode.
    const Case cases[] = {{kCameraModeInEntity, true}, {2, false}};
    for (const Case& c : cases) {
        camera.position = {0, 0, 0};
        camera.orientation = {0, 0, 0, 1};
        camera.SetMode(c.mode);
        entity.answersCamMode = c.answers;
        entity.askedModes.clear();
        Step(0.016f);
        ExpectVec(camera.position, entity.position);
        EXPECT_NEAR(AngleBetween(camera.orientation, entity.orientation), 0.0f, 1e-3f);
    }
    entity.answersCamMode = true;
    camera.SetMode(kCameraModeInEntity);
    entity.askedModes.clear();
    Step(0.016f);
    EXPECT_TRUE(entity.askedModes.empty()) << "mode 12 has no preset in the entity's table";
}

TEST_F(EntityCameraTest, LookAtModeTurnsInPlace) {
    camera.position = {0.0f, 0.0f, -10.0f};
    entity.position = {10.0f, 0.0f, -10.0f};
    // The entity overrides any mode with 9 (a wreck).
    camera.SetMode(1);
    entity.overrideMode = kCameraModeLookAt;
    Step(0.016f);
    ExpectVec(camera.position, {0.0f, 0.0f, -10.0f});
    ExpectVec(Matrix4::FromQuaternion(camera.orientation).RotateVector({0, 0, 1}), {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(camera.Mode(), 1) << "the override holds for the frame only";

    // At the entity's own position, and straight above it: no direction is normalised from
    // nothing, and the result is a proper rotation.
    const Quaternion before = camera.orientation;
    entity.position = camera.position;
    Step(0.016f);
    EXPECT_FLOAT_EQ(camera.orientation.w, before.w);
    entity.position = {0.0f, 50.0f, -10.0f};
    Step(0.016f);
    ExpectVec(Matrix4::FromQuaternion(camera.orientation).RotateVector({0, 0, 1}), {0.0f, 1.0f, 0.0f});
    EXPECT_FALSE(std::isnan(camera.orientation.x));
}

TEST_F(EntityCameraTest, NoEntityOrFreeCameraLeavesThePose) {
    struct Case {
        uint32_t handle;
        int32_t mode;
    };
    const Case cases[] = {{0x999, 0}, {0x100, kCameraModeFree}};
    for (const Case& c : cases) {
        camera.SetViewEntity(c.handle);
        camera.SetMode(c.mode);
        camera.position = {1.0f, 2.0f, 3.0f};
        camera.orientation = Yaw(0.3f);
        Step(0.016f);
        ExpectVec(camera.position, {1.0f, 2.0f, 3.0f});
        EXPECT_NEAR(AngleBetween(camera.orientation, Yaw(0.3f)), 0.0f, 1e-4f);
    }
}

}  // namespace

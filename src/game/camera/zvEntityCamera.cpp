/*
 * Drives the client's game camera each update from its view entity. OnUserInput lets only the main
 * camera change mode_ from held mode keys. OnUpdate sizes the main camera's viewport and looks up
 * the view entity unless the mode is free. It asks the entity for its pose and a mode override,
 * picks a preset, then looks at the entity, snaps into it, or eases toward the preset through
 * Follow. The main camera finally moves the sound listener to the result.
 */
#include "game/camera/zvEntityCamera.h"

#include <cmath>

#include "audio/Audio.h"
#include "core/EntityDispatcher.h"
#include "engine/zvEngine.h"
#include "input/Input.h"
#include "render/Video.h"

namespace {

// Scan codes of the mode keys in the order they are tested; a later held key wins.
struct ModeKey {
    KeyCode key;
    int32_t mode;
};
constexpr ModeKey kModeKeys[] = {
    {0x3B, 0}, {0x3C, 1}, {0x3D, 2}, {0x3E, 3}, {0x3F, 4}, {0x40, 5}, {0x41, 6},
    {0x42, 7}, {0x43, 8}, {0x44, 9}, {0x57, 10}, {0x58, 11}, {0x2D, kCameraModeFree},
};

// Turns follow rate times dt into the slerp fraction. Example: rate 1 and dt 0.05 give 0.2; from
// dt 0.25 on, the fraction clamps to 1 and the camera snaps to its target.
constexpr float kFollowRateScale = 4.0f;
// Below this length a direction has no usable orientation.
constexpr float kMinDirectionLength = 1e-6f;

float Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

bool BasisFromDirection(const Vec3& d, Matrix4& out) {
    if (Length(d) < kMinDirectionLength) return false;
    Vec3 forward = d;
    forward.Normalise();
    // The right axis is cross(world up, forward). Example: d = (0, 0, 5) gives forward (0, 0, 1),
    // right (1, 0, 0) and up (0, 1, 0), the identity rows.
    Vec3 right = Vec3::Cross({0.0f, 1.0f, 0.0f}, forward);
    // A d parallel to world up makes the cross product vanish, so a fixed right axis is used
    // instead.
    if (Length(right) < kMinDirectionLength) {
        right = {1.0f, 0.0f, 0.0f};
    } else {
        right.Normalise();
    }
    const Vec3 up = Vec3::Cross(forward, right);
    const Vec3 rows[3] = {right, up, forward};
    // Only the upper 3 by 3 block is written, so callers start from an identity to keep the rest
    // clean.
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = rows[r].x;
        out.m[r][1] = rows[r].y;
        out.m[r][2] = rows[r].z;
    }
    return true;
}

const EntityClassInfo& zvEntityCamera::Info() {
    // Built once; the message id comes from the class name.
    static const EntityClassInfo info{"zvEntityCamera", MessageIdFromName("zvEntityCamera")};
    return info;
}

zvEntityCamera::zvEntityCamera() {
    // Input and update messages reach the two handlers below. The own preset starts like a missing
    // preset file's defaults: zero offset, identity rotation, distance 10, follow rate 1, both
    // flags set.
    RegisterHandler<&zvEntityCamera::OnUserInput>(zvUserInput);
    RegisterHandler<&zvEntityCamera::OnUpdate>(zvUpdate);
    ownPreset_.mode = 0;
    ownPreset_.offset = {0.0f, 0.0f, 0.0f};
    ownPreset_.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    ownPreset_.distance = 10.0f;
    ownPreset_.followRate = 1.0f;
    ownPreset_.viewEntity = 1;
    ownPreset_.attached = 1;
}

uint32_t zvEntityCamera::OnUserInput(float*) {
    // Every path returns 1. Cameras other than the main one never read keys, and mode_ changes
    // only while a listed key is down.
    if (!main_) return 1;
    Input* input = ActiveInput();
    if (input == nullptr) return 1;
    for (const ModeKey& key : kModeKeys) {
        if (input->IsDown(key.key)) mode_ = key.mode;
    }
    return 1;
}

MessageReceiver* zvEntityCamera::FindViewEntity() const {
    EntityDispatcher* dispatcher = Owner();
    return dispatcher != nullptr ? dispatcher->FindByHandle(viewEntity_) : nullptr;
}

void zvEntityCamera::LookAt(const Vec3& point) {
    Matrix4 basis = Matrix4::Identity();
    if (BasisFromDirection(Vec3::Sub(point, position), basis)) orientation = Quaternion::FromMatrix(basis);
}

uint32_t zvEntityCamera::OnUpdate(float* dt) {
    if (main_) {
        Video* video = Engine().GetVideo();
        if (video != nullptr) {
            // Set on every update, so the viewport follows back-buffer size changes.
            const int32_t rect[4] = {0, 0, video->BackBufferWidth(), video->BackBufferHeight()};
            SetViewport(rect);
        }
    }
    // In free mode no entity is looked up, so the pose, override and preset steps are skipped and
    // the camera is left where it is.
    MessageReceiver* entity = mode_ == kCameraModeFree ? nullptr : FindViewEntity();
    OrientationInfo pose{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    // An entity that does not answer the pose message leaves the camera unchanged this update.
    if (entity != nullptr && entity->HandleMessage(zvOrientation, &pose, sizeof(pose), 0)) {
        int32_t mode = mode_;
        // The entity may rewrite only the local copy. mode_ keeps its value, so an override lasts
        // for this update alone, and the reply is ignored.
        entity->HandleMessage(zvCamModeOverride, &mode, sizeof(mode), 0);

        // Zeroed with identity rotation. If the entity declines zvCamMode, answered stays false
        // and the camera snaps into the entity.
        CameraPreset preset{};
        preset.mode = mode;
        preset.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        bool answered = false;
        if (mode == kCameraModeOwnEntityFrame || mode == kCameraModeOwnWorldFrame) {
            // The own preset is copied whole, but the mode chosen this update is kept.
            preset = ownPreset_;
            preset.mode = mode;
            answered = true;
        } else if (mode >= 0 && mode < kEntityPresetModes && mode != kCameraModeLookAt) {
            // Only the entity's ten presets are asked for; every other mode, 12 among them, puts
            // the camera in the entity.
            answered = entity->HandleMessage(zvCamMode, &preset, sizeof(preset), 0) != 0;
        }
        if (mode == kCameraModeLookAt) {
            // Only the entity's position is used: the camera keeps its position and only turns.
            LookAt(pose.position);
        } else if (!answered) {
            // Reached for mode 12, for modes outside 0 to 13, and for preset modes the entity
            // declined.
            position = pose.position;
            orientation = pose.orientation;
        } else {
            Follow(pose.position, pose.orientation, preset, mode, *dt);
        }
    }
    // Runs after the camera has moved, so the listener matches this update's pose.
    if (main_) UpdateListener();
    return 1;
}

void zvEntityCamera::Follow(const Vec3& entityPosition, const Quaternion& entityOrientation,
                            const CameraPreset& preset, int32_t mode, float dt) {
    Matrix4 frame = Matrix4::Identity();
    // Mode 11 takes the world frame. Every other mode takes the entity's rotation.
    if (mode != kCameraModeOwnWorldFrame) frame = Matrix4::FromQuaternion(entityOrientation);
    if (!preset.attached) {
        // Only the heading turns the frame: its forward axis is the entity's backward axis laid
        // flat, so a preset with no turn of its own looks back at the entity's front. An entity
        // pointing straight up keeps its full frame.
        Vec3 v = Vec3::RotateByMatrix({0.0f, 0.0f, -1.0f}, frame);
        // Dropping the vertical part keeps only the heading.
        v.y = 0.0f;
        BasisFromDirection(v, frame);
    }
    float t = preset.followRate * dt * kFollowRateScale;
    // Clamped to 0..1, so a negative rate freezes the turn and a large rate or dt jumps straight
    // to the target.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const Quaternion target = Quaternion::Multiply(preset.rotation, Quaternion::FromMatrix(frame));
    // The orientation eases from its current value, while the position below is rebuilt from the
    // eased orientation, so the camera swings around the look point as it turns.
    const Quaternion turned = orientation.Slerp(target, t);
    // The preset offset is turned into the follow frame and added to the entity's position.
    lookPoint_ = Vec3::Add(entityPosition, Vec3::RotateByMatrix(preset.offset, frame));
    // Example: distance 10 with an identity turned orientation gives back = (0, 0, -10); a look
    // point of (0, 5, 0) puts the camera at (0, 5, -10).
    const Vec3 back = Vec3::RotateByMatrix({0.0f, 0.0f, -preset.distance}, Matrix4::FromQuaternion(turned));
    position = Vec3::Add(lookPoint_, back);
    orientation = turned;
}

void zvEntityCamera::UpdateListener() {
    Audio* audio = Engine().GetAudio();
    AudioListener* listener = audio != nullptr ? audio->Listener() : nullptr;
    if (listener == nullptr) return;
    listener->SetPosition(position);
    // The listener gets the conjugate of the camera's orientation, which for a unit quaternion is
    // its inverse rotation.
    listener->SetOrientation(orientation.Conjugate());
}

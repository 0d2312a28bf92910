// The client's game camera: a Camera that is also an entity of the client dispatcher. Every
// update it follows its view entity (the local chopper) in one of fourteen modes:
//   0 to 8   the view entity's camera preset of that number (asked with zvCamMode)
//   9        stays where it is and turns to look at the entity
//   10, 11   the camera's own preset, in the entity's frame (10) or the world's (11)
//   12       exactly at the entity's position and orientation
//   13       free camera: the update leaves it alone (the client application moves it)
// A preset's offset and rotation are taken in its follow frame: the entity's own frame for an
// attached preset; for one that is not attached, the level frame whose forward axis is the
// entity's backward direction, so such a preset needs a half turn of its own to look ahead.
// The entity may replace the mode for one frame (zvCamModeOverride: a wreck asks for 9). The
// main camera (the client application's) reads the mode keys F1 to F12 and X, covers the whole
// back buffer and places the sound listener.
#pragma once

#include <cstdint>

#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "render/Camera.h"

inline constexpr int32_t kCameraModeLookAt = 9;
inline constexpr int32_t kCameraModeOwnEntityFrame = 10;
inline constexpr int32_t kCameraModeOwnWorldFrame = 11;
inline constexpr int32_t kCameraModeInEntity = 12;
inline constexpr int32_t kCameraModeFree = 13;
// Modes whose preset comes from the view entity's table of presets.
inline constexpr int32_t kEntityPresetModes = 10;

class zvEntityCamera : public Camera, public Receiver<zvEntityCamera> {
public:
    static const EntityClassInfo& Info();

    zvEntityCamera();

    uint32_t OnUserInput(float* dt);
    uint32_t OnUpdate(float* dt);

    // The follow step on its own, for a known entity pose and preset (step 7 and 8 of the update).
    void Follow(const Vec3& position, const Quaternion& orientation, const CameraPreset& preset, int32_t mode,
                float dt);

    void SetViewEntity(uint32_t handle) { viewEntity_ = handle; }
    uint32_t ViewEntity() const { return viewEntity_; }
    int32_t Mode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    CameraPreset& OwnPreset() { return ownPreset_; }
    const Vec3& LookPoint() const { return lookPoint_; }
    void SetMain(bool main) { main_ = main ? 1 : 0; }
    bool IsMain() const { return main_ != 0; }

private:
    // The dispatcher's receiver under the view entity's handle, or null.
    MessageReceiver* FindViewEntity() const;
    // Turns to look at the point; a point at the camera's own position leaves it as it is.
    void LookAt(const Vec3& point);
    void UpdateListener();

    uint32_t viewEntity_ = 0;
    Vec3 lookPoint_{0.0f, 0.0f, 0.0f};
    int32_t mode_ = 0;
    CameraPreset ownPreset_{};
    uint8_t main_ = 0;
};

// The rotation whose third row is the direction d, with the right axis normalise(cross(up, d))
// and the up axis cross(d, right). False, with the matrix untouched, when d has no length; a d
// along the world's up axis takes (1, 0, 0) as its right axis.
bool BasisFromDirection(const Vec3& d, Matrix4& out);

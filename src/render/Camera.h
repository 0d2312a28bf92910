// Cameras: what a scene draw needs to know about the viewer. The viewport, the pose (position,
// orientation, scale), the projection settings, the view and projection matrices and the six
// world-space frustum planes for culling, with a box test and the projection of a world point to
// viewport pixels. The owner writes the pose and settings and calls Update before drawing or
// culling; the visibility scene culls with it, renderers read its matrices, and the game's entity
// camera derives from it.
#pragma once

#include <cstdint>

#include "core/Math3D.h"

// a·x + b·y + c·z − w ≥ 0 in front; (a, b, c) has length 1.
struct FrustumPlane {
    float a, b, c, w;
};

enum FrustumPlaneIndex : int {
    kPlaneNear = 0,
    kPlaneFar = 1,
    kPlaneLeft = 2,
    kPlaneRight = 3,
    kPlaneTop = 4,
    kPlaneBottom = 5,
};

inline constexpr uint32_t kCameraOrthographic = 1;

class Camera {
public:
    // Viewport zero, both matrices identity, then the defaults of Reset.
    Camera();
    virtual ~Camera() = default;

    // Clamped to 1 to 150 degrees (in radians).
    virtual void SetFov(float radians);

    // Near 1, view distance 8192, field of view 75 degrees, view matrix recomputed, pose at the
    // origin with identity orientation and unit scale, perspective.
    void Reset();
    void SetNearPlane(float distance) { nearDistance = distance; }
    // Stores d and the level-of-detail distances d × 0.375, d / 3, d / 4, d / 6, d / 8.
    void SetViewDistance(float d);
    // left, top, right, bottom in pixels.
    void SetViewport(const int32_t rect[4]);
    // Recomputes the view matrix, then the projection matrix, then the frustum planes.
    void Update();
    // False when the box lies wholly behind one of the six planes.
    bool IsBoxVisible(const Vec3& centre, const Vec3& halfExtents) const;
    // The point's position in viewport pixels from the viewport's top-left corner.
    void ProjectPoint(float& x, float& y, const Vec3& point) const;

    float ViewDistance() const { return viewDistance; }
    float Fov() const { return fov; }

    int32_t viewport[4] = {0, 0, 0, 0};
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    float fov = 0.0f;
    float nearDistance = 1.0f;
    float viewDistance = 8192.0f;
    // Level-of-detail distances for the camera's users, kept in step with the view distance.
    float lodDistances[5] = {};
    FrustumPlane planes[6] = {};
    Matrix4 projection{};
    Matrix4 view{};
    uint32_t flags = 0;
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;

private:
    void UpdateView();
    // The projection with the given far distance.
    Matrix4 Projection(float farDistance) const;
    float Aspect() const;
};

// Left-handed perspective and orthographic projections (depth 0 at the near plane, 1 at the far).
Matrix4 PerspectiveFovLH(float fov, float aspect, float nearDistance, float farDistance);
Matrix4 OrthoLH(float width, float height, float nearDistance, float farDistance);

/*
 * Builds a camera's view and projection matrices and its six culling planes from its position,
 * orientation, scale, field of view and viewport. Update must run after the pose or the settings
 * change. It rebuilds the view, a rendering projection that reaches 100 times the view distance,
 * and culling planes that stop at the view distance; IsBoxVisible and ProjectPoint read what it
 * stored. Points are row vectors, the translation sits in the fourth row, and depth runs from 0 at
 * near to 1 at far.
 */
#include "render/Camera.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// One degree and 150 degrees, the limits SetFov clamps to.
constexpr float kMinFov = kPi / 180.0f;
constexpr float kMaxFov = 150.0f * kPi / 180.0f;
constexpr float kDefaultFov = 1.308997f;  // 75 degrees
constexpr float kProjectionFarFactor = 100.0f;
constexpr float kOrthoFarFactor = 10000.0f;

FrustumPlane Normalised(float a, float b, float c, float w) {
    const float length = std::sqrt(a * a + b * b + c * c);
    // A degenerate plane is kept as it is rather than divided by a zero length.
    if (length == 0.0f) return {a, b, c, w};
    return {a / length, b / length, c / length, w / length};
}

}  // namespace

Matrix4 PerspectiveFovLH(float fov, float aspect, float nearDistance, float farDistance) {
    const float yScale = 1.0f / std::tan(fov * 0.5f);
    const float xScale = yScale / aspect;
    // After the divide by w, which m[2][3] makes equal to z, z = near lands on depth 0 and z = far
    // on depth 1. A 90-degree fov gives yScale 1.
    const float q = farDistance / (farDistance - nearDistance);
    Matrix4 m{};
    m.m[0][0] = xScale;
    m.m[1][1] = yScale;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -nearDistance * q;
    return m;
}

Matrix4 OrthoLH(float width, float height, float nearDistance, float farDistance) {
    Matrix4 m{};
    m.m[0][0] = 2.0f / width;
    m.m[1][1] = 2.0f / height;
    // Depth is (z - near) / (far - near), 0 at near and 1 at far, with w staying 1.
    m.m[2][2] = 1.0f / (farDistance - nearDistance);
    m.m[3][2] = nearDistance / (nearDistance - farDistance);
    m.m[3][3] = 1.0f;
    return m;
}

Camera::Camera() {
    projection = Matrix4::Identity();
    view = Matrix4::Identity();
    Reset();
}

void Camera::Reset() {
    nearDistance = 1.0f;
    SetViewDistance(8192.0f);
    SetFov(kDefaultFov);
    UpdateView();
    position = {0.0f, 0.0f, 0.0f};
    orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    scale = {1.0f, 1.0f, 1.0f};
    flags &= ~kCameraOrthographic;
}

void Camera::SetFov(float radians) {
    if (radians < kMinFov) radians = kMinFov;
    if (radians > kMaxFov) radians = kMaxFov;
    fov = radians;
}

void Camera::SetViewDistance(float d) {
    viewDistance = d;
    // With the default 8192 these come out as 3072, about 2731, 2048, about 1365 and 1024.
    lodDistances[0] = d * 0.375f;
    lodDistances[1] = d * 0.33333334f;
    lodDistances[2] = d * 0.25f;
    lodDistances[3] = d * 0.16666667f;
    lodDistances[4] = d * 0.125f;
}

void Camera::SetViewport(const int32_t rect[4]) {
    // Holds left, top, right and bottom edges; Aspect and ProjectPoint use only their differences.
    for (int i = 0; i < 4; ++i) viewport[i] = rect[i];
}

void Camera::UpdateView() {
    Matrix4 s = Matrix4::Identity();
    s.m[0][0] = scale.x;
    s.m[1][1] = scale.y;
    s.m[2][2] = scale.z;
    // The rigid inverse of the pose: transposed rotation, translation -(t·r0, t·r1, t·r2).
    const Matrix4 pose = Matrix4::FromQuaternion(orientation);
    Matrix4 inverse = pose.Transpose();
    for (int j = 0; j < 3; ++j) {
        inverse.m[3][j] = -(position.x * pose.m[j][0] + position.y * pose.m[j][1] + position.z * pose.m[j][2]);
    }
    // Transposing moved the pose's fourth row into the fourth column; clearing it keeps the
    // inverse affine.
    inverse.m[0][3] = inverse.m[1][3] = inverse.m[2][3] = 0.0f;
    inverse.m[3][3] = 1.0f;
    view = Matrix4::Multiply(s, inverse);
}

float Camera::Aspect() const {
    const int32_t width = viewport[2] - viewport[0];
    const int32_t height = viewport[3] - viewport[1];
    // A viewport without height (not set yet) would give a projection of non-numbers.
    if (height == 0) return 1.0f;
    // For example a viewport of {0, 0, 800, 600} gives about 1.333.
    return static_cast<float>(width) / static_cast<float>(height);
}

Matrix4 Camera::Projection(float farDistance) const {
    // The orthographic projection ignores farDistance and the fov, and its depth starts at 0.
    if (flags & kCameraOrthographic) return OrthoLH(orthoWidth, orthoHeight, 0.0f, viewDistance * kOrthoFarFactor);
    return PerspectiveFovLH(fov, Aspect(), nearDistance, farDistance);
}

void Camera::Update() {
    UpdateView();
    projection = Projection(viewDistance * kProjectionFarFactor);
    // Culling uses the view distance as its far plane, so objects between it and the render
    // projection's far plane are culled. An orthographic camera culls with the render projection
    // itself.
    const Matrix4 culling = (flags & kCameraOrthographic) ? projection : Projection(viewDistance);
    const Matrix4 c = Matrix4::Multiply(view, culling);
    // Column k plus sign times column j of C, with the fourth row negated as the distance.
    auto combine = [&c](int k, float sign, int j) {
        return Normalised(c.m[0][k] + sign * c.m[0][j], c.m[1][k] + sign * c.m[1][j], c.m[2][k] + sign * c.m[2][j],
                          -(c.m[3][k] + sign * c.m[3][j]));
    };
    // A point is inside when a x + b y + c z >= w holds for every plane. The near plane is column
    // 2 alone because depth 0, not -w, marks near in this depth range.
    planes[kPlaneNear] = Normalised(c.m[0][2], c.m[1][2], c.m[2][2], -c.m[3][2]);
    planes[kPlaneFar] = combine(3, -1.0f, 2);
    planes[kPlaneLeft] = combine(3, 1.0f, 0);
    planes[kPlaneRight] = combine(3, -1.0f, 0);
    planes[kPlaneTop] = combine(3, -1.0f, 1);
    planes[kPlaneBottom] = combine(3, 1.0f, 1);
}

bool Camera::IsBoxVisible(const Vec3& centre, const Vec3& halfExtents) const {
    for (const FrustumPlane& p : planes) {
        const float distance = p.a * centre.x + p.b * centre.y + p.c * centre.z - p.w;
        const float radius =
            std::fabs(p.a * halfExtents.x) + std::fabs(p.b * halfExtents.y) + std::fabs(p.c * halfExtents.z);
        // A box is rejected only when it lies wholly behind one plane, its projected half extents
        // giving its reach toward that plane. A box near a frustum corner can pass every plane
        // while lying outside, so a visible box is never rejected but an invisible one may be
        // kept.
        if (-radius >= distance) return false;
    }
    return true;
}

void Camera::ProjectPoint(float& x, float& y, const Vec3& point) const {
    // Uses the rendering projection from the last Update.
    const Matrix4 m = Matrix4::Multiply(view, projection);
    const float px = point.x * m.m[0][0] + point.y * m.m[1][0] + point.z * m.m[2][0] + m.m[3][0];
    const float py = point.x * m.m[0][1] + point.y * m.m[1][1] + point.z * m.m[2][1] + m.m[3][1];
    const float pw = point.x * m.m[0][3] + point.y * m.m[1][3] + point.z * m.m[2][3] + m.m[3][3];
    const float width = static_cast<float>(viewport[2] - viewport[0]);
    const float height = static_cast<float>(viewport[3] - viewport[1]);
    // A point on the camera plane gives w = 0 and is used undivided.
    const float nx = pw != 0.0f ? px / pw : px;
    const float ny = pw != 0.0f ? py / pw : py;
    // Pixels relative to the viewport's top-left corner, with y running downward: nx -1 gives 0
    // and nx 0 gives half the width. The viewport's offset is not added.
    x = (1.0f + nx) * width * 0.5f;
    y = (1.0f - ny) * height * 0.5f;
}

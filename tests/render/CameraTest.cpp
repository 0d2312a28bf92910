// The camera: its defaults and clamps, the projection's far plane against the culling distance,
// the box test against the six planes, and points projected to viewport pixels, all checked
// against values worked out from the field of view and the pose.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Camera.h"

namespace {

constexpr float kDegree = 3.14159265358979f / 180.0f;

Camera ViewportCamera(int32_t left = 0, int32_t top = 0, int32_t right = 800, int32_t bottom = 600) {
    Camera camera;
    const int32_t rect[4] = {left, top, right, bottom};
    camera.SetViewport(rect);
    camera.Update();
    return camera;
}

TEST(Camera, Defaults) {
    Camera camera;
    EXPECT_FLOAT_EQ(camera.nearDistance, 1.0f);
    EXPECT_FLOAT_EQ(camera.ViewDistance(), 8192.0f);
    const float lod[5] = {3072.0f, 2730.6667f, 2048.0f, 1365.3334f, 1024.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(camera.lodDistances[i], lod[i]) << i;
    EXPECT_FLOAT_EQ(camera.Fov(), 1.308997f);
    EXPECT_EQ(camera.flags & kCameraOrthographic, 0u);
    EXPECT_EQ(camera.orientation.w, 1.0f);
    EXPECT_EQ(camera.scale.y, 1.0f);
    EXPECT_EQ(camera.viewport[2], 0);
    // A camera updated before it has a viewport still has a usable projection.
    camera.Update();
    EXPECT_TRUE(std::isfinite(camera.projection.m[0][0]));
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f}));
}

TEST(Camera, FieldOfViewIsClampedToOneTo150Degrees) {
    struct Case {
        float degrees;
        float stored;
    };
    for (const Case c : {Case{0.5f, 1.0f}, Case{170.0f, 150.0f}, Case{75.0f, 75.0f}, Case{-20.0f, 1.0f}}) {
        Camera camera;
        camera.SetFov(c.degrees * kDegree);
        EXPECT_NEAR(camera.Fov(), c.stored * kDegree, 1e-6f) << c.degrees;
    }
}

TEST(Camera, CullsAtTheViewDistanceWhileDepthReachesAHundredTimesFarther) {
    Camera camera = ViewportCamera();
    camera.SetViewDistance(1000.0f);
    camera.Update();
    const float lod[5] = {375.0f, 333.33334f, 250.0f, 166.66667f, 125.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(camera.lodDistances[i], lod[i]) << i;

    EXPECT_FALSE(camera.IsBoxVisible({0.0f, 0.0f, 1500.0f}, {100.0f, 100.0f, 100.0f}));
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 0.0f, 800.0f}, {100.0f, 100.0f, 100.0f}));
    // Straddling the far plane, or the near plane, is visible.
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 0.0f, 1050.0f}, {100.0f, 100.0f, 100.0f}));
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({0.0f, 0.0f, -10.0f}, {2.0f, 2.0f, 2.0f}));
    EXPECT_NEAR(camera.planes[kPlaneFar].c, -1.0f, 1e-6f);
    EXPECT_NEAR(camera.planes[kPlaneFar].w, -1000.0f, 1e-2f);

    // The projection's depth: 0 at the near plane, 1 at 100000.
    const Matrix4& p = camera.projection;
    auto depth = [&p](float z) { return (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3]); };
    EXPECT_NEAR(depth(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(100000.0f), 1.0f, 1e-5f);
    EXPECT_LT(depth(99000.0f), 1.0f);
}

TEST(Camera, SidePlanesFollowTheFieldOfViewAndAspect) {
    Camera camera = ViewportCamera();
    camera.SetFov(90.0f * kDegree);
    camera.Update();
    // At distance 100 the view reaches y = ±100 and x = ±100 × 800 / 600.
    const float halfWidth = 100.0f * 800.0f / 600.0f;
    EXPECT_TRUE(camera.IsBoxVisible({halfWidth + 0.9f, 0.0f, 100.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({halfWidth + 2.0f, 0.0f, 100.0f}, {1.0f, 0.1f, 0.1f}));
    EXPECT_FALSE(camera.IsBoxVisible({-halfWidth - 2.0f, 0.0f, 100.0f}, {1.0f, 0.1f, 0.1f}));
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 100.5f, 100.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({0.0f, 102.0f, 100.0f}, {0.1f, 1.0f, 0.1f}));
    EXPECT_FALSE(camera.IsBoxVisible({0.0f, -102.0f, 100.0f}, {0.1f, 1.0f, 0.1f}));
}

TEST(Camera, PointsProjectToViewportPixels) {
    // Pixels are counted from the viewport's own corner, whatever its left and top.
    for (const Camera& camera : {ViewportCamera(), ViewportCamera(100, 50, 900, 650)}) {
        float x = 0.0f;
        float y = 0.0f;
        camera.ProjectPoint(x, y, {0.0f, 0.0f, 50.0f});
        EXPECT_NEAR(x, 400.0f, 1e-3f);
        EXPECT_NEAR(y, 300.0f, 1e-3f);

        // Off the axis: x' = (1 + x · xScale / z) × width / 2 with yScale = 1 / tan(fov / 2).
        const float yScale = 1.0f / std::tan(1.308997f * 0.5f);
        const float xScale = yScale * 600.0f / 800.0f;
        camera.ProjectPoint(x, y, {10.0f, 5.0f, 50.0f});
        EXPECT_NEAR(x, (1.0f + 10.0f * xScale / 50.0f) * 400.0f, 1e-2f);
        EXPECT_NEAR(y, (1.0f - 5.0f * yScale / 50.0f) * 300.0f, 1e-2f);
    }
}

TEST(Camera, PoseMovesAndTurnsTheView) {
    Camera camera = ViewportCamera();
    camera.position = {0.0f, 0.0f, -100.0f};
    // A quarter turn about y: the camera's forward (its third row) becomes +x.
    const float s = std::sin(45.0f * kDegree);
    camera.orientation = {0.0f, s, 0.0f, s};
    camera.Update();
    float x = 0.0f;
    float y = 0.0f;
    camera.ProjectPoint(x, y, {30.0f, 0.0f, -100.0f});
    EXPECT_NEAR(x, 400.0f, 1e-2f);
    EXPECT_NEAR(y, 300.0f, 1e-2f);
    EXPECT_TRUE(camera.IsBoxVisible({30.0f, 0.0f, -100.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({-30.0f, 0.0f, -100.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
}

TEST(Camera, OrthographicCullsAsFarAsItProjects) {
    Camera camera = ViewportCamera();
    camera.flags |= kCameraOrthographic;
    camera.orthoWidth = 200.0f;
    camera.orthoHeight = 150.0f;
    camera.SetViewDistance(1000.0f);
    camera.Update();
    EXPECT_NEAR(camera.projection.m[2][2], 1.0f / 10000000.0f, 1e-12f);
    EXPECT_TRUE(camera.IsBoxVisible({0.0f, 0.0f, 9999000.0f}, {10.0f, 10.0f, 10.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({0.0f, 0.0f, 10001000.0f}, {10.0f, 10.0f, 10.0f}));
    EXPECT_FALSE(camera.IsBoxVisible({120.0f, 0.0f, 50.0f}, {10.0f, 10.0f, 10.0f}));
    // Scale 2 makes everything twice as large on screen: x = 25 lands where 50 did.
    camera.scale = {2.0f, 2.0f, 2.0f};
    camera.Update();
    float x = 0.0f;
    float y = 0.0f;
    camera.ProjectPoint(x, y, {25.0f, 0.0f, 50.0f});
    EXPECT_NEAR(x, 400.0f + 50.0f / 100.0f * 400.0f, 1e-2f);
}

}  // namespace

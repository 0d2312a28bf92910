// The radar's geometry: its centre from the screen size and the radar frame, and where world
// points land on it for cameras facing different ways, including straight down.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/Hud.h"

namespace {

constexpr float kRadar = 128.0f;  // frame width and height
constexpr float kRadius = kRadar / 2.0f;

Quaternion Yaw(float radians) {
    return {0.0f, std::sin(radians / 2.0f), 0.0f, std::cos(radians / 2.0f)};
}

TEST(HudRadarTest, CentreFollowsTheScreenSize) {
    const struct {
        float width, height, radarWidth, radarHeight, x, y;
    } cases[] = {
        {800, 600, 128, 128, 800 - 64 - 4, 600 - 64 - 4},
        {1024, 768, 128, 128, 1024 - 68, 768 - 68},
        {640, 480, 129, 97, 640 - 64 - 4, 480 - 48 - 4},  // halves truncated
    };
    for (const auto& c : cases) {
        const HudPoint centre = Hud::RadarCentre(c.width, c.height, c.radarWidth, c.radarHeight);
        EXPECT_EQ(centre.x, c.x);
        EXPECT_EQ(centre.y, c.y);
    }
}

TEST(HudRadarTest, PointsLandRelativeToTheCameraHeading) {
    const Vec3 camera{100.0f, 50.0f, -200.0f};
    const HudPoint c = Hud::RadarCentre(800, 600, kRadar, kRadar);
    const struct {
        const char* what;
        Vec3 offset;
        float range;
        float yaw;
        float dx, dy;  // expected offset from the centre, in radar radii
    } cases[] = {
        {"ahead, no limit", {0, 0, 10000}, 1e7f, 0.0f, 0.0f, -2.0f},
        {"ahead, held in", {0, 0, 10000}, 4950.0f, 0.0f, 0.0f, -0.99f},
        {"right", {2500, 0, 0}, 1e7f, 0.0f, 0.5f, 0.0f},
        {"behind", {0, 0, -5000}, 1e7f, 0.0f, 0.0f, 1.0f},
        // Turned a quarter to the right (+x ahead): a point on +x is straight up.
        {"turned right", {5000, 0, 0}, 1e7f, 1.5707963f, 0.0f, -1.0f},
        {"turned right, +z on the left", {0, 0, 2500}, 1e7f, 1.5707963f, -0.5f, 0.0f},
    };
    for (const auto& k : cases) {
        const Vec3 point = Vec3::Add(camera, k.offset);
        const HudPoint p = Hud::RadarPoint(point, k.range, camera, Yaw(k.yaw), 800, 600, kRadar, kRadar);
        EXPECT_NEAR(p.x, c.x + k.dx * kRadius, 1e-3f) << k.what;
        EXPECT_NEAR(p.y, c.y + k.dy * kRadius, 1e-3f) << k.what;
    }
}

// Looking straight down the forward axis has no flat part: the heading comes from the camera's
// up axis and stays a unit vector.
TEST(HudRadarTest, CameraLookingStraightDownKeepsAHeading) {
    const float half = 0.70710678f;
    const Quaternion down{half, 0.0f, 0.0f, half};  // a quarter turn about x
    const Vec3 h = Hud::RadarHeading(down);
    EXPECT_FALSE(std::isnan(h.x) || std::isnan(h.z));
    EXPECT_NEAR(std::hypot(h.x, h.z), 1.0f, 1e-5f);
    EXPECT_EQ(h.y, 0.0f);
    const HudPoint p = Hud::RadarPoint({0, 0, 100}, 1e7f, {0, 0, 0}, down, 800, 600, kRadar, kRadar);
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
}

}  // namespace

namespace {

// The quota sits left of the level text; a level text wider than the 70 pixels the panel leaves
// pushes the quota left so the two never overlap.
TEST(HudScorePanelTest, QuotaStaysClearOfTheLevelText) {
    const struct {
        float levelWidth;
        float margin;
    } cases[] = {{40.0f, 80.0f}, {60.0f, 80.0f}, {61.0f, 81.0f}, {200.0f, 220.0f}};
    for (const auto& c : cases) {
        const float margin = Hud::QuotaRightMargin(c.levelWidth);
        EXPECT_EQ(margin, c.margin) << c.levelWidth;
        EXPECT_GE(margin, 10.0f + c.levelWidth + 10.0f);  // the quota ends 10 pixels before the level text starts
    }
}

}  // namespace

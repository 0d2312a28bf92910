#include "zvgen/DemoArrowModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "zvgen/MeshBuilder.h"
#include "zvgen/ZvmWriter.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSides = 8;
// Sizes in world units: the head from the tip (y 0) up to its rim, then the shaft above it.
constexpr float kHeadHeight = 70.0f;
constexpr float kHeadRadius = 48.0f;
constexpr float kShaftRadius = 18.0f;
constexpr float kShaftTop = 200.0f;
constexpr float kBandHeight = 16.0f;  // the white band round the top of the shaft

struct Rgb {
    float r, g, b;
};
constexpr Rgb kHeadColour{1.0f, 0.86f, 0.1f};
constexpr Rgb kShaftColour{1.0f, 0.55f, 0.06f};
constexpr Rgb kBandColour{1.0f, 1.0f, 0.94f};

// A light from above, to one side: faces turned to it are painted at full strength, the others
// darker, so the faces read as a solid even without scene lighting.
Vec3 LightDirection() {
    Vec3 light{0.45f, 0.8f, -0.4f};
    light.Normalise();
    return light;
}

Vec3 Ring(float radius, float y, int side) {
    const float angle = 2.0f * kPi * static_cast<float>(side) / static_cast<float>(kSides);
    return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

// One face, turned so its front looks along `outward`, in the colour shaded by its slope.
void Face(MeshBuilder& b, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& outward, const Rgb& colour) {
    Vec3 n = Vec3::Cross(Vec3::Sub(p1, p0), Vec3::Sub(p2, p0));
    const bool flip = n.x * outward.x + n.y * outward.y + n.z * outward.z < 0.0f;
    if (flip) n = Vec3::Scale(n, -1.0f);
    n.Normalise();
    const Vec3 light = LightDirection();
    const float lit = 0.55f + 0.45f * std::max(0.0f, n.x * light.x + n.y * light.y + n.z * light.z);
    auto channel = [lit](float c) { return static_cast<uint32_t>(std::clamp(c * lit, 0.0f, 1.0f) * 255.0f + 0.5f); };
    b.SetColour(Argb(channel(colour.r), channel(colour.g), channel(colour.b)));
    if (flip) {
        b.Triangle(p0, p2, p1);
    } else {
        b.Triangle(p0, p1, p2);
    }
}

// The side of an octagonal prism between two heights.
void Prism(MeshBuilder& b, float radius, float y0, float y1, const Rgb& colour) {
    for (int i = 0; i < kSides; ++i) {
        const Vec3 a0 = Ring(radius, y0, i);
        const Vec3 a1 = Ring(radius, y0, i + 1);
        const Vec3 c0 = Ring(radius, y1, i);
        const Vec3 c1 = Ring(radius, y1, i + 1);
        const Vec3 out = Ring(1.0f, 0.0f, i);
        const Vec3 mid = Vec3::Add(out, Ring(1.0f, 0.0f, i + 1));
        Face(b, a0, a1, c1, mid, colour);
        Face(b, a0, c1, c0, mid, colour);
    }
}

}  // namespace

MeshFile BuildArrowModel() {
    MeshBuilder b;
    b.SetMaterial(b.AddMaterial(kArrowShader));
    const int32_t group = b.BeginGroup("Arrow");
    const Vec3 tip{0.0f, 0.0f, 0.0f};
    const Vec3 up{0.0f, 1.0f, 0.0f};
    for (int i = 0; i < kSides; ++i) {
        // The head: eight faces from the rim down to the tip, and its flat top round the shaft.
        const Vec3 r0 = Ring(kHeadRadius, kHeadHeight, i);
        const Vec3 r1 = Ring(kHeadRadius, kHeadHeight, i + 1);
        const Vec3 s0 = Ring(kShaftRadius, kHeadHeight, i);
        const Vec3 s1 = Ring(kShaftRadius, kHeadHeight, i + 1);
        const Vec3 side = Vec3::Add(Ring(1.0f, -0.7f, i), Ring(1.0f, -0.7f, i + 1));
        Face(b, tip, r0, r1, side, kHeadColour);
        Face(b, s0, r0, r1, up, kHeadColour);
        Face(b, s0, r1, s1, up, kHeadColour);
        // The shaft's top cap.
        Face(b, {0.0f, kShaftTop, 0.0f}, Ring(kShaftRadius, kShaftTop, i), Ring(kShaftRadius, kShaftTop, i + 1), up,
             kBandColour);
    }
    Prism(b, kShaftRadius, kHeadHeight, kShaftTop - kBandHeight, kShaftColour);
    Prism(b, kShaftRadius, kShaftTop - kBandHeight, kShaftTop, kBandColour);
    b.AddNode("Arrow", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Arrow");
}

bool WriteDemoArrowModel(const std::filesystem::path& outDir, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(outDir / "Models", code);
    const std::filesystem::path target = outDir / "Models" / "Arrow.ZVM";
    if (!WriteZvm(SharedName(target.string().c_str()), BuildArrowModel())) {
        *error = "cannot write " + target.string();
        return false;
    }
    std::printf("zvgen: wrote the start-point arrow\n");
    return true;
}

/*
 * Builds the weapon and pickup meshes and paints their two textures procedurally, then writes them
 * all out. Each Build function starts a MeshBuilder, adds one material and one group, and calls
 * SetColour before each run of primitives so those shapes take that vertex colour; it then adds
 * one node at the origin and finishes under the model's name. WriteDemoWeaponModels gathers the
 * bullet, the bomb and five crates, writes each as a ZVM under Models, then renders the tracer and
 * pickup textures through Paint and writes them under Textures. It stops at the first failed
 * write.
 */
#include "zvgen/DemoWeaponModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "zvgen/DemoMeshes.h"
#include "zvgen/MeshBuilder.h"
#include "zvgen/ZvmWriter.h"
#include "zvgen/ZvtWriter.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint8_t kDxt5 = 10;
const Vec3 kAxisX{1.0f, 0.0f, 0.0f};
const Vec3 kAxisY{0.0f, 1.0f, 0.0f};
const Vec3 kAxisZ{0.0f, 0.0f, 1.0f};

// Tracers glow: added to the scene, unlit, not writing depth.
constexpr const char* kTracerShader = "zvParticle_Add.ZVS";
constexpr const char* kTracerTexture = "Tracer.ZVT";
constexpr const char* kPickupTexture = "Pickup.ZVT";

float Clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

uint32_t PackArgb(float r, float g, float b, float a) {
    // Rounds to the nearest byte after clamping: 0.5 gives 0.5 * 255 + 0.5 = 128, and anything
    // outside [0, 1] gives 0 or 255.
    auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return Argb(byte(r), byte(g), byte(b), byte(a));
}

// A streak along v (the bullet's length): a white-hot core fading through orange to nothing at
// the sides and towards the tail.
uint32_t TracerTexel(float u, float v) {
    // across is 0 down the centre column and 1 at either edge: u = 0.75 gives 0.5.
    const float across = std::fabs(u - 0.5f) * 2.0f;
    // core is a narrow bell and glow a wide one: at across = 0.5, core is exp(-4.5), about 0.011,
    // while glow is exp(-1), about 0.37.
    const float core = std::exp(-across * across * 18.0f);
    const float glow = std::exp(-across * across * 4.0f);
    // along rises from 0 at v = 0 to 1 by v = 1/6, holds 1 up to v = 0.2, then falls linearly to
    // 0.2 at v = 1.
    const float along = Clamp01(1.2f - v) * Clamp01(v * 6.0f);
    const float heat = core * along;
    const float alpha = Clamp01((0.55f * glow + core) * along);
    // Red stays full while heat lifts green and blue towards 1, so the core is white and the edges
    // are orange (1, 0.55, 0.15).
    return PackArgb(1.0f, 0.55f + 0.45f * heat, 0.15f + 0.85f * heat, alpha);
}

// Light panels with dark seams and rivets: the vertex colours of a crate show through it.
uint32_t PickupTexel(float u, float v) {
    // fu and fv are the position inside one cell of a 4 × 4 panel grid.
    const float fu = u * 4.0f - std::floor(u * 4.0f);
    const float fv = v * 4.0f - std::floor(v * 4.0f);
    // seam is the distance to the nearest panel edge in panel units; below 0.04 it is drawn as a
    // dark seam, otherwise the sine adds faint diagonal banding between 0.84 and 1.0.
    const float seam = std::min(std::min(fu, 1.0f - fu), std::min(fv, 1.0f - fv));
    float shade = seam < 0.04f ? 0.55f : 0.92f + 0.08f * std::sin((u + v) * 40.0f);
    // One rivet per panel: a disc of radius 0.05 (the square root of 0.0025), centred 0.12 in from
    // the panel's low corner.
    const float du = fu - 0.12f, dv = fv - 0.12f;
    if (du * du + dv * dv < 0.0025f) shade = 0.7f;
    return PackArgb(shade, shade, shade, 1.0f);
}

// Samples each pixel at its centre, so u and v stay strictly inside (0, 1): at size 64 they run
// from 0.5/64 to 63.5/64. Row y maps to v.
ArgbImage Paint(uint32_t size, uint32_t (*texel)(float u, float v)) {
    ArgbImage image(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            image.At(x, y) = texel(u, v);
        }
    }
    return image;
}

// A small rocket along +z standing on the crate's lid.
void LidRocket(MeshBuilder& b, const Vec3& at, float length, float radius, uint32_t body, uint32_t tip) {
    b.SetColour(body);
    // The body takes the first 75% of the length, and the cone tip closes from radius to 0 over
    // the last 25%.
    b.Cylinder(Place(at), radius, radius, length * 0.75f, 10);
    b.SetColour(tip);
    b.Cylinder(Place({at.x, at.y, at.z + length * 0.75f}), radius, 0.0f, length * 0.25f, 10);
    b.SetColour(Argb(60, 60, 60));
    // Four fins, one per quarter turn about z. Each combines a local offset of 1.5 radii along y
    // and 8% of the length up with the rocket's turned placement at `at`.
    for (int i = 0; i < 4; ++i) {
        const Quaternion turn = AxisAngle(kAxisZ, kPi * 0.5f * static_cast<float>(i));
        b.Box(Matrix4::Multiply(Place({0.0f, radius * 1.5f, length * 0.08f}), Place(at, turn)),
              {0.06f, radius * 0.6f, length * 0.08f});
    }
}

}  // namespace

MeshFile BuildBulletModel() {
    MeshBuilder b;
    b.AddMaterial(kTracerShader, kTracerTexture);
    const int32_t group = b.BeginGroup("tracer");
    b.SetColour(Argb(255, 230, 170));
    // Two crossed flat strips, so the streak shows from every side.
    b.Box(Place({0.0f, 0.0f, -2.0f}), {0.35f, 0.02f, 4.0f});
    b.Box(Place({0.0f, 0.0f, -2.0f}), {0.02f, 0.35f, 4.0f});
    // The node sits at the origin, and the model's group holds both strips.
    b.AddNode("Bullet", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Bullet");
}

MeshFile BuildBombModel() {
    MeshBuilder b;
    b.AddMaterial(kDemoMeshShader, kDemoCamoSkin);
    const int32_t group = b.BeginGroup("bomb");
    b.SetColour(Argb(120, 130, 95));
    b.Ellipsoid(Place({0.0f, 0.0f, 0.0f}), {0.9f, 0.9f, 2.4f}, 12, 8);
    b.SetColour(Argb(70, 72, 60));
    // The tail cone widens from 0.3 to 0.6 behind the body, and the yellow band sits near the
    // nose.
    b.Cylinder(Place({0.0f, 0.0f, -3.2f}), 0.3f, 0.6f, 1.2f, 10);
    b.SetColour(Argb(200, 170, 40));
    b.Cylinder(Place({0.0f, 0.0f, 1.6f}), 0.93f, 0.93f, 0.25f, 12);
    b.SetColour(Argb(80, 84, 70));
    for (int i = 0; i < 4; ++i) {
        // The extra quarter of pi sets the four tail fins diagonally, as an X.
        const Quaternion turn = AxisAngle(kAxisZ, kPi * 0.5f * static_cast<float>(i) + kPi * 0.25f);
        b.Box(Matrix4::Multiply(Place({0.0f, 0.75f, -2.9f}), Place({}, turn)), {0.05f, 0.55f, 0.55f});
    }
    b.AddNode("Bomb", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Bomb");
}

MeshFile BuildPickupModel(int kind) {
    MeshBuilder b;
    b.AddMaterial(kDemoMeshShader, kPickupTexture);
    const int32_t group = b.BeginGroup("pickup");
    // The crate's colour says the kind at a glance; its lid carries the kind's sign.
    const uint32_t crate[5] = {Argb(70, 150, 70), Argb(60, 110, 200), Argb(220, 180, 40), Argb(235, 235, 235),
                               Argb(230, 150, 30)};
    const uint32_t trim = Argb(50, 50, 55);
    // Out-of-range kinds are clamped: -3 gives 0 and 9 gives 4. This keeps crate[k] in bounds, and
    // the default case draws kind 4.
    const int k = std::clamp(kind, 0, 4);
    b.SetColour(crate[k]);
    b.Box(Place({0.0f, 0.0f, 0.0f}), {3.0f, 2.0f, 3.0f});
    b.SetColour(trim);
    // side takes -1 and 1: trim bands go on the front and back (z = ±3) and on the left and right
    // (x = ±3), slightly wider than the crate.
    for (int side = -1; side <= 1; side += 2) {
        b.Box(Place({0.0f, 0.0f, 3.0f * static_cast<float>(side)}), {3.1f, 0.3f, 0.1f});
        b.Box(Place({3.0f * static_cast<float>(side), 0.0f, 0.0f}), {0.1f, 0.3f, 3.1f});
    }
    const uint32_t red = Argb(220, 40, 35);
    switch (k) {
    case 0:
        for (int i = -1; i <= 1; ++i)
            LidRocket(b, {1.1f * static_cast<float>(i), 2.4f, -1.8f}, 3.6f, 0.35f, Argb(215, 215, 205), red);
        break;
    case 1:
        LidRocket(b, {0.0f, 2.6f, -2.4f}, 4.8f, 0.55f, Argb(235, 235, 240), Argb(40, 40, 45));
        break;
    case 2:
        // Kind 2 combines kind 0's small rocket with kind 1's larger missile, side by side.
        LidRocket(b, {-1.2f, 2.4f, -1.8f}, 3.6f, 0.35f, Argb(215, 215, 205), red);
        LidRocket(b, {1.2f, 2.6f, -2.4f}, 4.8f, 0.55f, Argb(235, 235, 240), Argb(40, 40, 45));
        break;
    case 3:
        // A red cross on the lid and on two sides.
        b.SetColour(red);
        b.Box(Place({0.0f, 2.05f, 0.0f}), {0.6f, 0.1f, 2.0f});
        b.Box(Place({0.0f, 2.05f, 0.0f}), {2.0f, 0.1f, 0.6f});
        b.Box(Place({0.0f, 0.0f, 3.05f}), {0.45f, 1.4f, 0.08f});
        b.Box(Place({0.0f, 0.0f, 3.05f}), {1.4f, 0.45f, 0.08f});
        b.Box(Place({0.0f, 0.0f, -3.05f}), {0.45f, 1.4f, 0.08f});
        b.Box(Place({0.0f, 0.0f, -3.05f}), {1.4f, 0.45f, 0.08f});
        break;
    default:
        // A small gold rotor above the lid: one more helicopter.
        b.SetColour(Argb(250, 205, 60));
        b.Ellipsoid(Place({0.0f, 3.0f, 0.0f}), {1.2f, 0.9f, 1.8f}, 10, 6);
        // The mast is a cylinder turned a quarter turn about x, and the tail boom is turned half a
        // turn about y.
        b.Cylinder(Place({0.0f, 3.0f, 0.0f}, AxisAngle(kAxisX, -kPi / 2.0f)), 0.15f, 0.15f, 1.4f, 6);
        b.Box(Place({0.0f, 4.4f, 0.0f}), {3.2f, 0.06f, 0.3f});
        b.Box(Place({0.0f, 4.4f, 0.0f}), {0.3f, 0.06f, 3.2f});
        b.Cylinder(Place({0.0f, 3.1f, -0.5f}, AxisAngle(kAxisY, kPi)), 0.35f, 0.12f, 2.6f, 6);
        break;
    }
    b.AddNode("Pickup", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Pickup");
}

bool WriteDemoWeaponModels(const std::filesystem::path& outDir, std::string* error) {
    // Directory errors are ignored; a missing folder then shows up as a failed write below.
    std::error_code ignored;
    std::filesystem::create_directories(outDir / "Models", ignored);
    std::filesystem::create_directories(outDir / "Textures", ignored);
    struct Model {
        std::string name;
        MeshFile mesh;
    };
    std::vector<Model> models;
    models.push_back({"Bullet.ZVM", BuildBulletModel()});
    models.push_back({"Bomb.ZVM", BuildBombModel()});
    // The kinds 0 to 4 give Bonus0.ZVM to Bonus4.ZVM, matching BuildPickupModel's numbering.
    for (int kind = 0; kind < 5; ++kind) {
        char name[32];
        std::snprintf(name, sizeof(name), "Bonus%d.ZVM", kind);
        models.push_back({name, BuildPickupModel(kind)});
    }
    for (const Model& model : models) {
        const std::filesystem::path target = outDir / "Models" / model.name;
        // Returns on the first failure, and files written before it stay on disk. error must not
        // be null.
        if (!WriteZvm(SharedName(target.string().c_str()), model.mesh)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    struct Texture {
        const char* name;
        uint32_t size;
        uint32_t (*texel)(float u, float v);
    };
    // The tracer is painted at 64 × 64 and the pickup skin at 128 × 128.
    const Texture textures[] = {{kTracerTexture, 64, TracerTexel}, {kPickupTexture, 128, PickupTexel}};
    for (const Texture& texture : textures) {
        const std::filesystem::path target = outDir / "Textures" / texture.name;
        if (!WriteZvtImage(SharedName(target.string().c_str()), Paint(texture.size, texture.texel), kDxt5, true)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    // The count covers the seven models only.
    std::printf("zvgen: wrote %zu weapon and pickup models and their textures\n", models.size());
    return true;
}

/*
 * Builds the demo's helicopter, enemy aircraft and debris meshes from simple shapes and writes
 * them as ZVM files. Each Build function drives one MeshBuilder: it adds materials, opens named
 * groups, sets the material and colour before adding the shapes meant to carry them, then binds
 * each group to one or more named nodes at fixed offsets and calls Finish. The helpers in the
 * anonymous namespace only add shapes, so they land in whichever group the caller opened last.
 * WriteDemoMeshes builds every model up front, then writes each one under the output folder and
 * stops at the first file it cannot write.
 */
#include "zvgen/DemoMeshes.h"

#include <cmath>
#include <cstdio>

#include "zvgen/MeshBuilder.h"
#include "zvgen/ZvmWriter.h"

namespace {

constexpr float kPi = 3.14159265358979f;
const Vec3 kAxisX{1.0f, 0.0f, 0.0f};
const Vec3 kAxisY{0.0f, 1.0f, 0.0f};
const Vec3 kAxisZ{0.0f, 0.0f, 1.0f};

// Local +z turned to point up (+y), or to the side (+x).
Quaternion PointUp() {
    return AxisAngle(kAxisX, -kPi / 2.0f);
}
Quaternion PointRight() {
    return AxisAngle(kAxisY, kPi / 2.0f);
}

// `inner` placed first, then `outer`.
Matrix4 Then(const Matrix4& inner, const Matrix4& outer) {
    // Callers rely on this order: a part is offset in its own frame (inner) and the result is then
    // turned by the outer transform, so one offset with several turns gives evenly spaced copies
    // around an axis, as in the rotors, fins and propellers.
    return Matrix4::Multiply(inner, outer);
}

// A small deterministic sequence for the shapes of debris.
struct Jitter {
    uint32_t state;
    float Next(float lo, float hi) {
        // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, so the sequence
        // depends only on the starting state.
        state = state * 1664525u + 1013904223u;
        // Takes 16 bits from bits 8 to 23 and divides by 65535, so both ends are reachable: all
        // ones gives exactly hi and all zeros gives exactly lo.
        return lo + (hi - lo) * static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

// Rotor blades spinning about local y: a hub and `blades` long thin blades.
void MainRotor(MeshBuilder& b, int blades, float radius, float chord, uint32_t bladeColour, uint32_t hubColour) {
    b.SetColour(hubColour);
    b.Cylinder(Place({0.0f, -0.25f, 0.0f}, PointUp()), 0.35f, 0.3f, 0.5f, 10);
    b.SetColour(bladeColour);
    for (int i = 0; i < blades; ++i) {
        // Blade i sits at 2*pi*i/blades about y; with 4 blades that is 0, 90, 180 and 270 degrees.
        const Quaternion turn = AxisAngle(kAxisY, 2.0f * kPi * static_cast<float>(i) / static_cast<float>(blades));
        // Slightly pitched blades: turned a little about their own length.
        const Matrix4 blade = Then(Place({0.0f, 0.0f, radius * 0.5f + 0.2f}, AxisAngle(kAxisZ, 0.08f)), Place({}, turn));
        // The blade is centred radius * 0.5 + 0.2 out along z, which keeps its root clear of the
        // hub.
        b.Box(blade, {chord * 0.5f, 0.04f, radius * 0.5f});
        // A thicker, unpitched cap at the blade's tip, given the same turn as the blade.
        b.Box(Then(Place({0.0f, 0.0f, radius + 0.15f}), Place({}, turn)), {chord * 0.5f, 0.05f, 0.15f});
    }
}

// Tail rotor blades spinning about local x.
void TailRotor(MeshBuilder& b, int blades, float radius, uint32_t bladeColour, uint32_t hubColour) {
    b.SetColour(hubColour);
    // PointRight lays the hub along x, the axis the tail blades turn about.
    b.Cylinder(Place({-0.1f, 0.0f, 0.0f}, PointRight()), 0.15f, 0.12f, 0.25f, 8);
    b.SetColour(bladeColour);
    for (int i = 0; i < blades; ++i) {
        const Quaternion turn = AxisAngle(kAxisX, 2.0f * kPi * static_cast<float>(i) / static_cast<float>(blades));
        b.Box(Then(Place({0.05f, radius * 0.5f, 0.0f}), Place({}, turn)), {0.03f, radius * 0.5f, 0.12f});
    }
}

// Three barrels around local +z, with a clamp, turning about z.
void GunBarrels(MeshBuilder& b, float length) {
    b.SetColour(Argb(40, 40, 44));
    for (int i = 0; i < 3; ++i) {
        // The three barrels sit 120 degrees apart on a circle of radius 0.11; for example i = 1
        // gives a = 2*pi/3 and a centre at about (-0.055, 0.095).
        const float a = 2.0f * kPi * static_cast<float>(i) / 3.0f;
        b.Cylinder(Place({0.11f * std::cos(a), 0.11f * std::sin(a), 0.0f}), 0.05f, 0.05f, length, 6);
    }
    b.SetColour(Argb(70, 70, 74));
    b.Cylinder(Place({0.0f, 0.0f, length * 0.55f}), 0.2f, 0.2f, 0.12f, 10);
    b.Cylinder(Place({0.0f, 0.0f, 0.0f}), 0.2f, 0.18f, 0.3f, 10);
}

// The muzzle flame: crossed cones along +z with the additive material.
void MuzzleFlame(MeshBuilder& b, int32_t flameMaterial, int32_t solidMaterial, float size) {
    b.SetMaterial(flameMaterial);
    b.SetColour(Argb(255, 200, 80));
    // A top radius of 0 makes each flame piece a cone.
    b.Cylinder(Place({0.0f, 0.0f, 0.0f}), size * 0.35f, 0.0f, size * 1.4f, 8);
    b.SetColour(Argb(255, 120, 30));
    b.Cylinder(Place({0.0f, 0.0f, 0.0f}, AxisAngle(kAxisZ, kPi / 8.0f)), size * 0.5f, 0.0f, size * 0.7f, 5);
    // The solid material is restored before returning, so the groups added after the flame, such
    // as the rocket, do not inherit the flame material.
    b.SetMaterial(solidMaterial);
}

// One rocket of a pod along +z: body, warhead and fins.
void Rocket(MeshBuilder& b, float length, float radius) {
    b.SetColour(Argb(215, 215, 205));
    b.Cylinder(Place({0.0f, 0.0f, -length * 0.5f}), radius, radius, length * 0.75f, 8);
    b.SetColour(Argb(190, 40, 30));
    b.Cylinder(Place({0.0f, 0.0f, length * 0.25f}), radius, 0.0f, length * 0.25f, 8);
    b.SetColour(Argb(90, 90, 90));
    for (int i = 0; i < 4; ++i) {
        // The four fins stand at 45, 135, 225 and 315 degrees, 1.6 radii off the axis near the
        // rear of the body.
        const Quaternion turn = AxisAngle(kAxisZ, kPi * 0.5f * static_cast<float>(i) + kPi * 0.25f);
        b.Box(Then(Place({0.0f, radius * 1.6f, -length * 0.42f}), Place({}, turn)), {0.015f, radius * 0.7f, length * 0.08f});
    }
}

// Skids: two rails with two struts each.
void Skids(MeshBuilder& b, float halfWidth, float height, float front, float back, uint32_t colour) {
    b.SetColour(colour);
    for (float side : {-1.0f, 1.0f}) {
        b.Cylinder(Place({side * halfWidth, -height, back}), 0.09f, 0.09f, front - back, 6);
        // The upturned front tip of each rail, tilted back 0.6 radians about x.
        b.Cylinder(Place({side * halfWidth, -height, front}, AxisAngle(kAxisX, -0.6f)), 0.09f, 0.04f, 0.45f, 6);
        // Two struts per rail; for the Hawk (back -2.0, front 2.8) they stand at z -1.2 and 1.6.
        for (float z : {back + 0.8f, front - 1.2f}) {
            // The first four corners lie at z - 0.08 and the last four at z + 0.08; the foot of
            // each strut is on the rail at -height and its top is at x = side * 0.55 and y =
            // -height * 0.45, so the strut leans in toward the hull (for the Hawk the top sits at
            // y -0.855).
            const Vec3 corners[8] = {{side * halfWidth - 0.06f, -height, z - 0.08f}, {side * halfWidth + 0.06f, -height, z - 0.08f},
                                     {side * 0.55f + 0.06f, -height * 0.45f, z - 0.08f}, {side * 0.55f - 0.06f, -height * 0.45f, z - 0.08f},
                                     {side * halfWidth - 0.06f, -height, z + 0.08f}, {side * halfWidth + 0.06f, -height, z + 0.08f},
                                     {side * 0.55f + 0.06f, -height * 0.45f, z + 0.08f}, {side * 0.55f - 0.06f, -height * 0.45f, z + 0.08f}};
            b.Block(Place({}), corners);
        }
    }
}

}  // namespace

MeshFile BuildHawkBody() {
    MeshBuilder b;
    // The camouflage skin shows through the light hull colours; glass and metal darken it.
    const int32_t solid = b.AddMaterial(kDemoMeshShader, kDemoCamoSkin);
    const int32_t flame = b.AddMaterial(kDemoMeshFlameShader, kDemoFlameTexture);
    const uint32_t olive = Argb(228, 232, 212);
    const uint32_t darkOlive = Argb(165, 170, 150);
    const uint32_t glass = Argb(50, 70, 90);
    const uint32_t metal = Argb(110, 112, 116);

    // The returned group id is bound to the "Body" node at the end.
    const int32_t body = b.BeginGroup("hull");
    b.SetMaterial(solid);
    b.SetColour(olive);
    b.Ellipsoid(Place({0.0f, 0.0f, 0.4f}), {1.05f, 1.15f, 3.7f}, 16, 10);
    b.SetColour(glass);
    b.Ellipsoid(Place({0.0f, 0.65f, 2.0f}), {0.7f, 0.75f, 1.7f}, 12, 8);
    b.SetColour(darkOlive);
    b.Ellipsoid(Place({0.0f, -0.35f, 3.9f}), {0.45f, 0.45f, 0.45f}, 8, 6);
    // Engines and exhausts on the shoulders.
    for (float side : {-1.0f, 1.0f}) {
        b.SetColour(darkOlive);
        b.Cylinder(Place({side * 0.95f, 0.85f, -1.6f}), 0.42f, 0.48f, 2.6f, 10);
        b.SetColour(Argb(30, 30, 30));
        b.Cylinder(Place({side * 0.95f, 0.85f, -2.0f}), 0.3f, 0.42f, 0.4f, 10);
    }
    // Tail boom, fin and stabiliser.
    b.SetColour(olive);
    // Turned half a turn about y so the boom runs from the cabin back toward the fin near z -10.
    b.Cylinder(Place({0.0f, 0.35f, -2.6f}, AxisAngle(kAxisY, kPi)), 0.6f, 0.25f, 7.6f, 10);
    // The four corners at the top (y 2.4) lie further back than those at the bottom (y 0.2), which
    // sweeps the fin backward.
    const Vec3 fin[8] = {{-0.08f, 0.2f, -10.8f}, {0.08f, 0.2f, -10.8f}, {0.08f, 2.4f, -11.4f}, {-0.08f, 2.4f, -11.4f},
                         {-0.08f, 0.2f, -9.4f},  {0.08f, 0.2f, -9.4f},  {0.08f, 2.4f, -10.6f}, {-0.08f, 2.4f, -10.6f}};
    b.Block(Place({}), fin);
    b.SetColour(darkOlive);
    b.Box(Place({0.0f, 0.4f, -9.0f}), {1.7f, 0.06f, 0.45f});
    // Stub wings with rocket rails and the rotor mast.
    b.SetColour(olive);
    b.Box(Place({0.0f, -0.1f, 0.6f}), {2.6f, 0.09f, 0.6f});
    b.SetColour(metal);
    // The four rails stand at the same x as the four "Mini Rockets" nodes, which hang 0.2 below
    // them at y -0.48.
    for (float x : {-2.25f, -1.55f, 1.55f, 2.25f}) b.Box(Place({x, -0.28f, 0.6f}), {0.06f, 0.1f, 0.7f});
    b.Cylinder(Place({0.0f, 1.0f, 0.3f}, PointUp()), 0.25f, 0.18f, 1.0f, 8);
    Skids(b, 1.1f, 1.9f, 2.8f, -2.0f, metal);

    const int32_t mainRotor = b.BeginGroup("main rotor");
    MainRotor(b, 4, 7.5f, 0.55f, Argb(38, 40, 36), metal);
    const int32_t tailRotor = b.BeginGroup("tail rotor");
    TailRotor(b, 4, 1.3f, Argb(38, 40, 36), metal);

    const int32_t turret = b.BeginGroup("gun turret");
    b.SetColour(darkOlive);
    b.Ellipsoid(Place({}), {0.38f, 0.32f, 0.42f}, 10, 6);
    const int32_t barrels = b.BeginGroup("gun barrels");
    GunBarrels(b, 1.7f);
    const int32_t flames = b.BeginGroup("muzzle flame");
    MuzzleFlame(b, flame, solid, 1.0f);
    const int32_t rocket = b.BeginGroup("rocket");
    Rocket(b, 1.4f, 0.11f);

    // Nodes take their group's shapes and place them at the given offset; the weapon offsets chain
    // together, with the barrels 0.1 ahead of the turret and the flame at 3.3 + 1.7 + 0.05 = 5.05,
    // just past the barrel tips.
    b.AddNode("Body", body, {0.0f, 0.0f, 0.0f});
    b.AddNode("Heli blades [main]", mainRotor, {0.0f, 2.05f, 0.3f});
    b.AddNode("Heli blades [back]", tailRotor, {0.32f, 1.5f, -10.5f});
    b.AddNode("vulcan_static", turret, {0.0f, -1.15f, 3.2f});
    b.AddNode("vulcan_rotate", barrels, {0.0f, -1.15f, 3.3f});
    b.AddNode("vulcan_flame", flames, {0.0f, -1.15f, 5.05f});
    // One rocket group is shared by all four rocket nodes, so a change to Rocket changes every one
    // of them.
    b.AddNode("Mini Rockets 1", rocket, {-2.25f, -0.48f, 0.6f});
    b.AddNode("Mini Rockets 2", rocket, {2.25f, -0.48f, 0.6f});
    b.AddNode("Mini Rockets 3", rocket, {-1.55f, -0.48f, 0.6f});
    b.AddNode("Mini Rockets 4", rocket, {1.55f, -0.48f, 0.6f});
    return b.Finish("Hawk");
}

MeshFile BuildViperBody() {
    MeshBuilder b;
    // The desert skin tinted blue on top, left light underneath.
    const int32_t solid = b.AddMaterial(kDemoMeshShader, kDemoDesertSkin);
    const int32_t flame = b.AddMaterial(kDemoMeshFlameShader, kDemoFlameTexture);
    const uint32_t blue = Argb(150, 175, 225);
    const uint32_t light = Argb(235, 235, 230);
    const uint32_t glass = Argb(40, 55, 75);
    const uint32_t metal = Argb(115, 118, 125);

    const int32_t body = b.BeginGroup("hull");
    b.SetMaterial(solid);
    b.SetColour(blue);
    b.Ellipsoid(Place({0.0f, 0.0f, 0.2f}), {0.95f, 1.0f, 3.1f}, 16, 10);
    b.SetColour(light);
    b.Ellipsoid(Place({0.0f, -0.45f, 0.2f}), {0.9f, 0.6f, 2.9f}, 14, 8);
    b.SetColour(glass);
    b.Ellipsoid(Place({0.0f, 0.3f, 1.55f}), {0.82f, 0.75f, 1.55f}, 12, 8);
    b.SetColour(blue);
    b.Cylinder(Place({0.0f, 0.95f, -1.9f}), 0.5f, 0.55f, 2.2f, 10);
    b.SetColour(Argb(30, 30, 30));
    b.Cylinder(Place({0.0f, 0.95f, -2.25f}), 0.35f, 0.5f, 0.35f, 10);
    b.SetColour(blue);
    b.Cylinder(Place({0.0f, 0.25f, -2.2f}, AxisAngle(kAxisY, kPi)), 0.45f, 0.18f, 6.8f, 10);
    // A T-tail: fin and a stabiliser on top, with yellow tips.
    const Vec3 fin[8] = {{-0.07f, 0.1f, -9.4f}, {0.07f, 0.1f, -9.4f}, {0.07f, 1.9f, -9.9f}, {-0.07f, 1.9f, -9.9f},
                         {-0.07f, 0.1f, -8.3f}, {0.07f, 0.1f, -8.3f}, {0.07f, 1.9f, -9.2f}, {-0.07f, 1.9f, -9.2f}};
    b.Block(Place({}), fin);
    b.Box(Place({0.0f, 1.9f, -9.55f}), {1.3f, 0.05f, 0.38f});
    b.SetColour(Argb(230, 190, 40));
    for (float side : {-1.0f, 1.0f}) b.Box(Place({side * 1.38f, 1.9f, -9.55f}), {0.1f, 0.07f, 0.4f});
    // Weapon pylons reaching out to the guns and rocket pods.
    b.SetColour(light);
    b.Box(Place({0.0f, -0.35f, 0.7f}), {2.4f, 0.08f, 0.45f});
    b.SetColour(metal);
    // The two pod cylinders sit at x = +/-2.3 and y = -0.55, the same place as podX and podY used
    // for the rocket nodes below.
    for (float side : {-1.0f, 1.0f}) b.Cylinder(Place({side * 2.3f, -0.55f, -0.3f}), 0.42f, 0.42f, 1.6f, 10);
    b.Cylinder(Place({0.0f, 0.9f, 0.2f}, PointUp()), 0.22f, 0.16f, 0.8f, 8);
    Skids(b, 1.0f, 1.65f, 2.4f, -1.8f, metal);

    const int32_t mainRotor = b.BeginGroup("main rotor");
    MainRotor(b, 3, 6.6f, 0.45f, Argb(30, 32, 36), metal);
    const int32_t tailRotor = b.BeginGroup("tail rotor");
    TailRotor(b, 2, 1.1f, Argb(230, 230, 230), metal);
    const int32_t mount = b.BeginGroup("gun mount");
    b.SetColour(metal);
    b.Box(Place({}), {0.22f, 0.22f, 0.3f});
    const int32_t barrels = b.BeginGroup("gun barrels");
    GunBarrels(b, 1.3f);
    const int32_t flames = b.BeginGroup("muzzle flame");
    MuzzleFlame(b, flame, solid, 0.8f);
    const int32_t rocket = b.BeginGroup("rocket");
    Rocket(b, 1.2f, 0.1f);

    b.AddNode("Body", body, {0.0f, 0.0f, 0.0f});
    b.AddNode("Heli blades [main]", mainRotor, {0.0f, 1.75f, 0.2f});
    b.AddNode("Heli blades [back]", tailRotor, {0.28f, 1.0f, -8.9f});
    b.AddNode("vulcan_static L", mount, {-1.45f, -0.65f, 1.2f});
    b.AddNode("vulcan_static R", mount, {1.45f, -0.65f, 1.2f});
    // As on the Hawk, the flame offset follows the barrels: mount at z 1.2, barrels from 1.3 with
    // length 1.3 ending at 2.6, flame at 2.7.
    b.AddNode("vulcan_rotate L", barrels, {-1.45f, -0.65f, 1.3f});
    b.AddNode("vulcan_rotate R", barrels, {1.45f, -0.65f, 1.3f});
    b.AddNode("vulcan_flame L", flames, {-1.45f, -0.65f, 2.7f});
    b.AddNode("vulcan_flame R", flames, {1.45f, -0.65f, 2.7f});
    const float podX = 2.3f;
    const float podY = -0.55f;
    // Three rockets per pod in a triangle, two above the centre and one below.
    const float offsets[3][2] = {{-0.2f, 0.12f}, {0.2f, 0.12f}, {0.0f, -0.2f}};
    int n = 1;
    // The left pod (side -1) comes first, so it holds "Mini Rockets 1" to 3 and the right pod
    // holds 4 to 6.
    for (float side : {-1.0f, 1.0f}) {
        for (const auto& o : offsets) {
            char name[32];
            std::snprintf(name, sizeof(name), "Mini Rockets %d", n++);
            b.AddNode(name, rocket, {side * podX + o[0], podY + o[1], 0.9f});
        }
    }
    return b.Finish("Viper");
}

MeshFile BuildFighter() {
    MeshBuilder b;
    // The fighter has a single material, so its index is not kept.
    b.AddMaterial(kDemoMeshShader, kDemoDesertSkin);
    const uint32_t grey = Argb(190, 198, 210);
    const uint32_t dark = Argb(110, 115, 122);
    const uint32_t red = Argb(235, 60, 50);

    const int32_t body = b.BeginGroup("airframe");
    b.SetColour(grey);
    b.Ellipsoid(Place({0.0f, 0.0f, 0.0f}), {1.1f, 1.0f, 7.0f}, 14, 10);
    b.SetColour(dark);
    b.Cylinder(Place({0.0f, 0.0f, -7.2f}), 0.7f, 0.85f, 1.2f, 12);
    b.SetColour(Argb(40, 55, 70));
    b.Ellipsoid(Place({0.0f, 0.75f, 3.0f}), {0.55f, 0.55f, 1.6f}, 10, 6);
    b.SetColour(red);
    b.Cylinder(Place({0.0f, 0.0f, 6.2f}), 0.45f, 0.0f, 1.4f, 10);
    // Delta wings, tailplanes and a fin.
    b.SetColour(grey);
    // Each side adds its wing, a red wing tip, a tailplane and a side block.
    for (float side : {-1.0f, 1.0f}) {
        const float tipX = side * 6.0f;
        const Vec3 wing[8] = {{side * 0.8f, -0.12f, -4.5f}, {tipX, -0.06f, -3.8f}, {tipX, 0.02f, -3.8f}, {side * 0.8f, 0.12f, -4.5f},
                              {side * 0.8f, -0.12f, 2.0f},  {tipX, -0.06f, -2.4f}, {tipX, 0.02f, -2.4f}, {side * 0.8f, 0.12f, 2.0f}};
        // For the right wing x grows from corner 0 to corner 1 in each pair; mirroring to the left
        // reverses that, so the pairs are swapped to keep x growing within each pair on both
        // sides.
        if (side < 0.0f) {
            const Vec3 mirrored[8] = {wing[1], wing[0], wing[3], wing[2], wing[5], wing[4], wing[7], wing[6]};
            b.Block(Place({}), mirrored);
        } else {
            b.Block(Place({}), wing);
        }
        b.SetColour(red);
        b.Box(Place({tipX, -0.02f, -3.1f}), {0.12f, 0.1f, 0.8f});
        b.SetColour(grey);
        b.Box(Place({side * 2.0f, 0.0f, -6.2f}), {1.4f, 0.06f, 0.7f});
        b.SetColour(dark);
        b.Box(Place({side * 1.2f, -0.5f, 0.5f}), {0.35f, 0.45f, 2.0f});
        b.SetColour(grey);
    }
    const Vec3 fin[8] = {{-0.1f, 0.5f, -7.4f}, {0.1f, 0.5f, -7.4f}, {0.1f, 3.4f, -7.9f}, {-0.1f, 3.4f, -7.9f},
                         {-0.1f, 0.5f, -4.6f}, {0.1f, 0.5f, -4.6f}, {0.1f, 3.4f, -6.7f}, {-0.1f, 3.4f, -6.7f}};
    b.Block(Place({}), fin);
    b.SetColour(red);
    b.Box(Place({0.0f, 3.3f, -7.2f}), {0.14f, 0.12f, 0.6f});

    b.AddNode("Fighter", body, {0.0f, 0.0f, 0.0f});
    // Named points with no group, at x = +/-1.3 and z 4.0 ahead of the wings.
    b.AddPoint("gun_left", {-1.3f, -0.3f, 4.0f});
    b.AddPoint("gun_right", {1.3f, -0.3f, 4.0f});
    return b.Finish("Fighter");
}

MeshFile BuildBomber() {
    MeshBuilder b;
    b.AddMaterial(kDemoMeshShader, kDemoCamoSkin);
    const uint32_t green = Argb(200, 210, 190);
    const uint32_t belly = Argb(235, 238, 235);
    const uint32_t dark = Argb(90, 94, 88);

    const int32_t body = b.BeginGroup("airframe");
    b.SetColour(green);
    b.Cylinder(Place({0.0f, 0.0f, -9.0f}), 1.6f, 2.2f, 6.0f, 14);
    b.Cylinder(Place({0.0f, 0.0f, -3.0f}), 2.2f, 2.2f, 10.0f, 14);
    b.Cylinder(Place({0.0f, 0.0f, -14.0f}), 0.6f, 1.6f, 5.0f, 12);
    b.Ellipsoid(Place({0.0f, 0.0f, 7.0f}), {2.2f, 2.2f, 3.0f}, 14, 8);
    b.SetColour(Argb(50, 70, 85));
    b.Ellipsoid(Place({0.0f, 1.2f, 7.6f}), {1.3f, 1.0f, 1.8f}, 10, 6);
    b.SetColour(belly);
    b.Box(Place({0.0f, -1.9f, 1.0f}), {1.2f, 0.4f, 4.0f});
    // Straight wings with four engines and propeller discs.
    b.SetColour(green);
    b.Box(Place({0.0f, 0.6f, 1.5f}), {18.0f, 0.25f, 2.4f});
    for (float x : {-11.0f, -5.5f, 5.5f, 11.0f}) {
        b.SetColour(dark);
        b.Cylinder(Place({x, 0.3f, -1.5f}), 0.7f, 0.9f, 5.0f, 10);
        b.Cylinder(Place({x, 0.3f, 3.5f}), 0.9f, 0.3f, 0.8f, 10);
        b.SetColour(Argb(25, 25, 25));
        for (int i = 0; i < 3; ++i) {
            const Quaternion turn = AxisAngle(kAxisZ, 2.0f * kPi * static_cast<float>(i) / 3.0f + 0.3f);
            // Each blade is first pushed 1.2 up from the engine nose and then turned about z; the
            // three blades are 120 degrees apart with a 0.3 radian start, and the turn and the
            // engine position form one outer transform.
            b.Box(Then(Place({0.0f, 1.2f, 0.0f}), Place({x, 0.3f, 4.1f}, turn)), {0.18f, 1.2f, 0.04f});
        }
    }
    // Tail: tailplane and twin fins.
    b.SetColour(green);
    b.Box(Place({0.0f, 0.5f, -16.5f}), {6.5f, 0.18f, 1.6f});
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 fin[8] = {{side * 6.3f - 0.12f, 0.3f, -18.0f}, {side * 6.3f + 0.12f, 0.3f, -18.0f},
                             {side * 6.3f + 0.12f, 4.0f, -18.2f}, {side * 6.3f - 0.12f, 4.0f, -18.2f},
                             {side * 6.3f - 0.12f, 0.3f, -15.2f}, {side * 6.3f + 0.12f, 0.3f, -15.2f},
                             {side * 6.3f + 0.12f, 4.0f, -16.6f}, {side * 6.3f - 0.12f, 4.0f, -16.6f}};
        b.Block(Place({}), fin);
    }
    b.AddNode("Bomber", body, {0.0f, 0.0f, 0.0f});
    b.AddPoint("gun_nose", {0.0f, -0.8f, 9.8f});
    return b.Finish("Bomber");
}

MeshFile BuildBlimp() {
    MeshBuilder b;
    b.AddMaterial(kDemoMeshShader, kDemoDesertSkin);
    const int32_t body = b.BeginGroup("envelope");
    // A silver envelope with red bands, a gondola and four tail fins.
    b.SetColour(Argb(245, 245, 250));
    b.Ellipsoid(Place({}), {7.0f, 7.0f, 22.0f}, 20, 14);
    b.SetColour(Argb(180, 30, 30));
    b.Cylinder(Place({0.0f, 0.0f, 4.0f}), 6.7f, 6.5f, 2.0f, 20);
    b.Cylinder(Place({0.0f, 0.0f, -8.0f}), 6.0f, 5.7f, 2.0f, 20);
    b.SetColour(Argb(60, 62, 70));
    b.Box(Place({0.0f, -7.3f, 2.0f}), {1.6f, 1.0f, 5.0f});
    b.SetColour(Argb(40, 60, 80));
    b.Box(Place({0.0f, -7.0f, 2.0f}), {1.65f, 0.35f, 4.6f});
    // One fin shape, drawn above the envelope, is turned 0, 90, 180 and 270 degrees about the long
    // axis; even i are red and odd i silver.
    for (int i = 0; i < 4; ++i) {
        const Quaternion turn = AxisAngle(kAxisZ, kPi * 0.5f * static_cast<float>(i));
        b.SetColour(i % 2 == 0 ? Argb(180, 30, 30) : Argb(245, 245, 250));
        const Vec3 fin[8] = {{-0.15f, 3.5f, -21.0f}, {0.15f, 3.5f, -21.0f}, {0.15f, 9.0f, -22.5f}, {-0.15f, 9.0f, -22.5f},
                             {-0.15f, 3.5f, -14.0f}, {0.15f, 3.5f, -14.0f}, {0.15f, 9.0f, -18.5f}, {-0.15f, 9.0f, -18.5f}};
        b.Block(Place({}, turn), fin);
    }
    for (float side : {-1.0f, 1.0f}) {
        b.SetColour(Argb(50, 50, 50));
        b.Cylinder(Place({side * 2.4f, -7.0f, 0.5f}), 0.5f, 0.5f, 1.8f, 8);
    }
    b.AddNode("Blimp", body, {0.0f, 0.0f, 0.0f});
    return b.Finish("Blimp");
}

MeshFile BuildDebris(uint32_t seed, uint32_t colour, float size, const char* shader, const char* skin) {
    MeshBuilder b;
    b.AddMaterial(shader, skin);
    const int32_t group = b.BeginGroup("piece");
    // Multiplying the seed spreads consecutive seeds apart before the first step, so seeds 1, 2
    // and 3 start far apart.
    Jitter jitter{seed * 2654435761u + 12345u};
    // One to three blocks: seed 1 gives 2, seed 2 gives 3, seed 3 gives 1.
    const int pieces = 1 + static_cast<int>(seed % 3);
    for (int p = 0; p < pieces; ++p) {
        // Charred edges: each block a little darker than the last.
        const uint32_t shade = 255 - static_cast<uint32_t>(p) * 40;
        const uint32_t r = ((colour >> 16) & 0xFF) * shade / 255;
        const uint32_t g = ((colour >> 8) & 0xFF) * shade / 255;
        const uint32_t bl = (colour & 0xFF) * shade / 255;
        b.SetColour(Argb(r, g, bl));
        Vec3 corners[8];
        const float hx = size * jitter.Next(0.3f, 1.0f);
        // The height range is smaller than the other two, so pieces come out as flattish slabs.
        const float hy = size * jitter.Next(0.08f, 0.5f);
        const float hz = size * jitter.Next(0.3f, 1.0f);
        const float sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
        const float sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
        const float sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
        // Each corner keeps the sign of its octant from sx, sy and sz and only its size is
        // jittered by 0.6 to 1.2, so the corner order stays the same as a box's while the block
        // turns irregular.
        for (int i = 0; i < 8; ++i) {
            corners[i] = {sx[i] * hx * jitter.Next(0.6f, 1.2f), sy[i] * hy * jitter.Next(0.6f, 1.2f),
                          sz[i] * hz * jitter.Next(0.6f, 1.2f)};
        }
        // Every piece draws 31 values in a fixed order (3 sizes, 24 corner factors, 3 offsets, 1
        // angle); changing the calls or their order reshapes every later piece of the same seed.
        const Vec3 offset{jitter.Next(-0.4f, 0.4f) * size, jitter.Next(-0.2f, 0.2f) * size, jitter.Next(-0.4f, 0.4f) * size};
        const Vec3 axis{0.0f, 1.0f, 0.0f};
        b.Block(Place(offset, AxisAngle(axis, jitter.Next(0.0f, kPi))), corners);
    }
    b.AddNode("Debris", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Debris");
}

bool WriteDemoMeshes(const std::filesystem::path& outDir, std::string* error) {
    struct Model {
        std::string path;  // under the data folder, with backslashes as the game names it
        MeshFile mesh;
    };
    std::vector<Model> models = {
        {"Choppers\\Hawk\\Body.ZVM", BuildHawkBody()},
        {"Choppers\\Viper\\Body.ZVM", BuildViperBody()},
        {"Enemies\\Fighter.ZVM", BuildFighter()},
        {"Enemies\\Bomber.ZVM", BuildBomber()},
        {"Enemies\\Blimp.ZVM", BuildBlimp()},
    };
    // Debris: explosions, each enemy type (by its file name), buildings and the choppers.
    struct DebrisSet {
        const char* pattern;  // printf pattern with the piece number
        uint32_t colour;
        float size;
        int count;
        const char* shader;
        const char* skin;
    };
    // Six sets of three give 18 debris files besides the five aircraft.
    const DebrisSet sets[] = {
        {"Models\\Debris_Expl%d.ZVM", Argb(90, 84, 78), 0.6f, 3, kDemoMeshShader, kDemoDesertSkin},
        {"Models\\Fighter_Debris%d.ZVM", Argb(190, 198, 210), 1.2f, 3, kDemoMeshShader, kDemoDesertSkin},
        {"Models\\Bomber_Debris%d.ZVM", Argb(200, 210, 190), 2.0f, 3, kDemoMeshShader, kDemoCamoSkin},
        {"Models\\Blimp_Debris%d.ZVM", Argb(245, 245, 250), 2.5f, 3, kDemoMeshShader, kDemoDesertSkin},
        {"Models\\Debris_Building%d.ZVM", Argb(235, 230, 220), 1.5f, 3, kDemoBuildingShader, kDemoConcreteSkin},
        {"Models\\Debris_Chopper%d.ZVM", Argb(228, 232, 212), 0.9f, 3, kDemoMeshShader, kDemoCamoSkin},
    };
    // The seed runs on across all sets, so each debris file gets its own seed; adding a set or
    // changing a count shifts the shapes of every set after it.
    uint32_t seed = 1;
    for (const DebrisSet& set : sets) {
        for (int i = 1; i <= set.count; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), set.pattern, i);
            models.push_back({name, BuildDebris(seed++, set.colour, set.size, set.shader, set.skin)});
        }
    }

    for (const Model& model : models) {
        std::string relative = model.path;
        // The stored names use backslashes; turning them into slashes lets them be joined as
        // subfolders.
        for (char& c : relative) c = c == '\\' ? '/' : c;
        const std::filesystem::path target = outDir / relative;
        std::error_code code;
        // The error code keeps a failure here from throwing; if the folder is missing, the write
        // below fails and reports the path.
        std::filesystem::create_directories(target.parent_path(), code);
        if (!WriteZvm(SharedName(target.string().c_str()), model.mesh)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    std::printf("zvgen: wrote %zu models\n", models.size());
    return true;
}

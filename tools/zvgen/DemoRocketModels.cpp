/*
 * Builds two rocket meshes that share one shape routine and writes them as ZVM files under
 * "Models". Each builder adds one material, opens a group named after the model, sets the
 * material, lets RocketShape add the solids, places a "Body" node at the origin and finishes the
 * mesh. The two models differ only in length, radius, colours and skin.
 */
#include "zvgen/DemoRocketModels.h"

#include <cstdio>
#include <system_error>

#include "zvgen/DemoMeshes.h"
#include "zvgen/MeshBuilder.h"
#include "zvgen/ZvmWriter.h"

namespace {

constexpr float kPi = 3.14159265f;
const Vec3 kAxisZ{0.0f, 0.0f, 1.0f};

// Body, nose and four fins of a rocket of the length along +z, centred on the origin, with a
// glowing exhaust cone behind it.
void RocketShape(MeshBuilder& b, float length, float radius, uint32_t body, uint32_t nose, uint32_t fins) {
    // The shape is centred on the origin. The body runs from -length/2 for 78% of the length, and
    // the nose cone covers the last 22%. A rocket of length 3.0 spans -1.5 to 1.5, with the nose
    // starting at 0.84.
    const float back = -length * 0.5f;
    b.SetColour(body);
    b.Cylinder(Place({0.0f, 0.0f, back}), radius, radius, length * 0.78f, 10);
    b.SetColour(nose);
    b.Cylinder(Place({0.0f, 0.0f, back + length * 0.78f}), radius, 0.0f, length * 0.22f, 10);
    b.SetColour(fins);
    for (int i = 0; i < 4; ++i) {
        // Quarter turns offset by an eighth put the fins at 45, 135, 225 and 315 degrees about z,
        // so they form an X rather than a plus.
        const Quaternion turn = AxisAngle(kAxisZ, kPi * 0.5f * static_cast<float>(i) + kPi * 0.25f);
        const Matrix4 fin = Place({0.0f, radius * 1.7f, back + length * 0.09f});
        b.Box(Matrix4::Multiply(fin, Place({}, turn)), {radius * 0.12f, radius * 0.8f, length * 0.09f});
    }
    // The exhaust cone gets its own fixed colour, the same for every rocket whatever the body
    // colours.
    b.SetColour(Argb(255, 200, 90));
    // The half turn about x makes the cone grow backwards from the tail, its tip 0.3 lengths
    // behind it.
    b.Cylinder(Place({0.0f, 0.0f, back}, AxisAngle({1.0f, 0.0f, 0.0f}, kPi)), radius * 0.8f, 0.0f, length * 0.3f, 8);
}

}  // namespace

MeshFile BuildFlyingRocket() {
    MeshBuilder b;
    const int32_t material = b.AddMaterial(kDemoMeshShader, kDemoDesertSkin);
    const int32_t group = b.BeginGroup("Rocket");
    b.SetMaterial(material);
    RocketShape(b, 3.0f, 0.22f, Argb(225, 225, 215), Argb(200, 45, 30), Argb(80, 80, 80));
    b.AddNode("Body", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("Rocket");
}

MeshFile BuildHellFire() {
    MeshBuilder b;
    const int32_t material = b.AddMaterial(kDemoMeshShader, kDemoCamoSkin);
    const int32_t group = b.BeginGroup("HellFire");
    b.SetMaterial(material);
    RocketShape(b, 4.5f, 0.35f, Argb(120, 130, 95), Argb(60, 60, 60), Argb(100, 105, 80));
    b.AddNode("Body", group, {0.0f, 0.0f, 0.0f});
    return b.Finish("HellFire");
}

bool WriteDemoRocketModels(const std::filesystem::path& outDir, std::string* error) {
    const struct {
        const char* file;
        MeshFile mesh;
    } models[] = {{"Rocket.ZVM", BuildFlyingRocket()}, {"HellFire.ZVM", BuildHellFire()}};
    std::error_code code;
    std::filesystem::create_directories(outDir / "Models", code);
    for (const auto& model : models) {
        const std::filesystem::path target = outDir / "Models" / model.file;
        // Stops at the first failed write and puts the path in the message, leaving earlier files
        // in place.
        if (!WriteZvm(SharedName(target.string().c_str()), model.mesh)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    std::printf("zvgen: wrote the rocket models\n");
    return true;
}

/*
 * Builds the demo sky and writes it out as three files: the dome mesh, a lighting file with three
 * lights, and a flare file. BuildDome lays out a grid of vertices in rings and segments. It
 * indexes each quad of that grid twice, once per winding. BuildDemoSkyLights fills the caller's
 * three-light array. MakeDemoSky creates the two folders, then writes the lighting, the flare and
 * the dome in that order, and stops at the first write that fails.
 */
#include "zvgen/DemoSky.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "render/MeshFile.h"
#include "zvgen/McsWriter.h"
#include "zvgen/ZvmWriter.h"

namespace {

constexpr uint8_t kFloat2 = 1;
constexpr uint8_t kFloat3 = 2;
constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageTexcoord = 5;
constexpr float kPi = 3.14159265f;
// Inside every view distance the game uses (at least 1000).
constexpr float kDomeRadius = 900.0f;
// The grid has (8 + 1) × (24 + 1) = 225 vertices. The last segment column repeats the seam
// position with u = 4, so the texture wraps four times around the dome without a jump at the seam.
constexpr int kRings = 8;
constexpr int kSegments = 24;

struct SkyVertex {
    float position[3];
    float uv[2];
};
// The layout is 12 bytes of position then 8 bytes of uv. This matches the element offsets 0 and 12
// and the vertexSize, and it keeps the raw byte copy into the stream correct.
static_assert(sizeof(SkyVertex) == 20);

// Builds an (x, y, z, w) quaternion from half-angle sine and cosine. The result has unit length
// only when the axis does, as every axis passed here does.
Quaternion AxisAngle(const Vec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

void SetColour(float out[4], float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = 1.0f;
}

// A hemisphere from a little below the horizon to the zenith, with both windings so it shows
// from inside whatever the cull mode.
MeshFile BuildDome() {
    MeshFileChunk chunk;
    chunk.elements = {{0, 0, kFloat3, 0, kUsagePosition, 0}, {0, 12, kFloat2, 0, kUsageTexcoord, 0}};
    MeshFileStream stream;
    stream.vertexSize = sizeof(SkyVertex);
    for (int ring = 0; ring <= kRings; ++ring) {
        // Elevation runs from -0.1 rad at ring 0 to π/2 at ring 8. For example, ring 4 gives -0.1
        // + 1.6708 × 0.5 ≈ 0.735 rad. The texture's v falls from 1 at the bottom ring to 0 at the
        // top.
        const float elevation = -0.1f + (kPi * 0.5f + 0.1f) * static_cast<float>(ring) / kRings;
        for (int seg = 0; seg <= kSegments; ++seg) {
            const float azimuth = 2.0f * kPi * static_cast<float>(seg) / kSegments;
            SkyVertex v{{kDomeRadius * std::cos(elevation) * std::sin(azimuth), kDomeRadius * std::sin(elevation),
                         kDomeRadius * std::cos(elevation) * std::cos(azimuth)},
                        {4.0f * static_cast<float>(seg) / kSegments, 1.0f - static_cast<float>(ring) / kRings}};
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
            stream.vertices.insert(stream.vertices.end(), bytes, bytes + sizeof(v));
        }
    }
    chunk.vertexCount = (kRings + 1) * (kSegments + 1);
    chunk.streams.push_back(stream);
    for (int ring = 0; ring < kRings; ++ring) {
        for (int seg = 0; seg < kSegments; ++seg) {
            // a and b sit on this ring and c and d on the next one. The row stride is kSegments +
            // 1 because of the seam column. Each quad adds 12 indices, so 8 × 24 × 12 = 2304 in
            // all.
            const int32_t a = ring * (kSegments + 1) + seg;
            const int32_t b = a + 1;
            const int32_t c = a + kSegments + 1;
            const int32_t d = c + 1;
            chunk.indices.insert(chunk.indices.end(), {a, c, b, b, c, d, a, b, c, b, d, c});
        }
    }
    chunk.indexCount = static_cast<int32_t>(chunk.indices.size());

    MeshFileMaterial material;
    material.shader = "Sky.ZVS";
    MeshFileParam texture;
    texture.name = "Tex0";
    texture.kind = kMeshParamTexture;
    texture.texture = "Sky.ZVT";
    material.params.push_back(texture);

    MeshFileGroup group;
    group.box = {{0.0f, kDomeRadius * 0.5f, 0.0f}, {kDomeRadius, kDomeRadius * 0.5f, kDomeRadius}};
    group.label = "Dome";
    // The single part covers the chunk's full vertex and index counts.
    group.parts.push_back({0, 0, 0, chunk.vertexCount, 0, chunk.indexCount});

    MeshFileNode node;
    node.name = "Dome";
    node.scale = {1.0f, 1.0f, 1.0f};
    node.secondName = "Dome";
    node.group = 0;

    MeshFile mesh;
    mesh.modelName = "Sky";
    mesh.chunks.push_back(std::move(chunk));
    mesh.materials.push_back(std::move(material));
    mesh.groups.push_back(std::move(group));
    mesh.nodes.push_back(std::move(node));
    return mesh;
}

}  // namespace

void BuildDemoSkyLights(SkyLight lights[3]) {
    // Zeroing first leaves every field not set below at zero.
    std::memset(lights, 0, 3 * sizeof(SkyLight));
    // The sun: shining 50 degrees down, turned 35 degrees about the vertical. A light's direction
    // is (0, 0, 1) turned by the inverse of its orientation: the way its light travels.
    lights[0].orientation =
        Quaternion::Multiply(AxisAngle({1.0f, 0.0f, 0.0f}, -0.87f), AxisAngle({0.0f, 1.0f, 0.0f}, 0.61f));
    lights[0].intensity = 1.0f;
    SetColour(lights[0].ambient, 0.30f, 0.30f, 0.34f);
    SetColour(lights[0].diffuse, 1.00f, 0.94f, 0.82f);
    SetColour(lights[0].specular, 1.0f, 1.0f, 1.0f);
    // A cool fill from the opposite side, a little down.
    lights[1].orientation =
        Quaternion::Multiply(AxisAngle({1.0f, 0.0f, 0.0f}, -0.35f), AxisAngle({0.0f, 1.0f, 0.0f}, 3.4f));
    lights[1].intensity = 0.4f;
    SetColour(lights[1].ambient, 0.10f, 0.11f, 0.14f);
    SetColour(lights[1].diffuse, 0.45f, 0.52f, 0.70f);
    SetColour(lights[1].specular, 1.0f, 0.7f, 0.4f);
    // A faint bounce from below.
    lights[2].orientation = AxisAngle({1.0f, 0.0f, 0.0f}, 1.2f);
    lights[2].intensity = 0.15f;
    SetColour(lights[2].ambient, 0.05f, 0.05f, 0.04f);
    SetColour(lights[2].diffuse, 0.35f, 0.30f, 0.20f);
    SetColour(lights[2].specular, 0.0f, 0.0f, 1.0f);
}

bool MakeDemoSky(const std::filesystem::path& outDir, std::string* error) {
    std::error_code code;
    const std::filesystem::path folder = outDir / "Skies" / "1";
    // Folder errors are dropped. A folder that could not be made shows up as a failed write below,
    // with the one message.
    std::filesystem::create_directories(folder, code);
    std::filesystem::create_directories(outDir / "Models", code);

    SkyLight lights[3];
    BuildDemoSkyLights(lights);
    const std::string lighting = (folder / "Lighting.MCS").string();
    const std::string flare = (folder / "Flare.MCS").string();
    const std::string dome = (outDir / "Models" / "Sky.ZVM").string();
    // The || chain stops at the first failure, so the files after it are not written.
    if (!WriteSkyLighting(SharedName(lighting.c_str()), lights) ||
        !WriteSkyFlare(SharedName(flare.c_str()), {-0.5f, 0.64f, -0.58f}) ||
        !WriteZvm(SharedName(dome.c_str()), BuildDome())) {
        *error = "cannot write the demo sky under " + outDir.string();
        return false;
    }
    std::printf("zvgen: wrote %s, %s and %s\n", lighting.c_str(), flare.c_str(), dome.c_str());
    return true;
}

// The start-point arrow of the demo data, read back by the game's mesh reader: it is there, draws
// with its own unlit shader, hangs with its tip at the model's origin and points down, and its
// faces turn outward (a wrong winding would cull the arrow away): the volume its faces enclose,
// counted with their orientation, is the octagonal arrow's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestSupport.h"
#include "render/MeshFile.h"
#include "zvgen/DemoArrowModel.h"

namespace {

Vec3 Position(const MeshFileChunk& chunk, int32_t index) {
    Vec3 p;
    std::memcpy(&p, chunk.streams[0].Bytes() + static_cast<size_t>(index) * chunk.streams[0].vertexSize, sizeof(p));
    return p;
}

TEST(ArrowDemoData, PointsDownFromAboveItsTipAndIsClosedOutward) {
    zvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoArrowModel(std::filesystem::current_path(), &error)) << error;
    std::ifstream file("Models/Arrow.ZVM", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    MeshFile mesh;
    ASSERT_EQ(ParseMeshFile(bytes.data(), bytes.size(), mesh, MeshReadMode::KeepRenderData), MeshReadResult::Ok);
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_STREQ(mesh.materials[0].shader.CStr(), "Arrow.ZVS");
    EXPECT_TRUE(std::filesystem::exists(ZV_SOURCE_DIR "/data/shaders/Arrow.ZVS"));
    ASSERT_EQ(mesh.groups.size(), 1u);
    const MeshBox& box = mesh.groups[0].box;
    EXPECT_NEAR(box.centre.y - box.halfExtents.y, 0.0f, 1e-3f) << "the tip at the origin";
    EXPECT_NEAR(box.centre.x, 0.0f, 1.0f);
    EXPECT_NEAR(box.centre.z, 0.0f, 1.0f);
    EXPECT_GT(box.halfExtents.y, 1.5f * box.halfExtents.x) << "taller than wide";
    EXPECT_GT(2.0f * box.halfExtents.y, 150.0f) << "big enough to see from far";

    // Signed volume: one sixth of a . (b x c) over the faces, positive when each face's
    // (b - a) x (c - a) looks out, the meshes' convention for the front (corners clockwise seen
    // from it in the left-handed frame).
    ASSERT_EQ(mesh.chunks.size(), 1u);
    const MeshFileChunk& chunk = mesh.chunks[0];
    ASSERT_EQ(chunk.indexCount % 3, 0);
    double volume = 0.0;
    for (int32_t i = 0; i < chunk.indexCount; i += 3) {
        const Vec3 a = Position(chunk, chunk.Index(i));
        const Vec3 b = Position(chunk, chunk.Index(i + 1));
        const Vec3 c = Position(chunk, chunk.Index(i + 2));
        const Vec3 n = Vec3::Cross(b, c);
        volume += (a.x * n.x + a.y * n.y + a.z * n.z) / 6.0;
    }
    // An octagon of circumradius r has the area 2 sqrt(2) r^2: a pyramid of radius 48 and height 70
    // under a prism of radius 18 and height 130.
    const double octagon = 2.0 * std::sqrt(2.0);
    const double expected = octagon * 48.0 * 48.0 * 70.0 / 3.0 + octagon * 18.0 * 18.0 * 130.0;
    EXPECT_NEAR(volume, expected, expected * 0.01);
}

}  // namespace

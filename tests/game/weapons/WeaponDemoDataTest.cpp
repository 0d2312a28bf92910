// The weapon and pickup models of the demo data, read back by the game's mesh reader: each is
// there, holds together, and has the shape the game draws it by (a long thin tracer along +z, a
// bomb longer than wide, crates about the size of the pickup's sphere).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "render/MeshFile.h"
#include "zvgen/DemoWeaponModels.h"

namespace {

TEST(WeaponDemoData, ModelsHaveTheShapesTheGameDrawsThemBy) {
    zvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoWeaponModels(std::filesystem::current_path(), &error)) << error;
    EXPECT_TRUE(std::filesystem::exists("Textures/Tracer.ZVT"));
    EXPECT_TRUE(std::filesystem::exists("Textures/Pickup.ZVT"));
    struct Case {
        const char* name;
        float leastHalfLength;  // along z
        float mostHalfWidth;    // along x
        float leastHalfWidth;
    };
    const Case cases[] = {
        {"Models/Bullet.ZVM", 3.0f, 0.5f, 0.1f},   {"Models/Bomb.ZVM", 2.5f, 1.5f, 0.5f},
        {"Models/Bonus0.ZVM", 2.5f, 5.0f, 2.5f},   {"Models/Bonus1.ZVM", 2.5f, 5.0f, 2.5f},
        {"Models/Bonus2.ZVM", 2.5f, 5.0f, 2.5f},   {"Models/Bonus3.ZVM", 2.5f, 5.0f, 2.5f},
        {"Models/Bonus4.ZVM", 2.5f, 5.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream file(c.name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        MeshFile mesh;
        ASSERT_EQ(ParseMeshFile(bytes.data(), bytes.size(), mesh, MeshReadMode::SkipRenderData), MeshReadResult::Ok);
        ASSERT_EQ(mesh.nodes.size(), 1u);
        ASSERT_EQ(mesh.groups.size(), 1u);
        const MeshBox& box = mesh.groups[0].box;
        EXPECT_GE(box.halfExtents.z, c.leastHalfLength);
        EXPECT_LE(box.halfExtents.x, c.mostHalfWidth);
        EXPECT_GE(box.halfExtents.x, c.leastHalfWidth);
    }
}

}  // namespace

// The demo data of the client's effects: the two flying rocket models read back as valid meshes
// pointing along +z (the direction a rocket flies), the missile the larger of the two, and the
// particle makers' three textures written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "render/MeshFile.h"
#include "zvgen/DemoParticleTextures.h"
#include "zvgen/DemoRocketModels.h"

TEST(DemoEffectsData, RocketModelsPointForwardAndParticleTexturesExist) {
    zvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoRocketModels(dir.Path(), &error)) << error;
    ASSERT_TRUE(MakeDemoParticleTextures(dir.Path(), &error)) << error;

    float lengths[2] = {};
    const char* files[2] = {"Models/Rocket.ZVM", "Models/HellFire.ZVM"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        const std::string bytes = zvtest::ReadFile((std::filesystem::path(dir.Path()) / files[i]).string());
        MeshFile mesh;
        ASSERT_EQ(ParseMeshFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mesh,
                                MeshReadMode::SkipRenderData),
                  MeshReadResult::Ok);
        ASSERT_EQ(mesh.groups.size(), 1u);
        ASSERT_EQ(mesh.nodes.size(), 1u);
        const MeshBox& box = mesh.groups[0].box;
        EXPECT_GT(box.halfExtents.z, 3.0f * box.halfExtents.x);
        EXPECT_GT(box.halfExtents.z, 3.0f * box.halfExtents.y);
        lengths[i] = box.halfExtents.z;
    }
    EXPECT_GT(lengths[1], lengths[0]);
    for (const char* name : {"Fire.ZVT", "Smoke.ZVT", "Spark.ZVT"})
        EXPECT_GT(std::filesystem::file_size(std::filesystem::path(dir.Path()) / "Textures" / name), 64u * 64u * 4u) << name;
}

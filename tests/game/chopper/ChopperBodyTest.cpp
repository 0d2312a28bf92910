// The body mesh of a chopper type, read without a video device: its nodes become the mounts of
// the chopper's weapons (barrels at "vulcan_rotate" nodes, rocket pods at "Mini Rockets"
// nodes), and the chopper carries a chain gun and two launchers with the type's ammunition.
#include <gtest/gtest.h>

#include <filesystem>

#include "ChopperTestSupport.h"
#include "TestSupport.h"
#include "game/chopper/ChopperBody.h"
#include "render/MeshFile.h"
#include "zvgen/ZvmWriter.h"

namespace {

using namespace choppertest;

MeshFileNode Node(const char* name, const Vec3& position) {
    MeshFileNode node;
    node.name = name;
    node.secondName = "";
    node.position = position;
    node.group = 0;
    return node;
}

TEST(ChopperBody, NodesBecomeWeaponMounts) {
    zvtest::TempDir dir;
    ClearChopperTypesForTests();
    std::filesystem::create_directories("Choppers/Hawk");
    MeshFile mesh;
    mesh.modelName = "Hawk";
    mesh.groups.resize(1);
    mesh.nodes = {Node("Body", {0, 0, 0}), Node("Mini Rockets L", {-1.5f, -0.5f, 0.5f}),
                  Node("vulcan_rotate", {0, -0.8f, 2.0f}), Node("Mini Rockets R", {1.5f, -0.5f, 0.5f}),
                  Node("rotor_main", {0, 1.2f, 0})};
    ASSERT_TRUE(WriteZvm("Choppers\\Hawk\\Body.ZVM", mesh));

    ChopperType* type = FindChopperType(0);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->body, nullptr);
    ASSERT_EQ(type->body->parts.size(), 5u);
    const auto pods = type->body->PartsStartingWith("Mini Rockets");
    ASSERT_EQ(pods.size(), 2u);
    EXPECT_EQ(pods[0].node, 1);
    EXPECT_EQ(pods[1].node, 3);

    InstallWeaponStubs();
    {
        zvServerGame game;
        auto* chopper = new zvChopper_S(type);
        chopper->Respawn({0.0f, 100.0f, 0.0f});
        game.Dispatcher().AddWithNewHandle(chopper);
        ASSERT_EQ(LastBarrels().size(), 1u);
        EXPECT_EQ(LastBarrels()[0].z, 2.0f);
        ASSERT_EQ(LastPods().size(), 2u);
        EXPECT_STREQ(LastPods()[1].name.CStr(), "Mini Rockets R");
        ASSERT_NE(chopper->ChainGun(), nullptr);
        ASSERT_EQ(chopper->Weapons().size(), 2u);
        // Respawn reloads both launchers with the type's ammunition.
        static_cast<WeaponStub*>(chopper->Weapons()[0])->ammo = 3;
        chopper->Respawn({0.0f, 100.0f, 0.0f});
        EXPECT_EQ(static_cast<WeaponStub*>(chopper->Weapons()[0])->ammo, 80);
        EXPECT_EQ(static_cast<WeaponStub*>(chopper->Weapons()[1])->ammo, 16);

        // Bits 7 and 8 fire the two launchers; the gun gets its input in the update.
        ChopperControls controls{0.0f, 0.0f, kButtonRockets};
        chopper->HandleMessage(zvChopperInput, &controls, sizeof(controls), 0);
        auto* rockets = static_cast<WeaponStub*>(chopper->Weapons()[0]);
        auto* missiles = static_cast<WeaponStub*>(chopper->Weapons()[1]);
        ASSERT_EQ(rockets->inputs.size(), 1u);
        EXPECT_EQ(rockets->inputs[0].fire, 1u);
        EXPECT_EQ(missiles->inputs.back().fire, 0u);
        EXPECT_EQ(rockets->inputs[0].position.y, 100.0f);

        chopper->Destroy();
        game.Dispatcher().DeletePending();
    }
    RemoveWeaponStubs();
    ClearChopperTypesForTests();
}

}  // namespace

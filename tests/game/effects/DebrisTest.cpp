/*
 * Checks zvDebris, which loads every model matching a wildcard pattern and moves its pieces under
 * the constant acceleration given to its constructor. The fixture writes two small meshes,
 * Debris_Test1 and Debris_Test2, into Models in a temporary folder with no video set, so the
 * pattern finds exactly two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "TestSupport.h"
#include "core/messages/GameMessages.h"
#include "game/effects/zvDebris.h"
#include "render/Mesh.h"
#include "render/MeshFixtures.h"

namespace {

class DebrisTest : public ::testing::Test {
protected:
    DebrisTest() {
        meshtest::UseModelsFolder();
        SetMeshVideo(nullptr);
        std::filesystem::create_directories(dir / "Models");
        for (const char* name : {"Models\\Debris_Test1.ZVM", "Models\\Debris_Test2.ZVM"})
            EXPECT_TRUE(WriteZvm(name, meshtest::SampleMesh(4)));
    }

    zvtest::TempDir dir;
};

}  // namespace

TEST_F(DebrisTest, PiecesFallUnderTheAccelerationAndVanishWhenTheirLifeEnds) {
    // SpawnAll adds one piece per model at rest; after 0.1 s velocity.y is -49.05 × 0.1 = -4.905,
    // the move uses the new velocity (2 - 0.4905), and life drops from 7 to 6.9.
    zvDebris debris("Models\\Debris_Test*.ZVM", 0.0f, -49.05f, 0.0f);
    ASSERT_EQ(debris.ModelCount(), 2u);
    debris.SpawnAll({1.0f, 2.0f, 3.0f}, 7.0f, 0.0f);
    ASSERT_EQ(debris.Pieces().size(), 2u);
    EXPECT_EQ(debris.Pieces()[1].modelIndex, 1);

    debris.Update(0.1f);
    const DebrisPiece& piece = debris.Pieces()[0];
    EXPECT_NEAR(piece.velocity.y, -4.905f, 1e-5f);
    EXPECT_NEAR(piece.position.y, 2.0f - 0.4905f, 1e-5f);
    EXPECT_FLOAT_EQ(piece.position.x, 1.0f);
    EXPECT_NEAR(piece.life, 6.9f, 1e-5f);

    // Life 7.0 in steps of 1.75 (exact): gone in the update that brings it to zero.
    zvDebris timed("Models\\Debris_Test*.ZVM", 0.0f, -9.81f, 0.0f);
    timed.SpawnAll({0.0f, 0.0f, 0.0f}, 7.0f, 10.0f);
    // After three steps life is 1.75; the fourth brings it to zero and removes both pieces in that
    // update.
    for (int i = 0; i < 3; ++i) timed.Update(1.75f);
    EXPECT_EQ(timed.Pieces().size(), 2u);
    timed.Update(1.75f);
    EXPECT_TRUE(timed.Pieces().empty());
}

TEST_F(DebrisTest, SpawnDrawsCountsAndDirectionsAndEndGameClears) {
    zvDebris debris("Models\\Debris_Test*.ZVM", 0.0f, -49.05f, 0.0f);
    for (int i = 0; i < 20; ++i) debris.Spawn({0.0f, 0.0f, 0.0f}, 5.0f, 1, 2, 30.0f);
    // A count of two needs the draw to reach the maximum exactly: one piece a call in practice.
    EXPECT_EQ(debris.Pieces().size(), 20u);
    // Each piece flies at speed 30 upward, with a unit orientation and one of the two models.
    for (const DebrisPiece& piece : debris.Pieces()) {
        const Vec3& v = piece.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 30.0f, 1e-3f);
        EXPECT_GT(v.y, 0.0f);
        const Quaternion& q = piece.orientation;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        EXPECT_TRUE(piece.modelIndex == 0 || piece.modelIndex == 1);
    }
    // zvEndGameMessage is handled, returning 1, and empties the pieces.
    EXPECT_EQ(debris.HandleMessage(zvEndGameMessage, nullptr, 0, 0), 1u);
    EXPECT_TRUE(debris.Pieces().empty());

    // A pattern matching nothing loads no models, and both spawn calls then add no pieces.
    zvDebris none("Models\\NoSuchDebris*.ZVM", 0.0f, -9.81f, 0.0f);
    EXPECT_EQ(none.ModelCount(), 0u);
    none.Spawn({0.0f, 0.0f, 0.0f}, 5.0f, 3, 6, 10.0f);
    none.SpawnAll({0.0f, 0.0f, 0.0f}, 5.0f, 10.0f);
    EXPECT_TRUE(none.Pieces().empty());
}

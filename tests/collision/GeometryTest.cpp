/*
 * Checks the geometry wrappers against the physics library underneath by reading its state back
 * through the library's own getters. The checks cover defaults, the bit masks, box sizes and
 * wireframes, orientation and rotation conversion, positions, rays, inputs the library would
 * reject, calls outside a space, and triangle-mesh building. Each test builds its geometries on
 * the stack or through owning pointers, with no shared fixture.
 */
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "collision/CollisionFixture.h"

namespace {

// Compares each axis separately against the same tolerance; pass 0 to demand exact values.
void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Builds a quaternion with w last from an axis that must be of unit length; for example (0.48,
// 0.6, 0.64) squares to 0.2304 + 0.36 + 0.4096 = 1.
Quaternion AxisAngle(float x, float y, float z, float angle) {
    const float s = std::sin(angle / 2);
    return Quaternion{x * s, y * s, z * s, std::cos(angle / 2)};
}

}  // namespace

TEST(PhysicsGeometry, NewGeometriesHaveNoBitsNoOwnerAndOrder128) {
    std::vector<std::function<std::unique_ptr<PhysicsGeometry>()>> makers = {
        [] { return std::make_unique<PhysicsSphere>(1.0f); },
        [] {
            return std::make_unique<PhysicsBox>(Vec3{1, 1, 1});
        },
        [] { return std::make_unique<PhysicsRay>(1.0f); },
        [] { return std::make_unique<PhysicsTriMesh>(); },
        [] { return std::make_unique<PhysicsSpace>(); },
    };
    for (auto& make : makers) {
        std::unique_ptr<PhysicsGeometry> g = make();
        EXPECT_EQ(g->GetCategoryBits(), 0u);
        EXPECT_EQ(g->GetCollideBits(), 0u);
        EXPECT_EQ(g->GetContactOrder(), 128);
        EXPECT_EQ(g->Owner(), nullptr);
        // Asking for the owner of a part index still gives null on a geometry with no owner.
        EXPECT_EQ(g->GetOwner(7u), nullptr);
        EXPECT_EQ(g->GetBodyOwner(), nullptr);
        // The library-side checks run only for wrappers that hold a library geometry.
        if (g->Geom() != nullptr) {
            // The library's user data points back at the wrapper.
            EXPECT_EQ(dGeomGetData(g->Geom()), g.get());
            EXPECT_EQ(dGeomGetSpace(g->Geom()), nullptr);
            EXPECT_EQ(dGeomGetCategoryBits(g->Geom()), 0u);
            EXPECT_EQ(dGeomGetCollideBits(g->Geom()), 0u);
        }
    }
}

TEST(PhysicsGeometry, BitsAreCachedAndHandedToTheLibrary) {
    PhysicsSphere s(1.0f);
    s.SetCategoryBits(0x802);
    s.SetCollideBits(3);
    EXPECT_EQ(s.GetCategoryBits(), 0x802u);
    EXPECT_EQ(s.GetCollideBits(), 3u);
    EXPECT_EQ(dGeomGetCategoryBits(s.Geom()), 0x802u);
    EXPECT_EQ(dGeomGetCollideBits(s.Geom()), 3u);
    s.Disable();
    EXPECT_FALSE(s.IsEnabled());
    s.Enable();
    EXPECT_TRUE(s.IsEnabled());
}

// The wrapper works in half extents, while the library stores full lengths, so (1, 2, 3) becomes
// (2, 4, 6).
TEST(PhysicsBox, HalfExtentsAreDoubledInTheLibrary) {
    PhysicsBox box(Vec3{1, 2, 3});
    Vec3 half;
    box.GetHalfExtents(half);
    ExpectVec(half, 1, 2, 3);
    dVector3 lengths;
    dGeomBoxGetLengths(box.Geom(), lengths);
    EXPECT_DOUBLE_EQ(lengths[0], 2.0);
    EXPECT_DOUBLE_EQ(lengths[1], 4.0);
    EXPECT_DOUBLE_EQ(lengths[2], 6.0);
    box.SetHalfExtents(Vec3{0.5f, 4, 8});
    box.GetHalfExtents(half);
    ExpectVec(half, 0.5f, 4, 8);
}

TEST(PhysicsBox, WireframeCornersFollowPositionRotationAndExtents) {
    PhysicsBox box(Vec3{1, 2, 3});
    Vec3 corners[8];
    uint32_t indices[24];
    box.GetWireframe(corners, indices);
    ExpectVec(corners[0], -1, -2, -3);
    ExpectVec(corners[1], 1, -2, -3);
    ExpectVec(corners[2], 1, 2, -3);
    ExpectVec(corners[3], -1, 2, -3);
    ExpectVec(corners[4], -1, -2, 3);
    ExpectVec(corners[6], 1, 2, 3);
    ExpectVec(corners[7], -1, 2, 3);
    // Twelve edges as index pairs: the ring 0-1-5-4 on the y = -2 face, the ring 3-2-6-7 on the y
    // = +2 face, then the four edges joining them; this places corner 5 at (1, -2, 3).
    const uint32_t edges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(indices[i], edges[i]) << i;

    // A quarter turn about z carries the box's own x axis to the world's y axis.
    box.SetPosition(Vec3{10, 20, 30});
    box.SetOrientation(AxisAngle(0, 0, 1, static_cast<float>(M_PI / 2)));
    box.GetWireframe(corners, indices);
    // corner 0 = P - a - b - c with a = (0, 1, 0), b = 2 * (-1, 0, 0), c = 3 * (0, 0, 1)
    ExpectVec(corners[0], 12, 19, 27);
    // Corner 6 = P + a + b + c = (10 - 2, 20 + 1, 30 + 3).
    ExpectVec(corners[6], 8, 21, 33);
}

TEST(PhysicsGeometry, OrientationRoundTripsInEngineOrder) {
    const Quaternion cases[] = {
        {0, 0, 0, 1},
        AxisAngle(1, 0, 0, 0.3f),
        AxisAngle(0, 1, 0, 2.5f),
        AxisAngle(0.48f, 0.6f, 0.64f, 1.1f),
    };
    for (const Quaternion& q : cases) {
        PhysicsSphere s(1.0f);
        s.SetOrientation(q);
        Quaternion back;
        s.GetOrientation(back);
        // q and -q give the same rotation, so the result is flipped when its dot product with q is
        // negative before the parts are compared.
        const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
    }
}

TEST(PhysicsGeometry, RotationIsTheLibraryMatrixTransposed) {
    PhysicsSphere s(1.0f);
    const Quaternion q = AxisAngle(0.48f, 0.6f, 0.64f, 1.1f);
    s.SetOrientation(q);
    float rotation[12];
    s.GetRotation(rotation);
    const dReal* r = dGeomGetRotation(s.Geom());
    for (int i = 0; i < 3; ++i) {
        // Three rows of four floats: entry (i, j) is the library's entry (j, i), and the fourth
        // float of each row is zero.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rotation[i * 4 + j], r[j * 4 + i], 1e-6) << i << j;
        EXPECT_EQ(rotation[i * 4 + 3], 0.0f);
    }
    // The same rows as the engine's own matrix of the quaternion.
    const Matrix4 m = Matrix4::FromQuaternion(q);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rotation[i * 4 + j], m.m[i][j], 1e-5f) << i << j;
    }
}

TEST(PhysicsGeometry, PositionRoundTrips) {
    PhysicsBox box(Vec3{1, 1, 1});
    box.SetPosition(Vec3{1.5f, -2.25f, 1000.125f});
    // Zero tolerance: each of these values is exact in float, so any loss on the way through the
    // library shows.
    ExpectVec(box.GetPosition(), 1.5f, -2.25f, 1000.125f, 0);
    const dReal* p = dGeomGetPosition(box.Geom());
    EXPECT_DOUBLE_EQ(p[2], 1000.125);
}

TEST(PhysicsRay, SetKeepsOriginAndNormalisedDirection) {
    PhysicsRay ray(1.0f);
    EXPECT_FLOAT_EQ(ray.GetLength(), 1.0f);
    ray.SetLength(1000.0f);
    EXPECT_FLOAT_EQ(ray.GetLength(), 1000.0f);
    ray.Set(Vec3{1, 2, 3}, Vec3{0, 0, -4});
    Vec3 origin, direction;
    ray.Get(origin, direction);
    ExpectVec(origin, 1, 2, 3);
    // A direction of (0, 0, -4) is stored with unit length.
    ExpectVec(direction, 0, 0, -1);
    dVector3 libraryOrigin, libraryDirection;
    dGeomRayGet(ray.Geom(), libraryOrigin, libraryDirection);
    EXPECT_DOUBLE_EQ(libraryDirection[2], -1.0);
}

TEST(PhysicsGeometry, SizesAndDirectionsTheLibraryRejectsAreLoggedNotFatal) {
    zvtest::LogCapture log;
    PhysicsSphere sphere(-1.0f);
    // A negative radius ends up as 0 in the library.
    EXPECT_EQ(dGeomSphereGetRadius(sphere.Geom()), 0.0);
    PhysicsBox box(Vec3{1, -2, NAN});
    Vec3 half;
    box.GetHalfExtents(half);
    // The negative and NaN half extents both become 0, while the valid 1 is kept.
    ExpectVec(half, 1, 0, 0);
    PhysicsRay ray(10.0f);
    ray.Set(Vec3{0, 0, 0}, Vec3{1, 0, 0});
    ray.Set(Vec3{5, 0, 0}, Vec3{0, 0, 0});
    Vec3 origin, direction;
    ray.Get(origin, direction);
    ExpectVec(origin, 5, 0, 0);
    // The zero-direction Set still moves the origin to (5, 0, 0) but keeps the earlier direction
    // (1, 0, 0).
    ExpectVec(direction, 1, 0, 0);
    EXPECT_TRUE(log.Contains("invalid radius"));
    EXPECT_TRUE(log.Contains("invalid half extent"));
    EXPECT_TRUE(log.Contains("zero direction"));
}

TEST(PhysicsGeometry, CollideOutsideAnySpaceDoesNothing) {
    PhysicsSphere s(1.0f);
    s.Collide();
    PhysicsSpace space;
    space.Collide(nullptr);
    space.Add(nullptr);
    space.Remove(&s);  // not in the space
    // A null space, a null geometry, and removing a geometry that is not in the space all leave
    // nothing pending.
    EXPECT_EQ(space.PendingCount(), 0);
}

TEST(PhysicsTriMesh, ATriangleNamingAMissingVertexLeavesTheMeshEmpty) {
    zvtest::LogCapture log;
    PhysicsSpace space;
    PhysicsTriMesh mesh;
    mesh.Vertices() = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}};
    mesh.Triangles() = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};  // vertex 3 does not exist
    mesh.Build();
    EXPECT_TRUE(log.Contains("past the 3 vertices"));
    // One bad index leaves the whole mesh with no triangles, not just the valid one.
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(mesh.Geom()), 0);

    mesh.Vertices().push_back({-5, 0, 5});
    mesh.Build();
    // Build reads the vertex and triangle lists again, so once vertex 3 exists both triangles are
    // taken.
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(mesh.Geom()), 2);

    // Emptied again: the library cannot build a mesh without triangles, so it gets none.
    mesh.Triangles().clear();
    mesh.Build();
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(mesh.Geom()), 0);
}

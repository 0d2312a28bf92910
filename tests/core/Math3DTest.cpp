#include <gtest/gtest.h>

#include <cmath>

#include "core/Math3D.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTol = 1e-5f;

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

void ExpectQuatNear(const Quaternion& actual, const Quaternion& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
    EXPECT_NEAR(actual.w, expected.w, tol);
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tol = kTol) {
    float sign =
        (actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w) < 0.0f
            ? -1.0f
            : 1.0f;
    ExpectQuatNear({sign * actual.x, sign * actual.y, sign * actual.z, sign * actual.w}, expected, tol);
}

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tol = kTol) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tol) << "m" << r << c;
    }
}

Quaternion AxisAngle(Vec3 axis, float angle) {
    axis.Normalise();
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    q.RotateAxisAngle(axis, angle);
    return q;
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Matrix4 Translation(const Vec3& t) {
    Matrix4 m = Matrix4::Identity();
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

// Restores the process-wide up vector after tests that change it.
class Math3DWorldUpTest : public ::testing::Test {
protected:
    void TearDown() override { WorldUp = {0.0f, 1.0f, 0.0f}; }
};

}  // namespace

TEST(Math3DTest, VectorOperations) {
    Vec3 a{1.0f, 2.0f, 3.0f}, b{-4.0f, 5.0f, 0.5f};
    ExpectVecNear(Vec3::Add(a, b), {-3.0f, 7.0f, 3.5f});
    ExpectVecNear(Vec3::Sub(a, b), {5.0f, -3.0f, 2.5f});
    ExpectVecNear(Vec3::Scale(a, -2.0f), {-2.0f, -4.0f, -6.0f});
    // (a.y*b.z - b.y*a.z, b.x*a.z - a.x*b.z, b.y*a.x - a.y*b.x)
    ExpectVecNear(Vec3::Cross(a, b), {1.0f - 15.0f, -12.0f - 0.5f, 5.0f + 8.0f});
    ExpectVecNear(Vec3::Cross({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), {0.0f, 0.0f, 1.0f});

    Vec3 n{3.0f, 0.0f, -4.0f};
    n.Normalise();
    ExpectVecNear(n, {0.6f, 0.0f, -0.8f});

    // No guard: a zero vector becomes non-numbers.
    Vec3 zero{0.0f, 0.0f, 0.0f};
    zero.Normalise();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));

    EXPECT_EQ(WorldUp.x, 0.0f);
    EXPECT_EQ(WorldUp.y, 1.0f);
    EXPECT_EQ(WorldUp.z, 0.0f);
    BoundingBox box;
    for (float f : box.v) EXPECT_EQ(f, 0.0f);
}

TEST(Math3DTest, TransformUsesRowVectorsAndFourthRowTranslation) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
    Vec3 v{1.0f, -2.0f, 0.5f};
    // x*row0 + y*row1 + z*row2 (+ row3), first three columns.
    Vec3 rotated{1.0f - 10.0f + 4.5f, 2.0f - 12.0f + 5.0f, 3.0f - 14.0f + 5.5f};
    ExpectVecNear(Vec3::RotateByMatrix(v, m), rotated);
    ExpectVecNear(m.RotateVector(v), rotated);
    ExpectVecNear(Vec3::Transform(v, m), Vec3::Add(rotated, {13.0f, 14.0f, 15.0f}));
    ExpectVecNear(m.TransformPoint(v), Vec3::Add(rotated, {13.0f, 14.0f, 15.0f}));

    Matrix4 t = m.Transpose();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], m.m[c][r]);
    }
}

TEST(Math3DTest, MatrixMultiplyAppliesLeftOperandFirst) {
    Matrix4 move = Translation({1.0f, 0.0f, 0.0f});
    Matrix4 turn = Matrix4::FromQuaternion(AxisAngle({0.0f, 1.0f, 0.0f}, kPi / 2));
    // Move to (1, 0, 0), then turn 90 degrees about y: +x goes to -z.
    ExpectVecNear(Matrix4::Multiply(move, turn).TransformPoint({0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -1.0f});
    // Turn first (the origin stays), then move.
    ExpectVecNear(Matrix4::Multiply(turn, move).TransformPoint({0.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f});
    ExpectMatrixNear(Matrix4::Multiply(Matrix4::Identity(), turn), turn);
}

TEST(Math3DTest, IdentityRotation) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = 9.0f;
    m.SetRotation({0.0f, 0.0f, 0.0f, 1.0f});
    Matrix4 expected = Matrix4::Identity();
    for (int c = 0; c < 4; ++c) expected.m[3][c] = 9.0f;  // the fourth row is kept
    ExpectMatrixNear(m, expected, 0.0f);

    ExpectMatrixNear(Matrix4::FromQuaternion({0.0f, 0.0f, 0.0f, 1.0f}), Matrix4::Identity(), 0.0f);
    ExpectQuatNear(Quaternion::FromMatrix(Matrix4::Identity()), {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
}

TEST(Math3DTest, RotationIsLeftHandedWithYUp) {
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    q.RotateAxisAngle({0.0f, 1.0f, 0.0f}, kPi / 2);
    Matrix4 m = Matrix4::FromQuaternion(q);
    ExpectVecNear(m.TransformPoint({0.0f, 0.0f, 1.0f}), {1.0f, 0.0f, 0.0f});
    ExpectVecNear(m.TransformPoint({1.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -1.0f});
    ExpectVecNear(m.TransformPoint({0.0f, 1.0f, 0.0f}), {0.0f, 1.0f, 0.0f});

    // The rotation matrix is built from the normalised quaternion.
    Quaternion scaled{3.0f * q.x, 3.0f * q.y, 3.0f * q.z, 3.0f * q.w};
    ExpectMatrixNear(Matrix4::FromQuaternion(scaled), m);

    // The conjugate undoes the rotation.
    EXPECT_EQ(q.Conjugate().x, -q.x);
    EXPECT_EQ(q.Conjugate().y, -q.y);
    EXPECT_EQ(q.Conjugate().z, -q.z);
    EXPECT_EQ(q.Conjugate().w, q.w);
    ExpectQuatNear(Quaternion::Multiply(q, q.Conjugate()), {0.0f, 0.0f, 0.0f, 1.0f});

    // The axis is used as given, not normalised.
    Quaternion raw{0.0f, 0.0f, 0.0f, 1.0f};
    raw.RotateAxisAngle({0.0f, 2.0f, 0.0f}, kPi / 2);
    EXPECT_NEAR(raw.y, 2.0f * std::sin(kPi / 4), kTol);
    EXPECT_NEAR(raw.w, std::cos(kPi / 4), kTol);
}

TEST(Math3DTest, QuaternionMultiplyComposesInOrder) {
    Quaternion a = AxisAngle({0.0f, 1.0f, 0.0f}, kPi / 2);
    Quaternion b = AxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2);
    Quaternion ab = Quaternion::Multiply(a, b);
    Quaternion ba = Quaternion::Multiply(b, a);
    EXPECT_GT(std::fabs(ab.x - ba.x) + std::fabs(ab.y - ba.y) + std::fabs(ab.z - ba.z), 0.1f);

    Matrix4 ma = Matrix4::FromQuaternion(a), mb = Matrix4::FromQuaternion(b);
    const Vec3 points[] = {{0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f}, {-0.5f, 0.25f, 4.0f}};
    for (const Vec3& p : points) {
        Vec3 stepwise = mb.TransformPoint(ma.TransformPoint(p));
        ExpectVecNear(Matrix4::FromQuaternion(ab).TransformPoint(p), stepwise);
    }
    // (0, 0, 1) turned about y goes to (1, 0, 0); turned about x, (1, 0, 0) stays.
    ExpectVecNear(Matrix4::FromQuaternion(ab).TransformPoint({0.0f, 0.0f, 1.0f}), {1.0f, 0.0f, 0.0f});
    ExpectMatrixNear(Matrix4::FromQuaternion(ab), Matrix4::Multiply(ma, mb));

    // Rotations about general axes exercise every term of the product.
    Quaternion c = AxisAngle({0.3f, -1.0f, 0.7f}, 1.1f);
    Quaternion d = AxisAngle({-0.8f, 0.2f, 0.5f}, -2.3f);
    ExpectMatrixNear(Matrix4::FromQuaternion(Quaternion::Multiply(c, d)),
                     Matrix4::Multiply(Matrix4::FromQuaternion(c), Matrix4::FromQuaternion(d)));
    ExpectMatrixNear(Matrix4::FromQuaternion(Quaternion::Multiply(d, c)),
                     Matrix4::Multiply(Matrix4::FromQuaternion(d), Matrix4::FromQuaternion(c)));

    // RotateAxisAngle appends the rotation, PreRotateAxisAngle puts it first.
    Quaternion appended = a;
    appended.RotateAxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2);
    ExpectQuatNear(appended, ab);
    Quaternion prepended = a;
    prepended.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2);
    ExpectQuatNear(prepended, ba);
}

TEST(Math3DTest, QuaternionMatrixRoundTripCoversEveryBranch) {
    struct Case {
        Vec3 axis;
        float angle;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, 0.3f},            // trace >= 0
        {{1.0f, 2.0f, -0.5f}, 1.2f},           // trace >= 0
        {{0.1f, 1.0f, 0.2f}, 3.0f},            // trace < 0, m11 largest
        {{0.0f, 1.0f, 0.0f}, kPi},             // half turn about y
        {{1.0f, 0.1f, -0.2f}, 2.9f},           // trace < 0, m00 largest
        {{1.0f, 0.0f, 0.0f}, kPi},             // half turn about x
        {{0.2f, -0.1f, 1.0f}, -2.8f},          // trace < 0, m22 largest
        {{0.0f, 0.0f, 1.0f}, kPi},             // half turn about z
        {{1.0f, 1.0f, 1.0f}, 2.0f * kPi / 3},  // trace near 0
    };
    int branchHits[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z << " angle " << c.angle);
        Quaternion q = AxisAngle(c.axis, c.angle);
        Matrix4 m = Matrix4::FromQuaternion(q);
        float m00 = m.m[0][0], m11 = m.m[1][1], m22 = m.m[2][2];
        if (m00 + m11 + m22 >= 0.0f) {
            ++branchHits[0];
        } else if (m11 > m00 && m22 <= m11) {
            ++branchHits[1];
        } else if (m11 <= m00 && m22 <= m00) {
            ++branchHits[2];
        } else {
            ++branchHits[3];
        }
        ExpectSameRotation(Quaternion::FromMatrix(m), q);
    }
    for (int hits : branchHits) EXPECT_GT(hits, 0);

    // A 3x4 rotation with a position gives the same rotation and the translation.
    Quaternion q = AxisAngle({0.3f, -1.0f, 0.4f}, 0.9f);
    Matrix4 r = Matrix4::FromQuaternion(q);
    float rotation[12];
    for (int i = 0; i < 12; ++i) rotation[i] = r.m[i / 4][i % 4];
    Matrix4 placed = Matrix4FromRotationAndPosition(rotation, {5.0f, -6.0f, 7.0f});
    Matrix4 expected = Matrix4::Multiply(r, Translation({5.0f, -6.0f, 7.0f}));
    ExpectMatrixNear(placed, expected, 0.0f);
    ExpectSameRotation(Quaternion::FromMatrix(placed), q);
}

TEST(Math3DTest, SlerpClampsAndTakesTheShorterArc) {
    Vec3 y{0.0f, 1.0f, 0.0f};
    Quaternion from = AxisAngle(y, 0.2f);
    Quaternion to = AxisAngle(y, 1.4f);
    ExpectQuatNear(from.Slerp(to, -1.0f), from);
    ExpectQuatNear(from.Slerp(to, 0.0f), from);
    ExpectQuatNear(from.Slerp(to, 2.0f), to);
    ExpectQuatNear(from.Slerp(to, 1.0f), to);

    // Halfway between two turns about one axis is the turn by the mean angle.
    ExpectQuatNear(from.Slerp(to, 0.5f), AxisAngle(y, 0.8f));
    ExpectQuatNear(from.Slerp(to, 0.25f), AxisAngle(y, 0.5f));

    // "to" given as its negative (the same rotation) gives the same rotations.
    Quaternion negated{-to.x, -to.y, -to.z, -to.w};
    ExpectSameRotation(from.Slerp(negated, 0.5f), AxisAngle(y, 0.8f));

    // A "to" of any length comes back normalised.
    Quaternion longTo{4.0f * to.x, 4.0f * to.y, 4.0f * to.z, 4.0f * to.w};
    ExpectQuatNear(from.Slerp(longTo, 2.0f), to);

    // Nearly equal rotations interpolate without dividing by a vanishing sine.
    Quaternion near = AxisAngle(y, 0.2f + 1e-6f);
    Quaternion mid = from.Slerp(near, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.x) && std::isfinite(mid.y) && std::isfinite(mid.w));
    ExpectQuatNear(mid, from);
    ExpectQuatNear(from.Slerp(from, 0.5f), from);
}

TEST_F(Math3DWorldUpTest, BasisFromDirection) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = 7.0f;
    m.SetBasisFromDirection({0.0f, 0.0f, 1.0f});
    Matrix4 expected;
    for (int i = 0; i < 16; ++i) expected.m[i / 4][i % 4] = 7.0f;  // fourth column and row kept
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) expected.m[r][c] = r == c ? 1.0f : 0.0f;
    }
    ExpectMatrixNear(m, expected, 0.0f);

    // Any other direction: orthonormal rows right, up, d with right level.
    Vec3 d{0.3f, -0.4f, 0.5f};
    d.Normalise();
    Matrix4 b = Matrix4::Identity();
    b.SetBasisFromDirection(d);
    Vec3 right{b.m[0][0], b.m[0][1], b.m[0][2]}, up{b.m[1][0], b.m[1][1], b.m[1][2]};
    ExpectVecNear({b.m[2][0], b.m[2][1], b.m[2][2]}, d, 0.0f);
    EXPECT_EQ(right.y, 0.0f);
    EXPECT_NEAR(Dot(right, right), 1.0f, kTol);
    EXPECT_NEAR(Dot(up, up), 1.0f, kTol);
    EXPECT_NEAR(Dot(right, up), 0.0f, kTol);
    EXPECT_NEAR(Dot(right, d), 0.0f, kTol);
    EXPECT_NEAR(Dot(up, d), 0.0f, kTol);
    EXPECT_GT(up.y, 0.0f);
    // As a rotation it takes +z to the direction.
    ExpectVecNear(Matrix4::FromQuaternion(Quaternion::FromMatrix(b)).TransformPoint({0.0f, 0.0f, 1.0f}), d);

    // Straight up has no right vector.
    Matrix4 upward = Matrix4::Identity();
    upward.SetBasisFromDirection({0.0f, 1.0f, 0.0f});
    EXPECT_FALSE(std::isfinite(upward.m[0][0]));

    // The world-up variant follows the process-wide up vector.
    Matrix4 same = Matrix4::Identity();
    same.SetBasisFromDirectionWorldUp(d);
    ExpectMatrixNear(same, b, 0.0f);
    WorldUp = {0.0f, 0.0f, 1.0f};
    Matrix4 tilted = Matrix4::Identity();
    tilted.SetBasisFromDirectionWorldUp({1.0f, 0.0f, 0.0f});
    ExpectVecNear({tilted.m[0][0], tilted.m[0][1], tilted.m[0][2]}, {0.0f, 1.0f, 0.0f});  // z x x = y
    ExpectVecNear({tilted.m[1][0], tilted.m[1][1], tilted.m[1][2]}, {0.0f, 0.0f, 1.0f});  // x x y = z
}

TEST(Math3DTest, PerpendicularBasisIsOrthonormal) {
    struct Case {
        Vec3 n, p, q;
    };
    const float h = 0.70710677f;
    const Case exact[] = {
        {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},   // second branch
        {{0.6f, 0.0f, 0.8f}, {0.8f, 0.0f, -0.6f}, {0.0f, -1.0f, 0.0f}},  // second branch
        {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},    // first branch
        {{h, 0.0f, h}, {-h, 0.0f, h}, {0.0f, 1.0f, 0.0f}},               // |n.z| at the limit: first
    };
    Vec3 p, q;
    for (const Case& c : exact) {
        SCOPED_TRACE(testing::Message() << "n " << c.n.x << "," << c.n.y << "," << c.n.z);
        PerpendicularBasis(c.n, p, q);
        ExpectVecNear(p, c.p);
        ExpectVecNear(q, c.q);
    }

    const Vec3 normals[] = {
        {0.0f, 1.0f, 0.0f},  {0.6f, 0.0f, 0.8f},  {0.6f, 0.0f, -0.8f},   {0.3f, -0.9f, 0.2f},
        {0.0f, 0.0f, -1.0f}, {0.1f, 0.2f, 0.97f}, {0.5f, 0.5f, 0.7071f}, {-0.7f, 0.1f, -0.7071068f},
    };
    for (Vec3 n : normals) {
        n.Normalise();
        SCOPED_TRACE(testing::Message() << "n " << n.x << "," << n.y << "," << n.z);
        PerpendicularBasis(n, p, q);
        EXPECT_NEAR(Dot(p, p), 1.0f, kTol);
        EXPECT_NEAR(Dot(q, q), 1.0f, kTol);
        EXPECT_NEAR(Dot(p, q), 0.0f, kTol);
        EXPECT_NEAR(Dot(p, n), 0.0f, kTol);
        EXPECT_NEAR(Dot(q, n), 0.0f, kTol);
        // Both branches give the same handedness: q x p = n.
        ExpectVecNear(Vec3::Cross(q, p), n);
    }
}

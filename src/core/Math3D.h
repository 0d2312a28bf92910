// Vectors, quaternions and matrices in 32-bit floats.
//
// Conventions: row vectors multiplied on the left of row-major matrices, translation in the
// fourth row, left-handed coordinates with y up. Every part of the game uses these operations,
// so their formulas are fixed here and nowhere else. The types are plain records: they are
// copied byte for byte into network payloads.
#pragma once

#include <type_traits>

struct Matrix4;
struct Quaternion;

struct Vec3 {
    float x, y, z;

    static Vec3 Add(const Vec3& a, const Vec3& b);
    static Vec3 Sub(const Vec3& a, const Vec3& b);
    static Vec3 Scale(const Vec3& a, float s);
    static Vec3 Cross(const Vec3& a, const Vec3& b);
    // The point v (with w = 1) times m: rotation and translation.
    static Vec3 Transform(const Vec3& v, const Matrix4& m);
    // The direction v times the upper 3x3 of m: rotation only.
    static Vec3 RotateByMatrix(const Vec3& v, const Matrix4& m);

    // Scales to length 1 in place. A zero vector becomes non-numbers: callers must not pass one.
    void Normalise();
};

struct Quaternion {
    float x, y, z, w;  // identity {0, 0, 0, 1}

    // The rotation a followed by the rotation b (the Hamilton product b * a).
    static Quaternion Multiply(const Quaternion& a, const Quaternion& b);
    // The quaternion of the rotation in the upper 3x3 of m.
    static Quaternion FromMatrix(const Matrix4& m);

    Quaternion Conjugate() const;
    // this = this followed by a rotation of angle radians about axis (axis not normalised).
    void RotateAxisAngle(const Vec3& axis, float angle);
    // this = a rotation of angle radians about axis followed by this.
    void PreRotateAxisAngle(const Vec3& axis, float angle);
    // Spherical interpolation along the shorter arc from this to `to`, t clamped to [0, 1];
    // the result has length 1.
    Quaternion Slerp(const Quaternion& to, float t) const;
};

struct Matrix4 {
    float m[4][4];  // m[row][column]

    static Matrix4 Identity();
    // The product a * b: a point transformed by it is transformed by a, then by b.
    static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
    // The rotation of q (normalised first) with the fourth row (0, 0, 0, 1).
    static Matrix4 FromQuaternion(const Quaternion& q);

    Vec3 TransformPoint(const Vec3& v) const;
    Vec3 RotateVector(const Vec3& v) const;
    Matrix4 Transpose() const;

    // Upper 3x3 from q (normalised first), m03 = m13 = m23 = 0; the fourth row is kept.
    void SetRotation(const Quaternion& q);
    // Rows 0 to 2 of the upper 3x3 become right, up and the forward direction d, with
    // right = normalise((0, 1, 0) x d) and up = d x right; everything else is kept.
    // A d parallel to (0, 1, 0) has no right vector and gives non-numbers.
    void SetBasisFromDirection(const Vec3& d);
    // As SetBasisFromDirection with WorldUp in place of (0, 1, 0).
    void SetBasisFromDirectionWorldUp(const Vec3& d);
};

// Six floats: two corners, or a centre and half extents, as each user of the box says.
struct BoundingBox {
    float v[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// The process-wide up direction, initially (0, 1, 0).
extern Vec3 WorldUp;

// A matrix from a 3x4 rotation (three rows of four floats, the collision library's layout) and
// a position in the fourth row.
Matrix4 Matrix4FromRotationAndPosition(const float (&rotation)[12], const Vec3& position);

// For n of length 1: p and q of length 1, perpendicular to n and to each other.
void PerpendicularBasis(const Vec3& n, Vec3& p, Vec3& q);

static_assert(sizeof(Vec3) == 12 && std::is_standard_layout_v<Vec3> && std::is_trivially_copyable_v<Vec3>);
static_assert(sizeof(Quaternion) == 16 && std::is_standard_layout_v<Quaternion> &&
              std::is_trivially_copyable_v<Quaternion>);
static_assert(sizeof(Matrix4) == 64 && std::is_standard_layout_v<Matrix4> &&
              std::is_trivially_copyable_v<Matrix4>);
static_assert(sizeof(BoundingBox) == 24 && std::is_standard_layout_v<BoundingBox> &&
              std::is_trivially_copyable_v<BoundingBox>);

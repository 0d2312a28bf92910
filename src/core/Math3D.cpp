// Vector, quaternion and matrix operations. Compound expressions are evaluated in double and
// stored as float.
#include "core/Math3D.h"

#include <cmath>

// Not const: SetBasisFromDirectionWorldUp reads its current value on every call, while
// SetBasisFromDirection always uses (0, 1, 0).
Vec3 WorldUp = {0.0f, 1.0f, 0.0f};

namespace {

float Clamp01(float t) {
    if (!(t > 0.0f)) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

// The 3x3 rotation of q after scaling q to length 1, written into rows 0 to 2 of out with a
// zero fourth column.
void WriteRotation(const Quaternion& q, Matrix4& out) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // Scaling first means any nonzero length gives a pure rotation: {0, 0, 0, 2} writes the same
    // identity 3x3 as {0, 0, 0, 1}.
    double inv = 1.0 / std::sqrt(x * x + y * y + z * z + w * w);
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;

    out.m[0][0] = static_cast<float>(1.0 - 2.0 * y * y - 2.0 * z * z);
    out.m[0][1] = static_cast<float>(2.0 * (w * z + x * y));
    out.m[0][2] = static_cast<float>(2.0 * (z * x - w * y));
    out.m[0][3] = 0.0f;
    out.m[1][0] = static_cast<float>(2.0 * (x * y - w * z));
    out.m[1][1] = static_cast<float>(1.0 - 2.0 * x * x - 2.0 * z * z);
    out.m[1][2] = static_cast<float>(2.0 * (w * x + z * y));
    out.m[1][3] = 0.0f;
    out.m[2][0] = static_cast<float>(2.0 * (z * x + w * y));
    out.m[2][1] = static_cast<float>(2.0 * (z * y - w * x));
    out.m[2][2] = static_cast<float>(1.0 - 2.0 * x * x - 2.0 * y * y);
    out.m[2][3] = 0.0f;
}

void WriteBasis(const Vec3& up, const Vec3& d, Matrix4& out) {
    // right is normalised but d is used as given; newUp = d x right is perpendicular to both and
    // has the length of d, because right is a unit vector perpendicular to d.
    Vec3 right = Vec3::Cross(up, d);
    right.Normalise();
    Vec3 newUp = Vec3::Cross(d, right);
    const Vec3 rows[3] = {right, newUp, d};
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = rows[i].x;
        out.m[i][1] = rows[i].y;
        out.m[i][2] = rows[i].z;
    }
}

Quaternion AxisAngle(const Vec3& axis, float angle) {
    // The axis is not normalised, so the result has length 1 only for a unit axis; angle pi about
    // (0, 1, 0) gives about {0, 1, 0, 0}.
    double half = static_cast<double>(angle) * 0.5;
    double s = std::sin(half);
    return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s), static_cast<float>(axis.z * s),
            static_cast<float>(std::cos(half))};
}

}  // namespace

// ---- Vec3 ----

Vec3 Vec3::Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Vec3::Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Vec3::Scale(const Vec3& a, float s) {
    return {s * a.x, s * a.y, s * a.z};
}

Vec3 Vec3::Cross(const Vec3& a, const Vec3& b) {
    double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return {static_cast<float>(ay * bz - by * az), static_cast<float>(bx * az - ax * bz),
            static_cast<float>(by * ax - ay * bx)};
}

Vec3 Vec3::Transform(const Vec3& v, const Matrix4& m) {
    double x = v.x, y = v.y, z = v.z;
    // Column 3 of m is never read, so there is no perspective divide; with the identity 3x3 and
    // fourth row (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
    return {static_cast<float>(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0]),
            static_cast<float>(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]),
            static_cast<float>(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2])};
}

Vec3 Vec3::RotateByMatrix(const Vec3& v, const Matrix4& m) {
    double x = v.x, y = v.y, z = v.z;
    return {static_cast<float>(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]),
            static_cast<float>(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
            static_cast<float>(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2])};
}

void Vec3::Normalise() {
    double dx = x, dy = y, dz = z;
    double inv = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
    x = static_cast<float>(dx * inv);
    y = static_cast<float>(dy * inv);
    z = static_cast<float>(dz * inv);
}

// ---- Quaternion ----

Quaternion Quaternion::Multiply(const Quaternion& a, const Quaternion& b) {
    // The scalar part is aw*bw minus the dot product and the vector part adds bv x av, so swapping
    // a and b changes the result unless the vector parts are parallel.
    double ax = a.x, ay = a.y, az = a.z, aw = a.w;
    double bx = b.x, by = b.y, bz = b.z, bw = b.w;
    return {static_cast<float>(bw * ax + aw * bx + az * by - ay * bz),
            static_cast<float>(bw * ay + aw * by + bz * ax - az * bx),
            static_cast<float>(bw * az + aw * bz + ay * bx - ax * by),
            static_cast<float>(aw * bw - ax * bx - ay * by - az * bz)};
}

Quaternion Quaternion::FromMatrix(const Matrix4& matrix) {
    const auto& m = matrix.m;
    double m00 = m[0][0], m11 = m[1][1], m22 = m[2][2];
    // The branch follows the largest of w, x, y and z as read from the trace and diagonal, which
    // keeps s at least 1 and k bounded; the identity takes this first branch with s = 2, w = 1 and
    // x = y = z = 0.
    double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace >= 0.0) {
        double s = std::sqrt(trace + 1.0);
        w = s * 0.5;
        double k = 0.5 / s;
        // With WriteRotation's layout, m[1][2] - m[2][1] = 4wx and k = 1/(4w), which gives back x;
        // the other branches read one component from the diagonal and the rest from sums and
        // differences in the same way.
        x = (static_cast<double>(m[1][2]) - m[2][1]) * k;
        y = (static_cast<double>(m[2][0]) - m[0][2]) * k;
        z = (static_cast<double>(m[0][1]) - m[1][0]) * k;
    } else if (m11 > m00 && m22 <= m11) {
        double s = std::sqrt(m11 - (m00 + m22) + 1.0);
        y = s * 0.5;
        double k = 0.5 / s;
        x = (static_cast<double>(m[1][0]) + m[0][1]) * k;
        z = (static_cast<double>(m[2][1]) + m[1][2]) * k;
        w = (static_cast<double>(m[2][0]) - m[0][2]) * k;
    } else if (m11 <= m00 && m22 <= m00) {
        double s = std::sqrt(m00 - (m11 + m22) + 1.0);
        x = s * 0.5;
        double k = 0.5 / s;
        y = (static_cast<double>(m[1][0]) + m[0][1]) * k;
        z = (static_cast<double>(m[2][0]) + m[0][2]) * k;
        w = (static_cast<double>(m[1][2]) - m[2][1]) * k;
    } else {
        double s = std::sqrt(m22 - (m00 + m11) + 1.0);
        z = s * 0.5;
        double k = 0.5 / s;
        x = (static_cast<double>(m[2][0]) + m[0][2]) * k;
        y = (static_cast<double>(m[2][1]) + m[1][2]) * k;
        w = (static_cast<double>(m[0][1]) - m[1][0]) * k;
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

Quaternion Quaternion::Conjugate() const {
    // For a unit quaternion this is the inverse: Multiply(q, q.Conjugate()) is {0, 0, 0, 1}.
    return {-x, -y, -z, w};
}

void Quaternion::RotateAxisAngle(const Vec3& axis, float angle) {
    *this = Multiply(*this, AxisAngle(axis, angle));
}

void Quaternion::PreRotateAxisAngle(const Vec3& axis, float angle) {
    *this = Multiply(AxisAngle(axis, angle), *this);
}

Quaternion Quaternion::Slerp(const Quaternion& to, float t) const {
    double s = Clamp01(t);
    double tx = to.x, ty = to.y, tz = to.z, tw = to.w;
    double cosine = static_cast<double>(x) * tx + static_cast<double>(y) * ty + static_cast<double>(z) * tz +
                    static_cast<double>(w) * tw;
    // q and -q are the same rotation: take the one on the shorter arc.
    if (cosine < 0.0) {
        cosine = -cosine;
        tx = -tx;
        ty = -ty;
        tz = -tz;
        tw = -tw;
    }
    double fromWeight, toWeight;
    if (1.0 - cosine < 1e-6) {
        // Nearly equal: the arc is a straight line as far as floats can tell.
        fromWeight = 1.0 - s;
        toWeight = s;
    } else {
        // Example: inputs 90 degrees apart on the sphere (cosine 0) with s = 0.5 give angle pi/2
        // and both weights sin(pi/4) = 0.7071, so the sum already has length 1.
        double angle = std::acos(cosine);
        double invSin = 1.0 / std::sin(angle);
        fromWeight = std::sin((1.0 - s) * angle) * invSin;
        toWeight = std::sin(s * angle) * invSin;
    }
    double rx = fromWeight * x + toWeight * tx;
    double ry = fromWeight * y + toWeight * ty;
    double rz = fromWeight * z + toWeight * tz;
    double rw = fromWeight * w + toWeight * tw;
    // Renormalising also makes up for the nearly-equal linear blend, which falls short of length 1
    // between the ends, and for inputs that were not unit length.
    double inv = 1.0 / std::sqrt(rx * rx + ry * ry + rz * rz + rw * rw);
    return {static_cast<float>(rx * inv), static_cast<float>(ry * inv), static_cast<float>(rz * inv),
            static_cast<float>(rw * inv)};
}

// ---- Matrix4 ----

Matrix4 Matrix4::Identity() {
    Matrix4 out{};
    for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
    return out;
}

Matrix4 Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            // Row of a times column of b, so with row vectors v * (a * b) = (v * a) * b; out
            // starts uninitialised and every entry is written.
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[row][k]) * b.m[k][col];
            out.m[row][col] = static_cast<float>(sum);
        }
    }
    return out;
}

Matrix4 Matrix4::FromQuaternion(const Quaternion& q) {
    // out starts uninitialised: SetRotation writes rows 0 to 2 including their fourth column, and
    // the lines below write the fourth row, so all 16 entries are set.
    Matrix4 out;
    out.SetRotation(q);
    out.m[3][0] = 0.0f;
    out.m[3][1] = 0.0f;
    out.m[3][2] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

Vec3 Matrix4::TransformPoint(const Vec3& v) const {
    return Vec3::Transform(v, *this);
}

Vec3 Matrix4::RotateVector(const Vec3& v) const {
    return Vec3::RotateByMatrix(v, *this);
}

Matrix4 Matrix4::Transpose() const {
    Matrix4 out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) out.m[row][col] = m[col][row];
    }
    return out;
}

void Matrix4::SetRotation(const Quaternion& q) {
    WriteRotation(q, *this);
}

void Matrix4::SetBasisFromDirection(const Vec3& d) {
    WriteBasis({0.0f, 1.0f, 0.0f}, d, *this);
}

void Matrix4::SetBasisFromDirectionWorldUp(const Vec3& d) {
    WriteBasis(WorldUp, d, *this);
}

Matrix4 Matrix4FromRotationAndPosition(const float (&rotation)[12], const Vec3& position) {
    Matrix4 out;
    // i / 4 picks the row and i % 4 the column, so rotation[0..3] fill row 0, [4..7] row 1 and
    // [8..11] row 2; rotation[6] lands in m[1][2], and column 3 of those rows is copied as given.
    for (int i = 0; i < 12; ++i) out.m[i / 4][i % 4] = rotation[i];
    out.m[3][0] = position.x;
    out.m[3][1] = position.y;
    out.m[3][2] = position.z;
    out.m[3][3] = 1.0f;
    return out;
}

void PerpendicularBasis(const Vec3& n, Vec3& p, Vec3& q) {
    double nx = n.x, ny = n.y, nz = n.z;
    // Keeps the divisor large: for unit n with |n.z| at most 0.70710677, n.x^2 + n.y^2 is at least
    // about one half; otherwise n.z^2 alone is above one half.
    if (std::fabs(n.z) <= 0.70710677f) {
        double a = nx * nx + ny * ny;
        double k = 1.0 / std::sqrt(a);
        // q = (-n.y, n.x, 0) / sqrt(a) is unit length and perpendicular to n; p is n x q, whose z
        // is a / sqrt(a) = sqrt(a).
        double qx = -ny * k, qy = nx * k;
        q = {static_cast<float>(qx), static_cast<float>(qy), 0.0f};
        p = {static_cast<float>(-nz * qy), static_cast<float>(nz * qx), static_cast<float>(a * k)};
    } else {
        double a = ny * ny + nz * nz;
        double k = 1.0 / std::sqrt(a);
        // The same construction in the y-z plane: q = (0, -n.z, n.y) / sqrt(a) and p = n x q, so n
        // = (0, 0, 1) gives q = (0, -1, 0) and p = (1, 0, 0).
        double qy = -nz * k, qz = ny * k;
        q = {0.0f, static_cast<float>(qy), static_cast<float>(qz)};
        p = {static_cast<float>(a * k), static_cast<float>(-nx * qz), static_cast<float>(nx * qy)};
    }
}

// Builds demo models from simple solids: boxes, eight-cornered blocks, cylinders and cones,
// ellipsoids. Each solid goes into the current group with the current material and colour;
// Finish lays the triangles out in one chunk (position, normal, colour, texture coordinate),
// one part per material of a group, computes each group's box and gives a version-4 mesh file
// record with the nodes and named points that were added.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/Math3D.h"
#include "render/MeshFile.h"

// A rotation of angle radians about an axis of length 1.
Quaternion AxisAngle(const Vec3& axis, float angle);
// The matrix that turns by the rotation and then moves to the position.
Matrix4 Place(const Vec3& position, const Quaternion& rotation = {0.0f, 0.0f, 0.0f, 1.0f});

// A packed A8R8G8B8 colour.
constexpr uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

class MeshBuilder {
public:
    // Vertex layout of every demo model: float3 position, float3 normal, packed colour, float2 uv.
    static constexpr int32_t kVertexSize = 36;

    // A material drawn with the shader description file, with the texture file as its "Tex0"
    // when one is given; returns its index.
    int32_t AddMaterial(const char* shader, const char* texture = nullptr);
    // Starts a new group; the solids that follow go into it. Returns its index.
    int32_t BeginGroup(const char* label);
    void SetMaterial(int32_t material) { material_ = material; }
    void SetColour(uint32_t argb) { colour_ = argb; }

    // Solids, in the group's own space after `place`.
    void Box(const Matrix4& place, const Vec3& half);
    // Eight corners: the four of the back face (z low) then the four of the front face, each
    // in the order (-x, -y), (+x, -y), (+x, +y), (-x, +y).
    void Block(const Matrix4& place, const Vec3 (&corners)[8]);
    // Along +z from 0 to length, radius r0 at the start and r1 at the end, with end caps.
    void Cylinder(const Matrix4& place, float r0, float r1, float length, int segments);
    void Ellipsoid(const Matrix4& place, const Vec3& radii, int slices, int stacks);
    // One flat triangle seen from the side its corners turn clockwise.
    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c);

    void AddNode(const char* name, int32_t group, const Vec3& position,
                 const Quaternion& rotation = {0.0f, 0.0f, 0.0f, 1.0f});
    void AddPoint(const char* name, const Vec3& position, const Vec3& second = {0.0f, 0.0f, 1.0f});

    MeshFile Finish(const char* modelName) const;

private:
    struct Vertex {
        Vec3 position;
        Vec3 normal;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == kVertexSize);
    // Triangles of one material in one group, three vertices each.
    using Bucket = std::vector<Vertex>;

    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
    void Emit(const Vertex& v);
    Bucket& Current();

    struct Material {
        SharedName shader;
        SharedName texture;
    };
    std::vector<Material> materials_;
    std::vector<SharedName> groupLabels_;
    std::map<std::pair<int32_t, int32_t>, Bucket> buckets_;  // (group, material)
    std::vector<MeshFileNode> nodes_;
    std::vector<MeshFilePoint> points_;
    int32_t group_ = -1;
    int32_t material_ = 0;
    uint32_t colour_ = Argb(200, 200, 200);
};

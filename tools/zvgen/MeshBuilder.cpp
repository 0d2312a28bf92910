/*
 * Turns solids into flat-shaded triangles and packs them into a mesh file record. Every solid ends
 * in Triangle, which gives its three corners one face normal, planar texture coordinates and the
 * current colour, and appends them to the bucket keyed by the current group and material.
 * BeginGroup, SetMaterial and SetColour set the state that later solids pick up, so they must come
 * before the solids they apply to. Finish then copies the buckets in key order into one vertex
 * stream with counting indices, one part per bucket, and bounds each group.
 */
#include "zvgen/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Clockwise corners seen from the front in a left-handed frame: (b - a) x (c - a) faces out.
    Vec3 n = Vec3::Cross(Vec3::Sub(b, a), Vec3::Sub(c, a));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A degenerate triangle, such as one with two equal corners, has a zero-length cross product
    // and gets the up vector instead of a division by zero.
    if (length == 0.0f) return {0.0f, 1.0f, 0.0f};
    return Vec3::Scale(n, 1.0f / length);
}

}  // namespace

// Half-angle form: an angle of pi about (0, 1, 0) gives (0, 1, 0, 0).
Quaternion AxisAngle(const Vec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

Matrix4 Place(const Vec3& position, const Quaternion& rotation) {
    // Only the first three entries of the fourth row change; the rotation part from FromQuaternion
    // stays as it is.
    Matrix4 m = Matrix4::FromQuaternion(rotation);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return m;
}

int32_t MeshBuilder::AddMaterial(const char* shader, const char* texture) {
    // A null texture becomes an empty name, which Finish skips when it adds the Tex0 parameter.
    materials_.push_back({shader, texture != nullptr ? SharedName(texture) : SharedName()});
    return static_cast<int32_t>(materials_.size()) - 1;
}

int32_t MeshBuilder::BeginGroup(const char* label) {
    groupLabels_.emplace_back(label);
    // Later solids go into this group until the next BeginGroup.
    group_ = static_cast<int32_t>(groupLabels_.size()) - 1;
    return group_;
}

MeshBuilder::Bucket& MeshBuilder::Current() {
    // operator[] creates an empty bucket the first time a (group, material) pair is used.
    return buckets_[{group_, material_}];
}

void MeshBuilder::Emit(const Vertex& v) {
    Current().push_back(v);
}

void MeshBuilder::Triangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = FaceNormal(a, b, c);
    // Projected along the normal's largest axis, so neighbouring faces share their texture.
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // Example: a floor face with normal (0, 1, 0) takes the y branch, so the corner (4, 0, 8) gets
    // u 1 and v 2. On ties, x wins over y and y wins over z.
    auto uv = [&](const Vec3& p, float& u, float& v) {
        constexpr float kRepeat = 0.25f;
        if (ax >= ay && ax >= az) {
            u = p.z * kRepeat;
            v = -p.y * kRepeat;
        } else if (ay >= az) {
            u = p.x * kRepeat;
            v = p.z * kRepeat;
        } else {
            u = p.x * kRepeat;
            v = -p.y * kRepeat;
        }
    };
    Vertex va{a, n, colour_, 0.0f, 0.0f};
    Vertex vb{b, n, colour_, 0.0f, 0.0f};
    Vertex vc{c, n, colour_, 0.0f, 0.0f};
    uv(a, va.u, va.v);
    uv(b, vb.u, vb.v);
    uv(c, vc.u, vc.v);
    Emit(va);
    Emit(vb);
    Emit(vc);
}

void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // Both halves keep the a, b, c, d turning order. Each half gets its own normal, so a quad that
    // is not flat shows a crease along a to c.
    Triangle(a, b, c);
    Triangle(a, c, d);
}

void MeshBuilder::Box(const Matrix4& place, const Vec3& half) {
    // Corners are in the order Block expects, so a box is a block with every coordinate at plus or
    // minus half.
    const Vec3 corners[8] = {{-half.x, -half.y, -half.z}, {half.x, -half.y, -half.z}, {half.x, half.y, -half.z},
                             {-half.x, half.y, -half.z},  {-half.x, -half.y, half.z}, {half.x, -half.y, half.z},
                             {half.x, half.y, half.z},    {-half.x, half.y, half.z}};
    Block(place, corners);
}

void MeshBuilder::Block(const Matrix4& place, const Vec3 (&corners)[8]) {
    Vec3 p[8];
    // Corners are placed first, so the face normals come from the transformed positions.
    for (int i = 0; i < 8; ++i) p[i] = place.TransformPoint(corners[i]);
    // Back (z low), front, left, right, bottom, top; each clockwise seen from outside.
    Quad(p[0], p[3], p[2], p[1]);
    Quad(p[4], p[5], p[6], p[7]);
    Quad(p[0], p[4], p[7], p[3]);
    Quad(p[1], p[2], p[6], p[5]);
    Quad(p[0], p[1], p[5], p[4]);
    Quad(p[3], p[7], p[6], p[2]);
}

void MeshBuilder::Cylinder(const Matrix4& place, float r0, float r1, float length, int segments) {
    // These are the centres of the two caps, the hubs of the end fans.
    const Vec3 back = place.TransformPoint({0.0f, 0.0f, 0.0f});
    const Vec3 front = place.TransformPoint({0.0f, 0.0f, length});
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
        const Vec3 b0 = place.TransformPoint({r0 * std::cos(a0), r0 * std::sin(a0), 0.0f});
        const Vec3 b1 = place.TransformPoint({r0 * std::cos(a1), r0 * std::sin(a1), 0.0f});
        const Vec3 f0 = place.TransformPoint({r1 * std::cos(a0), r1 * std::sin(a0), length});
        const Vec3 f1 = place.TransformPoint({r1 * std::cos(a1), r1 * std::sin(a1), length});
        // With r1 above zero the side is a quad. With r1 at zero and r0 above it, the side closes
        // to a cone tip at the front. With both radii at zero, no side is drawn.
        if (r1 > 0.0f) {
            Quad(b0, b1, f1, f0);
        } else if (r0 > 0.0f) {
            Triangle(b0, b1, f0);
        }
        // A cap is skipped at a zero radius, where it would have no area. Its corner order is
        // reversed between the two ends, so each cap faces away from the body.
        if (r0 > 0.0f) Triangle(back, b1, b0);
        if (r1 > 0.0f) Triangle(front, f0, f1);
    }
}

void MeshBuilder::Ellipsoid(const Matrix4& place, const Vec3& radii, int slices, int stacks) {
    auto at = [&](int slice, int stack) {
        // Slice number slices lands on phi 2 pi, which gives the same points as slice 0 and closes
        // the seam.
        const float theta = kPi * static_cast<float>(stack) / static_cast<float>(stacks);  // from +z to -z
        const float phi = 2.0f * kPi * static_cast<float>(slice) / static_cast<float>(slices);
        const float ring = std::sin(theta);
        return place.TransformPoint(
            {radii.x * ring * std::cos(phi), radii.y * ring * std::sin(phi), radii.z * std::cos(theta)});
    };
    for (int stack = 0; stack < stacks; ++stack) {
        for (int slice = 0; slice < slices; ++slice) {
            const Vec3 a = at(slice, stack);
            const Vec3 b = at(slice + 1, stack);
            const Vec3 c = at(slice + 1, stack + 1);
            const Vec3 d = at(slice, stack + 1);
            // At the poles two of the four corners coincide because ring is 0. The first stack
            // therefore drops b and the last drops c, leaving one triangle instead of a zero-area
            // quad.
            if (stack == 0) {
                Triangle(a, d, c);
            } else if (stack == stacks - 1) {
                Triangle(a, d, b);
            } else {
                Quad(a, d, c, b);
            }
        }
    }
}

void MeshBuilder::AddNode(const char* name, int32_t group, const Vec3& position, const Quaternion& rotation) {
    MeshFileNode node;
    node.name = name;
    node.position = position;
    node.rotation = rotation;
    node.scale = {1.0f, 1.0f, 1.0f};
    node.group = group;
    nodes_.push_back(node);
}

void MeshBuilder::AddPoint(const char* name, const Vec3& position, const Vec3& second) {
    points_.push_back({name, position, second});
}

MeshFile MeshBuilder::Finish(const char* modelName) const {
    MeshFile mesh;
    mesh.modelName = modelName;
    for (const Material& source : materials_) {
        MeshFileMaterial material;
        material.shader = source.shader;
        // Materials keep their AddMaterial order, which is the index that parts refer to.
        if (!source.texture.IsEmpty()) {
            MeshFileParam texture;
            texture.name = "Tex0";
            texture.kind = kMeshParamTexture;
            texture.texture = source.texture;
            material.params.push_back(texture);
        }
        mesh.materials.push_back(material);
    }

    MeshFileChunk chunk;
    // Offsets 0, 12, 24 and 28 match the Vertex fields, which take 36 bytes in all.
    chunk.elements = {{0, 0, plat::gpu::kDeclFloat3, 0, plat::gpu::kDeclUsagePosition, 0},
                      {0, 12, plat::gpu::kDeclFloat3, 0, plat::gpu::kDeclUsageNormal, 0},
                      {0, 24, plat::gpu::kDeclColor, 0, plat::gpu::kDeclUsageColor, 0},
                      {0, 28, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsageTexCoord, 0}};
    MeshFileStream stream;
    stream.vertexSize = kVertexSize;
    mesh.groups.resize(groupLabels_.size());
    for (size_t g = 0; g < groupLabels_.size(); ++g) mesh.groups[g].label = groupLabels_[g];

    std::vector<Vertex> vertices;
    // std::map visits the buckets in (group, material) order, so each group's parts are listed by
    // material and its vertices sit together in the stream.
    for (const auto& [key, bucket] : buckets_) {
        if (bucket.empty()) continue;
        MeshFileGroup& group = mesh.groups[static_cast<size_t>(key.first)];
        const int32_t first = static_cast<int32_t>(vertices.size());
        const int32_t count = static_cast<int32_t>(bucket.size());
        // Indices simply count up the vertices, so firstIndex equals firstVertex and both counts
        // are the bucket size. For example, a bucket that follows a 36-vertex box starts at 36.
        group.parts.push_back({0, key.second, first, count, first, count});
        for (const Vertex& v : bucket) {
            chunk.indices.push_back(static_cast<int32_t>(vertices.size()));
            vertices.push_back(v);
        }
    }
    chunk.vertexCount = static_cast<int32_t>(vertices.size());
    chunk.indexCount = static_cast<int32_t>(chunk.indices.size());
    stream.vertices.resize(vertices.size() * sizeof(Vertex));
    // The check avoids passing memcpy the data pointer of an empty vector.
    if (!vertices.empty()) std::memcpy(stream.vertices.data(), vertices.data(), stream.vertices.size());
    chunk.streams.push_back(std::move(stream));
    mesh.chunks.push_back(std::move(chunk));

    // Each group's box around its own vertices.
    for (size_t g = 0; g < mesh.groups.size(); ++g) {
        Vec3 lo{1e30f, 1e30f, 1e30f};
        Vec3 hi{-1e30f, -1e30f, -1e30f};
        bool any = false;
        for (const MeshFilePart& part : mesh.groups[g].parts) {
            for (int32_t i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i) {
                const Vec3& p = vertices[static_cast<size_t>(i)].position;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                any = true;
            }
        }
        // A group that received no vertices keeps its default box.
        if (any) {
            mesh.groups[g].box.centre = Vec3::Scale(Vec3::Add(lo, hi), 0.5f);
            mesh.groups[g].box.halfExtents = Vec3::Scale(Vec3::Sub(hi, lo), 0.5f);
        }
    }
    // Nodes and points are passed on exactly as they were added, in the same order.
    mesh.nodes = nodes_;
    mesh.points = points_;
    return mesh;
}

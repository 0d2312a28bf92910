/*
 * An object is one drawn instance of a cached, shared mesh: it counts itself as a holder, copies
 * the mesh's nodes and points so it can change them alone, and folds the node boxes into one
 * model-space box. Render places each node through the object's "World" entry and makes this
 * object the parent of each shader it draws with. That is why the destructor detaches those
 * shaders before it releases the mesh.
 */
#include "render/MeshObject.h"

#include <algorithm>

#include "render/Shader.h"
#include "render/Video.h"

namespace {

// Seed for the box fold: lo starts at +1e8 and hi at -1e8, so the first node's bounds replace
// both.
constexpr float kBoxStart = 100000000.0f;

}  // namespace

// The position fills the fourth row, the translation row of this matrix layout; the node's scale
// is never read.
Matrix4 NodeMatrix(const MeshNode& node) {
    Matrix4 m = Matrix4::FromQuaternion(node.rotation);
    m.m[3][0] = node.position.x;
    m.m[3][1] = node.position.y;
    m.m[3][2] = node.position.z;
    m.m[3][3] = 1.0f;
    return m;
}

MeshObject::MeshObject(const SharedName& name) {
    Attach(MeshCache::Get(name));
}

MeshObject::MeshObject(int32_t, const SharedName& name) {
    Attach(MeshCache::Get(name));
}

MeshObject::MeshObject(Video*, const MeshObject& other) {
    Attach(other.mesh_);
}

MeshObject::~MeshObject() {
    // The mesh and its shaders may outlive this object (another object or a type record keeps
    // the mesh). A shader whose parent is still this object would keep bindings into this
    // block's entries, and an object built later at the same address would look like the same
    // parent and draw through them: detach, so the next parent starts with fresh bindings.
    for (const MeshMaterial& material : mesh_->materials) {
        if (material.shader != nullptr && material.shader->Parent() == this) material.shader->SetParent(nullptr);
    }
    // Released only after the shader loop, because the release can destroy the mesh whose
    // materials that loop reads.
    MeshCache::Release(mesh_);
    mesh_ = nullptr;
    nodes.clear();
    points.clear();
}

void MeshObject::Attach(Mesh* mesh) {
    // Declared before any draw, and on every constructor path, because Render writes the node
    // matrix into this entry by its id.
    worldId_ = Add("World", kParamMatrix, false);
    mesh_ = mesh;
    ++mesh_->refCount;
    nodes = mesh_->nodes;
    points = mesh_->points;

    Vec3 lo{kBoxStart, kBoxStart, kBoxStart};
    Vec3 hi{-kBoxStart, -kBoxStart, -kBoxStart};
    for (const MeshNode& node : nodes) {
        const Vec3 c = node.box.centre;
        const Vec3 h = node.box.halfExtents;
        // Example: boxes centred at (0,0,0) and (4,0,0), both with half extents (1,1,1), give lo
        // (-1,-1,-1) and hi (5,1,1), so the centre is (2,0,0) and the half extents (3,1,1).
        lo = {std::min(lo.x, c.x - h.x), std::min(lo.y, c.y - h.y), std::min(lo.z, c.z - h.z)};
        hi = {std::max(hi.x, c.x + h.x), std::max(hi.y, c.y + h.y), std::max(hi.z, c.z + h.z)};
    }
    if (nodes.empty()) {
        // No nodes: a zero box at the origin rather than an inside-out one of -1e8 extents.
        box = MeshBox{};
    } else {
        box.centre = Vec3::Scale(Vec3::Add(lo, hi), 0.5f);
        box.halfExtents = Vec3::Sub(hi, box.centre);
    }
    UpdatePassMask();
}

// The group and part masks are written into the shared mesh, so other objects on it see them too.
// Nodes with an out-of-range group are passed over, and hidden nodes still count.
uint32_t MeshObject::UpdatePassMask() {
    passMask = 0;
    for (const MeshNode& node : nodes) {
        if (node.group < 0 || static_cast<size_t>(node.group) >= mesh_->groups.size()) continue;
        MeshGroup& group = mesh_->groups[static_cast<size_t>(node.group)];
        group.passMask = 0;
        for (MeshPart& part : group.parts) {
            part.passMask = part.shader != nullptr ? part.shader->GetPassMask() : 0;
            group.passMask |= part.passMask;
        }
        passMask |= group.passMask;
    }
    return passMask;
}

void MeshObject::Render(const Matrix4* world, uint32_t layer) {
    // Only the low five bits pick the pass: layer 33 tests bit 1, the same as layer 1.
    const uint32_t bit = 1u << (layer & 31);
    if ((passMask & bit) == 0) return;
    Video* video = mesh_->video;
    if (video == nullptr) return;

    for (const MeshNode& node : nodes) {
        if (node.hidden != 0) continue;
        if (node.group < 0 || static_cast<size_t>(node.group) >= mesh_->groups.size()) continue;
        const MeshGroup& group = mesh_->groups[static_cast<size_t>(node.group)];
        if ((group.passMask & bit) == 0) continue;

        // nodeWorld_ is a member because SetMatrix stores only its address; each node overwrites
        // it before its parts draw.
        nodeWorld_ = Matrix4::Multiply(NodeMatrix(node), *world).Transpose();
        SetMatrix(worldId_, &nodeWorld_);

        for (const MeshPart& part : group.parts) {
            // The shader's current mask is tested rather than part.passMask, which keeps the value
            // from the last UpdatePassMask.
            if (part.shader == nullptr || (part.shader->GetPassMask() & bit) == 0) continue;
            // The chunk is indexed only after the mesh's PartFits accepts the part.
            if (!mesh_->PartFits(part)) continue;
            const MeshChunk& chunk = mesh_->chunks[static_cast<size_t>(part.chunk)];
            if (chunk.format == nullptr || chunk.indices == nullptr || chunk.buffers.empty()) continue;
            // A chunk with any vertex buffer still null is skipped whole.
            bool buffersMade = true;
            for (VertexBuffer* buffer : chunk.buffers) buffersMade = buffersMade && buffer != nullptr;
            if (!buffersMade) continue;

            for (size_t s = 0; s < chunk.buffers.size(); ++s) video->SetVertexBuffer(static_cast<uint32_t>(s), chunk.buffers[s]);
            video->SetIndexBuffer(chunk.indices);
            video->SetVertexFormat(chunk.format);
            // Parenting before SetShader lets the shader find "World" in this object and the
            // frame's values through this object's parent.
            part.shader->SetParent(this);
            video->SetShader(part.shader, layer);
            video->DrawIndexed(part.indices, part.vertices, kPrimTriangleList);
        }
    }
}

namespace {

// A negative from starts at 0, and a from past the end gives -1. To list every match, call again
// with the last index plus one.
template <typename T>
int32_t FindByPrefix(const std::vector<T>& items, const SharedName& prefix, int32_t from) {
    for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < items.size(); ++i) {
        if (items[i].name.StartsWith(prefix)) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t MeshObject::FindNode(const SharedName& prefix, int32_t from) const {
    return FindByPrefix(nodes, prefix, from);
}

int32_t MeshObject::FindPoint(const SharedName& prefix, int32_t from) const {
    return FindByPrefix(points, prefix, from);
}

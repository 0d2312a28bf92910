/*
 * Keeps the whole tree in one vector with per-node entity lists and subtree counts. Build sizes
 * the vector, and BuildNode fills it recursively, giving each inner node the next four free slots
 * through handedOut_. Deepest, File and Unlink place and remove entities, adjusting every
 * ancestor's count. CollectNodes walks the tree, pruning empty or culled subtrees. Root is null
 * until Build runs.
 */
#include "render/Quadtree.h"

#include <cassert>
#include <cmath>

#include "render/Camera.h"
#include "render/VisScene.h"

namespace {

// Inclusive on every side, so a box touching a node's edge still fits; height is ignored.
bool Holds(const QuadtreeNode& node, const QuadBox& box) {
    return box.minX >= node.minX && box.maxX <= node.maxX && box.minZ >= node.minZ && box.maxZ <= node.maxZ;
}

}  // namespace

uint32_t Quadtree::Build(const Vec3& centre, const Vec3& halfExtents, uint32_t depth) {
    if (depth > kMaxDepth) depth = kMaxDepth;
    uint64_t count = 0;
    // Depth 2 gives 1 + 4 + 16 = 21 nodes.
    for (uint64_t i = 0, level = 1; i <= depth; ++i, level *= 4) count += level;
    nodes_.assign(static_cast<size_t>(count), QuadtreeNode{});
    handedOut_ = 1;
    BuildNode(nodes_.data(), centre, halfExtents, depth, nullptr);
    assert(handedOut_ == nodes_.size());
    return static_cast<uint32_t>(count);
}

void Quadtree::BuildNode(QuadtreeNode* node, const Vec3& centre, const Vec3& half, uint32_t depth,
                         QuadtreeNode* parent) {
    node->minX = centre.x - half.x;
    node->maxX = centre.x + half.x;
    node->minY = centre.y - half.y;
    node->maxY = centre.y + half.y;
    node->minZ = centre.z - half.z;
    node->maxZ = centre.z + half.z;
    node->first = nullptr;
    node->count = 0;
    node->parent = parent;
    node->children = nullptr;
    if (depth == 0) return;

    // Children take the next four free slots before the recursion into them, so siblings are
    // always consecutive.
    node->children = nodes_.data() + handedOut_;
    handedOut_ += 4;
    const Vec3 childHalf{half.x * 0.5f, half.y, half.z * 0.5f};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Child 2*i + j: i picks the X half and j picks the Z half. With minX 0 and half.x 8,
            // the child centres are at 4 and 12.
            const Vec3 childCentre{node->minX + childHalf.x * static_cast<float>(2 * i + 1), centre.y,
                                   node->minZ + childHalf.z * static_cast<float>(2 * j + 1)};
            BuildNode(node->children + 2 * i + j, childCentre, childHalf, depth - 1, node);
        }
    }
}

QuadtreeNode* Quadtree::Deepest(QuadtreeNode* start, const QuadBox& box) const {
    QuadtreeNode* node = start;
    while (node->parent != nullptr && !Holds(*node, box)) node = node->parent;
    while (node->children != nullptr) {
        QuadtreeNode* next = nullptr;
        for (int k = 0; k < 4 && next == nullptr; ++k) {
            if (Holds(node->children[k], box)) next = node->children + k;
        }
        if (next == nullptr) break;
        node = next;
    }
    return node;
}

void Quadtree::File(QuadtreeNode* node, VisEntity* entity) {
    // An entity that is already filed would be linked and counted twice, so it must be unlinked
    // first.
    entity->visNext = node->first;
    node->first = entity;
    entity->visNode = node;
    for (QuadtreeNode* n = node; n != nullptr; n = n->parent) ++n->count;
}

void Quadtree::Unlink(VisEntity* entity) {
    QuadtreeNode* node = entity->visNode;
    if (node == nullptr) return;
    // Walks the links themselves, so removing the head needs no special case.
    for (VisEntity** link = &node->first; *link != nullptr; link = &(*link)->visNext) {
        if (*link == entity) {
            *link = entity->visNext;
            break;
        }
    }
    entity->visNext = nullptr;
    entity->visNode = nullptr;
    for (QuadtreeNode* n = node; n != nullptr; n = n->parent) --n->count;
}

void Quadtree::CollectNodes(const Camera& camera, std::vector<QuadtreeNode*>& out) {
    QuadtreeNode* root = Root();
    if (root == nullptr) return;
    // The root is listed even when it is empty or culled; out is appended to, not cleared.
    out.push_back(root);
    Walk(root, camera, out);
}

void Quadtree::Walk(QuadtreeNode* node, const Camera& camera, std::vector<QuadtreeNode*>& out) {
    if (node->children == nullptr) return;
    for (int k = 0; k < 4; ++k) {
        QuadtreeNode* child = node->children + k;
        // A zero count prunes an empty subtree without testing it against the planes.
        if (child->count == 0 || NodeOutsideFrustum(*child, camera)) continue;
        if (child->first != nullptr) out.push_back(child);
        Walk(child, camera, out);
    }
}

bool NodeOutsideFrustum(const QuadtreeNode& node, const Camera& camera) {
    const float c[3] = {(node.minX + node.maxX) * 0.5f, (node.minY + node.maxY) * 0.5f, (node.minZ + node.maxZ) * 0.5f};
    const float e[3] = {(node.maxX - node.minX) * 0.5f, (node.maxY - node.minY) * 0.5f, (node.maxZ - node.minZ) * 0.5f};
    for (int p = kPlaneNear; p <= kPlaneRight; ++p) {
        const FrustumPlane& plane = camera.planes[p];
        // Radius is the half-extents projected on the plane normal. A normal of (1, 0, 0) with w
        // 10, centre x 2 and half-width 4 gives distance -8 and radius 4, so the box is outside.
        const float distance = plane.a * c[0] + plane.b * c[1] + plane.c * c[2] - plane.w;
        const float radius = std::fabs(e[0] * plane.a) + std::fabs(e[1] * plane.b) + std::fabs(e[2] * plane.c);
        if (-radius >= distance) return true;
    }
    return false;
}

// The visibility scene's quadtree: a complete tree over the world's X-Z extent, allocated in one
// block, whose nodes hold singly linked lists of visible entities and count the entities filed in
// themselves and every node below. An entity is filed in the deepest node whose X-Z box holds the
// entity's X-Z box; the height of a box plays no part in filing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class Camera;
class VisEntity;

struct QuadtreeNode {
    float minX, maxX, minY, maxY, minZ, maxZ;
    VisEntity* first;       // entities filed here
    uint32_t count;         // entities filed here and in every node below
    QuadtreeNode* parent;   // null for the root
    QuadtreeNode* children;  // four consecutive nodes; null in a leaf
};

// An X-Z box: min x, max x, min z, max z.
struct QuadBox {
    float minX, maxX, minZ, maxZ;
};

class Quadtree {
public:
    // The deepest tree this build makes: 5,592,405 nodes.
    static constexpr uint32_t kMaxDepth = 11;

    // A complete tree of depth + 1 levels (depth clamped to kMaxDepth) over the box; returns the
    // node count, the sum of 4^i for i = 0 to depth. Entities filed before are forgotten.
    uint32_t Build(const Vec3& centre, const Vec3& halfExtents, uint32_t depth);

    QuadtreeNode* Root() { return nodes_.empty() ? nullptr : nodes_.data(); }
    std::vector<QuadtreeNode>& Nodes() { return nodes_; }

    // The deepest node holding the box: up from start until a node holds it (or the root), then
    // down into the first child, in child order, that holds it, while one does.
    QuadtreeNode* Deepest(QuadtreeNode* start, const QuadBox& box) const;
    // Puts the entity first in the node's list; the count of the node and its ancestors rises.
    static void File(QuadtreeNode* node, VisEntity* entity);
    // Takes the entity out of its node's list; the counts fall. Nothing when it is not filed.
    static void Unlink(VisEntity* entity);

    // Appends to `out` every node with entities of its own below the root (and the root itself
    // first) whose subtree holds entities and whose box is not behind the camera's near, far,
    // left or right plane; a node that fails is skipped with all its children.
    void CollectNodes(const Camera& camera, std::vector<QuadtreeNode*>& out);

private:
    void BuildNode(QuadtreeNode* node, const Vec3& centre, const Vec3& half, uint32_t depth, QuadtreeNode* parent);
    void Walk(QuadtreeNode* node, const Camera& camera, std::vector<QuadtreeNode*>& out);

    std::vector<QuadtreeNode> nodes_;
    size_t handedOut_ = 0;
};

// Whether the node's box lies wholly behind one of the camera's first four planes.
bool NodeOutsideFrustum(const QuadtreeNode& node, const Camera& camera);

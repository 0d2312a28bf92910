#include "game/world/WorldCollisionMesh.h"

MessageReceiver* WorldCollisionMesh::TriangleOwner(uint32_t triangle) const {
    return triangle < owners_.size() ? owners_[triangle] : nullptr;
}

MessageReceiver* WorldCollisionMesh::GetOwner(uint32_t triangle) const {
    MessageReceiver* building = TriangleOwner(triangle);
    return building ? building : Owner();
}

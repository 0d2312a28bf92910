/*
 * Answers which receiver owns a world triangle, using the building owner table and falling back to
 * the mesh's own owner.
 */
#include "game/world/WorldCollisionMesh.h"

MessageReceiver* WorldCollisionMesh::TriangleOwner(uint32_t triangle) const {
    return triangle < owners_.size() ? owners_[triangle] : nullptr;
}

MessageReceiver* WorldCollisionMesh::GetOwner(uint32_t triangle) const {
    MessageReceiver* building = TriangleOwner(triangle);
    return building ? building : Owner();
}

// Entries are set to null rather than removed, so the table stays aligned with triangle indices.
void WorldCollisionMesh::Unlink(const MessageReceiver* owner) {
    for (MessageReceiver*& entry : owners_) {
        if (entry == owner) entry = nullptr;
    }
}

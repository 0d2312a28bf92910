// The server world's collision mesh: the terrain and all scenery as one triangle mesh, with an
// owner table that maps each triangle to the building it belongs to (null for terrain). The
// collision space names a contact's owner through GetOwner(triangle), so hits on a building's
// triangles reach that building and every other contact reaches the world.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/PhysicsTriMesh.h"

class MessageReceiver;

class WorldCollisionMesh : public PhysicsTriMesh {
public:
    // The owning building of the triangle, else the mesh's own owner (the world).
    MessageReceiver* GetOwner(uint32_t triangle) const override;

    // One entry per triangle, in the file's triangle order; null for terrain.
    std::vector<MessageReceiver*>& OwnerTable() { return owners_; }
    const std::vector<MessageReceiver*>& OwnerTable() const { return owners_; }
    // The building that owns the triangle, null for terrain or an index past the table.
    MessageReceiver* TriangleOwner(uint32_t triangle) const;
    // The owner's triangles become terrain again (the building is going).
    void Unlink(const MessageReceiver* owner);

private:
    std::vector<MessageReceiver*> owners_;
};

// The server half of the world. It reads the world file once, turns the file's collision
// vertices and triangles into one triangle mesh over the whole terrain and scenery, creates a
// building for every object whose name carries a target keyword (consecutive handles, the
// first of which the login answer passes to the clients), records which building owns each
// triangle, and keeps the mission helpers. Each update it collides its mesh against the
// collision space: a contact damages whatever touched the mesh, and a contact on a building's
// triangle is decided by that building. The buildings belong to the dispatcher: when the world
// is deleted it destroys those still there, and a building that goes first unlinks its triangles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/SharedName.h"
#include "core/messages/CollisionMessages.h"
#include "game/world/WorldCollisionMesh.h"
#include "game/world/WorldFile.h"

class zvBuilding_S;

class zvWorld_S : public Receiver<zvWorld_S> {
public:
    static const EntityClassInfo& Info();

    // Collision bits of the world mesh: it is category 1 and wants to hear of bodies that
    // projectiles hit (2) and of projectiles (8).
    static constexpr uint32_t kMeshCategory = 1;
    static constexpr uint32_t kMeshCollide = 10;
    // Terrain refuses geometries of this category.
    static constexpr uint32_t kPassesTerrain = 0x10;

    zvWorld_S();
    ~zvWorld_S() override;

    // Reads the world file. The world must already be in its dispatcher: the buildings join the
    // same one. The game receiver hears zvGeometryAdd with the collision mesh. A file that is
    // missing or invalid leaves the world empty (no mesh, buildings or helpers, first building
    // handle 0) and returns false. A world loads once; later calls are refused. The first
    // building handle is the dispatcher's next handle even when the file has no buildings.
    bool Load(const SharedName& fileName, MessageReceiver* game);

    // Finds, from startIndex on, the first helper whose name begins with the upper-cased prefix.
    // Found at i: name = the rest of its name, position, aim, direction = (position - aim)
    // normalised ((0, 0, 1) when the two are equal); returns i + 1. Not found from 0: logs,
    // gives the prefix, zero points and direction (0, 0, 1), returns -1. Not found later (or a
    // negative start): returns -1 and leaves the outputs alone.
    int FindMissionHelper(const SharedName& prefix, SharedName& name, Vec3& position, Vec3& aim,
                          Vec3& direction, int startIndex) const;

    uint32_t OnUpdate(float* frameTime);
    uint32_t OnContact(ContactData* contact);
    uint32_t OnTriangleContact(TriangleContactData* contact, uint32_t size);

    // A building of this world leaves: its triangles become terrain and the world forgets it.
    void ForgetBuilding(zvBuilding_S* building);

    uint32_t FirstBuildingHandle() const { return firstBuildingHandle_; }
    const std::vector<zvBuilding_S*>& Buildings() const { return buildings_; }
    const std::vector<MissionHelper>& MissionHelpers() const { return helpers_; }
    WorldCollisionMesh* CollisionMesh() const { return mesh_.get(); }

private:
    void CreateBuildings(const WorldFile& file);
    void DestroyBuildings();

    std::unique_ptr<WorldCollisionMesh> mesh_;
    uint32_t firstBuildingHandle_ = 0;
    std::vector<MissionHelper> helpers_;
    std::vector<zvBuilding_S*> buildings_;
};

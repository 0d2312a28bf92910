// The server half of a destructible building of the world file. It keeps the health, takes
// damage, reports its destruction to the mission, asks for the building explosion and tells
// the clients its state (zvBuildingData, health / maximum health). It also decides which
// contacts on its own triangles of the world mesh count: the server world forwards them here.
//
// The sphere holds the building's position and size for the target queries; it is never put
// into the collision space, since hits reach the building through the world mesh.
#pragma once

#include <cstdint>
#include <memory>

#include "collision/PhysicsGeometry.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"

class zvWorld_S;

class zvBuilding_S : public Receiver<zvBuilding_S> {
public:
    static const EntityClassInfo& Info();

    // Category bits of the building sphere: what the chopper's target seeker finds.
    static constexpr uint32_t kCategoryTarget = 32;
    // A hidden building's triangles stop only geometries of this category (the chopper body).
    static constexpr uint32_t kCategoryChopperBody = 0x800;
    static constexpr uint32_t kExplosionTypeBuilding = 4;
    static constexpr uint32_t kMissionHandle = 2;

    zvBuilding_S(const Vec3& centre, const Vec3& halfExtents, float strength, uint32_t scoreValue);
    ~zvBuilding_S() override;

    uint32_t OnBuildingData(float* fraction, uint32_t size);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnTargetData(TargetInfo* info);
    uint32_t OnTriangleContact(TriangleContactData* contact);
    uint32_t OnDamage(DamageInfo* damage);

    // The world that made the building; it is told when the building leaves its dispatcher or
    // is deleted, so the world's mesh never points at a building that has gone.
    void SetWorld(zvWorld_S* world) { world_ = world; }
    zvWorld_S* World() const { return world_; }

    void SetHidden(bool hidden) { hidden_ = hidden ? 1 : 0; }
    bool IsHidden() const { return hidden_ != 0; }
    float Health() const { return health_; }
    float MaxHealth() const { return maxHealth_; }
    uint32_t ScoreValue() const { return scoreValue_; }
    const PhysicsSphere& Geometry() const { return *geometry_; }

private:
    void LeaveWorld();

    std::unique_ptr<PhysicsSphere> geometry_;
    zvWorld_S* world_ = nullptr;
    float health_;
    float maxHealth_;
    uint32_t scoreValue_;
    uint8_t hidden_ = 0;
};

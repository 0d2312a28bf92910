/*
 * The server half of a destructible building is a sphere enclosing the building's box, a target in
 * the collision space that tests against nothing itself. Damage lowers its health through
 * ComputeDamage; at zero it disables the sphere, reports the kill to the mission entity and leaves
 * a building explosion. After each hit it passes its health fraction to its own zvBuildingData
 * handler, which forwards it to the clients when the owner is the server network dispatcher.
 * zvEndGameMessage restores full health, and a hidden building accepts triangle contacts only from
 * chopper bodies.
 */
#include "game/world/zvBuilding_S.h"

#include <cmath>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "game/rules/DamageRules.h"
#include "game/world/SpawnExplosion.h"
#include "game/world/zvWorld_S.h"
#include "net/ServerNetDispatcher.h"

namespace {
constexpr float kArmour = 1.0f;
}

const EntityClassInfo& zvBuilding_S::Info() {
    static EntityClassInfo info{"zvBuilding_S", MessageIdFromName("zvBuilding")};
    return info;
}

// The sphere's radius is the length of the half-extents vector: it encloses the building's box.
zvBuilding_S::zvBuilding_S(const Vec3& centre, const Vec3& halfExtents, float strength, uint32_t scoreValue)
    : geometry_(std::make_unique<PhysicsSphere>(std::sqrt(
          halfExtents.x * halfExtents.x + halfExtents.y * halfExtents.y + halfExtents.z * halfExtents.z))),
      health_(strength),
      maxHealth_(strength),
      scoreValue_(scoreValue) {
    RegisterHandler<&zvBuilding_S::OnBuildingData>(zvBuildingData);
    RegisterHandler<&zvBuilding_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBuilding_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvBuilding_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvBuilding_S::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvBuilding_S::OnTargetData>(zvTargetData);
    RegisterHandler<&zvBuilding_S::OnTriangleContact>(zvTriangleContact);
    RegisterHandler<&zvBuilding_S::OnDamage>(zvDamage);

    // Half extents (3, 4, 0) give a sphere of radius 5. With collide bits 0 the sphere tests
    // against nothing itself and is found only by other objects' tests, as a target.
    geometry_->SetOwner(this);
    geometry_->SetPosition(centre);
    geometry_->SetCategoryBits(kCategoryTarget);
    geometry_->SetCollideBits(0);
}

zvBuilding_S::~zvBuilding_S() { LeaveWorld(); }

// world_ is cleared before ForgetBuilding is called, so the later call from the destructor after
// zvSceneDel finds null and does nothing.
void zvBuilding_S::LeaveWorld() {
    zvWorld_S* world = world_;
    world_ = nullptr;
    if (world) world->ForgetBuilding(this);
}

// The fraction reaches the clients only when the owning dispatcher is the server network
// dispatcher; otherwise it is dropped.
uint32_t zvBuilding_S::OnBuildingData(float* fraction, uint32_t size) {
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner()))
        network->Send(Handle(), zvBuildingData, fraction, size, 0);
    return 1;
}

// Restores full health and re-enables the sphere that was disabled at destruction.
uint32_t zvBuilding_S::OnEndGameMessage(void*) {
    health_ = maxHealth_;
    geometry_->Enable();
    return 1;
}

uint32_t zvBuilding_S::OnSceneAdd(void*) {
    return 1;
}

uint32_t zvBuilding_S::OnSceneDel(void*) {
    LeaveWorld();
    return 1;
}

uint32_t zvBuilding_S::OnGetPosition(Vec3* position) {
    *position = geometry_->GetPosition();
    return 1;
}

uint32_t zvBuilding_S::OnTargetData(TargetInfo* info) {
    info->position = geometry_->GetPosition();
    info->status = health_ == 0.0f ? -1.0f : 0.0f;
    return 1;
}

// A hidden building accepts contacts only from chopper bodies, whatever its health; any other
// building accepts contacts while alive, so things pass through the triangles of a destroyed one.
uint32_t zvBuilding_S::OnTriangleContact(TriangleContactData* contact) {
    if (hidden_) {
        contact->accept = (contact->other->GetCategoryBits() & kCategoryChopperBody) != 0 ? 1 : 0;
    } else {
        contact->accept = health_ != 0.0f ? 1 : 0;
    }
    return 1;
}

uint32_t zvBuilding_S::OnDamage(DamageInfo* damage) {
    // Damage to a destroyed building is ignored, and no further update is sent.
    if (health_ <= 0.0f) return 1;
    health_ -= ComputeDamage(damage->amount, static_cast<uint32_t>(damage->kind), kArmour, kTargetClassEnemy);
    // Reaching zero happens only once: health is clamped, the sphere is disabled, the mission is
    // told with the score value negated, and an explosion credited to this building is added under
    // a new handle.
    if (health_ <= 0.0f) {
        health_ = 0.0f;
        geometry_->Disable();
        EntityDispatcher* dispatcher = Owner();
        if (dispatcher) {
            if (MessageReceiver* mission = dispatcher->FindByHandle(kMissionHandle)) {
                KillRecord kill{damage->source, Handle(), -static_cast<int32_t>(scoreValue_)};
                mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
            }
        }
        const Vec3 position = geometry_->GetPosition();
        MessageReceiver* explosion = SpawnExplosion(&position, 0, Handle(), kExplosionTypeBuilding, 0);
        if (explosion && dispatcher) dispatcher->AddWithNewHandle(explosion);
    }
    // Sent after each hit that lands, through this building's own handler: with strength 50 and 30
    // from ComputeDamage the fraction is 0.4; a destroyed building sends 0, which the client half
    // does not draw.
    float fraction = health_ / maxHealth_;
    HandleMessage(zvBuildingData, &fraction, sizeof(fraction), 0);
    return 1;
}

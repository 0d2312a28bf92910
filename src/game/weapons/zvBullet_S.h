// The server half of a chain-gun bullet: an invisible ray that sweeps, every update, the segment
// the bullet is about to fly, slows down, and on its first contact with anything but its carrier
// deals bullet damage. Server bullets are never sent to the clients (the client gun makes its own
// tracers). Objects are pooled.
#pragma once

#include <cstdint>
#include <memory>

#include "collision/PhysicsGeometry.h"
#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "game/weapons/ChainGunFiring.h"

class zvBullet_S : public Receiver<zvBullet_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kCategory = 8;
    static constexpr uint32_t kCollide = 3;

    zvBullet_S();
    ~zvBullet_S() override;

    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnUpdate(float* dt);
    uint32_t OnContact(ContactData* contact);

    Vec3 Position() const;
    Vec3 Direction() const;
    float Speed() const { return speed_; }
    uint32_t Carrier() const { return owner_; }
    const BulletParams& Params() const { return params_; }
    static int PooledCount();

private:
    friend zvBullet_S* CreateBullet(const Vec3*, const Vec3*, float, uint32_t, const BulletParams*);

    uint32_t owner_ = 0;
    std::unique_ptr<PhysicsRay> ray_;
    BulletParams params_{};
    float speed_ = 0.0f;
};

// A pooled (or new) bullet at the muzzle, flying along the unit direction at the carrier's speed
// plus the bullet speed; the caller adds it to the dispatcher with a new handle.
zvBullet_S* CreateBullet(const Vec3* muzzle, const Vec3* direction, float carrierSpeed, uint32_t owner,
                         const BulletParams* params);

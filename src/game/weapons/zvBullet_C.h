// The client half of a chain-gun bullet: a visible tracer made by the client gun. It stays at the
// muzzle for its first update, then flies and slows down like the server bullet and ends below
// the minimum speed; it tests no collision. The bullet model is loaded once per process, when the
// first client bullet is made, and shared. Objects are pooled.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "game/weapons/ChainGunFiring.h"
#include "render/VisScene.h"

class MeshObject;

class zvBullet_C : public Receiver<zvBullet_C, VisEntity> {
public:
    static const EntityClassInfo& Info();

    zvBullet_C();
    ~zvBullet_C() override;

    uint32_t OnSceneDel(void* data);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    const Vec3& Position() const { return position_; }
    const Vec3& Direction() const { return direction_; }
    float Speed() const { return speed_; }
    bool Started() const { return started_ != 0; }
    static int PooledCount();
    // The model shared by all client bullets (null before the first one is made).
    static MeshObject* Model();

private:
    friend zvBullet_C* CreateClientBullet(const Vec3*, const Vec3*, float, uint32_t, const BulletParams*);

    Vec3 position_{0.0f, 0.0f, 0.0f};
    Vec3 direction_{0.0f, 0.0f, 1.0f};
    uint32_t owner_ = 0;
    BulletParams params_{};
    float speed_ = 0.0f;
    uint8_t started_ = 0;
};

// A pooled (or new) tracer at the muzzle; the caller adds it to the client dispatcher with a
// new handle.
zvBullet_C* CreateClientBullet(const Vec3* muzzle, const Vec3* direction, float carrierSpeed, uint32_t owner,
                               const BulletParams* params);

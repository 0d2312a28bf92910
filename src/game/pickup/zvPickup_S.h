// The server half of a pickup: the floating bonus a destroyed blimp leaves. It drifts slowly in a
// random direction for 60 seconds; when the player's helicopter body touches it, it gives the
// helicopter its bonus (rockets, missiles, both, full health or a life), tells the clients, and
// goes. Its sphere is found by the helicopter's body test; the pickup never tests itself.
//
// A wreck never takes a pickup, and a pickup is given once even when several collisions reach
// it in one frame.
#pragma once

#include <cstdint>
#include <memory>

#include "collision/PhysicsGeometry.h"
#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

class zvPickup_S : public Receiver<zvPickup_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kCategory = 4;
    static constexpr uint32_t kCollide = 0x800;  // the helicopter's body as pickups see it
    static constexpr float kRadius = 10.0f;
    static constexpr float kLifetime = 60.0f;
    static constexpr float kDriftSpeed = 5.0f;

    zvPickup_S(const Vec3* position, uint32_t kind);
    ~zvPickup_S() override;

    uint32_t OnPickupPickedup(void* data, uint32_t size, uint32_t extra);
    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnUpdate(float* dt);
    uint32_t OnCollision(CollisionData* collision);

    Vec3 Position() const { return sphere_->GetPosition(); }
    const Vec3& Velocity() const { return velocity_; }
    float TimeLeft() const { return timeLeft_; }
    uint32_t Kind() const { return kind_; }
    bool Taken() const { return taken_ != 0; }
    const PhysicsSphere& Sphere() const { return *sphere_; }

private:

    float timeLeft_ = kLifetime;
    std::unique_ptr<PhysicsSphere> sphere_;
    Vec3 velocity_{0.0f, 0.0f, 0.0f};
    uint32_t kind_;
    uint8_t taken_ = 0;
};

// Makes the pickups of dying blimps (the enemy aircraft's hook), with a kind drawn from the
// pickup table, unless another maker is installed.
void InstallServerPickups();
// Takes back what InstallServerPickups installed; another maker stays.
void RemoveServerPickups();

// The server half of a bomb dropped by a bomber: it falls on its own, tests its sphere against
// the collision space after each move, and explodes (explosion type 2) when it touches anything
// but the aircraft that dropped it or when its time runs out. It deals no damage itself.
// Exported to the clients once, whose halves repeat the same fall. Objects are pooled.
#pragma once

#include <cstdint>
#include <memory>

#include "collision/PhysicsGeometry.h"
#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

class zvBomb_S : public Receiver<zvBomb_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kCategory = 8;
    static constexpr uint32_t kCollide = 3;
    static constexpr float kRadius = 5.0f;
    static constexpr uint32_t kExplosionType = 2;

    zvBomb_S();
    ~zvBomb_S() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnUpdate(float* dt);
    uint32_t OnContact(ContactData* contact);

    Vec3 Position() const { return sphere_->GetPosition(); }
    const Vec3& Velocity() const { return velocity_; }
    float TimeLeft() const { return timeLeft_; }
    uint32_t Dropper() const { return owner_; }
    static int PooledCount();

private:
    friend zvBomb_S* CreateBomb(const Vec3*, const Quaternion*, float, uint32_t, float);
    void Explode();

    uint32_t owner_ = 0;
    std::unique_ptr<PhysicsSphere> sphere_;
    Vec3 velocity_{0.0f, 0.0f, 0.0f};
    float timeLeft_ = 0.0f;
};

// A pooled (or new) bomb at the position, thrown along the orientation's forward axis at the
// speed; the caller adds it to the dispatcher with a new handle.
zvBomb_S* CreateBomb(const Vec3* position, const Quaternion* orientation, float speed, uint32_t owner,
                     float lifetime);

// Makes the bombs of enemy bombers (their weapon hook) unless another maker is installed.
void InstallServerBombs();
// Takes back what InstallServerBombs installed; another maker stays.
void RemoveServerBombs();

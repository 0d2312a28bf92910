// The server half of a rocket: it flies on its own (towards its target when it has one), tests
// its sphere against the collision space after each move, and on touching anything but its
// carrier deals damage or, where nothing takes damage, leaves an explosion. Exported to the
// clients once, whose halves repeat the same flight. Objects are pooled.
#pragma once

#include <cstdint>
#include <memory>

#include "collision/PhysicsGeometry.h"
#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

struct RocketKind;

class zvRocket_S : public Receiver<zvRocket_S> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kCategory = 8;
    static constexpr uint32_t kCollide = 3;
    static constexpr int32_t kDamageKind = 5;

    zvRocket_S();
    ~zvRocket_S() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size, uint32_t extra);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnSceneAdd(void* data);
    uint32_t OnSceneDel(void* data);
    uint32_t OnExportEntity(uint32_t* clientId);
    uint32_t OnUpdate(float* dt);
    uint32_t OnContact(ContactData* contact);

    Vec3 Position() const { return sphere_->GetPosition(); }
    float Radius() const { return radius_; }
    const Quaternion& Orientation() const { return orientation_; }
    float Speed() const { return speed_; }
    float TimeLeft() const { return timeLeft_; }
    uint32_t Target() const { return target_; }
    uint32_t Carrier() const { return owner_; }
    const RocketKind* Kind() const { return kind_.get(); }
    static int PooledCount();

private:
    friend zvRocket_S* CreateRocket(const Vec3*, const Quaternion*, float, uint32_t, uint32_t, float, uint32_t);
    void Hit(MessageReceiver* other);

    uint32_t owner_ = 0;
    std::unique_ptr<PhysicsSphere> sphere_;
    float radius_ = 1.0f;
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    float speed_ = 0.0f;
    float timeLeft_ = 0.0f;
    uint32_t target_ = 0;
    std::shared_ptr<RocketKind> kind_;
};

// A pooled (or new) rocket with its kind's record, at the position with the orientation; the
// caller adds it to the dispatcher with a new handle. Null when no record of the kind is
// registered.
zvRocket_S* CreateRocket(const Vec3* position, const Quaternion* orientation, float speed, uint32_t target,
                         uint32_t owner, float lifetime, uint32_t kind);

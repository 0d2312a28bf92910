// The client half of a pickup, made from its creation record: the kind's model bobbing and
// spinning where the pickup drifts, and the bonus sound when a helicopter takes it. It goes when
// the server's zvDestroyEntity arrives.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "render/VisScene.h"

class EntityFactory;
class MeshObject;

class zvPickup_C : public Receiver<zvPickup_C, VisEntity> {
public:
    static const EntityClassInfo& Info();
    static constexpr float kSpinRate = 3.0f;    // radians per second
    static constexpr float kBobHeight = 0.25f;  // half the bob's range

    zvPickup_C();
    ~zvPickup_C() override;

    uint32_t OnPickupPickedup(void* data, uint32_t size);
    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnEndGameMessage(void* data);
    // record: the creation record; arrivedSize: the size it arrived with.
    uint32_t OnCreateEntity(EntityCreateRecord* record, uint32_t size, uint32_t arrivedSize);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    // The world matrix the model is drawn with: turned about y and lifted by the bob.
    Matrix4 WorldMatrix() const;

    const Vec3& Position() const { return position_; }
    const Vec3& Velocity() const { return velocity_; }
    float Age() const { return age_; }
    MeshObject* Model() const { return model_.get(); }

private:
    std::unique_ptr<MeshObject> model_;
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Vec3 velocity_{0.0f, 0.0f, 0.0f};
    float age_ = 0.0f;
};

// The factory of client pickups for the client session.
std::unique_ptr<EntityFactory> MakePickupFactory();

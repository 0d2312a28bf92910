// The client half of a bomb, made from the bomb's creation record: it repeats the server's fall,
// turns its model along its velocity, trails smoke (40 puffs per second of frame time) and plays
// the release sound. It ends only when the server's zvDestroyEntity arrives. The bomb model is
// loaded once per process, when the first client bomb is made, and shared. Objects are pooled.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "render/VisScene.h"

class EntityFactory;
class MeshObject;
class ParticleMaker;

class zvBomb_C : public Receiver<zvBomb_C, VisEntity> {
public:
    static const EntityClassInfo& Info();
    static constexpr float kSmokeInterval = 0.025f;

    // A pooled (or new) client bomb; used by the client entity factory.
    static zvBomb_C* Create();

    zvBomb_C();
    ~zvBomb_C() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnSceneDel(void* data);
    uint32_t OnEndGameMessage(void* data);
    // record: the creation record; arrivedSize: the size it arrived with.
    uint32_t OnCreateEntity(EntityCreateRecord* record, uint32_t size, uint32_t arrivedSize);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    const Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }
    const Vec3& Velocity() const { return velocity_; }
    float SmokeClock() const { return smokeClock_; }
    static int PooledCount();

private:
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity_{0.0f, 0.0f, 0.0f};
    float smokeClock_ = 0.0f;
    ParticleMaker* smoke_ = nullptr;  // the client's smoke maker, found when the record arrives
};

// The factory of client bombs for the client session.
std::unique_ptr<EntityFactory> MakeBombFactory();

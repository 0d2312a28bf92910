// The client half of an enemy aircraft (fighter, bomber or blimp): it draws its type's model where
// the server's state records put it, plays its type's engine loop there, aims its chain gun at
// its target each frame and answers the target queries of the client's rockets and camera. With
// health fraction 0 (killed, not yet gone) the model is not drawn; the engine keeps sounding
// until the server destroys the aircraft.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/GameMessages.h"
#include "game/effects/GameSound.h"
#include "render/VisScene.h"

struct EnemyType;

// Makes the client half of an aircraft's chain gun with one barrel per offset; the weapons code
// installs it. Without one the aircraft has no gun on the client.
using EnemyClientGunMaker = MessageReceiver* (*)(uint32_t owner, const std::vector<Vec3>& barrels);
void SetEnemyClientGunMaker(EnemyClientGunMaker maker);

class zvEnemyFighter_C : public Receiver<zvEnemyFighter_C, VisEntity> {
public:
    static const EntityClassInfo& Info();
    static constexpr float kSoundMinDistance = 100.0f;
    static constexpr float kSoundMaxDistance = 1000.0f;

    // For the client entity factory; everything else comes with the creation record.
    static zvEnemyFighter_C* Create() { return new zvEnemyFighter_C(); }

    zvEnemyFighter_C();
    ~zvEnemyFighter_C() override;

    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnEnemyFighterData(void* data, uint32_t size);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnCreateEntity(void* record);
    uint32_t OnGetPosition(Vec3* position);
    uint32_t OnTargetData(TargetInfo* info);
    uint32_t OnUpdate(float* dt);
    uint32_t OnVisData(VisBounds* bounds);
    uint32_t OnVisTest(VisTestInfo* info);
    uint32_t OnRender(RenderInfo* info);

    const Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }
    float HealthFraction() const { return health_; }
    const EnemyType* Type() const { return type_; }
    MessageReceiver* Gun() const { return gun_; }
    const GameLoopSound& EngineSound() const { return engine_; }

private:
    // Leaves the dispatcher with its gun, tells the mission and is deleted later.
    void Destroy();
    Vec3 HalfExtents() const;
    void TellMission(MessageId id);

    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t target_ = 0;
    const EnemyType* type_ = nullptr;
    GameLoopSound engine_;
    float health_ = 0.0f;
    MessageReceiver* gun_ = nullptr;
};

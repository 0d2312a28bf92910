// The client half of an explosion: a random animated sprite of its type shown through the
// explosion particle maker, a random sound of its type, sparks (and for most types a stream of
// debris) during the first quarter of its life, or for an aircraft's kill one piece of each of
// the aircraft's debris models at once. It follows the entity it is tied to and removes itself
// when its sprite's time is up. Objects are pooled.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"

class AnimatedTexture;
class ExplosionParticle;
class zvDebris;
struct ExplosionType;

class zvExplosion_C : public Receiver<zvExplosion_C> {
public:
    static const EntityClassInfo& Info();
    static constexpr float kSoundMinDistance = 100.0f;
    static constexpr float kSoundMaxDistance = 1000.0f;
    static constexpr float kSpriteLift = 5.0f;
    static constexpr float kSparkInterval = 0.005f;
    static constexpr float kDebrisLife = 7.0f;
    static constexpr float kDebrisSpeed = 50.0f;

    // A pooled explosion (or a new one) without a type, for the client entity factory.
    static zvExplosion_C* Create();
    static int PooledCount();

    zvExplosion_C();

    uint32_t OnDestroyEntity(void* data, uint32_t size);
    uint32_t OnSceneDel(void* data);
    uint32_t OnEndGameMessage(void* data);
    uint32_t OnCreateEntity(void* record);
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);

    const Vec3& Position() const { return position_; }
    const Vec3& Offset() const { return offset_; }
    float TimeLeft() const { return timeLeft_; }
    const ExplosionType* Type() const { return type_; }
    // The sprite while it is still this explosion's; null otherwise.
    ExplosionParticle* Sprite() const;

private:
    // Where the followed entity puts the offset; false when it does not answer.
    bool FollowedPosition(Vec3* position) const;

    Vec3 position_{0.0f, 0.0f, 0.0f};
    Vec3 offset_{0.0f, 0.0f, 0.0f};
    uint32_t follow_ = 0;
    float timeLeft_ = 0.0f;
    const ExplosionType* type_ = nullptr;
    uint32_t debrisIndex_ = 0;
    ExplosionParticle* sprite_ = nullptr;
    AnimatedTexture* animation_ = nullptr;  // the sprite's, to tell whether it is still ours
    float sparkClock_ = 0.0f;
    zvDebris* emitter_ = nullptr;
};

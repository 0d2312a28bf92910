/*
 * Client side of an explosion entity, driven by dispatcher messages. zvCreateEntity carries the
 * server's record and starts the sprite, the sound and any debris burst. zvUpdate counts the
 * chosen animation's time down and emits sparks early on, and zvRender keeps the position on the
 * followed entity. Removal ends in zvSceneDel, which hands the object back to the pool that Create
 * draws from. The sprite belongs to the shared explosion particle maker, so the object keeps only
 * pointers that let it check the sprite is still its own.
 */
#include "game/explosion/zvExplosion_C.h"

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/Log.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/effects/ClientEffects.h"
#include "game/effects/GameSound.h"
#include "game/effects/ParticleMaker.h"
#include "game/effects/zvDebris.h"
#include "game/effects/zvExplosionMaker.h"
#include "game/explosion/ClientExplosionAssets.h"
#include "game/explosion/ExplosionType.h"
#include "render/AnimatedTexture.h"

namespace {
// One pool per process, shared by Create and OnSceneDel.
InstancePool<zvExplosion_C>& Pool() {
    static InstancePool<zvExplosion_C> pool;
    return pool;
}
}  // namespace

const EntityClassInfo& zvExplosion_C::Info() {
    static EntityClassInfo info{"zvExplosion_C", kTypeExplosion};
    return info;
}

zvExplosion_C* zvExplosion_C::Create() {
    zvExplosion_C* explosion = Pool().Take();
    if (!explosion) explosion = new zvExplosion_C();
    // A reused object may still hold its last type; clearing it keeps OnUpdate idle until
    // OnCreateEntity sets a new one.
    explosion->type_ = nullptr;
    return explosion;
}

int zvExplosion_C::PooledCount() {
    return Pool().Count();
}

zvExplosion_C::zvExplosion_C() {
    RegisterHandler<&zvExplosion_C::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvExplosion_C::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvExplosion_C::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvExplosion_C::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvExplosion_C::OnUpdate>(zvUpdate);
    RegisterHandler<&zvExplosion_C::OnRender>(zvRender);
}

ExplosionParticle* zvExplosion_C::Sprite() const {
    // The particle maker may hand this sprite to another owner; it counts as ours only while it
    // still plays the animation clone we gave it.
    if (sprite_ == nullptr || animation_ == nullptr || sprite_->Animation() != animation_) return nullptr;
    return sprite_;
}

uint32_t zvExplosion_C::OnDestroyEntity(void*, uint32_t) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvExplosion_C::OnSceneDel(void*) {
    // Dropped before pooling so a reused object never reaches the last explosion's sprite or
    // emitter.
    sprite_ = nullptr;
    animation_ = nullptr;
    emitter_ = nullptr;
    Pool().Release(this);
    return 1;
}

uint32_t zvExplosion_C::OnEndGameMessage(void*) {
    // Marks the animation finished so the sprite does not outlive the removed explosion.
    if (ExplosionParticle* sprite = Sprite()) sprite->Animation()->SetFinished();
    if (Owner()) Owner()->Remove(this);
    return 1;
}

bool zvExplosion_C::FollowedPosition(Vec3* position) const {
    // A follow handle of 0 means the explosion is tied to nothing, and the position is left as the
    // caller passed it.
    if (follow_ == 0 || !Owner()) return false;
    MessageReceiver* followed = Owner()->FindByHandle(follow_);
    if (!followed) return false;
    TargetInfo info{};
    // The offset is in the followed entity's frame, so it is rotated by that entity's orientation
    // and added to its position.
    if (!followed->HandleMessage(zvTargetData, &info, sizeof(info), 0)) return false;
    *position = Vec3::Add(info.position, Matrix4::FromQuaternion(info.orientation).RotateVector(offset_));
    return true;
}

uint32_t zvExplosion_C::OnCreateEntity(void* data) {
    const auto* record = static_cast<const ExplosionCreateRecord*>(data);
    EntityDispatcher* dispatcher = Owner();
    // Builds the table on the first create, with this dispatcher receiving the debris emitters.
    LoadExplosionTypes(dispatcher);
    offset_ = record->position;
    follow_ = record->follow;
    type_ = FindExplosionType(record->explosionType);
    debrisIndex_ = record->debrisIndex;
    // Starts as the raw offset, which stands as the world position when nothing is followed or the
    // followed entity does not answer.
    position_ = offset_;
    FollowedPosition(&position_);
    sprite_ = nullptr;
    animation_ = nullptr;
    sparkClock_ = 0.0f;

    const ClientEffects& effects = TheClientEffects();
    Video* video = effects.explosion != nullptr ? effects.explosion->GetVideo() : nullptr;
    const ExplosionTypeAssets& assets = ClientExplosionAssets(*type_, video, dispatcher);
    // The index comes from the network: one beyond the type's emitters throws no debris.
    emitter_ = debrisIndex_ < assets.debris.size() ? assets.debris[debrisIndex_] : nullptr;
    // With no frames the explosion removes itself at once, before any sound or debris.
    if (assets.textures.empty()) {
        if (dispatcher) dispatcher->Remove(this);
        return 1;
    }

    // The lifetime is the chosen animation's, not the type's duration, while OnUpdate still times
    // sparks against the type's duration.
    FileAnimatedTexture* chosen = assets.textures[static_cast<size_t>(EngineRand()) % assets.textures.size()].get();
    timeLeft_ = chosen->Duration();
    if (effects.explosion != nullptr) {
        auto* sprite = static_cast<ExplosionParticle*>(effects.explosion->Acquire(ParticleMaker::kAcquireGrow));
        // A clone, so each explosion runs its own frame clock; Sprite compares against this
        // pointer.
        auto* animation = static_cast<AnimatedTexture*>(chosen->Clone());
        sprite->SetAnimation(animation);
        sprite->Init(type_->spriteSize, animation->anchorX, animation->anchorY);
        sprite->position = Vec3::Add(position_, {0.0f, kSpriteLift, 0.0f});
        sprite_ = sprite;
        animation_ = animation;
    }

    // The modulo needs at least one sound in the type.
    const SharedName& sound = type_->sounds[static_cast<size_t>(EngineRand()) % type_->sounds.size()];
    PlayGameSound3D(sound, position_, kSoundMinDistance, kSoundMaxDistance);

    // Burst types throw every debris piece now; other types stream debris from OnUpdate.
    if (type_->debrisBurst && emitter_ != nullptr) emitter_->SpawnAll(position_, kDebrisLife, kDebrisSpeed);
    return 1;
}

uint32_t zvExplosion_C::OnUpdate(float* dt) {
    // Nothing to do until OnCreateEntity has set a type.
    if (type_ == nullptr) return 1;
    timeLeft_ -= *dt;
    // Sparks run while more than 3/4 of the type's duration is left: with a 1 s duration and a 1 s
    // animation that is the first 0.25 s, and an animation shorter than 0.75 s gives none.
    if (timeLeft_ > 0.75f * type_->duration) {
        sparkClock_ += *dt;
        zvSparkMaker* sparks = TheClientEffects().spark;
        // One spark per 5 ms of accumulated time, with the remainder carried: from 0, a 16 ms
        // frame spawns at 16, 11, 6 and 1 ms, four sparks, leaving -4 ms, so the next 16 ms frame
        // gives three.
        while (sparkClock_ >= 0.0f) {
            if (sparks != nullptr) {
                Particle* spark = sparks->Acquire(ParticleMaker::kAcquireGrow);
                spark->position = Vec3::Add(position_, {RandomFloat(-10.0f, 10.0f), RandomFloat(5.0f, 10.0f),
                                                        RandomFloat(-10.0f, 10.0f)});
                spark->velocity = {RandomFloat(-100.0f, 100.0f), RandomFloat(50.0f, 100.0f), RandomFloat(-100.0f, 100.0f)};
            }
            sparkClock_ -= kSparkInterval;
            // Non-burst types add one debris spawn per spark tick, even when there is no spark
            // maker.
            if (!type_->debrisBurst && emitter_ != nullptr) emitter_->Spawn(position_, kDebrisLife, 1, 2, kDebrisSpeed);
        }
    }
    if (timeLeft_ <= 0.0f && Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvExplosion_C::OnRender(RenderInfo* info) {
    // Runs once per frame, in layer 0 only, re-reading the followed entity's pose so the sprite
    // tracks it.
    if (info->layer != 0) return 1;
    FollowedPosition(&position_);
    if (ExplosionParticle* sprite = Sprite()) sprite->position = Vec3::Add(position_, {0.0f, kSpriteLift, 0.0f});
    return 1;
}

/*
 * Server side of an explosion. Acquire fills a pooled or new object, and the caller adds it to the
 * dispatcher. zvSceneAdd converts its position into the followed entity's frame and announces it
 * to the clients through the all-clients proxy. zvUpdate counts the type's duration down to
 * removal, after which zvSceneDel returns the object to the pool.
 */
#include "game/explosion/zvExplosion_S.h"

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/explosion/ExplosionType.h"
#include "game/session/SessionHandles.h"
#include "net/ServerNetDispatcher.h"

namespace {
InstancePool<zvExplosion_S>& Pool() {
    static InstancePool<zvExplosion_S> pool;
    return pool;
}
}  // namespace

const EntityClassInfo& zvExplosion_S::Info() {
    static EntityClassInfo info{"zvExplosion_S", kTypeExplosion};
    return info;
}

zvExplosion_S::zvExplosion_S() {
    RegisterHandler<&zvExplosion_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvExplosion_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvExplosion_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvExplosion_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvExplosion_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvExplosion_S::OnUpdate>(zvUpdate);
    // Every construction asks, but only the first builds the table; the server passes no
    // dispatcher, so no debris emitters are made.
    LoadExplosionTypes(nullptr);
}

zvExplosion_S* zvExplosion_S::Acquire(const Vec3& position, uint32_t follow, uint32_t source, uint32_t typeId,
                                      uint32_t debrisIndex) {
    zvExplosion_S* explosion = Pool().Take();
    if (!explosion) explosion = new zvExplosion_S();
    explosion->position_ = position;
    explosion->follow_ = follow;
    explosion->source_ = source;
    explosion->type_ = FindExplosionType(typeId);
    // Every field is overwritten here, since a pooled object keeps the last explosion's values.
    explosion->timeLeft_ = explosion->type_->duration;
    explosion->debrisIndex_ = debrisIndex;
    return explosion;
}

int zvExplosion_S::PooledCount() {
    return Pool().Count();
}

uint32_t zvExplosion_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    // Only relays the destroy message to the clients; this object does not remove itself here.
    ServerNetDispatcher::SendFrom(*this, zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvExplosion_S::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvExplosion_S::OnSceneAdd(void*) {
    if (follow_ != 0 && Owner()) {
        if (MessageReceiver* followed = Owner()->FindByHandle(follow_)) {
            TargetInfo info{};
            info.status = 0.0f;
            if (followed->HandleMessage(zvTargetData, &info, sizeof(info), 0)) {
                const Vec3 relative = Vec3::Sub(position_, info.position);
                // The inverse of the client's FollowedPosition: it subtracts the entity's position
                // and rotates by the conjugate orientation, giving the offset the client turns
                // back into a world point. When the entity is missing or does not answer, the
                // world position is sent as it is.
                position_ = Matrix4::FromQuaternion(info.orientation.Conjugate()).RotateVector(relative);
            }
        }
    }
    uint32_t everyClient = 0;
    // Announces the explosion as soon as it enters the scene, with client id 0.
    OnExportEntity(&everyClient);
    return 1;
}

uint32_t zvExplosion_S::OnSceneDel(void*) {
    Pool().Release(this);
    return 1;
}

uint32_t zvExplosion_S::OnExportEntity(uint32_t* clientId) {
    if (!Owner()) return 1;
    MessageReceiver* allClients = Owner()->FindByHandle(kAllClientsProxyHandle);
    if (!allClients) return 1;
    // The record carries the id of the type that was found, not the id that was requested, so an
    // unknown id reaches clients as the first type's id.
    ExplosionCreateRecord record{kTypeExplosion, Handle(), position_, type_->id, debrisIndex_, follow_};
    allClients->HandleMessage(zvCreateEntity, &record, sizeof(record), *clientId);
    return 1;
}

uint32_t zvExplosion_S::OnUpdate(float* dt) {
    timeLeft_ -= *dt;
    if (timeLeft_ <= 0.0f && Owner()) Owner()->Remove(this);
    return 1;
}

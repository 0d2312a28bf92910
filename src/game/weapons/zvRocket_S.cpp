/*
 * Runs the pooled server side of a rocket. CreateRocket finds the kind record, takes a pooled or
 * new object, gives it a collision sphere of the kind's radius and sets its position, orientation,
 * speed, owner, lifetime and target. On scene entry it registers the sphere and exports a creation
 * record to all clients. Each update spends lifetime, steps the flight and tests the sphere for
 * contacts; the first contact with anything but its owner does damage or spawns an explosion and
 * removes the rocket. On scene removal it takes the sphere back out, tells the clients to destroy
 * their twin and returns to the pool.
 */
#include "game/weapons/zvRocket_S.h"

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/Log.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/session/SessionHandles.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/TargetQuery.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"

namespace {
InstancePool<zvRocket_S>& Pool() {
    static InstancePool<zvRocket_S> pool;
    return pool;
}
}  // namespace

const EntityClassInfo& zvRocket_S::Info() {
    static EntityClassInfo info{"zvRocket_S", kTypeRocket};
    return info;
}

// This first sphere is replaced in CreateRocket when the kind's radius differs from radius_.
zvRocket_S::zvRocket_S() : sphere_(std::make_unique<PhysicsSphere>(1.0f)) {
    RegisterHandler<&zvRocket_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvRocket_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvRocket_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvRocket_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvRocket_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvRocket_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvRocket_S::OnContact>(zvContact);
    sphere_->SetOwner(this);
    sphere_->SetCategoryBits(kCategory);
    sphere_->SetCollideBits(kCollide);
    sphere_->SetContactOrder(255);
    // The sphere stays disabled until the rocket is placed and added.
    sphere_->Disable();
}

zvRocket_S::~zvRocket_S() = default;

int zvRocket_S::PooledCount() {
    return Pool().Count();
}

zvRocket_S* CreateRocket(const Vec3* position, const Quaternion* orientation, float speed, uint32_t target,
                         uint32_t owner, float lifetime, uint32_t kind) {
    std::shared_ptr<RocketKind> record = FindRocketKindShared(kind);
    // With no record no rocket is made; callers must check for null.
    if (!record) {
        ConsoleHub::Warning(EngineLog(), "CreateRocket: no rocket kind %u is registered", kind);
        return nullptr;
    }
    zvRocket_S* rocket = Pool().Take();
    if (!rocket) rocket = new zvRocket_S();
    rocket->kind_ = std::move(record);
    // A pooled rocket keeps its sphere when the size is the same.
    if (rocket->radius_ != rocket->kind_->collisionRadius) {
        rocket->radius_ = rocket->kind_->collisionRadius;
        rocket->sphere_ = std::make_unique<PhysicsSphere>(rocket->radius_);
        rocket->sphere_->SetOwner(rocket);
        rocket->sphere_->SetCategoryBits(zvRocket_S::kCategory);
        rocket->sphere_->SetCollideBits(zvRocket_S::kCollide);
        rocket->sphere_->SetContactOrder(255);
        rocket->sphere_->Disable();
    }
    rocket->sphere_->SetPosition(*position);
    rocket->orientation_ = *orientation;
    rocket->sphere_->SetOrientation(*orientation);
    rocket->speed_ = speed;
    rocket->owner_ = owner;
    // Counted down by dt in OnUpdate.
    rocket->timeLeft_ = lifetime;
    rocket->target_ = target;
    return rocket;
}

uint32_t zvRocket_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    // Sent to the client twin, which removes itself on receipt.
    ServerNetDispatcher::SendFrom(*this, zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvRocket_S::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

uint32_t zvRocket_S::OnSceneAdd(void*) {
    // The geometry is registered with the game before the rocket is exported to clients.
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryAdd, sphere_.get());
    sphere_->Disable();
    uint32_t everyClient = 0;
    // The 0 goes out as the extra argument of zvCreateEntity.
    OnExportEntity(&everyClient);
    return 1;
}

uint32_t zvRocket_S::OnSceneDel(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryDel, sphere_.get());
    DummyPayload dummy{0};
    // The clients are told before the object goes back to the pool and may be reused.
    HandleMessage(zvDestroyEntity, &dummy, sizeof(dummy), 0);
    Pool().Release(this);
    return 1;
}

uint32_t zvRocket_S::OnExportEntity(uint32_t* clientId) {
    if (!Owner()) return 1;
    MessageReceiver* allClients = Owner()->FindByHandle(kAllClientsProxyHandle);
    if (!allClients) return 1;
    // The current sphere position is sent, so a late export starts the client twin where the
    // rocket is now.
    RocketCreateRecord record{kTypeRocket, Handle(), sphere_->GetPosition(), orientation_, speed_,
                              target_,     owner_,   kind_->kind};
    allClients->HandleMessage(zvCreateEntity, &record, sizeof(record), *clientId);
    return 1;
}

uint32_t zvRocket_S::OnUpdate(float* dt) {
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return 1;
    timeLeft_ -= *dt;
    // The rocket ends once its time drops below zero, before any further flight.
    if (timeLeft_ < 0.0f) {
        dispatcher->Remove(this);
        return 1;
    }
    TargetInfo info;
    const TargetInfo* target = QueryTarget(dispatcher, target_, info);
    // The step works on a copy of the position that is then written back to the sphere.
    Vec3 position = sphere_->GetPosition();
    RocketFlightStep(*kind_, target, *dt, position, orientation_, speed_);
    sphere_->SetPosition(position);
    sphere_->SetOrientation(orientation_);
    // Contacts found here arrive in OnContact.
    sphere_->Collide();
    return 1;
}

uint32_t zvRocket_S::OnContact(ContactData* contact) {
    MessageReceiver* other = contact->otherPartOwner;
    // Clearing both stops the contact from being passed on or tested further.
    contact->passOn = 0;
    contact->continueOn = 0;
    if (!Owner()) return 0;  // already ended by an earlier contact of this test
    // The rocket never hits the entity that fired it.
    if (other && other->Handle() == owner_) return 0;
    Hit(other);
    return 0;
}

void zvRocket_S::Hit(MessageReceiver* other) {
    EntityDispatcher* dispatcher = Owner();
    const uint32_t handle = other ? other->Handle() : 0;
    // The kind's damage is scaled by 100: 0.5 deals 50.
    DamageInfo damage{kind_->damage * 100.0f, kDamageKind, owner_};
    MessageReceiver* victim = handle != 0 ? dispatcher->FindByHandle(handle) : nullptr;
    // An explosion spawns when there is no victim or its damage handler returns 0.
    if (!victim || !victim->HandleMessage(zvDamage, &damage, sizeof(damage), 0)) {
        const Vec3 at = sphere_->GetPosition();
        if (MessageReceiver* explosion = SpawnExplosion(&at, handle, owner_, kind_->explosionType, 0))
            dispatcher->AddWithNewHandle(explosion);
    }
    // Owner is checked again, since the damage or explosion handling may already have removed the
    // rocket.
    if (Owner()) Owner()->Remove(this);
}

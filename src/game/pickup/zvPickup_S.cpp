/*
 * The server half of a pickup. The constructor registers its message handlers, sets up its
 * collision sphere and picks a random drift. Scene add announces the sphere to the owner's
 * geometry and sends a creation record to the clients. Each zvUpdate moves the pickup and runs
 * down its lifetime. A collision with a live chopper gives the bonus once, tells the clients and
 * destroys the pickup. Each frame, OnUpdate and OnCollision check that there is an owner before
 * doing anything. InstallServerPickups and RemoveServerPickups hook MakePickup into the enemy
 * weapon maker, or take it out again.
 */
#include "game/pickup/zvPickup_S.h"

#include <cmath>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/zvChopper_S.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/pickup/PickupTable.h"
#include "game/session/SessionHandles.h"
#include "net/ServerNetDispatcher.h"

const EntityClassInfo& zvPickup_S::Info() {
    static EntityClassInfo info{"zvPickup_S", kTypePickup};
    return info;
}

// Each axis is drawn in [-1, 1], then the direction is scaled to kDriftSpeed. For example, draws x
// 0.6, y 0, z 0.8 give length 1 and velocity (3, 0, 4).
zvPickup_S::zvPickup_S(const Vec3* position, uint32_t kind)
    : sphere_(std::make_unique<PhysicsSphere>(kRadius)), kind_(kind) {
    RegisterHandler<&zvPickup_S::OnPickupPickedup>(zvPickupPickedup);
    RegisterHandler<&zvPickup_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvPickup_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvPickup_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvPickup_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvPickup_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvPickup_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvPickup_S::OnCollision>(zvCollision);
    sphere_->SetOwner(this);
    sphere_->SetCategoryBits(kCategory);
    sphere_->SetCollideBits(kCollide);
    sphere_->SetContactOrder(255);
    sphere_->SetPosition(*position);
    Vec3 direction{};
    direction.z = RandomFloat(-1.0f, 1.0f);
    direction.y = RandomFloat(-1.0f, 1.0f);
    direction.x = RandomFloat(-1.0f, 1.0f);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Three zero draws leave the pickup where it is.
    if (length > 0.0f) velocity_ = Vec3::Scale(direction, kDriftSpeed / length);
}

zvPickup_S::~zvPickup_S() = default;

// The payload goes out to the clients through the net dispatcher as it is. OnCollision reaches
// this handler by sending the message to the pickup itself.
uint32_t zvPickup_S::OnPickupPickedup(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvPickupPickedup, data, size, extra);
    return 1;
}

// OnSceneDel reaches this handler in the same way, so a pickup leaving the scene is also destroyed
// on the clients.
uint32_t zvPickup_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvPickup_S::OnEndGameMessage(void*) {
    Destroy();
    return 1;
}

// The sphere joins the owner's collision geometry first. The creation record then goes out at once
// with client id 0.
uint32_t zvPickup_S::OnSceneAdd(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryAdd, sphere_.get());
    uint32_t everyClient = 0;
    OnExportEntity(&everyClient);
    return 1;
}

// Takes the sphere out of the geometry, then passes a zero dummy payload through OnDestroyEntity
// to the clients.
uint32_t zvPickup_S::OnSceneDel(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryDel, sphere_.get());
    DummyPayload dummy{0};
    HandleMessage(zvDestroyEntity, &dummy, sizeof(dummy), 0);
    return 1;
}

// Without an owner or an all-clients proxy, nothing is sent. The record carries the current
// position, velocity and kind, and the client id travels as the message's extra.
uint32_t zvPickup_S::OnExportEntity(uint32_t* clientId) {
    if (!Owner()) return 1;
    MessageReceiver* allClients = Owner()->FindByHandle(kAllClientsProxyHandle);
    if (!allClients) return 1;
    PickupCreateRecord record{kTypePickup, Handle(), sphere_->GetPosition(), velocity_, kind_};
    allClients->HandleMessage(zvCreateEntity, &record, sizeof(record), *clientId);
    return 1;
}

// For example, with timeLeft 60, dt 0.5 and velocity (3, 0, 4), timeLeft becomes 59.5 and the
// position moves by (1.5, 0, 2). The pickup still moves on the frame its time runs out, and it is
// destroyed only once timeLeft drops below zero.
uint32_t zvPickup_S::OnUpdate(float* dt) {
    if (!Owner()) return 1;
    timeLeft_ -= *dt;
    sphere_->SetPosition(Vec3::Add(sphere_->GetPosition(), Vec3::Scale(velocity_, *dt)));
    if (timeLeft_ < 0.0f) Destroy();
    return 1;
}

namespace {
// weapon is the chopper's weapon slot. An index past the list or an empty slot gives nothing;
// otherwise count is sent to that weapon as zvWeaponAddAmmo.
void AddAmmo(zvChopper_S* chopper, size_t weapon, uint32_t count) {
    if (weapon >= chopper->Weapons().size() || !chopper->Weapons()[weapon]) return;
    chopper->Weapons()[weapon]->HandleMessage(zvWeaponAddAmmo, &count, sizeof(count), 0);
}
}  // namespace

uint32_t zvPickup_S::OnCollision(CollisionData* collision) {
    // A pickup makes no contacts of its own.
    collision->accept = 0;
    // taken_ makes later collisions, including others in the same frame, return here.
    if (taken_ || !Owner() || !collision->other) return 1;
    // Only geometry whose owner is a chopper, and one that is not dead, takes the pickup.
    auto* chopper = dynamic_cast<zvChopper_S*>(collision->other->Owner());
    if (!chopper || chopper->IsDead()) return 1;
    taken_ = 1;
    // Slot 0 receives rockets and slot 1 missiles. An unknown kind gives nothing, but the pickup
    // is still taken and destroyed.
    switch (kind_) {
    case kPickupRockets:
        AddAmmo(chopper, 0, kPickupRocketAmmo);
        break;
    case kPickupMissiles:
        AddAmmo(chopper, 1, kPickupMissileAmmo);
        break;
    case kPickupBoth:
        AddAmmo(chopper, 0, kPickupRocketAmmo);
        AddAmmo(chopper, 1, kPickupMissileAmmo);
        break;
    case kPickupHealth:
        chopper->RestoreFullHealth();
        break;
    case kPickupLife:
        chopper->AddLife();
        break;
    default:
        break;
    }
    // The chopper's handle reaches the clients through OnPickupPickedup.
    PickupTaken taken{chopper->Handle()};
    HandleMessage(zvPickupPickedup, &taken, sizeof(taken), 0);
    Destroy();
    return 1;
}

namespace {
MessageReceiver* MakePickup(const Vec3& position) {
    const uint32_t kind = DrawPickupKind();
    return new zvPickup_S(&position, kind);
}
}  // namespace

// Installs only if no pickup maker is set, so another maker already installed stays.
void InstallServerPickups() {
    EnemyWeaponMaker maker = CurrentEnemyWeaponMaker();
    if (maker.pickup) return;
    maker.pickup = &MakePickup;
    SetEnemyWeaponMaker(maker);
}

void RemoveServerPickups() {
    EnemyWeaponMaker maker = CurrentEnemyWeaponMaker();
    // Clears the hook only when it still holds MakePickup.
    if (maker.pickup != &MakePickup) return;
    maker.pickup = nullptr;
    SetEnemyWeaponMaker(maker);
}

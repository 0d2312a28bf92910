/*
 * Runs the server bomb. CreateBomb fills a pooled or new object with its sphere's pose, a velocity
 * along the forward axis and a time limit. Each update counts the time down, moves the sphere by
 * the shared motion step and tests it against the collision space. A contact or an expired timer
 * calls Explode, which spawns an explosion and removes the bomb. zvSceneDel then withdraws the
 * sphere, passes the destroy message on to the clients and pools the object, and
 * InstallServerBombs hooks bomb creation into the enemy weapon maker.
 */
#include "game/weapons/zvBomb_S.h"

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/session/SessionHandles.h"
#include "game/weapons/BombMotion.h"
#include "game/weapons/RocketKind.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"

namespace {
InstancePool<zvBomb_S>& Pool() {
    static InstancePool<zvBomb_S> pool;
    return pool;
}
}  // namespace

const EntityClassInfo& zvBomb_S::Info() {
    static EntityClassInfo info{"zvBomb_S", kTypeBomb};
    return info;
}

// The sphere lives as long as the object and is reused through the pool. Contacts reach OnContact
// through the owner set here.
zvBomb_S::zvBomb_S() : sphere_(std::make_unique<PhysicsSphere>(kRadius)) {
    RegisterHandler<&zvBomb_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvBomb_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBomb_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvBomb_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvBomb_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvBomb_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvBomb_S::OnContact>(zvContact);
    sphere_->SetOwner(this);
    sphere_->SetCategoryBits(kCategory);
    sphere_->SetCollideBits(kCollide);
    sphere_->SetContactOrder(255);
    sphere_->Disable();
}

zvBomb_S::~zvBomb_S() = default;

int zvBomb_S::PooledCount() {
    return Pool().Count();
}

// The pose is stored in the sphere. The velocity is the forward axis scaled by speed: speed 20
// along forward (0,0,1) gives (0,0,20).
zvBomb_S* CreateBomb(const Vec3* position, const Quaternion* orientation, float speed, uint32_t owner,
                     float lifetime) {
    zvBomb_S* bomb = Pool().Take();
    if (!bomb) bomb = new zvBomb_S();
    bomb->sphere_->SetPosition(*position);
    bomb->sphere_->SetOrientation(*orientation);
    bomb->velocity_ = Vec3::Scale(ForwardOf(*orientation), speed);
    bomb->owner_ = owner;
    bomb->timeLeft_ = lifetime;
    return bomb;
}

// Passes the destroy message on through the network dispatcher, so the client halves end on it.
uint32_t zvBomb_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvBomb_S::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

// Registers the sphere with the game and keeps it disabled, because OnUpdate tests it itself
// through Collide. It then exports the bomb with client id 0.
uint32_t zvBomb_S::OnSceneAdd(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryAdd, sphere_.get());
    sphere_->Disable();
    uint32_t everyClient = 0;
    OnExportEntity(&everyClient);
    return 1;
}

uint32_t zvBomb_S::OnSceneDel(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryDel, sphere_.get());
    // The destroy message goes through the bomb's own handler and on to the clients before the
    // object returns to the pool and can be reused.
    DummyPayload dummy{0};
    HandleMessage(zvDestroyEntity, &dummy, sizeof(dummy), 0);
    Pool().Release(this);
    return 1;
}

uint32_t zvBomb_S::OnExportEntity(uint32_t* clientId) {
    if (!Owner()) return 1;
    // Without the all-clients proxy, nothing is sent.
    MessageReceiver* allClients = Owner()->FindByHandle(kAllClientsProxyHandle);
    if (!allClients) return 1;
    Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    sphere_->GetOrientation(orientation);
    BombCreateRecord record{kTypeBomb, Handle(), sphere_->GetPosition(), orientation, velocity_};
    allClients->HandleMessage(zvCreateEntity, &record, sizeof(record), *clientId);
    return 1;
}

void zvBomb_S::Explode() {
    EntityDispatcher* dispatcher = Owner();
    // A bomb already out of its dispatcher neither explodes nor is removed again.
    if (!dispatcher) return;
    const Vec3 at = sphere_->GetPosition();
    // The explosion gets a new handle and carries the dropper's handle.
    if (MessageReceiver* explosion = SpawnExplosion(&at, 0, owner_, kExplosionType, 0))
        dispatcher->AddWithNewHandle(explosion);
    dispatcher->Remove(this);
}

uint32_t zvBomb_S::OnUpdate(float* dt) {
    if (!Owner()) return 1;
    // The time is counted down before the move: with lifetime 1.0 and dt 0.4, the bomb explodes in
    // its third update without moving in it.
    timeLeft_ -= *dt;
    if (timeLeft_ < 0.0f) {
        Explode();
        return 1;
    }
    Vec3 position = sphere_->GetPosition();
    BombMotionStep(position, velocity_, *dt);
    sphere_->SetPosition(position);
    // Collide may run OnContact and remove the bomb before it returns.
    sphere_->Collide();
    return 1;
}

uint32_t zvBomb_S::OnContact(ContactData* contact) {
    MessageReceiver* other = contact->otherPartOwner;
    // Both flags are cleared for every contact, including the ignored one with the dropper.
    contact->passOn = 0;
    contact->continueOn = 0;
    // Later contacts of the same test find the bomb already gone.
    if (!Owner()) return 1;
    // Touching the dropper is ignored, so a bomb leaving the bomber does not burst at once.
    if (other && other->Handle() == owner_) return 1;
    Explode();
    return 1;
}

namespace {
MessageReceiver* MakeBomb(const Vec3& position, const Quaternion& orientation, float speed, uint32_t owner,
                          float lifetime) {
    return CreateBomb(&position, &orientation, speed, owner, lifetime);
}
}  // namespace

// An installed bomb maker is left in place, so a second call changes nothing.
void InstallServerBombs() {
    EnemyWeaponMaker maker = CurrentEnemyWeaponMaker();
    if (maker.bomb) return;
    maker.bomb = &MakeBomb;
    SetEnemyWeaponMaker(maker);
}

// Clears the hook only while it is still this file's maker.
void RemoveServerBombs() {
    EnemyWeaponMaker maker = CurrentEnemyWeaponMaker();
    if (maker.bomb != &MakeBomb) return;
    maker.bomb = nullptr;
    SetEnemyWeaponMaker(maker);
}

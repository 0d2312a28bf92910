/*
 * Runs the server bullet as a pooled ray. Each update stretches the ray to the distance the bullet
 * flies in that step, tests it against the collision space, then advances the origin and direction
 * by the shared flight step. The first contact with anything but the carrier deals damage, trying
 * zvExtDamage before zvDamage, and removes the bullet. zvSceneDel withdraws the ray and pools the
 * object.
 */
#include "game/weapons/zvBullet_S.h"

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/InstancePool.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "net/ServerNetDispatcher.h"

namespace {
InstancePool<zvBullet_S>& Pool() {
    static InstancePool<zvBullet_S> pool;
    return pool;
}
}  // namespace

const EntityClassInfo& zvBullet_S::Info() {
    static EntityClassInfo info{"zvBullet_S", kTypeBullet};
    return info;
}

// The ray starts with length 1; OnUpdate resets the length on every update.
zvBullet_S::zvBullet_S() : ray_(std::make_unique<PhysicsRay>(1.0f)) {
    RegisterHandler<&zvBullet_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvBullet_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvBullet_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvBullet_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvBullet_S::OnContact>(zvContact);
    ray_->SetOwner(this);
    ray_->SetCategoryBits(kCategory);
    ray_->SetCollideBits(kCollide);
    ray_->Disable();
}

zvBullet_S::~zvBullet_S() = default;

int zvBullet_S::PooledCount() {
    return Pool().Count();
}

zvBullet_S* CreateBullet(const Vec3* muzzle, const Vec3* direction, float carrierSpeed, uint32_t owner,
                         const BulletParams* params) {
    zvBullet_S* bullet = Pool().Take();
    if (!bullet) bullet = new zvBullet_S();
    bullet->params_ = *params;
    // The carrier's speed adds to the bullet speed, so 40 plus 300 gives 340.
    bullet->speed_ = carrierSpeed + params->speed;
    bullet->owner_ = owner;
    // The pose lives only in the ray; Position and Direction read it back from there.
    bullet->ray_->Set(*muzzle, *direction);
    return bullet;
}

Vec3 zvBullet_S::Position() const {
    Vec3 origin{}, direction{};
    ray_->Get(origin, direction);
    return origin;
}

Vec3 zvBullet_S::Direction() const {
    Vec3 origin{}, direction{};
    ray_->Get(origin, direction);
    return direction;
}

uint32_t zvBullet_S::OnEndGameMessage(void*) {
    if (Owner()) Owner()->Remove(this);
    return 1;
}

// The ray is registered with the game but disabled, because OnUpdate tests it itself.
uint32_t zvBullet_S::OnSceneAdd(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryAdd, ray_.get());
    ray_->Disable();
    return 1;
}

uint32_t zvBullet_S::OnSceneDel(void*) {
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryDel, ray_.get());
    Pool().Release(this);
    return 1;
}

uint32_t zvBullet_S::OnUpdate(float* dt) {
    if (!Owner()) return 1;
    // Example: speed 300 and dt 0.02 sweep 6 units ahead of the current origin.
    ray_->SetLength(speed_ * *dt);
    ray_->Collide();
    // A hit took the bullet out of its dispatcher.
    if (!Owner()) return 1;
    Vec3 origin{}, direction{};
    ray_->Get(origin, direction);
    // The flight step updates origin and direction and returns false when the bullet should end.
    const bool flying = BulletFlightStep(origin, direction, speed_, params_, *dt);
    ray_->Set(origin, direction);
    if (!flying) Owner()->Remove(this);
    return 1;
}

uint32_t zvBullet_S::OnContact(ContactData* contact) {
    MessageReceiver* other = contact->otherPartOwner;
    contact->passOn = 0;
    // Later contacts of the same test find the bullet already gone.
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return 1;
    // A part with no owner gives handle 0 and hurts nobody, but it still stops the bullet.
    const uint32_t handle = other ? other->Handle() : 0;
    if (other && handle == owner_) return 1;
    // The amount is computed from the bullet's current speed and its params.
    ExtDamageInfo hit{{BulletHitAmount(speed_, params_), static_cast<int32_t>(params_.damageKind), owner_},
                      contact->position,
                      contact->normal};
    // Only a receiver that is live in this dispatcher is hurt (a geometry's owner may be an
    // object outside it, such as the world's mesh holder).
    MessageReceiver* victim = handle != 0 ? dispatcher->FindByHandle(handle) : nullptr;
    // A receiver that does not handle zvExtDamage gets the plain damage part through zvDamage.
    if (victim && !victim->HandleMessage(zvExtDamage, &hit, sizeof(hit), 0))
        victim->HandleMessage(zvDamage, &hit.damage, sizeof(hit.damage), 0);
    contact->continueOn = 0;
    // The owner is read again after the damage handlers have run.
    if (Owner()) Owner()->Remove(this);
    return 1;
}

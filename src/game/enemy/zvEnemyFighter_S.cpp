/*
 * Runs the server copy of one enemy aircraft: a physics box, health from its enemy type and one
 * weapon kind drawn at random. When added to the scene it makes its gun, turns toward its target,
 * registers its geometry and exports a creation record to the clients. Each update queries the
 * target, steers (hold a course, chase, or break away), works the weapon, moves the body and sends
 * its state through its own handler, which relays it to the clients. Damage that brings health to
 * zero disables the body, may drop a pickup, reports the kill and spawns an explosion, and the
 * next update destroys the aircraft. Removal from the scene takes the geometry and gun away and
 * tells the clients.
 */
#include "game/enemy/zvEnemyFighter_S.h"

#include <algorithm>
#include <cmath>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/enemy/EnemyType.h"
#include "game/rules/DamageRules.h"
#include "game/session/SessionHandles.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/zvRocket_S.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"
#include "platform/os/Rand.h"

namespace {

// A function-local static; SetEnemyWeaponMaker copies into it. The gun pointer is read only in
// OnSceneAdd, the bomb and pickup pointers at each use.
EnemyWeaponMaker& Maker() {
    static EnemyWeaponMaker maker;
    return maker;
}

// Lifetimes and cooldowns are in the units of the update's dt, since cooldown_ is counted down by
// dt.
constexpr float kMissileLifetime = 5.0f;
constexpr float kMissileCooldown = 1.0f;
constexpr float kBombCooldown = 0.5f;
constexpr float kBombLifetime = 20.0f;
// Both cones are compared with the dot of two unit vectors: 0.9 allows about 25.8 degrees between
// heading and aim, 0.95 about 18.2 degrees.
constexpr float kMissileCone = 0.9f;
constexpr float kGunCone = 0.95f;
constexpr uint32_t kEnemyMissileKind = 2;
constexpr uint32_t kExplosionKill = 3;
constexpr uint32_t kExplosionHit = 5;
// Only this damage kind makes a surviving aircraft spawn a hit explosion.
constexpr int32_t kDamageKindRocket = 5;

float Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The orientation whose forward axis is the unit vector a, with the world up; false (and q
// unchanged) when a has no direction or points straight along the up vector.
bool FacingWorldUp(const Vec3& a, Quaternion& q) {
    // The cross product with the world up vanishes when a is parallel to up, e.g. a = (0,1,0).
    const Vec3 side = Vec3::Cross(WorldUp, a);
    // Both checks come before the basis is built, so q is untouched when false is returned.
    if (Length(a) < 1e-6f || Length(side) < 1e-6f) return false;
    Matrix4 basis = Matrix4::Identity();
    basis.SetBasisFromDirectionWorldUp(a);
    q = Quaternion::FromMatrix(basis);
    return true;
}

}  // namespace

void SetEnemyWeaponMaker(const EnemyWeaponMaker& maker) {
    // Replaces all three pointers at once; a null field turns that weapon or pickup off.
    Maker() = maker;
}

EnemyWeaponMaker CurrentEnemyWeaponMaker() {
    return Maker();
}

const EntityClassInfo& zvEnemyFighter_S::Info() {
    static EntityClassInfo info{"zvEnemyFighter_S", kTypeEnemyFighter};
    return info;
}

zvEnemyFighter_S::zvEnemyFighter_S(const Vec3* position, uint32_t target, uint32_t enemyTypeId)
    : target_(target), type_(FindEnemyType(enemyTypeId)) {
    RegisterHandler<&zvEnemyFighter_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvEnemyFighter_S::OnEnemyFighterData>(zvEnemyFighterData);
    RegisterHandler<&zvEnemyFighter_S::OnEndGameMessage>(zvEndGameMessage);
    RegisterHandler<&zvEnemyFighter_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvEnemyFighter_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvEnemyFighter_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvEnemyFighter_S::OnTargetData>(zvTargetData);
    RegisterHandler<&zvEnemyFighter_S::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvEnemyFighter_S::OnTriangleContact>(zvTriangleContact);
    RegisterHandler<&zvEnemyFighter_S::OnDamage>(zvDamage);
    RegisterHandler<&zvEnemyFighter_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvEnemyFighter_S::OnRender>(zvRender);

    // An empty model would give a box of no size: every aircraft is at least a unit across.
    Vec3 half = type_ ? type_->halfExtents : Vec3{1.0f, 1.0f, 1.0f};
    // Each half extent is raised to at least 0.5: (0.2, 3, 0.5) becomes (0.5, 3, 0.5).
    half = {std::max(half.x, 0.5f), std::max(half.y, 0.5f), std::max(half.z, 0.5f)};
    body_ = std::make_unique<PhysicsBox>(half);
    body_->SetOwner(this);
    body_->SetCategoryBits(kCategory);
    body_->SetCollideBits(kCollide);
    body_->SetPosition(*position);
    // Without a type, health stays 0, so the first update destroys the aircraft.
    if (!type_) {
        ConsoleHub::Warning(EngineLog(), "An enemy aircraft without enemy types leaves at once");
        return;
    }
    health_ = type_->maxHealth;
    // Draws one of the type's weapon kinds by modulo of a random number; an empty list leaves
    // weaponKind_ at 0.
    if (!type_->weaponKinds.empty())
        weaponKind_ = type_->weaponKinds[static_cast<size_t>(plat::Rand()) % type_->weaponKinds.size()];
}

// A gun still in a dispatcher is that dispatcher's to delete (it is listed there on its own).
zvEnemyFighter_S::~zvEnemyFighter_S() {
    // A gun with no owner was never added to a dispatcher or has left it, so this object deletes
    // it.
    if (gun_ && !gun_->Owner()) delete gun_;
}

uint32_t zvEnemyFighter_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    // Only relays the message to the clients; it does not remove the server copy.
    ServerNetDispatcher::SendFrom(*this, zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvEnemyFighter_S::OnEnemyFighterData(void* data, uint32_t size, uint32_t extra) {
    // Called from OnUpdate with each new state, then relayed to the clients.
    ServerNetDispatcher::SendFrom(*this, zvEnemyFighterData, data, size, extra);
    return 1;
}

uint32_t zvEnemyFighter_S::OnEndGameMessage(void*) {
    Destroy();
    return 1;
}

uint32_t zvEnemyFighter_S::OnSceneAdd(void*) {
    EntityDispatcher* dispatcher = Owner();
    // The gun is made only once; a later scene add reuses it.
    if (!gun_ && Maker().gun && type_) gun_ = Maker().gun(Handle(), type_->gunPoints);
    // The gun gets a fresh handle, which OnExportEntity then puts in the creation record.
    if (gun_) dispatcher->AddWithNewHandle(gun_);
    if (MessageReceiver* target = dispatcher->FindByHandle(target_)) {
        TargetInfo info{};
        // Status is set to 0 before the query; a target that answers fills in its position.
        info.status = 0.0f;
        if (target->HandleMessage(zvTargetData, &info, sizeof(info), 0)) {
            Vec3 to = Vec3::Sub(info.position, body_->GetPosition());
            const float length = Length(to);
            if (length > 0.0f) {
                to = Vec3::Scale(to, 1.0f / length);
                // The body is turned only when the direction to the target is usable; otherwise it
                // keeps the identity orientation.
                if (FacingWorldUp(to, orientation_)) body_->SetOrientation(orientation_);
            }
        }
    }
    // The geometry is registered before the creation record goes out.
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryAdd, body_.get());
    uint32_t everyClient = 0;
    // The export goes out with client id 0.
    OnExportEntity(&everyClient);
    return 1;
}

uint32_t zvEnemyFighter_S::OnSceneDel(void*) {
    // The gun is removed through its own Destroy when a dispatcher owns it and deleted here
    // otherwise; gun_ is cleared so the destructor cannot delete it again.
    ServerNetDispatcher::TellGameOfGeometry(Owner(), zvGeometryDel, body_.get());
    if (gun_) {
        if (gun_->Owner()) {
            gun_->Destroy();
        } else {
            delete gun_;
        }
        gun_ = nullptr;
    }
    DummyPayload dummy{0};
    // Goes through this object's own handler, which forwards the destroy to the clients.
    HandleMessage(zvDestroyEntity, &dummy, sizeof(dummy), 0);
    return 1;
}

uint32_t zvEnemyFighter_S::OnExportEntity(uint32_t* clientId) {
    // Nothing is exported without an owner or a type.
    if (!Owner() || !type_) return 1;
    MessageReceiver* allClients = Owner()->FindByHandle(kAllClientsProxyHandle);
    if (!allClients) return 1;
    EnemyCreateRecord record{kTypeEnemyFighter, Handle(), type_->id, body_->GetPosition(), orientation_,
                             target_, gun_ ? gun_->Handle() : 0};
    // The client id travels as the message's extra argument.
    allClients->HandleMessage(zvCreateEntity, &record, sizeof(record), *clientId);
    return 1;
}

uint32_t zvEnemyFighter_S::OnTargetData(TargetInfo* info) {
    info->position = body_->GetPosition();
    info->orientation = orientation_;
    info->velocity = Vec3::Scale(ForwardOf(orientation_), type_ ? type_->speed : 0.0f);
    info->status = 1.0f;
    return 1;
}

uint32_t zvEnemyFighter_S::OnGetPosition(Vec3* position) {
    *position = body_->GetPosition();
    return 1;
}

uint32_t zvEnemyFighter_S::OnTriangleContact(TriangleContactData* contact) {
    // A dead aircraft refuses triangle contacts.
    contact->accept = health_ == 0.0f ? 0 : 1;
    return 1;
}

uint32_t zvEnemyFighter_S::OnRender(void*) {
    return 1;
}

uint32_t zvEnemyFighter_S::OnDamage(DamageInfo* damage) {
    // Damage to a dead aircraft is ignored, so the kill is reported and its explosion spawned only
    // once.
    if (health_ <= 0.0f || !type_) return 1;
    health_ -= ComputeDamage(damage->amount, static_cast<uint32_t>(damage->kind), 1.0f, kTargetClassEnemy);
    EntityDispatcher* dispatcher = Owner();
    const Vec3 at = body_->GetPosition();
    if (health_ > 0.0f) {
        if (damage->kind == kDamageKindRocket) {
            MessageReceiver* explosion = SpawnExplosion(&at, 0, Handle(), kExplosionHit, 0);
            if (dispatcher) dispatcher->AddWithNewHandle(explosion);
        }
        return 1;
    }
    // Clamped to 0, the value OnTriangleContact and the client's renderer test for.
    health_ = 0.0f;
    body_->Disable();
    if (type_->dropsPickup && Maker().pickup && dispatcher) {
        if (MessageReceiver* pickup = Maker().pickup(at)) dispatcher->AddWithNewHandle(pickup);
    }
    if (dispatcher) {
        if (MessageReceiver* mission = dispatcher->FindByHandle(kMissionHandle)) {
            // The kill record carries the damage source, this aircraft's handle and the type's
            // points.
            KillRecord kill{damage->source, Handle(), static_cast<int32_t>(type_->points)};
            mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
        }
    }
    MessageReceiver* explosion = SpawnExplosion(&at, 0, Handle(), kExplosionKill, type_->index);
    if (dispatcher) dispatcher->AddWithNewHandle(explosion);
    return 1;
}

uint32_t zvEnemyFighter_S::OnUpdate(float* dtPointer) {
    const float dt = *dtPointer;
    EntityDispatcher* dispatcher = Owner();
    if (!dispatcher) return 1;
    // This is where an aircraft killed in OnDamage, or one without a type, leaves.
    if (health_ <= 0.0f || !type_) {
        Destroy();
        return 1;
    }
    Vec3 p = body_->GetPosition();
    TargetInfo info{};
    // -1 means no live target: the handle is gone or the target did not answer. info.position then
    // stays at the origin, so distance is measured to the origin.
    info.status = -1.0f;
    if (MessageReceiver* target = dispatcher->FindByHandle(target_)) {
        info.status = 0.0f;
        if (!target->HandleMessage(zvTargetData, &info, sizeof(info), 0)) info.status = -1.0f;
    }
    const Vec3 d = Vec3::Sub(info.position, p);
    const float distance = Length(d);
    // The timer keeps falling below zero between picks; the weapons wait for it to be negative.
    repickTimer_ -= dt;

    // The aim: the held course, straight at the target, or a new course offset up and aside.
    Vec3 a = ForwardOf(orientation_);
    // While the timer runs, the course picked at the last break-away is held.
    if (repickTimer_ > 0.0f) {
        a = course_;
    } else if (distance >= kBreakAwayDistance) {
        a = Vec3::Scale(d, 1.0f / distance);
    } else {
        // Closer than 300 the aircraft breaks away: the direction to the target is nudged on x and
        // z, its y is replaced, the result normalized and held for the type's repick time. At
        // distance 0 the current forward axis is used.
        Vec3 course = distance > 0.0f ? Vec3::Scale(d, 1.0f / distance) : a;
        course.x += RandomFloat(0.25f, 0.25f);
        course.y = RandomFloat(0.0f, 0.5f);
        course.z += RandomFloat(0.25f, 0.25f);
        const float length = Length(course);
        if (length > 0.0f) course = Vec3::Scale(course, 1.0f / length);
        course_ = course;
        a = course_;
        repickTimer_ = type_->repickTime;
    }
    Quaternion desired = orientation_;
    // When a is vertical, desired stays the current orientation.
    FacingWorldUp(a, desired);
    // Turns a fraction turnRate * dt toward the desired orientation each frame, e.g. 2 × 0.02 =
    // 0.04.
    const Quaternion q = orientation_.Slerp(desired, type_->turnRate * dt);
    cooldown_ -= dt;
    // The new forward axis is used both for the firing cones and for the move.
    const Vec3 f = ForwardOf(q);
    const bool targetAlive = info.status != -1.0f;

    switch (weaponKind_) {
    case kEnemyWeaponMissiles:
        // Missiles need a live target, no held course, an expired cooldown, distance under 500 and
        // the heading within the cone of the aim.
        if (targetAlive && repickTimer_ < 0.0f && cooldown_ < 0.0f && distance < kFireDistance &&
            Dot(f, a) > kMissileCone) {
            if (zvRocket_S* missile =
                    CreateRocket(&p, &desired, type_->speed, target_, Handle(), kMissileLifetime, kEnemyMissileKind))
                dispatcher->AddWithNewHandle(missile);
            // The cooldown restarts even if CreateRocket returned null.
            cooldown_ = kMissileCooldown;
        }
        break;
    case kEnemyWeaponGun:
        if (gun_) {
            WeaponInput input{};
            input.position = p;
            input.orientation = desired;
            input.velocity = Vec3::Scale(a, type_->speed);
            input.target = 0;
            input.secondOrientation = desired;
            // The fire flag is sent every frame, so the gun stops as soon as any condition fails.
            input.fire = (repickTimer_ < 0.0f && targetAlive && distance < kFireDistance && Dot(f, a) > kGunCone) ? 1 : 0;
            gun_->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
        }
        break;
    case kEnemyWeaponBombs:
        // Bombs ignore the target: one every 0.5 whenever the cooldown runs out, and the cooldown
        // restarts even without a bomb maker.
        if (cooldown_ < 0.0f) {
            if (Maker().bomb) {
                if (MessageReceiver* bomb = Maker().bomb(p, desired, type_->speed, Handle(), kBombLifetime))
                    dispatcher->AddWithNewHandle(bomb);
            }
            cooldown_ = kBombCooldown;
        }
        break;
    default:
        break;
    }

    // Moves along the new forward axis: speed 100 and dt 0.02 move 2 units.
    p = Vec3::Add(p, Vec3::Scale(f, type_->speed * dt));
    orientation_ = q;
    body_->SetPosition(p);
    body_->SetOrientation(q);
    // Collision runs after the new pose is set on the body.
    body_->Collide();
    if (Owner()) {
        // Health goes out as a fraction of the type's maximum: 30 of 60 gives 0.5.
        EnemyState state{p, q, 0, health_ / type_->maxHealth};
        HandleMessage(zvEnemyFighterData, &state, sizeof(state), 0);
    }
    return 1;
}

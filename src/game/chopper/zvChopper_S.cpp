/*
 * Runs the server's authoritative chopper as a message receiver. The constructor registers one
 * handler per message id and builds four physics geometries that the chopper owns: a body box, a
 * seeker sphere and two rays. When the scene adds the chopper, the geometries go into the
 * session's space, the chain gun and the launchers are created and given handles, and the creation
 * and weapon records are exported. Later logins get the same records through OnExportEntity.
 * Records the chopper sends to itself are relayed to clients through the server network
 * dispatcher. Contacts are routed by which geometry was touched, and damage lowers health, kills
 * the chopper, and explodes the wreck on world contact.
 */
#include "game/chopper/zvChopper_S.h"

#include <cassert>
#include <cmath>

#include "core/EntityDispatcher.h"
#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "engine/zvEngine.h"
#include "game/chopper/ChopperBody.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/ChopperWeapons.h"
#include "game/rules/DamageRules.h"
#include "game/session/SessionHandles.h"
#include "game/world/SpawnExplosion.h"
#include "net/ServerNetDispatcher.h"
#include "render/Video.h"

namespace {
constexpr float kArmour = 1.0f;
}

const EntityClassInfo& zvChopper_S::Info() {
    // A function-local static, so every chopper shares one class record, built on the first call.
    static const EntityClassInfo info{"zvChopper_S", kTypeChopper};
    return info;
}

zvChopper_S::zvChopper_S(ChopperType* type)
    : type_(type),
      body_(std::make_unique<PhysicsBox>(Vec3{1.0f, 1.0f, 1.0f})),
      seeker_(std::make_unique<PhysicsSphere>(kSeekerRadius)),
      probe_(std::make_unique<PhysicsRay>(1.0f)),
      sweep_(std::make_unique<PhysicsRay>(1.0f)) {
    // Later uses read the type without a null check, so a chopper needs one.
    assert(type_);
    RegisterHandler<&zvChopper_S::OnDestroyEntity>(zvDestroyEntity);
    RegisterHandler<&zvChopper_S::OnChopperData>(zvChopperData);
    RegisterHandler<&zvChopper_S::OnStickyChopperData>(zvStickyChopperData);
    RegisterHandler<&zvChopper_S::OnChopperWeapon>(zvChopperWeapon);
    RegisterHandler<&zvChopper_S::OnChopperInput>(zvChopperInput);
    RegisterHandler<&zvChopper_S::OnSceneAdd>(zvSceneAdd);
    RegisterHandler<&zvChopper_S::OnSceneDel>(zvSceneDel);
    RegisterHandler<&zvChopper_S::OnExportEntity>(zvExportEntity);
    RegisterHandler<&zvChopper_S::OnUpdate>(zvUpdate);
    RegisterHandler<&zvChopper_S::OnTargetData>(zvTargetData);
    RegisterHandler<&zvChopper_S::OnGetPosition>(zvGetPosition);
    RegisterHandler<&zvChopper_S::OnDamage>(zvDamage);
    RegisterHandler<&zvChopper_S::OnContact>(zvContact);
    RegisterHandler<&zvChopper_S::OnRender>(zvRender);

    // Only the body carries the live category bits, and its contacts come back to this chopper as
    // owner.
    body_->SetOwner(this);
    body_->SetCategoryBits(kBodyCategory);
    body_->SetCollideBits(kBodyCollide);

    // The seeker and the probe are tested only when the chopper asks: disabled, the space's
    // other tests pass them by.
    seeker_->SetOwner(this);
    // With category 0, no other geometry's collide mask can match the seeker: it finds others but
    // is never found by them.
    seeker_->SetCategoryBits(0);
    seeker_->SetCollideBits(kSeekerCollide);
    seeker_->Disable();
    probe_->SetOwner(this);
    probe_->SetLength(kProbeLength);
    probe_->SetCategoryBits(kProbeCategory);
    probe_->SetCollideBits(kProbeCollide);
    probe_->Disable();
    sweep_->SetOwner(this);
    sweep_->SetCategoryBits(kProbeCategory);
    sweep_->SetCollideBits(kProbeCollide);
    sweep_->Disable();

    // Respawn runs before any weapon exists, so it sends no ammo, and the life it takes is
    // overwritten on the next line.
    Respawn({0.0f, 0.0f, 0.0f});
    lives_ = 3;
    controls_ = {};
    target_ = 0;
    hit_ = 0;
}

zvChopper_S::~zvChopper_S() = default;

void zvChopper_S::RestoreFullHealth() {
    health_ = type_->maxHealth;
}

void zvChopper_S::Respawn(const Vec3& position) {
    position_ = position;
    // The identity quaternion: level and facing body +Z.
    orientation_ = {0.0f, 0.0f, 0.0f, 1.0f};
    visualOrientation_ = orientation_;
    localVelocity_ = {0.0f, 0.0f, 0.0f};
    pushVelocity_ = {0.0f, 0.0f, 0.0f};
    health_ = type_->maxHealth;
    exploded_ = 0;
    deadTime_ = 0.0f;
    controls_ = {};
    // Lives are not checked here and can reach zero or below.
    --lives_;
    throttle_ = strafe_ = lift_ = bank_ = 0.0f;
    // This restores the live category that Die replaced, so pickups see the body again.
    body_->SetCategoryBits(kBodyCategory);
    body_->SetPosition(position_);
    body_->SetOrientation(visualOrientation_);
    // Weapon 0 gets the rocket ammo and weapon 1 the missile ammo, in the order OnSceneAdd pushes
    // them; with no launchers, nothing is sent.
    const int32_t ammo[2] = {type_->rocketAmmo, type_->missileAmmo};
    for (size_t i = 0; i < weapons_.size() && i < 2; ++i) {
        int32_t count = ammo[i];
        weapons_[i]->HandleMessage(zvWeaponSetAmmo, &count, sizeof(count), 0);
    }
}

MessageReceiver* zvChopper_S::Session() const {
    // This is the session that holds the physics space, reached through the owner dispatcher.
    return ServerNetDispatcher::GameReceiverOf(Owner());
}

MessageReceiver* zvChopper_S::Mission() const {
    // Returns null when the chopper has no owner dispatcher.
    return Owner() ? Owner()->FindByHandle(kMissionHandle) : nullptr;
}

void zvChopper_S::Relay(MessageId id, void* data, uint32_t size, uint32_t extra) {
    // The message is sent only when the owner is the server network dispatcher, under this
    // chopper's handle; with any other owner it is dropped.
    if (auto* network = dynamic_cast<ServerNetDispatcher*>(Owner())) network->Send(Handle(), id, data, size, extra);
}

// This handler and the next three differ only in the id they pass to Relay.
uint32_t zvChopper_S::OnDestroyEntity(void* data, uint32_t size, uint32_t extra) {
    Relay(zvDestroyEntity, data, size, extra);
    return 1;
}

uint32_t zvChopper_S::OnChopperData(void* data, uint32_t size, uint32_t extra) {
    Relay(zvChopperData, data, size, extra);
    return 1;
}

uint32_t zvChopper_S::OnStickyChopperData(void* data, uint32_t size, uint32_t extra) {
    Relay(zvStickyChopperData, data, size, extra);
    return 1;
}

uint32_t zvChopper_S::OnChopperWeapon(void* data, uint32_t size, uint32_t extra) {
    Relay(zvChopperWeapon, data, size, extra);
    return 1;
}

uint32_t zvChopper_S::OnChopperInput(ChopperControls* controls, uint32_t, uint32_t) {
    // Works on a copy, so the caller's record is left as it was.
    ChopperControls incoming = *controls;
    // An axis that is not a number would make the position and orientation NaN for good (the
    // clamp of the turn and pitch keeps infinities in range, not NaN): it counts as no movement.
    if (std::isnan(incoming.axisX)) incoming.axisX = 0.0f;
    if (std::isnan(incoming.axisY)) incoming.axisY = 0.0f;
    // The gun cannot be triggered again until it has cooled.
    if ((incoming.buttons & kButtonGun) && !(controls_.buttons & kButtonGun) && gunHeat_ >= kGunRetriggerHeat)
        incoming.buttons &= ~kButtonGun;
    // controls_ still held the previous input during the gun check, which makes it a new-press
    // test: with heat 0.8 and the bit clear last time, a press is dropped, but a trigger already
    // held keeps firing past 0.75.
    controls_ = incoming;
    // Every input resends the fire state to each launcher: weapon 0 follows the rockets button and
    // any later one the missiles button, each with the current seeker target.
    for (size_t i = 0; i < weapons_.size(); ++i) {
        const uint32_t bit = i == 0 ? kButtonRockets : kButtonMissiles;
        SendWeaponInput(weapons_[i], (controls_.buttons & bit) ? 1 : 0, target_);
    }
    return 1;
}

void zvChopper_S::SendWeaponInput(MessageReceiver* weapon, uint32_t fire, uint32_t target) {
    if (!weapon) return;
    // The velocity is sent in world space: the body-frame velocity rotated by the orientation,
    // plus the push velocity from contacts.
    const Matrix4 rotation = Matrix4::FromQuaternion(orientation_);
    WeaponInput input{};
    input.position = position_;
    input.orientation = orientation_;
    input.velocity = Vec3::Add(Vec3::RotateByMatrix(localVelocity_, rotation), pushVelocity_);
    input.target = target;
    input.secondOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
    input.fire = fire;
    weapon->HandleMessage(zvWeaponInput, &input, sizeof(input), 0);
}

uint32_t zvChopper_S::OnSceneAdd(SceneAddData*) {
    if (MessageReceiver* session = Session()) {
        // All four geometries go into the space, the disabled ones included, so OnSceneDel can
        // take out the same four.
        for (PhysicsGeometry* geometry : {static_cast<PhysicsGeometry*>(body_.get()),
                                          static_cast<PhysicsGeometry*>(seeker_.get()),
                                          static_cast<PhysicsGeometry*>(probe_.get()),
                                          static_cast<PhysicsGeometry*>(sweep_.get())}) {
            GeometryData add{geometry};
            session->HandleMessage(zvGeometryAdd, &add, sizeof(add), 0);
        }
    }
    // Still out of the space's own tests once inside it.
    seeker_->Disable();
    probe_->Disable();
    sweep_->Disable();

    std::vector<Vec3> barrels;
    std::vector<ChopperBodyPart> pods;
    if (type_->body) {
        // Barrel positions come from body parts with the same prefix the client animates; a type
        // without a body gives empty lists.
        for (const ChopperBodyPart& part : type_->body->PartsStartingWith("vulcan_rotate"))
            barrels.push_back(part.position);
        pods = type_->body->PartsStartingWith(kRocketPodPrefix);
    }
    EntityDispatcher* dispatcher = Owner();
    chainGun_ = MakeChainGun(Handle(), barrels);
    // The gun is added only if it was made; every later use of chainGun_ checks it for null.
    if (chainGun_) dispatcher->AddWithNewHandle(chainGun_);
    MessageReceiver* rockets = MakeRocketLauncher(Handle(), 0, type_->rocketAmmo, pods);
    MessageReceiver* missiles = MakeRocketLauncher(Handle(), 1, type_->missileAmmo, {});
    // Both launchers or none: weapon 1 is always the missile launcher.
    if (rockets && missiles) {
        weapons_.push_back(rockets);
        dispatcher->AddWithNewHandle(rockets);
        weapons_.push_back(missiles);
        dispatcher->AddWithNewHandle(missiles);
    } else {
        // delete on a null pointer does nothing, and a lone launcher is dropped, so weapons_ holds
        // either none or both.
        delete rockets;
        delete missiles;
    }
    // The export comes after the weapons exist, so their records go out with it.
    ExportTo(0);
    return 1;
}

uint32_t zvChopper_S::OnSceneDel(void*) {
    if (MessageReceiver* session = Session()) {
        for (PhysicsGeometry* geometry : {static_cast<PhysicsGeometry*>(body_.get()),
                                          static_cast<PhysicsGeometry*>(seeker_.get()),
                                          static_cast<PhysicsGeometry*>(probe_.get()),
                                          static_cast<PhysicsGeometry*>(sweep_.get())}) {
            GeometryData del{geometry};
            session->HandleMessage(zvGeometryDel, &del, sizeof(del), 0);
        }
    }
    // The destroy goes through this chopper's own handler, so it is relayed to clients before the
    // weapons are destroyed.
    DummyPayload dummy{0};
    HandleMessage(zvDestroyEntity, &dummy, sizeof(dummy), 0);
    if (chainGun_) chainGun_->Destroy();
    chainGun_ = nullptr;
    // The list is emptied after destroying, so a later OnSceneDel finds no weapons to destroy
    // again.
    for (MessageReceiver* weapon : weapons_) weapon->Destroy();
    weapons_.clear();
    return 1;
}

uint32_t zvChopper_S::OnExportEntity(ClientIdPayload* payload) {
    ExportTo(payload->clientId);
    return 1;
}

// The weapon records go to the same clients as the creation record: one newcomer on a login,
// every client when the chopper enters the game.
void zvChopper_S::ExportTo(uint32_t clientId) {
    CreateChopperRecord record{};
    record.handle = Handle();
    record.ownerClient = ownerClient_;
    record.request = request_;
    record.state = ChopperState{};
    record.state.position = position_;
    record.state.visualOrientation = orientation_;
    // The speed along body +Z.
    record.state.forwardSpeed = localVelocity_.z;
    // Health goes out as a fraction of the type's maximum: 50 of 200 sends 0.25, and a maximum of
    // 0 sends 0.
    record.state.health = type_->maxHealth > 0.0f ? health_ / type_->maxHealth : 0.0f;
    if (MessageReceiver* mission = Mission())
        mission->HandleMessage(zvCreateChopper, &record, sizeof(record), clientId);

    if (chainGun_) {
        ChopperWeaponRecord gun{kTypeChainGun, chainGun_->Handle(), 0, 1, {0, 0, 0}};
        // Sent through this chopper's own handler, which relays it with the same clientId as
        // extra.
        HandleMessage(zvChopperWeapon, &gun, sizeof(gun), clientId);
    }
    for (size_t i = 0; i < weapons_.size(); ++i) {
        ChopperWeaponRecord launcher{kTypeRocketLauncher, weapons_[i]->Handle(), static_cast<uint32_t>(i), 0,
                                     {0, 0, 0}};
        HandleMessage(zvChopperWeapon, &launcher, sizeof(launcher), clientId);
    }
}

uint32_t zvChopper_S::OnTargetData(TargetInfo* info) {
    info->position = position_;
    info->orientation = orientation_;
    // Only the contact push velocity is reported, not the flight velocity.
    info->velocity = pushVelocity_;
    // Dead gives −1 and alive 1; a seeker that gets no answer keeps 0, so a live chopper outranks
    // both.
    info->status = IsDead() ? -1.0f : 1.0f;
    return 1;
}

uint32_t zvChopper_S::OnGetPosition(Vec3* position) {
    *position = position_;
    return 1;
}

void zvChopper_S::Die() {
    // IsDead tests for exactly 0, so any negative health left by damage is flattened here.
    health_ = 0.0f;
    // Pickups see the body by its 0x800 bit; a wreck collects nothing.
    body_->SetCategoryBits(kBodyCategoryDead);
}

void zvChopper_S::Explode() {
    const Vec3 at = body_->GetPosition();
    if (MessageReceiver* explosion = SpawnExplosion(&at, 0, ownerClient_, kExplosionWreck, 0))
        Owner()->AddWithNewHandle(explosion);
    // Once set, OnDamage never explodes the same wreck again.
    exploded_ = 1;
}

uint32_t zvChopper_S::OnDamage(DamageInfo* damage) {
    if (!IsDead()) {
        // Telling the mission of the kill can close the owner's connection and remove this
        // chopper on the spot; the rocket's explosion still goes where it hit.
        EntityDispatcher* dispatcher = Owner();
        // The hit flag is set for bullets even in god mode.
        if (damage->kind == static_cast<int32_t>(kDamageBullet)) hit_ = 1;
        if (!god_) {
            // Health can fall below zero here; Die then sets it to exactly 0.
            health_ -= ComputeDamage(damage->amount, static_cast<uint32_t>(damage->kind), kArmour,
                                     kTargetClassChopper);
            if (health_ <= 0.0f) {
                Die();
                // The points go to the damage source; the kill is reported before the rocket
                // explosion below.
                KillRecord kill{damage->source, Handle(), kKillPoints};
                if (MessageReceiver* mission = Mission())
                    mission->HandleMessage(zvUnitKilled, &kill, sizeof(kill), 0);
            }
        }
        // A rocket hit explodes at the body even in god mode or on a kill, using the dispatcher
        // read before the kill report.
        if (damage->kind == static_cast<int32_t>(kDamageRocket)) {
            const Vec3 at = body_->GetPosition();
            if (MessageReceiver* explosion = SpawnExplosion(&at, 0, Handle(), kExplosionRocketHit, 0))
                dispatcher->AddWithNewHandle(explosion);
        }
    } else if (!exploded_ && damage->kind == static_cast<int32_t>(kDamageWorldContact)) {
        // A wreck explodes on its first world-contact damage; damage to a wreck that has already
        // exploded does nothing.
        Explode();
    }
    return 1;
}

uint32_t zvChopper_S::OnContact(ContactData* contact) {
    // passOn is cleared for every contact, whichever geometry took it.
    contact->passOn = 0;
    // Contacts are routed by which geometry is the contact's self; any other geometry counts as
    // the body.
    if (contact->self == seeker_.get()) {
        OnSeekerContact(contact);
    } else if (contact->self == probe_.get()) {
        OnProbeContact(contact);
    } else if (contact->self == sweep_.get()) {
        OnSweepContact(contact);
    } else {
        OnBodyContact(contact);
    }
    return 1;
}

void zvChopper_S::OnSeekerContact(ContactData* contact) {
    MessageReceiver* other = contact->otherPartOwner;
    if (!other || other == this) return;
    TargetInfo info{};
    info.status = 0.0f;
    // A receiver that does not answer leaves status at 0, below a live chopper (1) and above a
    // dead one (−1).
    other->HandleMessage(zvTargetData, &info, sizeof(info), 0);
    const Vec3 otherPosition = contact->other->GetPosition();
    Vec3 d = Vec3::Sub(otherPosition, position_);
    const float dist2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!InAimCone(otherPosition)) return;
    const float alive = info.status;
    // Higher status wins first, and with equal status the nearer one wins; for example, a live
    // target 2000 away beats a silent one 100 away.
    if (alive < bestAlive_) return;
    if (alive == bestAlive_ && dist2 >= bestDistanceSquared_) return;

    // Normalised only after dist2 was taken from the raw difference.
    d.Normalise();
    const Matrix4 rotation = Matrix4::FromQuaternion(orientation_);
    // Row 2 of the orientation matrix: the body's forward axis.
    const Vec3 f{rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]};
    target_ = other->Handle();
    bestDistanceSquared_ = dist2;
    // The cosine of the angle between forward and the direction to the target.
    bestAimDot_ = f.x * d.x + f.y * d.y + f.z * d.z;
    const float fLen = std::sqrt(f.x * f.x + f.z * f.z);
    const float dLen = std::sqrt(d.x * d.x + d.z * d.z);
    // The same cosine with heights ignored; it is −1 when either vector is vertical.
    bestLevelDot_ = (fLen > 0.0f && dLen > 0.0f) ? (f.x * d.x + f.z * d.z) / (fLen * dLen) : -1.0f;
    bestAlive_ = alive;
}

void zvChopper_S::OnProbeContact(ContactData* contact) {
    const Vec3 n = contact->normal;
    Vec3 p{}, q{};
    PerpendicularBasis(n, p, q);
    Matrix4 frame = Matrix4::Identity();
    // The rows are −q, n and p, so the surface normal becomes the frame's Y axis and a decal in
    // the XZ plane lies along the surface.
    const Vec3 rows[3] = {Vec3::Scale(q, -1.0f), n, p};
    for (int r = 0; r < 3; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    groundFrame_ = Quaternion::FromMatrix(frame);
    // The shadow point sits 3 units off the surface, along its normal.
    shadowPoint_ = Vec3::Add(contact->position, Vec3::Scale(n, 3.0f));
}

void zvChopper_S::OnBodyContact(ContactData* contact) {
    // The push is the normal scaled by the penetration depth: normal (0,1,0) with depth 0.2 gives
    // (0, 0.2, 0).
    const Vec3 push = Vec3::Scale(contact->normal, contact->depth);
    pushVelocity_ = Vec3::Add(pushVelocity_, push);
    const Matrix4 toBody = Matrix4::FromQuaternion(orientation_.Conjugate());
    // The same push is rotated into the body frame by the inverse orientation.
    localVelocity_ = Vec3::Add(localVelocity_, Vec3::RotateByMatrix(push, toBody));
}

// A ray's contact depth is the distance from its start.
void zvChopper_S::OnSweepContact(ContactData* contact) {
    // Keeps only the nearest hit along the sweep, together with its normal.
    if (contact->depth < sweepDistance_) {
        sweepDistance_ = contact->depth;
        sweepNormal_ = contact->normal;
    }
}

uint32_t zvChopper_S::OnRender(RenderInfo*) {
    Video* video = Engine().GetVideo();
    if (video == nullptr) return 1;
    Vec3 corners[8];
    uint32_t edges[24];
    body_->GetWireframe(corners, edges);
    const ColorRGBA blue{0.0f, 0.0f, 1.0f, 1.0f};
    // The indices come in pairs, 24 for the 12 edges, and each pair draws one line.
    for (int i = 0; i < 24; i += 2) video->DrawLine(corners[edges[i]], corners[edges[i + 1]], blue);
    return 1;
}

/*
 * Runs the server side of a chain gun and hooks its makers into the chopper and enemy weapon
 * tables. Each WeaponInput updates the carrier state and compares the new fire flag with the old
 * one, sending a fire start or stop message to itself only when the flag changes. Those handlers
 * forward the message to the client twin through ServerNetDispatcher. While firing, OnUpdate
 * derives the carrier speed from its velocity, leads the aim on the target and lets FireVolleys
 * add one server bullet per barrel per volley. Install and Remove touch only makers that are
 * missing or are their own.
 */
#include "game/weapons/zvChainGun_S.h"

#include <cmath>

#include "core/EntityDispatcher.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/chopper/ChopperWeapons.h"
#include "game/enemy/zvEnemyFighter_S.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/TargetQuery.h"
#include "game/weapons/zvBullet_S.h"
#include "net/ServerNetDispatcher.h"

const EntityClassInfo& zvChainGun_S::Info() {
    static EntityClassInfo info{"zvChainGun_S", kTypeChainGun};
    return info;
}

zvChainGun_S::zvChainGun_S(uint32_t owner, uint8_t enemy) : owner_(owner) {
    RegisterHandler<&zvChainGun_S::OnWeaponFireStart>(zvWeaponFireStart);
    RegisterHandler<&zvChainGun_S::OnWeaponFireStop>(zvWeaponFireStop);
    RegisterHandler<&zvChainGun_S::OnWeaponInput>(zvWeaponInput);
    RegisterHandler<&zvChainGun_S::OnUpdate>(zvUpdate);
    const ChainGunSetup setup = MakeChainGunSetup(enemy != 0, GunSide::Server);
    fireRate_ = setup.fireRate;
    spread_ = setup.spread;
    bullet_ = setup.bullet;
}

zvChainGun_S::~zvChainGun_S() = default;

// Reached from OnWeaponInput's HandleMessage call on a rising fire flag; the payload and extra are
// passed on unchanged.
uint32_t zvChainGun_S::OnWeaponFireStart(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvWeaponFireStart, data, size, extra);
    return 1;
}

uint32_t zvChainGun_S::OnWeaponFireStop(void* data, uint32_t size, uint32_t extra) {
    ServerNetDispatcher::SendFrom(*this, zvWeaponFireStop, data, size, extra);
    return 1;
}

uint32_t zvChainGun_S::OnWeaponInput(WeaponInput* input) {
    // Only the low byte of fire counts, so 0x100 reads as not firing.
    const uint8_t fire = (input->fire & 0xFF) != 0 ? 1 : 0;
    DummyPayload dummy{0};
    // Both tests read the old firing_, which is overwritten only afterwards, so repeated inputs
    // with the same flag send nothing.
    if (!firing_ && fire) HandleMessage(zvWeaponFireStart, &dummy, sizeof(dummy), 0);
    if (firing_ && !fire) HandleMessage(zvWeaponFireStop, &dummy, sizeof(dummy), 0);
    firing_ = fire;
    position_ = input->position;
    orientation_ = input->orientation;
    velocity_ = input->velocity;
    target_ = input->target;
    barrelOrientation_ = input->secondOrientation;
    return 1;
}

uint32_t zvChainGun_S::OnUpdate(float* dt) {
    EntityDispatcher* dispatcher = Owner();
    // Unlike the client twin, the clock stays frozen while not firing instead of running down to
    // zero.
    if (!firing_ || !dispatcher) return 1;
    fireClock_ -= *dt;
    // Speed is the length of the velocity: (3,4,0) gives 5.
    const float carrierSpeed =
        std::sqrt(velocity_.x * velocity_.x + velocity_.y * velocity_.y + velocity_.z * velocity_.z);
    TargetInfo info;
    const TargetInfo* target = QueryTarget(dispatcher, target_, info);
    const Vec3 d = LeadDirection(ForwardOf(orientation_), position_, carrierSpeed, bullet_.speed, target);
    const Matrix4 barrelRotation = Matrix4::FromQuaternion(barrelOrientation_);
    FireVolleys(fireClock_, fireRate_, [&] {
        for (const Vec3& barrel : barrels_) {
            const Vec3 muzzle = Vec3::Add(position_, barrelRotation.RotateVector(barrel));
            const Vec3 direction = SpreadDirection(d, spread_);
            dispatcher->AddWithNewHandle(CreateBullet(&muzzle, &direction, carrierSpeed, owner_, &bullet_));
        }
    });
    return 1;
}

namespace {
// Copies the chopper's barrel offsets into a new player gun, enemy 0; MakeEnemyGun does the same
// with enemy 1.
MessageReceiver* MakePlayerGun(uint32_t carrier, const std::vector<Vec3>& barrels) {
    auto* gun = new zvChainGun_S(carrier, 0);
    for (const Vec3& barrel : barrels) gun->AddBarrel(barrel);
    return gun;
}

MessageReceiver* MakeEnemyGun(uint32_t owner, const std::vector<Vec3>& barrels) {
    auto* gun = new zvChainGun_S(owner, 1);
    for (const Vec3& barrel : barrels) gun->AddBarrel(barrel);
    return gun;
}
}  // namespace

void InstallServerChainGuns() {
    ChopperWeaponMaker chopper = CurrentChopperWeaponMaker();
    // A maker already present is kept; the chopper and enemy tables are checked separately.
    if (!chopper.chainGun) {
        chopper.chainGun = &MakePlayerGun;
        SetChopperWeaponMaker(chopper);
    }
    EnemyWeaponMaker enemy = CurrentEnemyWeaponMaker();
    if (!enemy.gun) {
        enemy.gun = &MakeEnemyGun;
        SetEnemyWeaponMaker(enemy);
    }
}

void RemoveServerChainGuns() {
    ChopperWeaponMaker chopper = CurrentChopperWeaponMaker();
    // Only a maker still pointing at this file's function is cleared, so one installed by other
    // code stays.
    if (chopper.chainGun == &MakePlayerGun) {
        chopper.chainGun = nullptr;
        SetChopperWeaponMaker(chopper);
    }
    EnemyWeaponMaker enemy = CurrentEnemyWeaponMaker();
    if (enemy.gun == &MakeEnemyGun) {
        enemy.gun = nullptr;
        SetEnemyWeaponMaker(enemy);
    }
}

/*
 * Runs the client side of a chain gun, drawing its settings (fire rate, spread and bullet
 * parameters) from MakeChainGunSetup with the enemy flag and the client side. Fire start and stop
 * messages set the firing flag and start or stop the firing sound. WeaponData copies the carrier's
 * position, orientations, speed and target, and moves the sound there. While firing, OnUpdate runs
 * the fire clock down and FireVolleys adds one client bullet per barrel for each volley, aimed and
 * spread by the same helpers zvChainGun_S uses.
 */
#include "game/weapons/zvChainGun_C.h"

#include <algorithm>

#include "audio/SoundInstance.h"
#include "core/EntityDispatcher.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "game/effects/GameSound.h"
#include "game/weapons/RocketKind.h"
#include "game/weapons/TargetQuery.h"
#include "game/weapons/zvBullet_C.h"

const EntityClassInfo& zvChainGun_C::Info() {
    static EntityClassInfo info{"zvChainGun_C", kTypeChainGun};
    return info;
}

zvChainGun_C::zvChainGun_C(uint32_t owner, uint8_t enemy) : owner_(owner) {
    RegisterHandler<&zvChainGun_C::OnWeaponFireStart>(zvWeaponFireStart);
    RegisterHandler<&zvChainGun_C::OnWeaponFireStop>(zvWeaponFireStop);
    RegisterHandler<&zvChainGun_C::OnWeaponData>(zvWeaponData);
    RegisterHandler<&zvChainGun_C::OnUpdate>(zvUpdate);
    // Any nonzero enemy value picks the enemy setup.
    const ChainGunSetup setup = MakeChainGunSetup(enemy != 0, GunSide::Client);
    fireRate_ = setup.fireRate;
    spread_ = setup.spread;
    bullet_ = setup.bullet;
    sound_ = CreateGameSound3D(setup.firingSound, kSoundMinDistance, kSoundMaxDistance);
}

zvChainGun_C::~zvChainGun_C() {
    ReleaseGameSound(sound_);
}

uint32_t zvChainGun_C::OnWeaponFireStart(void*, uint32_t) {
    firing_ = 1;
    // Every use of sound_ checks for null, so the gun works silently without a sound.
    if (sound_) sound_->Play(true);
    return 1;
}

uint32_t zvChainGun_C::OnWeaponFireStop(void*, uint32_t) {
    firing_ = 0;
    if (sound_) sound_->Stop();
    return 1;
}

uint32_t zvChainGun_C::OnWeaponData(WeaponData* data) {
    position_ = data->position;
    fireOrientation_ = data->fireOrientation;
    carrierSpeed_ = data->speed;
    barrelOrientation_ = data->barrelOrientation;
    target_ = data->target;
    if (sound_) sound_->SetPosition(position_);
    return 1;
}

uint32_t zvChainGun_C::OnUpdate(float* dt) {
    EntityDispatcher* dispatcher = Owner();
    if (!firing_) {
        // While idle the clock only runs down to zero, so idle time does not pile up as a negative
        // clock: 0.03 with dt 0.05 gives 0, not -0.02.
        fireClock_ = std::max(fireClock_ - *dt, 0.0f);
        return 1;
    }
    // Without a dispatcher no bullet can be added, and the clock is left as it is.
    if (!dispatcher) return 1;
    fireClock_ -= *dt;
    TargetInfo info;
    const TargetInfo* target = QueryTarget(dispatcher, target_, info);
    // The aim is computed once per update and shared by every volley and barrel fired in it.
    const Vec3 d = LeadDirection(ForwardOf(fireOrientation_), position_, carrierSpeed_, bullet_.speed, target);
    const Matrix4 barrelRotation = Matrix4::FromQuaternion(barrelOrientation_);
    FireVolleys(fireClock_, fireRate_, [&] {
        for (const Vec3& barrel : barrels_) {
            // The muzzle is the carrier position plus the barrel offset turned by the barrel
            // orientation: offset (1,0,0) with an identity orientation at (10,5,0) gives (11,5,0).
            const Vec3 muzzle = Vec3::Add(position_, barrelRotation.RotateVector(barrel));
            const Vec3 direction = SpreadDirection(d, spread_);
            dispatcher->AddWithNewHandle(CreateClientBullet(&muzzle, &direction, carrierSpeed_, owner_, &bullet_));
        }
    });
    return 1;
}

// The server half of a chain gun carried by the player's helicopter or a gun-armed enemy
// aircraft. It takes the carrier's WeaponInput every update, tells its client twin when firing
// starts and stops, and while firing fires one bullet per barrel ten times a second, aimed with a
// lead on the carrier's target and a small random spread. The carrier adds it to the dispatcher
// with a new handle and removes it when it leaves.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "game/weapons/ChainGunFiring.h"

class zvChainGun_S : public Receiver<zvChainGun_S> {
public:
    static const EntityClassInfo& Info();

    // enemy: 1 for an enemy aircraft's gun (wider spread, less damage), 0 for the player's.
    zvChainGun_S(uint32_t owner, uint8_t enemy);
    ~zvChainGun_S() override;

    uint32_t OnWeaponFireStart(void* data, uint32_t size, uint32_t extra);
    uint32_t OnWeaponFireStop(void* data, uint32_t size, uint32_t extra);
    uint32_t OnWeaponInput(WeaponInput* input);
    uint32_t OnUpdate(float* dt);

    // An offset from the carrier's position, in the carrier's barrel frame.
    void AddBarrel(const Vec3& offset) { barrels_.push_back(offset); }
    void SetOwner(uint32_t owner) { owner_ = owner; }

    uint32_t Carrier() const { return owner_; }
    bool Firing() const { return firing_ != 0; }
    float FireClock() const { return fireClock_; }
    float FireRate() const { return fireRate_; }
    float Spread() const { return spread_; }
    const BulletParams& Bullet() const { return bullet_; }
    const std::vector<Vec3>& Barrels() const { return barrels_; }

private:
    uint32_t owner_;
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity_{0.0f, 0.0f, 0.0f};
    Quaternion barrelOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t target_ = 0;
    float fireClock_ = 0.0f;
    uint8_t firing_ = 0;
    float fireRate_;
    float spread_;
    BulletParams bullet_;
    std::vector<Vec3> barrels_;
};

// Makes the server chain guns of choppers and enemy aircraft (their weapon hooks) unless
// another maker is already installed for them.
void InstallServerChainGuns();
// Takes back what InstallServerChainGuns installed; another maker stays.
void RemoveServerChainGuns();

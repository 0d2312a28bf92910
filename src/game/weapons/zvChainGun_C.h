// The client half of a chain gun. Its carrier's client half sends it WeaponData every frame
// (where the carrier is and where the gun points); its server twin says when firing starts and
// stops. While firing it loops the firing sound and fires visible tracer bullets by the same
// rule as the server gun, which fly the server bullets' path but hit nothing.
//
// The helicopter's client half makes one with enemy 0 and adds it under its server twin's
// handle; an enemy aircraft's client half makes one with enemy 1. Barrels are offsets from the
// carrier's position, turned by the barrel orientation of the WeaponData.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/ChopperMessages.h"
#include "game/weapons/ChainGunFiring.h"

class SoundInstance;

class zvChainGun_C : public Receiver<zvChainGun_C> {
public:
    static const EntityClassInfo& Info();
    static constexpr float kSoundMinDistance = 100.0f;
    static constexpr float kSoundMaxDistance = 1000.0f;

    zvChainGun_C(uint32_t owner, uint8_t enemy);
    // Releases the firing sound.
    ~zvChainGun_C() override;

    uint32_t OnWeaponFireStart(void* data, uint32_t size);
    uint32_t OnWeaponFireStop(void* data, uint32_t size);
    uint32_t OnWeaponData(WeaponData* data);
    uint32_t OnUpdate(float* dt);

    void AddBarrel(const Vec3& offset) { barrels_.push_back(offset); }
    void SetOwner(uint32_t owner) { owner_ = owner; }

    uint32_t Carrier() const { return owner_; }
    bool Firing() const { return firing_ != 0; }
    float FireClock() const { return fireClock_; }
    float Spread() const { return spread_; }
    const BulletParams& Bullet() const { return bullet_; }
    const std::vector<Vec3>& Barrels() const { return barrels_; }
    SoundInstance* FiringSound() const { return sound_; }

private:
    uint32_t owner_;
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Quaternion fireOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
    Quaternion barrelOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
    float carrierSpeed_ = 0.0f;
    uint32_t target_ = 0;
    float fireClock_ = 0.0f;
    uint8_t firing_ = 0;
    SoundInstance* sound_ = nullptr;
    std::vector<Vec3> barrels_;
    float fireRate_;
    float spread_;
    BulletParams bullet_;
};

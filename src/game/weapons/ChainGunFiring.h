// The firing rule that the server and client halves of the chain gun share: the gun's numbers
// (player's or enemy gun, server or client side), the lead on a moving target, the random spread,
// the volley clock and the flight of a bullet. Both halves call these, so a tracer on the client
// flies the path of the bullet the server fired.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/messages/GameMessages.h"

// Copied into every bullet a gun fires.
struct BulletParams {
    float speed;         // added to the carrier's speed at the muzzle
    float deceleration;  // per second
    float minimumSpeed;  // the bullet ends below it
    float baseDamage;
    float damageSpread;  // a random share of it is added to the base damage
    uint32_t damageKind;
};
static_assert(sizeof(BulletParams) == 24);

enum class GunSide : uint8_t { Server, Client };

struct ChainGunSetup {
    float spread;    // random offset added to each direction component before normalising
    float fireRate;  // volleys per second; every barrel fires once per volley
    BulletParams bullet;
    const char* firingSound;  // looped by the client half while it fires
};

// The numbers of the player's gun (enemy false) or an enemy gun on one side.
ChainGunSetup MakeChainGunSetup(bool enemy, GunSide side);

// The fire direction: the base direction d, or, when a target is known, the unit vector towards
// where the target will be when a bullet fired now reaches it. A lead point on the gun itself
// leaves d.
Vec3 LeadDirection(const Vec3& d, const Vec3& position, float carrierSpeed, float bulletSpeed,
                   const TargetInfo* target);

// d with a random offset in [-spread, spread] added to x, y and z (drawn in that order), normalised.
Vec3 SpreadDirection(const Vec3& d, float spread);

// Spends the volley clock: while it is below 0, volley() runs and the clock grows by
// 1 / fireRate. Returns how many volleys ran.
template <typename Volley>
int FireVolleys(float& clock, float fireRate, Volley&& volley) {
    int volleys = 0;
    if (fireRate <= 0.0f) return 0;
    const float period = 1.0f / fireRate;
    while (clock < 0.0f) {
        volley();
        clock += period;
        ++volleys;
    }
    return volleys;
}

// One frame of a bullet's flight after its sweep: position += direction * speed * dt, then the
// speed drops by the deceleration. False when the bullet has become too slow and ends.
bool BulletFlightStep(Vec3& position, const Vec3& direction, float& speed, const BulletParams& params, float dt);

// The raw damage of a hit: the remaining speed ratio times base damage plus a random share of
// the damage spread.
float BulletHitAmount(float speed, const BulletParams& params);

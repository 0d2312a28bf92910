/*
 * The chain gun's numbers and per-frame maths: a setup builder, aiming with lead and random
 * spread, bullet flight and hit damage.
 */
#include "game/weapons/ChainGunFiring.h"

#include <cmath>

#include "core/SharedName.h"

namespace {
constexpr float kPlayerSpread = 0.001f;
constexpr float kEnemyServerSpread = 0.005f;
constexpr float kEnemyClientSpread = 0.01f;
constexpr float kFireRate = 10.0f;
constexpr float kBulletSpeed = 1500.0f;
constexpr float kBulletDeceleration = 50.0f;
constexpr float kBulletMinimumSpeed = 1250.0f;
constexpr uint32_t kBulletDamageKind = 3;

float Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
}  // namespace

// Starts from the player's gun and overrides damage, spread and sound for enemies. An enemy gun's
// client side scatters twice as far as its server side (0.01 against 0.005).
ChainGunSetup MakeChainGunSetup(bool enemy, GunSide side) {
    ChainGunSetup setup{};
    setup.fireRate = kFireRate;
    // The order is speed, deceleration, minimum speed, base damage, damage spread and damage kind.
    // A bullet starting at exactly 1500 loses 50 per second and ends after 5 seconds, at 1250.
    setup.bullet = {kBulletSpeed, kBulletDeceleration, kBulletMinimumSpeed, 2.0f, 2.5f, kBulletDamageKind};
    setup.spread = kPlayerSpread;
    setup.firingSound = "Chaingun_Fire.WAV";
    if (enemy) {
        setup.bullet.baseDamage = 0.5f;
        setup.bullet.damageSpread = 1.0f;
        setup.spread = side == GunSide::Server ? kEnemyServerSpread : kEnemyClientSpread;
        setup.firingSound = "Enemy_Fire.WAV";
    }
    return setup;
}

Vec3 LeadDirection(const Vec3& d, const Vec3& position, float carrierSpeed, float bulletSpeed,
                   const TargetInfo* target) {
    if (!target) return d;
    const float closing = carrierSpeed + bulletSpeed;
    if (closing <= 0.0f) return d;
    // k is the time a bullet needs to cover the current distance at the closing speed. The target
    // is assumed to keep its velocity for k seconds: 3000 units at a closing speed of 1500 gives k
    // = 2, so the aim is position + 2 × velocity.
    const float k = Length(Vec3::Sub(target->position, position)) / closing;
    const Vec3 lead = Vec3::Add(target->position, Vec3::Scale(target->velocity, k));
    const Vec3 to = Vec3::Sub(lead, position);
    const float length = Length(to);
    // The negated comparison also sends a NaN length back to d.
    if (!(length > 0.0f)) return d;
    return Vec3::Scale(to, 1.0f / length);
}

Vec3 SpreadDirection(const Vec3& d, float spread) {
    Vec3 out = d;
    out.x += RandomFloat(-spread, spread);
    out.y += RandomFloat(-spread, spread);
    out.z += RandomFloat(-spread, spread);
    const float length = Length(out);
    if (!(length > 0.0f)) return d;
    return Vec3::Scale(out, 1.0f / length);
}

bool BulletFlightStep(Vec3& position, const Vec3& direction, float& speed, const BulletParams& params, float dt) {
    position = Vec3::Add(position, Vec3::Scale(direction, speed * dt));
    speed -= params.deceleration * dt;
    return speed >= params.minimumSpeed;
}

float BulletHitAmount(float speed, const BulletParams& params) {
    // A launch speed of zero gives a ratio of 0, and so no damage, instead of a division by zero.
    const float ratio = params.speed != 0.0f ? speed / params.speed : 0.0f;
    return ratio * (RandomFloat(0.0f, 1.0f) * params.damageSpread + params.baseDamage);
}

// Creation records of the combat entities (explosions and rockets): the zvCreateEntity payloads
// the server halves export to the clients. The catalogue's creation-record sizes match them.
#pragma once

#include <cstdint>

#include "core/Math3D.h"

// zvCreateEntity of a zvExplosion. position is the offset in the followed entity's frame when
// follow is not 0.
struct ExplosionCreateRecord {
    uint32_t typeId;
    uint32_t handle;
    Vec3 position;
    uint32_t explosionType;
    uint32_t debrisIndex;
    uint32_t follow;
};
static_assert(sizeof(ExplosionCreateRecord) == 32);

// zvCreateEntity of a zvRocket.
struct RocketCreateRecord {
    uint32_t typeId;
    uint32_t handle;
    Vec3 position;
    Quaternion orientation;
    float speed;
    uint32_t target;
    uint32_t owner;
    uint32_t kind;
};
static_assert(sizeof(RocketCreateRecord) == 52);

// zvCreateEntity of a zvBomb.
struct BombCreateRecord {
    uint32_t typeId;
    uint32_t handle;
    Vec3 position;
    Quaternion orientation;
    Vec3 velocity;
};
static_assert(sizeof(BombCreateRecord) == 48);

// zvCreateEntity of a zvPickup.
struct PickupCreateRecord {
    uint32_t typeId;
    uint32_t handle;
    Vec3 position;
    Vec3 velocity;
    uint32_t kind;
};
static_assert(sizeof(PickupCreateRecord) == 36);

// zvPickupPickedup, server to client: the helicopter that took the pickup.
struct PickupTaken {
    uint32_t chopper;
};
static_assert(sizeof(PickupTaken) == 4);

// zvEnemyFighterData, server to client after every update.
struct EnemyState {
    Vec3 position;
    Quaternion orientation;
    uint32_t reserved;
    float healthFraction;
};
static_assert(sizeof(EnemyState) == 36);

// zvCreateEntity of a zvEnemyFighter.
struct EnemyCreateRecord {
    uint32_t typeId;
    uint32_t handle;
    uint32_t enemyType;
    Vec3 position;
    Quaternion orientation;
    uint32_t target;
    uint32_t gun;
};
static_assert(sizeof(EnemyCreateRecord) == 48);

// The records of the player chopper's messages: the controls its client half sends, the state
// its server half sends every update, the request that creates it, its creation record and the
// records that tie its weapons to it. All of them are copied byte for byte into frames
// (little-endian), except the weapon input record, which stays on the server.
#pragma once

#include <cstdint>

#include "core/Math3D.h"

// Button bits of ChopperControls::buttons.
enum ChopperButton : uint32_t {
    kButtonForward = 1u << 0,
    kButtonBack = 1u << 1,
    kButtonStrafeLeft = 1u << 2,
    kButtonStrafeRight = 1u << 3,
    kButtonClimb = 1u << 4,
    kButtonDescend = 1u << 5,
    kButtonGun = 1u << 6,
    kButtonRockets = 1u << 7,
    kButtonMissiles = 1u << 8,
};

// zvChopperInput, client to server: mouse turn and pitch input and the held buttons.
struct ChopperControls {
    float axisX;
    float axisY;
    uint32_t buttons;
};
static_assert(sizeof(ChopperControls) == 12);

// zvChopperData, server to client, once per server update.
struct ChopperState {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
    Quaternion visualOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    float forwardSpeed = 0.0f;
    int32_t lives = 0;
    float health = 0.0f;  // fraction of the type's maximum health
    uint8_t exploded = 0;
    uint8_t reserved0[3] = {0, 0, 0};
    uint32_t target = 0;
    uint32_t secondTarget = 0;
    float gunHeat = 0.0f;  // 1.0 at the overheat limit
    uint32_t reserved1 = 0;
    int32_t ammo[2] = {0, 0};
    uint8_t gunTrigger = 0;
    uint8_t hit = 0;
    uint8_t reserved2[2] = {0, 0};
    Vec3 shadowPoint{0.0f, 0.0f, 0.0f};
    Quaternion groundFrame{0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(ChopperState) == 116);

inline constexpr uint32_t kPlayerNameLength = 64;

// zvRequestChopper, client to server: who asks and for which chopper type.
struct ChopperRequest {
    char name[kPlayerNameLength];  // NUL-terminated, padded with 0
    uint32_t typeId;
    uint32_t reserved;
};
static_assert(sizeof(ChopperRequest) == 72);

// zvCreateChopper, server to client through the mission.
struct CreateChopperRecord {
    uint32_t handle;
    uint32_t ownerClient;
    ChopperRequest request;
    ChopperState state;
};
static_assert(sizeof(CreateChopperRecord) == 196);

// zvChopperWeapon, server to client: one weapon entity of a chopper.
struct ChopperWeaponRecord {
    uint32_t typeId;  // of zvChainGun or zvRocketLauncher
    uint32_t handle;
    uint32_t index;   // 0 for the chain gun, else the launcher's index in the weapons list
    uint8_t chainGun;
    uint8_t reserved[3];
};
static_assert(sizeof(ChopperWeaponRecord) == 16);

// zvWeaponInput, on the server from a carrier to its weapons: where the carrier is, how it
// moves, what it aims at and whether the weapon fires.
struct WeaponInput {
    Vec3 position;
    Quaternion orientation;
    Vec3 velocity;  // world axes
    uint32_t target;
    Quaternion secondOrientation;
    uint32_t fire;
};
static_assert(sizeof(WeaponInput) == 64);

// zvWeaponData, on the client from a carrier's client half to its client weapon: where the
// carrier is, where the gun points, how fast the carrier flies and what it aims at.
struct WeaponData {
    Vec3 position;
    Quaternion fireOrientation;  // the gun fires along its forward axis
    float speed;
    Quaternion barrelOrientation;  // turns the barrel offsets
    uint32_t target;
};
static_assert(sizeof(WeaponData) == 52);

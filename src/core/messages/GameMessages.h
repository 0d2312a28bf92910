// The gameplay messages: ids and the small payload records that many classes share. Records
// that cross the network are copied byte for byte into frames, so each has a fixed wire size.
// The records of one class's own messages (chopper state, weapon input, ...) are defined beside
// that class and checked against the catalogue's sizes.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "core/MessageId.h"

// Engine-wide messages.
inline constexpr MessageId zvUserInput = MessageIdFromName("zvUserInput");
inline constexpr MessageId zvUpdate = MessageIdFromName("zvUpdate");
inline constexpr MessageId zvRender = MessageIdFromName("zvRender");
inline constexpr MessageId zvCreateEntity = MessageIdFromName("zvCreateEntity");
inline constexpr MessageId zvDestroyEntity = MessageIdFromName("zvDestroyEntity");
inline constexpr MessageId zvExportEntity = MessageIdFromName("zvExportEntity");
inline constexpr MessageId zvEndGameMessage = MessageIdFromName("zvEndGameMessage");
inline constexpr MessageId zvOrientation = MessageIdFromName("zvOrientation");
inline constexpr MessageId zvGetPosition = MessageIdFromName("zvGetPosition");
inline constexpr MessageId zvTargetData = MessageIdFromName("zvTargetData");
inline constexpr MessageId zvDamage = MessageIdFromName("zvDamage");
inline constexpr MessageId zvExtDamage = MessageIdFromName("zvExtDamage");
inline constexpr MessageId zvUnitKilled = MessageIdFromName("zvUnitKilled");
inline constexpr MessageId zvCamMode = MessageIdFromName("zvCamMode");
inline constexpr MessageId zvCamModeOverride = MessageIdFromName("zvCamModeOverride");

// Login.
inline constexpr MessageId zvLoginMessage_C = MessageIdFromName("zvLoginMessage_C");
inline constexpr MessageId zvLoginMessage_S = MessageIdFromName("zvLoginMessage_S");

// Weapons.
inline constexpr MessageId zvWeaponFire = MessageIdFromName("zvWeaponFire");
inline constexpr MessageId zvWeaponFireStart = MessageIdFromName("zvWeaponFireStart");
inline constexpr MessageId zvWeaponFireStop = MessageIdFromName("zvWeaponFireStop");
inline constexpr MessageId zvWeaponInput = MessageIdFromName("zvWeaponInput");
inline constexpr MessageId zvWeaponData = MessageIdFromName("zvWeaponData");
inline constexpr MessageId zvWeaponSetAmmo = MessageIdFromName("zvWeaponSetAmmo");
inline constexpr MessageId zvWeaponGetAmmo = MessageIdFromName("zvWeaponGetAmmo");
inline constexpr MessageId zvWeaponAddAmmo = MessageIdFromName("zvWeaponAddAmmo");
inline constexpr MessageId zvRocketCreated = MessageIdFromName("zvRocketCreated");
inline constexpr MessageId zvPickupPickedup = MessageIdFromName("zvPickupPickedup");

// Chopper.
inline constexpr MessageId zvChopperData = MessageIdFromName("zvChopperData");
inline constexpr MessageId zvStickyChopperData = MessageIdFromName("zvStickyChopperData");
inline constexpr MessageId zvChopperInput = MessageIdFromName("zvChopperInput");
inline constexpr MessageId zvCreateChopper = MessageIdFromName("zvCreateChopper");
inline constexpr MessageId zvRequestChopper = MessageIdFromName("zvRequestChopper");
inline constexpr MessageId zvChopperWeapon = MessageIdFromName("zvChopperWeapon");

// Missions.
inline constexpr MessageId zvDMScore = MessageIdFromName("zvDMScore");
inline constexpr MessageId zvMissionRespawn = MessageIdFromName("zvMissionRespawn");
inline constexpr MessageId zvLeaveGame = MessageIdFromName("zvLeaveGame");
inline constexpr MessageId zvGodCheat = MessageIdFromName("zvGodCheat");
inline constexpr MessageId zvScoreScore = MessageIdFromName("zvScoreScore");
inline constexpr MessageId zvScoreNextMission = MessageIdFromName("zvScoreNextMission");
inline constexpr MessageId zvNextMissionCheat = MessageIdFromName("zvNextMissionCheat");

// Enemies and buildings.
inline constexpr MessageId zvEnemyFighterData = MessageIdFromName("zvEnemyFighterData");
inline constexpr MessageId zvEnemyFighterCreated = MessageIdFromName("zvEnemyFighterCreated");
inline constexpr MessageId zvEnemyFighterDestroyed = MessageIdFromName("zvEnemyFighterDestroyed");
inline constexpr MessageId zvBuildingData = MessageIdFromName("zvBuildingData");

// Visibility.
inline constexpr MessageId zvVisData = MessageIdFromName("zvVisData");
inline constexpr MessageId zvVisTest = MessageIdFromName("zvVisTest");

class Camera;

// Answer of zvVisData: the object's box in world space; the last word is the object's own.
struct VisBounds {
    Vec3 centre;
    Vec3 halfExtents;
    uint32_t extra;
};
static_assert(sizeof(VisBounds) == 28);

// Question and answer of zvVisTest (local, holds a pointer): the object sets visible.
struct VisTestInfo {
    Camera* camera;
    uint8_t visible;
};

// Payload of zvRender (local, holds a pointer): the layer being drawn and its bit 1 << layer.
struct RenderInfo {
    Camera* camera;
    uint32_t layer;
    uint32_t layerBit;
};

// Payload of messages whose content is not read (destroy, end game, fire start, ...).
struct DummyPayload {
    uint8_t unused;
};
static_assert(sizeof(DummyPayload) == 1);

// zvExportEntity, zvConnectMessage, zvDisconnectMessage.
struct ClientIdPayload {
    uint32_t clientId;
};
static_assert(sizeof(ClientIdPayload) == 4);

// Answer of zvTargetData. Status: +1 a live chopper or enemy aircraft, 0 a standing building,
// -1 a destroyed chopper or building.
struct TargetInfo {
    Vec3 position;
    Quaternion orientation;
    Vec3 velocity;
    float status;
};
static_assert(sizeof(TargetInfo) == 44);

// zvOrientation query.
struct OrientationInfo {
    Vec3 position;
    Quaternion orientation;
};
static_assert(sizeof(OrientationInfo) == 28);

// zvUnitKilled, to the mission.
struct KillRecord {
    uint32_t killer;
    uint32_t victim;
    int32_t score;
};
static_assert(sizeof(KillRecord) == 12);

// zvDamage.
struct DamageInfo {
    float amount;
    int32_t kind;
    uint32_t source;
};
static_assert(sizeof(DamageInfo) == 12);

// zvExtDamage: a damage record that also says where the hit landed and from which side.
struct ExtDamageInfo {
    DamageInfo damage;
    Vec3 position;
    Vec3 normal;  // as the collision space gives it for the hitting side
};
static_assert(sizeof(ExtDamageInfo) == 36);

// zvCamMode payload and the chopper types' camera presets.
struct CameraPreset {
    int32_t mode;
    Vec3 offset;
    Quaternion rotation;
    float distance;
    float followRate;
    uint8_t viewEntity;
    uint8_t attached;
    uint8_t padding[2];
};
static_assert(sizeof(CameraPreset) == 44);

// Header of zvCreateEntity; the class's own fields follow.
struct EntityCreateRecord {
    uint32_t typeId;
    uint32_t handle;
};
static_assert(sizeof(EntityCreateRecord) == 8);

// zvLoginMessage_S: the server's answer to a login.
struct LoginAnswer {
    uint32_t clientId;
    uint32_t missionHandle;
    char worldFile[128];
    uint32_t missionKind;
    uint32_t firstBuildingHandle;
};
static_assert(sizeof(LoginAnswer) == 144);

// zvLoginMessage_C: the low byte of the port the client connected to (not read).
struct LoginRequest {
    uint8_t portLow;
};
static_assert(sizeof(LoginRequest) == 1);

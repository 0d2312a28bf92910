#include "core/messages/Catalogue.h"

#include "core/CoreMessages.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "core/messages/NetMessages.h"

namespace {

using W = MessageWay;

constexpr MessageSpec Fixed(const char* name, MessageId id, W way, uint32_t size) {
    return {name, id, way, size, false};
}
constexpr MessageSpec Tail(const char* name, MessageId id, W way, uint32_t fixedSize) {
    return {name, id, way, fixedSize, true};
}

// Local messages never cross the network, so only their way matters for delivery; a size of 0
// marks a record whose layout is this machine's own (it holds pointers).
const MessageSpec kCatalogue[] = {
    Fixed("zvUserInput", zvUserInput, W::Local, 4),
    Fixed("zvUpdate", zvUpdate, W::Local, 4),
    Fixed("zvRender", zvRender, W::Local, 0),
    Tail("zvCreateEntity", zvCreateEntity, W::ServerToClient, sizeof(EntityCreateRecord)),
    Fixed("zvDestroyEntity", zvDestroyEntity, W::ServerToClient, 1),
    Fixed("zvExportEntity", zvExportEntity, W::Local, 4),
    Fixed("zvEndGameMessage", zvEndGameMessage, W::Local, 1),
    Fixed("zvOrientation", zvOrientation, W::Local, sizeof(OrientationInfo)),
    Fixed("zvGetPosition", zvGetPosition, W::Local, sizeof(Vec3)),
    Fixed("zvTargetData", zvTargetData, W::Local, sizeof(TargetInfo)),
    Fixed("zvDamage", zvDamage, W::Local, sizeof(DamageInfo)),
    Fixed("zvExtDamage", zvExtDamage, W::Local, 36),
    Fixed("zvUnitKilled", zvUnitKilled, W::Local, sizeof(KillRecord)),
    Fixed("zvCamMode", zvCamMode, W::Local, sizeof(CameraPreset)),
    Fixed("zvCamModeOverride", zvCamModeOverride, W::Local, 4),
    Fixed("zvLoginMessage_C", zvLoginMessage_C, W::ClientToServer, sizeof(LoginRequest)),
    Fixed("zvLoginMessage_S", zvLoginMessage_S, W::ServerToClient, sizeof(LoginAnswer)),
    Tail("zvWeaponFire", zvWeaponFire, W::ServerToClient, 0),
    Fixed("zvWeaponFireStart", zvWeaponFireStart, W::ServerToClient, 1),
    Fixed("zvWeaponFireStop", zvWeaponFireStop, W::ServerToClient, 1),
    Fixed("zvWeaponInput", zvWeaponInput, W::Local, 64),
    Fixed("zvWeaponData", zvWeaponData, W::Local, 52),
    Fixed("zvWeaponSetAmmo", zvWeaponSetAmmo, W::Local, 4),
    Fixed("zvWeaponGetAmmo", zvWeaponGetAmmo, W::Local, 4),
    Fixed("zvWeaponAddAmmo", zvWeaponAddAmmo, W::Local, 4),
    Fixed("zvRocketCreated", zvRocketCreated, W::Local, 4),
    Fixed("zvPickupPickedup", zvPickupPickedup, W::ServerToClient, 4),
    Fixed("zvChopperData", zvChopperData, W::ServerToClient, 116),
    Tail("zvStickyChopperData", zvStickyChopperData, W::ServerToClient, 1),
    Fixed("zvChopperInput", zvChopperInput, W::ClientToServer, 12),
    Fixed("zvCreateChopper", zvCreateChopper, W::ServerToClient, 196),
    Fixed("zvRequestChopper", zvRequestChopper, W::ClientToServer, 72),
    Fixed("zvChopperWeapon", zvChopperWeapon, W::ServerToClient, 16),
    Fixed("zvDMScore", zvDMScore, W::Local, 8),
    Fixed("zvMissionRespawn", zvMissionRespawn, W::ClientToServer, 1),
    Fixed("zvLeaveGame", zvLeaveGame, W::ServerToClient, 1),
    Fixed("zvGodCheat", zvGodCheat, W::ClientToServer, 1),
    Fixed("zvScoreScore", zvScoreScore, W::ServerToClient, 20),
    Fixed("zvScoreNextMission", zvScoreNextMission, W::ServerToClient, 24),
    Fixed("zvNextMissionCheat", zvNextMissionCheat, W::ClientToServer, 1),
    Fixed("zvEnemyFighterData", zvEnemyFighterData, W::ServerToClient, 36),
    Fixed("zvEnemyFighterCreated", zvEnemyFighterCreated, W::Local, 4),
    Fixed("zvEnemyFighterDestroyed", zvEnemyFighterDestroyed, W::Local, 4),
    Fixed("zvBuildingData", zvBuildingData, W::ServerToClient, 4),
    Fixed("zvGeometryAdd", zvGeometryAdd, W::Local, sizeof(void*)),
    Fixed("zvGeometryDel", zvGeometryDel, W::Local, sizeof(void*)),
    Fixed("zvCollisionCull", zvCollisionCull, W::Local, 0),
    Fixed("zvCollision", zvCollision, W::Local, 0),
    Fixed("zvContact", zvContact, W::Local, 0),
    Fixed("zvTriangleContact", zvTriangleContact, W::Local, 0),
    Fixed("zvServerMessage", zvServerMessage, W::Local, 0),
    Fixed("zvConnectMessage", zvConnectMessage, W::Local, 4),
    Fixed("zvDisconnectMessage", zvDisconnectMessage, W::Local, 4),
    Fixed("zvVisData", zvVisData, W::Local, 28),
    Fixed("zvVisTest", zvVisTest, W::Local, 8),
    Fixed("zvSceneAdd", zvSceneAdd, W::Local, 1),
    Fixed("zvSceneDel", zvSceneDel, W::Local, 1),
};

}  // namespace

std::span<const MessageSpec> MessageCatalogue() { return kCatalogue; }

const MessageSpec* FindMessageSpec(MessageId id) {
    for (const MessageSpec& spec : kCatalogue) {
        if (spec.id == id) return &spec;
    }
    return nullptr;
}

bool MayCrossNetwork(MessageId id, uint32_t payloadSize, MessageWay direction) {
    const MessageSpec* spec = FindMessageSpec(id);
    if (!spec || spec->way != direction || direction == MessageWay::Local) return false;
    return spec->variableTail ? payloadSize >= spec->size : payloadSize == spec->size;
}

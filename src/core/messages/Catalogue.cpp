/*
 * Lists every message the engine knows, with the way it travels, its payload size, whether a
 * variable tail may follow, who may send it and where a text field sits. It also lists the entity
 * classes, each with the type id it shares. CheckArrivingPayload tests a frame from the network:
 * the message must be in the table, travel the listed way and have the listed size; a created
 * entity of a known kind must have that kind's full record size; any text field is then
 * NUL-terminated in place. MayCrossNetwork applies the same way and size test without touching the
 * payload. Lookups are linear scans that return the first matching entry.
 */
#include "core/messages/Catalogue.h"

#include <cstddef>
#include <cstring>

#include "core/CoreMessages.h"
#include "core/messages/ChopperMessages.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/EntityTypes.h"
#include "core/messages/GameMessages.h"
#include "core/messages/MissionMessages.h"
#include "core/messages/NetMessages.h"

namespace {

using W = MessageWay;
using A = MessageAccess;

// A zero-length text field marks a message without text, and TerminateText returns at once for it.
constexpr TextField kNoText{0, 0};
// The player name that opens a chopper request (and, after the chopper's handle and owner, a
// chopper's creation record); a chopper's label is such a name.
constexpr uint16_t kPlayerNameSize = 64;

constexpr MessageSpec Fixed(const char* name, MessageId id, W way, uint32_t size, A access = A::Any,
                            TextField text = kNoText) {
    return {name, id, way, size, false, access, text};
}
// A local record that holds pointers: it never crosses the network and has no wire size.
constexpr MessageSpec Pointers(const char* name, MessageId id) {
    // Its way is Local, so CheckWayAndSize rejects it as WrongWay before the kMachineLayout size
    // is ever compared.
    return {name, id, W::Local, kMachineLayout, false, A::Any, kNoText};
}
// With a tail, fixedSize is a minimum rather than an exact size. zvStickyChopperData accepts 1
// byte or more, and zvWeaponFire, listed with 0, accepts any size including an empty payload.
constexpr MessageSpec Tail(const char* name, MessageId id, W way, uint32_t fixedSize,
                           TextField text = kNoText) {
    return {name, id, way, fixedSize, true, A::Any, text};
}

// Local messages never cross the network, so only their way matters for delivery; the ones whose
// records hold pointers are listed with Pointers.
const MessageSpec kCatalogue[] = {
    Fixed("zvUserInput", zvUserInput, W::Local, 4),
    Fixed("zvUpdate", zvUpdate, W::Local, 4),
    Pointers("zvRender", zvRender),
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
    Fixed("zvLoginMessage_C", zvLoginMessage_C, W::ClientToServer, sizeof(LoginRequest), A::Session),
    Fixed("zvLoginMessage_S", zvLoginMessage_S, W::ServerToClient, sizeof(LoginAnswer), A::Any,
          {static_cast<uint16_t>(offsetof(LoginAnswer, worldFile)), sizeof(LoginAnswer::worldFile)}),
    Tail("zvWeaponFire", zvWeaponFire, W::ServerToClient, 0),
    Fixed("zvWeaponFireStart", zvWeaponFireStart, W::ServerToClient, 1),
    Fixed("zvWeaponFireStop", zvWeaponFireStop, W::ServerToClient, 1),
    Fixed("zvWeaponInput", zvWeaponInput, W::Local, sizeof(WeaponInput)),
    Fixed("zvWeaponData", zvWeaponData, W::Local, sizeof(WeaponData)),
    Fixed("zvWeaponSetAmmo", zvWeaponSetAmmo, W::Local, 4),
    Fixed("zvWeaponGetAmmo", zvWeaponGetAmmo, W::Local, 4),
    Fixed("zvWeaponAddAmmo", zvWeaponAddAmmo, W::Local, 4),
    Fixed("zvRocketCreated", zvRocketCreated, W::Local, 4),
    Fixed("zvPickupPickedup", zvPickupPickedup, W::ServerToClient, 4),
    Fixed("zvChopperData", zvChopperData, W::ServerToClient, sizeof(ChopperState)),
    Tail("zvStickyChopperData", zvStickyChopperData, W::ServerToClient, 1, {0, kPlayerNameSize}),
    Fixed("zvChopperInput", zvChopperInput, W::ClientToServer, sizeof(ChopperControls), A::Owner),
    Fixed("zvCreateChopper", zvCreateChopper, W::ServerToClient, sizeof(CreateChopperRecord), A::Any, {8, kPlayerNameSize}),
    Fixed("zvRequestChopper", zvRequestChopper, W::ClientToServer, sizeof(ChopperRequest), A::Mission, {0, kPlayerNameSize}),
    Fixed("zvChopperWeapon", zvChopperWeapon, W::ServerToClient, sizeof(ChopperWeaponRecord)),
    Fixed("zvDMScore", zvDMScore, W::ServerToClient, sizeof(DMScoreRecord)),
    Fixed("zvMissionRespawn", zvMissionRespawn, W::ClientToServer, 1, A::Mission),
    Fixed("zvLeaveGame", zvLeaveGame, W::ServerToClient, 1),
    Fixed("zvGodCheat", zvGodCheat, W::ClientToServer, 1, A::Mission),
    Fixed("zvScoreScore", zvScoreScore, W::ServerToClient, 20),
    Fixed("zvScoreNextMission", zvScoreNextMission, W::ServerToClient, 24),
    Fixed("zvNextMissionCheat", zvNextMissionCheat, W::ClientToServer, 1, A::Mission),
    Fixed("zvEnemyFighterData", zvEnemyFighterData, W::ServerToClient, 36),
    Fixed("zvEnemyFighterCreated", zvEnemyFighterCreated, W::Local, 4),
    Fixed("zvEnemyFighterDestroyed", zvEnemyFighterDestroyed, W::Local, 4),
    Fixed("zvBuildingData", zvBuildingData, W::ServerToClient, 4),
    Pointers("zvGeometryAdd", zvGeometryAdd),
    Pointers("zvGeometryDel", zvGeometryDel),
    Pointers("zvCollisionCull", zvCollisionCull),
    Pointers("zvCollision", zvCollision),
    Pointers("zvContact", zvContact),
    Pointers("zvTriangleContact", zvTriangleContact),
    Pointers("zvServerMessage", zvServerMessage),
    Fixed("zvConnectMessage", zvConnectMessage, W::Local, 4),
    Fixed("zvDisconnectMessage", zvDisconnectMessage, W::Local, 4),
    Fixed("zvVisData", zvVisData, W::Local, 28),
    Pointers("zvVisTest", zvVisTest),
    Pointers("zvSceneAdd", zvSceneAdd),
    Fixed("zvSceneDel", zvSceneDel, W::Local, 1),
};

// The full creation records of the entity kinds that the client makes from zvCreateEntity.
struct CreationSize {
    MessageId typeId;
    uint32_t size;
};
// A zvCreateEntity payload whose type id is listed here must be exactly that size, for example 52
// bytes for a rocket. Types not listed are held only to the minimum of an EntityCreateRecord.
constexpr CreationSize kCreationSizes[] = {
    {kTypeExplosion, 32}, {kTypeRocket, 52}, {kTypeBomb, 48}, {kTypePickup, 36}, {kTypeEnemyFighter, 48},
};

// The client and server classes of one kind pass the same type name, so zvRocket_C and zvRocket_S
// get the same id from MessageIdFromName.
constexpr EntityClassSpec Class(const char* className, const char* typeName) {
    return {className, typeName, MessageIdFromName(typeName)};
}

const EntityClassSpec kEntityClasses[] = {
    Class("zvServerGame", "zvServerGame"),
    Class("zvServerGame_C", "zvServerGame"),
    Class("zvClientGame", "zvClientGame"),
    Class("zvClientGame_S", "zvClientGame"),
    Class("zvExplosion_C", "zvExplosion"),
    Class("zvExplosion_S", "zvExplosion"),
    Class("zvRocketLauncher_C", "zvRocketLauncher"),
    Class("zvRocketLauncher_S", "zvRocketLauncher"),
    Class("zvRocket_C", "zvRocket"),
    Class("zvRocket_S", "zvRocket"),
    Class("zvBomb_C", "zvBomb"),
    Class("zvBomb_S", "zvBomb"),
    Class("zvChainGun_C", "zvChainGun"),
    Class("zvChainGun_S", "zvChainGun"),
    Class("zvBullet_C", "zvBullet"),
    Class("zvBullet_S", "zvBullet"),
    Class("zvPickup_C", "zvPickup"),
    Class("zvPickup_S", "zvPickup"),
    Class("zvChopper_C", "zvChopper"),
    Class("zvChopper_S", "zvChopper"),
    Class("zvDMMission_C", "zvDMMission"),
    Class("zvDMMission_S", "zvDMMission"),
    Class("zvBaseMission_C", "zvBaseMission"),
    Class("zvBaseMission_S", "zvBaseMission"),
    Class("zvScoreMission_C", "zvScoreMission"),
    Class("zvScoreMission_S", "zvScoreMission"),
    Class("zvEnemyFighter_C", "zvEnemyFighter"),
    Class("zvEnemyFighter_S", "zvEnemyFighter"),
    Class("zvSky", "zvSky"),
    Class("zvBuilding_C", "zvBuilding"),
    Class("zvBuilding_S", "zvBuilding"),
    Class("zvStaticWorldEntity", "zvStaticWorldEntity"),
    Class("zvWorld_C", "zvWorld"),
    Class("zvWorld_S", "zvWorld"),
    Class("zvEntityCamera", "zvEntityCamera"),
    Class("zvDebris", "zvDebris"),
    Class("zvDecalRenderer", "zvDecalRenderer"),
    Class("zvExplosionMaker", "zvExplosionMaker"),
    Class("zvFireMaker", "zvFireMaker"),
    Class("zvSmokeMaker", "zvSmokeMaker"),
    Class("zvSparkMaker", "zvSparkMaker"),
};

// Cuts the text at the end of its field or of the payload, whichever comes first: when no NUL
// lies inside, the last byte becomes one.
void TerminateText(const TextField& text, uint8_t* payload, uint32_t size) {
    // Nothing is done for a message without text, or when the field starts at or past the
    // payload's end. A short tail therefore never leads to a write outside the payload.
    if (text.length == 0 || text.offset >= size) return;
    uint32_t end = text.offset + text.length;
    // A field at offset 8 with length 64 in a 40-byte payload is searched over bytes 8 to 39 only,
    // and byte 39 becomes 0 when none of them is zero.
    if (end > size) end = size;
    uint8_t* first = payload + text.offset;
    uint32_t length = end - text.offset;
    if (!std::memchr(first, 0, length)) first[length - 1] = 0;
}

FrameVerdict CheckWayAndSize(const MessageSpec* spec, uint32_t payloadSize, MessageWay direction) {
    if (!spec) return FrameVerdict::UnknownMessage;
    // A Local message is refused in every direction, and a network message is accepted only in its
    // listed way, so a ClientToServer message checked with direction ServerToClient is WrongWay.
    if (spec->way != direction || direction == MessageWay::Local) return FrameVerdict::WrongWay;
    bool sized = spec->variableTail ? payloadSize >= spec->size : payloadSize == spec->size;
    return sized ? FrameVerdict::Accepted : FrameVerdict::WrongSize;
}

}  // namespace

std::span<const MessageSpec> MessageCatalogue() {
    // The span views the static table, so it stays valid for the whole run.
    return kCatalogue;
}

const MessageSpec* FindMessageSpec(MessageId id) {
    for (const MessageSpec& spec : kCatalogue) {
        if (spec.id == id) return &spec;
    }
    // An id not in the table gives null, which CheckWayAndSize turns into UnknownMessage.
    return nullptr;
}

bool MayCrossNetwork(MessageId id, uint32_t payloadSize, MessageWay direction) {
    // Only the way and size are tested here; the sender's access rules and the text field are left
    // alone.
    return CheckWayAndSize(FindMessageSpec(id), payloadSize, direction) == FrameVerdict::Accepted;
}

uint32_t CreationRecordSize(MessageId typeId) {
    for (const CreationSize& entry : kCreationSizes) {
        if (entry.typeId == typeId) return entry.size;
    }
    // 0 stands for a kind with no fixed creation size.
    return 0;
}

FrameVerdict CheckArrivingPayload(MessageId id, void* data, uint32_t size, MessageWay direction) {
    const MessageSpec* spec = FindMessageSpec(id);
    FrameVerdict verdict = CheckWayAndSize(spec, size, direction);
    if (verdict != FrameVerdict::Accepted) return verdict;
    auto* payload = static_cast<uint8_t*>(data);
    if (id == zvCreateEntity) {
        // For this tailed message, CheckWayAndSize has already required at least
        // sizeof(EntityCreateRecord) bytes, so the header copy stays inside the payload. memcpy
        // avoids reading through a misaligned pointer.
        EntityCreateRecord header;
        std::memcpy(&header, payload, sizeof(header));
        uint32_t expected = CreationRecordSize(header.typeId);
        // Kinds without an entry get 0 and pass on the minimum size alone. A listed kind must
        // match exactly, so a 60-byte rocket record is WrongSize.
        if (expected != 0 && size != expected) return FrameVerdict::WrongSize;
    }
    // Texts are cut only after every size check has passed, and the payload is changed in place,
    // so the caller goes on with the terminated text.
    TerminateText(spec->text, payload, size);
    return FrameVerdict::Accepted;
}

const char* FrameVerdictText(FrameVerdict verdict) {
    switch (verdict) {
        case FrameVerdict::Accepted:
            return "accepted";
        case FrameVerdict::UnknownMessage:
            return "unknown message";
        case FrameVerdict::WrongWay:
            return "may not travel this way";
        case FrameVerdict::WrongSize:
            return "wrong payload size";
        case FrameVerdict::NotPermitted:
            return "sender may not act on the target";
        case FrameVerdict::NotLoggedIn:
            return "sender has not logged in";
    }
    // Reached only for a value outside the enumerators, such as one cast from a bad integer.
    return "?";
}

std::span<const EntityClassSpec> EntityClassCatalogue() {
    // The entity class specs come in table order. Class names are all distinct, but type names,
    // and so ids, repeat for each client and server pair.
    return kEntityClasses;
}

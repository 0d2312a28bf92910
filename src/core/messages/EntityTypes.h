// Entity type ids: the hash of the class name without its "_C" or "_S" suffix, so both halves
// of one game object share it.
#pragma once

#include "core/MessageId.h"

// Each id is worked out at compile time from the quoted name alone, so the server and client
// halves that name the same class get equal ids, and respelling a name here changes its id.
inline constexpr MessageId kTypeServerGame = MessageIdFromName("zvServerGame");
inline constexpr MessageId kTypeClientGame = MessageIdFromName("zvClientGame");
// A zvCreateEntity for this type carries an ExplosionCreateRecord of 32 bytes: the 8-byte typeId
// and handle header, then 24 bytes of its own.
inline constexpr MessageId kTypeExplosion = MessageIdFromName("zvExplosion");
// A ChopperWeaponRecord's typeId holds this id or kTypeChainGun, and chainGun tells which of the
// two it is.
inline constexpr MessageId kTypeRocketLauncher = MessageIdFromName("zvRocketLauncher");
// Its creation record is a RocketCreateRecord of 52 bytes.
inline constexpr MessageId kTypeRocket = MessageIdFromName("zvRocket");
// Its creation record is a BombCreateRecord of 48 bytes.
inline constexpr MessageId kTypeBomb = MessageIdFromName("zvBomb");
inline constexpr MessageId kTypeChainGun = MessageIdFromName("zvChainGun");
inline constexpr MessageId kTypeBullet = MessageIdFromName("zvBullet");
// Its creation record is a PickupCreateRecord of 36 bytes.
inline constexpr MessageId kTypePickup = MessageIdFromName("zvPickup");
inline constexpr MessageId kTypeChopper = MessageIdFromName("zvChopper");
inline constexpr MessageId kTypeDMMission = MessageIdFromName("zvDMMission");
inline constexpr MessageId kTypeBaseMission = MessageIdFromName("zvBaseMission");
inline constexpr MessageId kTypeScoreMission = MessageIdFromName("zvScoreMission");
// Its creation record is an EnemyCreateRecord of 48 bytes.
inline constexpr MessageId kTypeEnemyFighter = MessageIdFromName("zvEnemyFighter");
inline constexpr MessageId kTypeSky = MessageIdFromName("zvSky");
inline constexpr MessageId kTypeBuilding = MessageIdFromName("zvBuilding");
inline constexpr MessageId kTypeStaticWorldEntity = MessageIdFromName("zvStaticWorldEntity");
inline constexpr MessageId kTypeWorld = MessageIdFromName("zvWorld");
inline constexpr MessageId kTypeEntityCamera = MessageIdFromName("zvEntityCamera");
inline constexpr MessageId kTypeDebris = MessageIdFromName("zvDebris");
inline constexpr MessageId kTypeDecalRenderer = MessageIdFromName("zvDecalRenderer");
inline constexpr MessageId kTypeExplosionMaker = MessageIdFromName("zvExplosionMaker");
inline constexpr MessageId kTypeFireMaker = MessageIdFromName("zvFireMaker");
inline constexpr MessageId kTypeSmokeMaker = MessageIdFromName("zvSmokeMaker");
inline constexpr MessageId kTypeSparkMaker = MessageIdFromName("zvSparkMaker");

// The enemy aircraft types: every "*.ZVM" model in "Enemies" is one type, and the beginning of
// its upper-cased file name ("FIGHTER", "BOMBER", "BLIMP") gives its sound, health, speed,
// turning, points, pickup and weapons. Loaded once per process into an array in sorted file
// order and three category lists the score mission spawns from. Loading also registers the
// enemy missile's rocket kind.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"

class MeshObject;

struct EnemyType {
    uint32_t index = 0;
    SharedName fileName;  // as listed, without the folder
    uint32_t id = 0;
    std::shared_ptr<MeshObject> model;
    Vec3 halfExtents{0.0f, 0.0f, 0.0f};
    std::vector<Vec3> gunPoints;  // model points named "gun...", in model order
    SharedName engineSound;
    float maxHealth = 0.0f;
    float speed = 0.0f;
    float turnRate = 0.0f;
    float repickTime = 0.0f;
    float points = 0.0f;
    uint8_t dropsPickup = 0;
    std::vector<uint32_t> weaponKinds;  // 1 missiles, 2 chain gun, 3 bombs
};

inline constexpr uint32_t kEnemyWeaponNone = 0;
inline constexpr uint32_t kEnemyWeaponMissiles = 1;
inline constexpr uint32_t kEnemyWeaponGun = 2;
inline constexpr uint32_t kEnemyWeaponBombs = 3;

void LoadEnemyTypes();
// The first type with the id; an unknown id gives the first type; null when none is loaded.
const EnemyType* FindEnemyType(uint32_t id);
const std::vector<EnemyType>& EnemyTypes();
const std::vector<const EnemyType*>& FighterTypes();
const std::vector<const EnemyType*>& BomberTypes();
const std::vector<const EnemyType*>& BlimpTypes();
// The hash of the upper-cased file name: run to run the same for the same name.
uint32_t EnemyTypeId(const SharedName& fileName);
// Empties the array and lists, so that the next call loads from the current folder.
void ClearEnemyTypesForTests();

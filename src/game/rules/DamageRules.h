// The damage rules: one process-wide table of factors by damage kind (row) and target class
// (column), through which every damaged entity turns the raw amount of a zvDamage into lost
// health. Kinds sent by the game: 1 a contact with the world mesh, 3 bullets, 5 rockets and
// missiles. Classes used: 1 enemy aircraft and buildings, 3 the player's helicopter.
#pragma once

#include <cstdint>

inline constexpr uint32_t kDamageKinds = 6;
inline constexpr uint32_t kTargetClasses = 5;

inline constexpr uint32_t kDamageWorldContact = 1;
inline constexpr uint32_t kDamageBullet = 3;
inline constexpr uint32_t kDamageRocket = 5;

inline constexpr uint32_t kTargetClassEnemy = 1;  // enemy aircraft and buildings
inline constexpr uint32_t kTargetClassChopper = 3;

// All zero until FillDamageTable runs (the client and server applications fill it when built).
extern float DamageFactorTable[kDamageKinds][kTargetClasses];

// Writes the game's factors; filling it again gives the same table.
void FillDamageTable();

// amount / (armour + 1) x the factor of the kind and class. A kind or class outside the table
// does no damage.
float ComputeDamage(float amount, uint32_t kind, float armour, uint32_t targetClass);

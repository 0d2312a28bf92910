// The pickup kinds a destroyed blimp can leave and how often each is drawn: a process-wide table
// of kinds, built once, in which each kind appears as often as its weight.
#pragma once

#include <cstdint>
#include <vector>

enum PickupKind : uint32_t {
    kPickupRockets = 0,   // rockets + 10
    kPickupMissiles = 1,  // missiles + 2
    kPickupBoth = 2,      // rockets + 10, then missiles + 2
    kPickupHealth = 3,    // health back to the maximum
    kPickupLife = 4,      // one life more
    kPickupKindCount = 5,
};

inline constexpr uint32_t kPickupRocketAmmo = 10;
inline constexpr uint32_t kPickupMissileAmmo = 2;
// Entries of each kind in the table, in kind order: 56 in all.
inline constexpr uint32_t kPickupWeights[kPickupKindCount] = {25, 10, 5, 15, 1};

// The table; empty until BuildPickupTable has run.
const std::vector<uint32_t>& PickupTable();
// Fills the table when it is empty.
void BuildPickupTable();
// Builds the table if needed and draws a kind: the entry at rand() modulo the table's length.
uint32_t DrawPickupKind();

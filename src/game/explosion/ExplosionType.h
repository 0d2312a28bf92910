// The explosion types: one process-wide table, built once from wildcard searches in the data
// folders, that says for each explosion id which texture folders, sounds and debris models it
// uses and how long it lasts. The server half of an explosion needs only the id and the
// duration; the texture folders, sounds and debris model patterns are what the client half
// turns into sprites, sounds and debris emitters.
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"

class EntityDispatcher;

// One folder of explosion frames ("Textures\FX\<name>"), played at 30 frames per second.
struct ExplosionTexture {
    SharedName folder;   // with its path, no trailing separator
    int frameCount = 0;  // its ".ZVT" files
    float anchorX = 0.0f;  // sprite anchor, in fractions of the sprite size
    float anchorY = 0.0f;
};

struct ExplosionType {
    uint32_t id = 0;
    std::vector<ExplosionTexture> textures;  // sorted by folder name
    std::vector<SharedName> sounds;          // sorted; the pattern alone when nothing matches
    std::vector<SharedName> debris;          // debris model patterns, one emitter each
    float duration = 1.0f;
    float spriteSize = 100.0f;
    uint8_t debrisBurst = 0;
};

inline constexpr float kExplosionFramesPerSecond = 30.0f;

// Builds the table on the first call. The dispatcher, when given, is where the client's debris
// emitters go; the server passes none.
void LoadExplosionTypes(EntityDispatcher* dispatcher);
// The first type with the id; an unknown id gives the first type. Builds the table when needed.
const ExplosionType* FindExplosionType(uint32_t id);
const std::vector<ExplosionType>& ExplosionTypes();
// The anchor of a texture folder by the ending of its upper-cased name.
void ExplosionAnchor(const SharedName& folder, float* x, float* y);
// The debris model patterns of the aircraft kill explosion (type 3), one per enemy type in
// enemy type order. The enemy type loader installs this before the table is built.
void SetEnemyDebrisPatterns(std::vector<SharedName> patterns);
// Empties the table, so that the next call builds it from the current folder.
void ClearExplosionTypesForTests();

// The fall of a bomb, shared by its server and client halves so both move it alike: drag on the
// horizontal velocity and a strong gravity on the vertical one.
#pragma once

#include "core/Math3D.h"

inline constexpr float kBombDrag = 0.3f;      // per second, on x and z
inline constexpr float kBombGravity = 58.86f;  // units per second squared, on y

// One frame: the velocity changes first, then position += velocity * dt.
void BombMotionStep(Vec3& position, Vec3& velocity, float dt);

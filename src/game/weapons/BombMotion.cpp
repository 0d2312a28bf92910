/*
 * One explicit Euler step of a bomb's fall: drag and gravity change the velocity before it moves
 * the position.
 */
#include "game/weapons/BombMotion.h"

void BombMotionStep(Vec3& position, Vec3& velocity, float dt) {
    velocity.x -= velocity.x * dt * kBombDrag;
    velocity.y -= dt * kBombGravity;
    velocity.z -= velocity.z * dt * kBombDrag;
    position = Vec3::Add(position, Vec3::Scale(velocity, dt));
}

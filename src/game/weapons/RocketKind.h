// The rocket kinds: flight and damage parameters of the helicopter's small rockets (kind 0), its
// missiles (kind 1) and the enemy missile (kind 2), and the process-wide list in which launchers
// register their records. Client and server halves share the list, so both find the first
// record registered for a kind. Records are shared: a rocket keeps its kind alive after its
// launcher has gone. The flight step both halves of a rocket run lives here too.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "core/SharedName.h"

class MeshObject;
struct TargetInfo;

struct RocketKind {
    RocketKind();
    ~RocketKind();
    RocketKind(const RocketKind&) = delete;
    RocketKind& operator=(const RocketKind&) = delete;

    SharedName model;
    // The drawable model, made with the record and parented to the frame's shared parameters.
    std::unique_ptr<MeshObject> modelObject;
    // Of modelObject: the "AlphaFader" value its rockets draw with, added on first use.
    int32_t alphaFaderId = -1;
    SharedName loopSound;
    float cruiseSpeed = 0.0f;
    float acceleration = 0.0f;
    float turnRate = 0.0f;
    float seekerCosine = 0.0f;
    float damage = 0.0f;
    uint32_t kind = 0;
    float lifetime = 0.0f;
    uint32_t explosionType = 0;
    uint8_t announce = 0;
    uint32_t ammunition = 0;
    // Of the rocket's collision sphere, from the model's box (see RocketCollisionRadius).
    float collisionRadius = 5.0f;
};

// The half extents of the model's box, or of the last part named "rocket..." when it has such
// parts; the radius is their length, at least 5.0.
float RocketCollisionRadius(const MeshObject& model);

// The records of the table: the server launchers' kinds 0 and 1, the client launcher's kind 1
// (faster, small explosion) and the enemy missile. Null for a kind the side does not define.
std::shared_ptr<RocketKind> MakeServerRocketKind(uint32_t kind);
std::shared_ptr<RocketKind> MakeClientRocketKind(uint32_t kind);
std::shared_ptr<RocketKind> MakeEnemyMissileKind();

void RegisterRocketKind(const std::shared_ptr<RocketKind>& kind);
void UnregisterRocketKind(const RocketKind* kind);
// The first registered record of the kind, or null.
RocketKind* FindRocketKind(uint32_t kind);
std::shared_ptr<RocketKind> FindRocketKindShared(uint32_t kind);

// One flight step shared by both halves: steering towards the target (null: none), speed
// towards the cruise speed, then the move along the forward axis.
void RocketFlightStep(const RocketKind& kind, const TargetInfo* target, float dt, Vec3& position,
                      Quaternion& orientation, float& speed);
// The forward axis (row 2 of the rotation) of an orientation.
Vec3 ForwardOf(const Quaternion& q);

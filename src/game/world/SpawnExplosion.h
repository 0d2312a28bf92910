// The one way a server object makes an explosion. Until the explosion entities exist, a
// request is recorded (and logged at information level) and no explosion object is made, so
// callers add the result to their dispatcher only when it is not null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class MessageReceiver;

// position: where it happens; follow: handle of an entity it is tied to (0 none); source: the
// handle it is credited to; typeId: the explosion type; debrisIndex: which debris set to throw.
MessageReceiver* SpawnExplosion(const Vec3* position, uint32_t follow, uint32_t source, uint32_t typeId,
                                uint32_t debrisIndex);

struct ExplosionRequest {
    Vec3 position;
    uint32_t follow;
    uint32_t source;
    uint32_t typeId;
    uint32_t debrisIndex;
};

// The most recent requests, oldest first: at most kKeptExplosionRequests are kept, so a long
// game does not pile them up.
inline constexpr size_t kKeptExplosionRequests = 64;
const std::vector<ExplosionRequest>& ExplosionRequests();
void ClearExplosionRequests();

// The one way a server object makes an explosion: a pooled server explosion set up from its
// type, which the caller adds to its dispatcher with a new handle. Every request is also kept
// in a list that tests read.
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

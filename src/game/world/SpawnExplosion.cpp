/*
 * Records each explosion request in a bounded list that tests read, then takes a pooled server
 * explosion set up from the same values.
 */
#include "game/world/SpawnExplosion.h"

#include "game/explosion/zvExplosion_S.h"

namespace {
std::vector<ExplosionRequest>& Requests() {
    static std::vector<ExplosionRequest> requests;
    return requests;
}
}  // namespace

MessageReceiver* SpawnExplosion(const Vec3* position, uint32_t follow, uint32_t source, uint32_t typeId,
                                uint32_t debrisIndex) {
    // A null position means the origin, both in the record and for the explosion.
    const Vec3 at = position ? *position : Vec3{0.0f, 0.0f, 0.0f};
    std::vector<ExplosionRequest>& requests = Requests();
    // When 64 requests are held, the oldest is erased before the new one is added, so the list
    // never grows past 64.
    if (requests.size() >= kKeptExplosionRequests) requests.erase(requests.begin());
    requests.push_back({at, follow, source, typeId, debrisIndex});
    return zvExplosion_S::Acquire(at, follow, source, typeId, debrisIndex);
}

const std::vector<ExplosionRequest>& ExplosionRequests() {
    return Requests();
}

void ClearExplosionRequests() {
    Requests().clear();
}

#include "game/world/SpawnExplosion.h"

#include "core/Log.h"

namespace {
std::vector<ExplosionRequest>& Requests() {
    static std::vector<ExplosionRequest> requests;
    return requests;
}
}  // namespace

MessageReceiver* SpawnExplosion(const Vec3* position, uint32_t follow, uint32_t source, uint32_t typeId,
                                uint32_t debrisIndex) {
    const Vec3 at = position ? *position : Vec3{0.0f, 0.0f, 0.0f};
    std::vector<ExplosionRequest>& requests = Requests();
    if (requests.size() >= kKeptExplosionRequests) requests.erase(requests.begin());
    requests.push_back({at, follow, source, typeId, debrisIndex});
    ConsoleHub::Info(EngineLog(), "SpawnExplosion: type %u at (%.2f, %.2f, %.2f) for %u", typeId, at.x, at.y,
                     at.z, source);
    return nullptr;
}

const std::vector<ExplosionRequest>& ExplosionRequests() {
    return Requests();
}

void ClearExplosionRequests() {
    Requests().clear();
}

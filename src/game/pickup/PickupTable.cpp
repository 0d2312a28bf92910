/*
 * Builds the weighted pickup table once, under a mutex, and draws from it. Kind k is repeated
 * kPickupWeights[k] times, so health, with 15 of the 56 entries, comes up 15 times in 56 on
 * average.
 */
#include "game/pickup/PickupTable.h"

#include <mutex>

#include "core/SharedName.h"

namespace {
std::vector<uint32_t>& Table() {
    static std::vector<uint32_t> table;
    return table;
}

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

const std::vector<uint32_t>& PickupTable() {
    return Table();
}

void BuildPickupTable() {
    std::lock_guard<std::mutex> lock(TableLock());
    if (!Table().empty()) return;
    for (uint32_t kind = 0; kind < kPickupKindCount; ++kind)
        Table().insert(Table().end(), kPickupWeights[kind], kind);
}

uint32_t DrawPickupKind() {
    BuildPickupTable();
    const std::vector<uint32_t>& table = Table();
    return table[static_cast<size_t>(EngineRand()) % table.size()];
}

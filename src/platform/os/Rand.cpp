// The runtime's linear congruential generator, shared by every thread of the process.
#include "platform/os/Rand.h"

#include <atomic>
#include <cstdint>

namespace plat {
namespace {

std::atomic<uint32_t> randState{1};

uint32_t NextState(uint32_t x) {
    return x * 214013u + 2531011u;
}

}  // namespace

int Rand() {
    uint32_t current = randState.load(std::memory_order_relaxed);
    uint32_t next = NextState(current);
    while (!randState.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = NextState(current);
    return static_cast<int>((next >> 16) & kRandMax);
}

void SeedRand(unsigned seed) {
    randState.store(seed, std::memory_order_relaxed);
}

}  // namespace plat

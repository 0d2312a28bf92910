// The runtime's 15-bit random generator: one process-wide sequence starting from seed 1.
#pragma once

namespace plat {

constexpr int kRandMax = 0x7FFF;

int Rand();                     // 0 ... 32767
void SeedRand(unsigned seed);   // the runtime's srand; the game never calls it

}  // namespace plat

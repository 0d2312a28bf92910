// The runtime's random sequence: its values from the first call on, and one sequence shared by
// all threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/os/Rand.h"

namespace {

// Exits with 0 when the first draws are the runtime's sequence from seed 1.
void ExitWithFirstDrawsCheck() {
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    bool same = true;
    for (int value : expected) same = same && plat::Rand() == value;
    std::exit(same ? 0 : 1);
}

TEST(RandTest, SequenceStartsFromSeedOneWithoutSeeding) {
    // A fresh process, so that no earlier test has drawn from the sequence.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithFirstDrawsCheck(), ::testing::ExitedWithCode(0), "");
}

TEST(RandTest, SeedRestartsTheSequenceWithinRange) {
    plat::SeedRand(1);
    EXPECT_EQ(plat::Rand(), 41);
    EXPECT_EQ(plat::Rand(), 18467);
    plat::SeedRand(0);
    EXPECT_EQ(plat::Rand(), 38);
    EXPECT_EQ(plat::Rand(), 7719);

    // The high bit of the state never reaches the result.
    int highest = 0;
    for (int i = 0; i < 100000; ++i) highest = std::max(highest, plat::Rand());
    EXPECT_EQ(highest, plat::kRandMax);
}

TEST(RandTest, ThreadsDrawFromOneSequence) {
    constexpr int kPerThread = 20000;
    plat::SeedRand(12345);
    std::vector<int> expected;
    for (int i = 0; i < 2 * kPerThread; ++i) expected.push_back(plat::Rand());

    plat::SeedRand(12345);
    std::vector<int> first;
    std::vector<int> second;
    auto draw = [](std::vector<int>* out) {
        for (int i = 0; i < kPerThread; ++i) out->push_back(plat::Rand());
    };
    std::thread a(draw, &first);
    std::thread b(draw, &second);
    a.join();
    b.join();

    std::vector<int> drawn = first;
    drawn.insert(drawn.end(), second.begin(), second.end());
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
}

}  // namespace

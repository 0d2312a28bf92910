// The log throttle on a clock driven by the test: the first lines of a kind pass, the rest are
// counted and summarised once a second while they keep coming, kinds are kept apart, and a kind
// that has been quiet for a second starts afresh.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/LogThrottle.h"
#include "platform/os/Threads.h"

namespace {

std::vector<std::pair<uint64_t, uint32_t>> summaries;

void Record(uint64_t key, uint32_t leftOut) {
    summaries.emplace_back(key, leftOut);
}

class LogThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        summaries.clear();
        clock.milliseconds = 5000;
        plat::InstallTestClock(&clock);
    }
    void TearDown() override { plat::InstallTestClock(nullptr); }

    // How many of n lines of the kind pass.
    int Admitted(uint64_t key, int n) {
        int passed = 0;
        for (int i = 0; i < n; ++i) passed += throttle.Admit(key) ? 1 : 0;
        return passed;
    }

    plat::TestClock clock;
    LogThrottle throttle{&Record};
};

TEST_F(LogThrottleTest, FirstLinesPassTheRestAreCountedOnceASecond) {
    EXPECT_EQ(Admitted(1, 1000), static_cast<int>(LogThrottle::kFirstLines));
    // Another kind is not held back by the first.
    EXPECT_EQ(Admitted(2, 3), 3);
    EXPECT_TRUE(summaries.empty());

    clock.milliseconds += 999;
    EXPECT_EQ(Admitted(1, 10), 0);
    EXPECT_TRUE(summaries.empty());

    // The second is over: one summary; the flood goes on and goes straight to counting.
    clock.milliseconds += 1;
    EXPECT_EQ(Admitted(1, 500), 0);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0], (std::pair<uint64_t, uint32_t>{1, 1000 - LogThrottle::kFirstLines + 10}));

    // The flood stops; the last count comes with the next flush after its second.
    clock.milliseconds += 1000;
    throttle.Flush();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[1], (std::pair<uint64_t, uint32_t>{1, 500}));

    // A quiet second later the kind starts afresh, and kind 2 never needed a summary.
    clock.milliseconds += 1000;
    throttle.Flush();
    EXPECT_EQ(summaries.size(), 2u);
    EXPECT_EQ(Admitted(1, 20), static_cast<int>(LogThrottle::kFirstLines));
}

}  // namespace

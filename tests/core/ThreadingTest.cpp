/*
 * Tests the threading layer. MapThreadPriority turns a float into a platform level. Threads
 * created back to back each run their own entry and context. An auto-reset Event is consumed by
 * one wait, and Sleep returns at once for times that are not positive. HiResTimer, running on an
 * installed plat::TestClock, trusts its counter only while it agrees with the millisecond clock.
 */
#include "core/Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/os/Threads.h"

TEST(Threading, PriorityMapping) {
    struct Case {
        float p;
        int level;
    };
    // The cases pin the bands: 0 is idle, and negative values up to 0.33 are below normal. 0.5 to
    // 0.66 is normal, 0.75 to 0.99 is above normal, exactly 1 is time critical, and anything above
    // 1 falls back to normal.
    for (Case c : {Case{0.0f, plat::kPriorityIdle}, Case{-1.0f, plat::kPriorityBelowNormal},
                   Case{0.33f, plat::kPriorityBelowNormal}, Case{0.5f, plat::kPriorityNormal},
                   Case{0.66f, plat::kPriorityNormal}, Case{0.75f, plat::kPriorityAboveNormal},
                   Case{0.99f, plat::kPriorityAboveNormal}, Case{1.0f, plat::kPriorityTimeCritical},
                   Case{1.5f, plat::kPriorityNormal}}) {
        EXPECT_EQ(MapThreadPriority(c.p), c.level) << c.p;
    }
}

TEST(Threading, ThreadsStartedBackToBackRunTheirOwnEntries) {
    // The counters are static because captureless lambdas cannot capture but can still use them.
    // They are atomic because other threads write them.
    static std::atomic<int> ran[2];
    ran[0] = ran[1] = 0;
    Thread::Entry first = [](Thread* self, void* context) -> uint32_t {
        ran[0] += *static_cast<int*>(context);
        return self ? 1 : 0;
    };
    Thread::Entry second = [](Thread*, void* context) -> uint32_t {
        ran[1] += *static_cast<int*>(context);
        return 2;
    };
    int one = 1, ten = 10;
    Thread* a = Thread::Create(first, &one, 0.5f);
    Thread* b = Thread::Create(second, &ten, 0.75f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each counter must hold only its own context value (1 and 10), which shows neither thread
    // picked up the other's entry or context.
    EXPECT_TRUE(a->Join());
    EXPECT_TRUE(b->Join());
    EXPECT_EQ(ran[0], 1);
    EXPECT_EQ(ran[1], 10);
    Thread::Close(a);
    Thread::Close(b);
    // Close takes the pointer by reference and nulls it.
    EXPECT_EQ(a, nullptr);
}

TEST(Threading, AutoResetEventWakesOneWait) {
    // With true, the event resets on its own: one wait consumes the Set, and the next WaitFor
    // times out after 10 ms.
    Event event(true);
    event.Set();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(10));
    struct Shared {
        Event ready{true};
        std::atomic<bool> done{false};
    } shared;
    Thread* t = Thread::Create(
        [](Thread*, void* context) -> uint32_t {
            auto* s = static_cast<Shared*>(context);
            s->ready.Wait();
            s->done = true;
            return 0;
        },
        &shared, 0.5f);
    ASSERT_NE(t, nullptr);
    shared.ready.Set();
    EXPECT_TRUE(t->Join());
    EXPECT_TRUE(shared.done);
    Thread::Close(t);
}

// A time of zero or less must not become a huge unsigned wait. The sleeper runs detached, so a
// wait that never ends fails the test instead of hanging it.
TEST(Threading, SleepWithoutAPositiveTimeReturnsAtOnce) {
    for (float seconds : {-1.0f, -0.25f, -0.0001f, 0.0f, std::nanf("")}) {
        // The shared_ptr keeps the flag alive if the detached thread outlives this loop pass.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([seconds, done] {
            Thread::Sleep(seconds);
            done->store(true);
        }).detach();
        // The loop polls for at most 200 × 10 ms, which is 2 seconds, before the sleep counts as
        // stuck.
        for (int i = 0; i < 200 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done->load()) << seconds;
    }
}

TEST(HiResTimer, UsesTheCounterOnlyWhenBothClocksAgree) {
    plat::TestClock clock;
    plat::InstallTestClock(&clock);
    {
        // Adding 32 wraps the unsigned millisecond value to 16. The elapsed time must still come
        // out as 32 ms.
        clock.milliseconds = 0xFFFFFFF0u;  // about to wrap
        clock.counter = 0;
        HiResTimer timer;
        timer.Start();
        clock.milliseconds += 32;  // wraps to 16
        // 32000 counts must read as 0.032 s, so the test clock's counter runs at a million counts
        // per second.
        clock.counter += 32000000 / 1000;
        EXPECT_NEAR(timer.Elapsed(), 0.032f, 1e-6);

        clock.milliseconds += 16;
        // The two clocks now differ by more than 0.05 s, so the millisecond value is used.
        clock.counter += 200000;  // the counter says 0.2 s, the millisecond timer 0.016 s
        EXPECT_FLOAT_EQ(timer.Elapsed(), 0.016f);

        clock.milliseconds += 16;
        clock.counter += 16500;  // agreeing within 0.05 s: the finer counter wins
        // 16500 counts against 16 ms agree, so the finer counter value of 0.0165 s is used.
        EXPECT_FLOAT_EQ(timer.Elapsed(), 0.0165f);
    }
    // With a frequency of 0, only whole milliseconds are measured, starting from exactly zero.
    clock.frequency = 0;  // no performance counter: millisecond steps
    {
        HiResTimer timer;
        timer.Start();
        EXPECT_EQ(timer.Elapsed(), 0.0f);
        clock.milliseconds += 16;
        EXPECT_FLOAT_EQ(timer.Elapsed(), 0.016f);
    }
    // Uninstalling restores the real clock for the tests that follow.
    plat::InstallTestClock(nullptr);
}

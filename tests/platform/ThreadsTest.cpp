// Threads, events, recursive locks and the clocks. Waits that must succeed wait for ever; only
// waits that must fail use a short time-out, so no result depends on the machine's speed.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/Threads.h"

namespace {

using plat::kInfinite;

// Waits on the event given as context, then counts itself done.
struct Waiter {
    // The event the thread blocks on; every thread started with the same Waiter shares it, so one
    // Waiter can serve many threads.
    plat::EventHandle* event = nullptr;
    // Counter raised atomically after each wait returns; tests compare it with the number of
    // releases they expect.
    std::atomic<int>* released = nullptr;
};

// Thread procedure: it waits with no time-out, so the thread ends only once the event releases it,
// then counts itself and returns 0.
uint32_t WaitThenCount(void* context) {
    auto* waiter = static_cast<Waiter*>(context);
    plat::WaitForEvent(waiter->event, kInfinite);
    waiter->released->fetch_add(1);
    return 0;
}

// An auto-reset event does not count sets: two sets before any wait release exactly one wait, and
// that successful wait clears the event again.
TEST(EventTest, AutoResetEventIsTakenByOneWait) {
    plat::EventHandle* event = plat::CreateEvent(false, false);
    EXPECT_FALSE(plat::WaitForEvent(event, 0));
    plat::SetEvent(event);
    plat::SetEvent(event);  // setting twice still releases one wait
    EXPECT_TRUE(plat::WaitForEvent(event, 0));
    EXPECT_FALSE(plat::WaitForEvent(event, 10));
    plat::CloseEvent(event);

    // Created already set (second argument true), so the first zero-time wait succeeds and
    // consumes the set state.
    plat::EventHandle* initiallySet = plat::CreateEvent(false, true);
    EXPECT_TRUE(plat::WaitForEvent(initiallySet, 0));
    EXPECT_FALSE(plat::WaitForEvent(initiallySet, 0));
    plat::CloseEvent(initiallySet);
}

// Two threads share one relay, and each set of the auto-reset event must wake exactly one of them.
TEST(EventTest, AutoResetEventReleasesWaitingThreadsOneAtATime) {
    plat::EventHandle* event = plat::CreateEvent(false, false);
    plat::EventHandle* done = plat::CreateEvent(false, false);
    std::atomic<int> released{0};
    // Pairs the waiter with a done event, so the main thread learns that a thread has passed its
    // wait instead of polling the counter.
    struct Relay {
        Waiter waiter;
        plat::EventHandle* done;
    };
    // Both threads get the same Relay, so they wait on the same event and signal the same done
    // event.
    Relay relay{{event, &released}, done};
    auto proc = [](void* context) -> uint32_t {
        auto* r = static_cast<Relay*>(context);
        WaitThenCount(&r->waiter);
        plat::SetEvent(r->done);
        return 0;
    };
    plat::ThreadHandle* first = plat::CreateThread(proc, &relay, nullptr);
    plat::ThreadHandle* second = plat::CreateThread(proc, &relay, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    plat::SetEvent(event);
    // Waits for ever on done, so the count is read only after one thread has already incremented
    // it.
    ASSERT_TRUE(plat::WaitForEvent(done, kInfinite));
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(plat::WaitForEvent(done, 20));  // the other thread is still waiting
    EXPECT_EQ(released.load(), 1);

    // The second set wakes the remaining thread; joining both threads then shows each got exactly
    // one release.
    plat::SetEvent(event);
    EXPECT_TRUE(plat::WaitForThread(first, kInfinite));
    EXPECT_TRUE(plat::WaitForThread(second, kInfinite));
    EXPECT_EQ(released.load(), 2);
    plat::CloseThread(first);
    plat::CloseThread(second);
    plat::CloseEvent(event);
    plat::CloseEvent(done);
}

// A manual-reset event stays set: all four waiters pass, and later zero-time waits still succeed
// until ResetEvent clears it.
TEST(EventTest, ManualResetEventReleasesEveryWaiterUntilReset) {
    plat::EventHandle* event = plat::CreateEvent(true, false);
    std::atomic<int> released{0};
    Waiter waiter{event, &released};
    std::vector<plat::ThreadHandle*> threads;
    // All four threads share one Waiter; their handles are checked for null in the join loop
    // below.
    for (int i = 0; i < 4; ++i) threads.push_back(plat::CreateThread(WaitThenCount, &waiter, nullptr));

    plat::SetEvent(event);
    for (plat::ThreadHandle* thread : threads) {
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(plat::WaitForThread(thread, kInfinite));
        plat::CloseThread(thread);
    }
    EXPECT_EQ(released.load(), 4);
    // Checked twice to show that a successful wait does not clear a manual-reset event.
    EXPECT_TRUE(plat::WaitForEvent(event, 0));
    EXPECT_TRUE(plat::WaitForEvent(event, 0));
    plat::ResetEvent(event);
    EXPECT_FALSE(plat::WaitForEvent(event, 10));
    plat::CloseEvent(event);
}

// Covers recursion, where one thread enters twice and must leave twice, and exclusion, where four
// threads increment a plain int under the lock.
TEST(LockTest, LockIsRecursiveAndExcludesOtherThreads) {
    struct Shared {
        plat::LockHandle* lock;
        std::atomic<bool> entered{false};
        int counter = 0;
    } shared{plat::CreateLock()};

    // Entered twice and left once, so this thread still holds the lock at depth one.
    plat::EnterLock(shared.lock);
    plat::EnterLock(shared.lock);
    plat::LeaveLock(shared.lock);
    plat::ThreadHandle* thread = plat::CreateThread(
        [](void* context) -> uint32_t {
            auto* s = static_cast<Shared*>(context);
            plat::EnterLock(s->lock);
            s->entered = true;
            plat::LeaveLock(s->lock);
            return 0;
        },
        &shared, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread cannot finish because it is blocked in EnterLock; the short time-out is used
    // because this wait must fail.
    EXPECT_FALSE(plat::WaitForThread(thread, 20));  // still held once by this thread
    EXPECT_FALSE(shared.entered.load());
    // The second leave releases the lock fully, letting the other thread enter, set entered and
    // end.
    plat::LeaveLock(shared.lock);
    EXPECT_TRUE(plat::WaitForThread(thread, kInfinite));
    EXPECT_TRUE(shared.entered.load());
    plat::CloseThread(thread);

    // counter is a plain int, so the total of 40000 (4 threads times 10000) holds only if
    // EnterLock keeps the other threads out.
    auto addMany = [](void* context) -> uint32_t {
        auto* s = static_cast<Shared*>(context);
        for (int i = 0; i < 10000; ++i) {
            plat::EnterLock(s->lock);
            ++s->counter;
            plat::LeaveLock(s->lock);
        }
        return 0;
    };
    std::vector<plat::ThreadHandle*> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(plat::CreateThread(addMany, &shared, nullptr));
    for (plat::ThreadHandle* t : threads) {
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(plat::WaitForThread(t, kInfinite));
        plat::CloseThread(t);
    }
    EXPECT_EQ(shared.counter, 40000);
    plat::DeleteLock(shared.lock);
}

// Filled in by RecordSelf from inside a thread, so the main thread can compare what the thread saw
// with what creation reported.
struct Probe {
    plat::EventHandle* go = nullptr;
    uint32_t seenId = 0;
    // -99 marks a value not yet written; ran tells the main thread that the procedure reached its
    // end.
    int priorityInside = -99;
    std::atomic<bool> ran{false};
};

// Waits on go first when one is given, letting the caller change the thread before it records
// anything; then it records its own id and priority through a CurrentThread handle, which it
// closes, and returns 7, a value no test reads.
uint32_t RecordSelf(void* context) {
    auto* probe = static_cast<Probe*>(context);
    if (probe->go != nullptr) plat::WaitForEvent(probe->go, kInfinite);
    plat::ThreadHandle* self = plat::CurrentThread(&probe->seenId);
    probe->priorityInside = plat::GetThreadPriority(self);
    plat::CloseThread(self);
    probe->ran = true;
    return 7;
}

// The thread blocks on go, so its priority can be lowered before it reads it; priorityInside then
// shows the change is seen from inside.
TEST(ThreadTest, StartsRunsAndJoins) {
    Probe probe;
    probe.go = plat::CreateEvent(false, false);
    uint32_t id = 0;
    plat::ThreadHandle* thread = plat::CreateThread(RecordSelf, &probe, &id);
    ASSERT_NE(thread, nullptr);
    // CreateThread writes the new thread's id through its third argument; zero would mean it was
    // not filled.
    EXPECT_NE(id, 0u);

    EXPECT_TRUE(plat::SetThreadPriority(thread, plat::kPriorityBelowNormal));
    EXPECT_EQ(plat::GetThreadPriority(thread), plat::kPriorityBelowNormal);
    EXPECT_FALSE(plat::WaitForThread(thread, 20));  // blocked on the event
    plat::SetEvent(probe.go);
    EXPECT_TRUE(plat::WaitForThread(thread, kInfinite));
    EXPECT_TRUE(plat::WaitForThread(thread, 0));  // an ended thread stays ended
    EXPECT_TRUE(probe.ran.load());
    // The id seen from inside through CurrentThread must match the one CreateThread reported.
    EXPECT_EQ(probe.seenId, id);
    EXPECT_EQ(probe.priorityInside, plat::kPriorityBelowNormal);
    plat::CloseThread(thread);
    plat::CloseEvent(probe.go);
}

// These probes have no go event, so the threads run at once; raising one thread's priority must
// leave the other at normal.
TEST(ThreadTest, ThreadsHaveDistinctIdsAndRaisingPriorityIsNotAnError) {
    Probe probes[2];
    uint32_t ids[2] = {0, 0};
    plat::ThreadHandle* threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = plat::CreateThread(RecordSelf, &probes[i], &ids[i]);
        ASSERT_NE(threads[i], nullptr);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(plat::SetThreadPriority(threads[0], plat::kPriorityTimeCritical));
    EXPECT_EQ(plat::GetThreadPriority(threads[0]), plat::kPriorityTimeCritical);
    EXPECT_EQ(plat::GetThreadPriority(threads[1]), plat::kPriorityNormal);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(plat::WaitForThread(threads[i], kInfinite));
        EXPECT_EQ(probes[i].seenId, ids[i]);
        plat::CloseThread(threads[i]);
    }
}

// Closing the handle right after creation must not stop the thread; the finished event, not the
// handle, tells the main thread it ended.
TEST(ThreadTest, ClosingTheHandleOfARunningThreadLetsItFinish) {
    Probe probe;
    probe.go = plat::CreateEvent(false, false);
    // Manual-reset, so it stays set whether the main thread starts waiting before or after the
    // thread sets it.
    plat::EventHandle* finished = plat::CreateEvent(true, false);
    struct Context {
        Probe* probe;
        plat::EventHandle* finished;
    } context{&probe, finished};
    plat::ThreadHandle* thread = plat::CreateThread(
        [](void* c) -> uint32_t {
            auto* ctx = static_cast<Context*>(c);
            RecordSelf(ctx->probe);
            plat::SetEvent(ctx->finished);
            return 0;
        },
        &context, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closed while the thread is still blocked on go, before it has recorded anything.
    plat::CloseThread(thread);
    plat::SetEvent(probe.go);
    EXPECT_TRUE(plat::WaitForEvent(finished, kInfinite));
    EXPECT_TRUE(probe.ran.load());
    plat::CloseEvent(finished);
    plat::CloseEvent(probe.go);
}

// Two CurrentThread handles on one thread report the same id and priority; closing them must leave
// this thread running, and Sleep(0) and Sleep(1) must return.
TEST(ThreadTest, CurrentThreadHandleKeepsItsPriorityAndIdAndClosesHarmlessly) {
    uint32_t firstId = 0;
    uint32_t secondId = 0;
    plat::ThreadHandle* first = plat::CurrentThread(&firstId);
    plat::ThreadHandle* second = plat::CurrentThread(&secondId);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(firstId, secondId);
    EXPECT_EQ(plat::GetThreadPriority(first), plat::kPriorityNormal);
    EXPECT_TRUE(plat::SetThreadPriority(first, plat::kPriorityNormal));
    EXPECT_EQ(plat::GetThreadPriority(second), plat::kPriorityNormal);
    // A zero time-out returns false because the calling thread cannot have ended.
    EXPECT_FALSE(plat::WaitForThread(first, 0));  // this thread is running
    plat::CloseThread(first);
    plat::CloseThread(second);
    plat::Sleep(0);
    plat::Sleep(1);
}

// While installed, the clock functions return the TestClock fields directly; installing nullptr
// goes back to the system clocks.
TEST(ClockTest, TestClockReplacesTheSystemClocksWhileInstalled) {
    plat::TestClock clock;
    clock.milliseconds = 0xFFFFFFF0u;
    clock.counter = 123456789;
    clock.frequency = 1000;
    plat::InstallTestClock(&clock);

    int64_t value = 0;
    EXPECT_EQ(plat::TimeGetTime(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, which keeps only 0x10 in 32 bits, so TimeGetTime wraps
    // like an unsigned 32-bit count.
    clock.milliseconds += 0x20;  // wraps
    EXPECT_EQ(plat::TimeGetTime(), 0x10u);
    EXPECT_TRUE(plat::QueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 1000);
    EXPECT_TRUE(plat::QueryPerformanceCounter(&value));
    EXPECT_EQ(value, 123456789);
    // A zero frequency makes QueryPerformanceFrequency report failure, and value is still
    // overwritten, here with 0.
    clock.frequency = 0;
    EXPECT_FALSE(plat::QueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 0);

    plat::InstallTestClock(nullptr);
    EXPECT_TRUE(plat::QueryPerformanceFrequency(&value));
    // The test expects a system frequency of 1000000000 counts per second, so one counter tick is
    // a nanosecond.
    EXPECT_EQ(value, 1000000000);
}

TEST(ClockTest, SystemClocksAdvanceTogether) {
    int64_t before = 0;
    int64_t after = 0;
    const uint32_t msBefore = plat::TimeGetTime();
    ASSERT_TRUE(plat::QueryPerformanceCounter(&before));
    plat::Sleep(20);
    ASSERT_TRUE(plat::QueryPerformanceCounter(&after));
    const uint32_t msAfter = plat::TimeGetTime();
    // At that frequency 20 * 1000000 ticks is 20 ms, so the counter must advance at least as long
    // as the sleep.
    EXPECT_GE(after - before, 20 * 1000000);
    // Unsigned subtraction gives the right difference even if the millisecond count wrapped
    // between the two readings.
    EXPECT_GE(msAfter - msBefore, 20u);
}

}  // namespace

// Threads over pthreads, events over a mutex and a condition variable, recursive locks, and the
// clocks over CLOCK_MONOTONIC (or a test clock).
#include "platform/os/Threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {
namespace {

// What a thread and every handle on it share; it lives as long as either does.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    uint32_t id = 0;
    pid_t systemId = 0;  // kernel thread id, 0 until the thread runs
    int priority = kPriorityNormal;
};

std::atomic<uint32_t> nextThreadId{1};
thread_local std::shared_ptr<ThreadState> currentState;

std::shared_ptr<ThreadState> NewThreadState() {
    auto state = std::make_shared<ThreadState>();
    state->id = nextThreadId.fetch_add(1);
    return state;
}

// The niceness of the process when the first priority is set; priorities are offsets from it.
int BaseNice() {
    static const int base = getpriority(PRIO_PROCESS, 0);
    return base;
}

int NiceForPriority(int priority) {
    int offset;
    if (priority >= kPriorityTimeCritical) {
        offset = -15;
    } else if (priority <= kPriorityIdle) {
        offset = 19;
    } else {
        offset = std::clamp(-5 * priority, -10, 10);
    }
    return std::clamp(BaseNice() + offset, -20, 19);
}

// Best effort: raising a priority needs privileges, and a refusal leaves the thread as it is.
void ApplyPriority(const ThreadState& state) {
    if (state.systemId != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(state.systemId), NiceForPriority(state.priority));
}

// Registers the calling thread in its state and applies a priority set before it ran.
void AttachCurrentThread(const std::shared_ptr<ThreadState>& state) {
    currentState = state;
    std::lock_guard<std::mutex> guard(state->mutex);
    state->systemId = gettid();
    if (state->priority != kPriorityNormal) ApplyPriority(*state);
}

struct StartBlock {
    ThreadProc proc;
    void* context;
    std::shared_ptr<ThreadState> state;
};

void* ThreadMain(void* argument) {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
    AttachCurrentThread(start->state);
    start->proc(start->context);
    {
        std::lock_guard<std::mutex> guard(start->state->mutex);
        start->state->finished = true;
        start->state->systemId = 0;  // the kernel may give this id to another thread from now on
    }
    start->state->ended.notify_all();
    return nullptr;
}

std::atomic<TestClock*> testClock{nullptr};

int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

struct ThreadHandle {
    std::shared_ptr<ThreadState> state;
    bool ownsThread = false;  // false for the handles made by CurrentThread
    pthread_t thread{};
    std::mutex joinMutex;
    bool joined = false;
};

struct EventHandle {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    bool set = false;
};

struct LockHandle {
    std::recursive_mutex mutex;
};

ThreadHandle* CreateThread(ThreadProc proc, void* context, uint32_t* threadId) {
    if (proc == nullptr) return nullptr;
    auto handle = std::make_unique<ThreadHandle>();
    handle->state = NewThreadState();
    handle->ownsThread = true;
    auto start = std::make_unique<StartBlock>(StartBlock{proc, context, handle->state});
    if (pthread_create(&handle->thread, nullptr, ThreadMain, start.get()) != 0) return nullptr;
    start.release();  // the thread owns it now
    if (threadId != nullptr) *threadId = handle->state->id;
    return handle.release();
}

ThreadHandle* CurrentThread(uint32_t* threadId) {
    if (currentState == nullptr) AttachCurrentThread(NewThreadState());
    auto* handle = new ThreadHandle;
    handle->state = currentState;
    if (threadId != nullptr) *threadId = handle->state->id;
    return handle;
}

bool SetThreadPriority(ThreadHandle* thread, int priority) {
    if (thread == nullptr) return false;
    std::lock_guard<std::mutex> guard(thread->state->mutex);
    thread->state->priority = priority;
    ApplyPriority(*thread->state);
    return true;
}

int GetThreadPriority(ThreadHandle* thread) {
    if (thread == nullptr) return kPriorityNormal;
    std::lock_guard<std::mutex> guard(thread->state->mutex);
    return thread->state->priority;
}

bool WaitForThread(ThreadHandle* thread, uint32_t timeoutMs) {
    if (thread == nullptr) return false;
    ThreadState& state = *thread->state;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        auto isFinished = [&state] { return state.finished; };
        if (timeoutMs == kInfinite) {
            state.ended.wait(lock, isFinished);
        } else if (!state.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFinished)) {
            return false;
        }
    }
    // The thread has left its function; collect it so that nothing of it is left behind.
    std::lock_guard<std::mutex> guard(thread->joinMutex);
    if (thread->ownsThread && !thread->joined) {
        pthread_join(thread->thread, nullptr);
        thread->joined = true;
    }
    return true;
}

void CloseThread(ThreadHandle* thread) {
    if (thread == nullptr) return;
    if (thread->ownsThread && !thread->joined) pthread_detach(thread->thread);
    delete thread;
}

EventHandle* CreateEvent(bool manualReset, bool initiallySet) {
    auto* event = new EventHandle;
    event->manualReset = manualReset;
    event->set = initiallySet;
    return event;
}

void SetEvent(EventHandle* event) {
    if (event == nullptr) return;
    // Notified under the lock: a waiter released here may close the event as soon as it runs.
    std::lock_guard<std::mutex> guard(event->mutex);
    event->set = true;
    event->changed.notify_all();
}

void ResetEvent(EventHandle* event) {
    if (event == nullptr) return;
    std::lock_guard<std::mutex> guard(event->mutex);
    event->set = false;
}

bool WaitForEvent(EventHandle* event, uint32_t timeoutMs) {
    if (event == nullptr) return false;
    std::unique_lock<std::mutex> lock(event->mutex);
    auto isSet = [event] { return event->set; };
    if (timeoutMs == kInfinite) {
        event->changed.wait(lock, isSet);
    } else if (!event->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    if (!event->manualReset) event->set = false;
    return true;
}

void CloseEvent(EventHandle* event) {
    delete event;
}

LockHandle* CreateLock() {
    return new LockHandle;
}

void EnterLock(LockHandle* lock) {
    lock->mutex.lock();
}

void LeaveLock(LockHandle* lock) {
    lock->mutex.unlock();
}

void DeleteLock(LockHandle* lock) {
    delete lock;
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

void Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

uint32_t TimeGetTime() {
    if (TestClock* clock = testClock.load()) return clock->milliseconds;
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000));
}

bool QueryPerformanceFrequency(int64_t* frequency) {
    int64_t value = 1000000000;
    if (TestClock* clock = testClock.load()) value = clock->frequency;
    if (frequency != nullptr) *frequency = value;
    return value != 0;
}

bool QueryPerformanceCounter(int64_t* counter) {
    TestClock* clock = testClock.load();
    if (clock == nullptr) {
        if (counter != nullptr) *counter = MonotonicNanoseconds();
        return true;
    }
    if (counter != nullptr) *counter = clock->counter;
    return clock->frequency != 0;
}

void InstallTestClock(TestClock* clock) {
    testClock.store(clock);
}

}  // namespace plat

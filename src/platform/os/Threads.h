// Threads, events, recursive locks, sleeping and the system clocks, on the Windows model.
#pragma once

#include <cstdint>

namespace plat {

// Windows thread priority levels.
enum ThreadPriority : int {
    kPriorityIdle = -15,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityTimeCritical = 15,
};

struct ThreadHandle;
using ThreadProc = uint32_t (*)(void* context);

// Starts a thread running proc(context). Returns null when the system refuses.
ThreadHandle* CreateThread(ThreadProc proc, void* context, uint32_t* threadId);
// A handle on the calling thread (like GetCurrentThread); closing it is harmless.
ThreadHandle* CurrentThread(uint32_t* threadId);
// Best effort: raising a priority may be refused and is not an error.
bool SetThreadPriority(ThreadHandle* thread, int priority);
int GetThreadPriority(ThreadHandle* thread);
// Waits until the thread has ended; false on time-out. 0xFFFFFFFF waits for ever.
bool WaitForThread(ThreadHandle* thread, uint32_t timeoutMs);
// Releases the handle; the thread itself runs on (detached when it was never waited for).
void CloseThread(ThreadHandle* thread);

struct EventHandle;
EventHandle* CreateEvent(bool manualReset, bool initiallySet);
void SetEvent(EventHandle* event);
void ResetEvent(EventHandle* event);
// true when the event was set within the time-out (0xFFFFFFFF waits for ever). An auto-reset
// event is cleared by the wait that takes it.
bool WaitForEvent(EventHandle* event, uint32_t timeoutMs);
void CloseEvent(EventHandle* event);

// A recursive lock (critical section).
struct LockHandle;
LockHandle* CreateLock();
void EnterLock(LockHandle* lock);
void LeaveLock(LockHandle* lock);
void DeleteLock(LockHandle* lock);

// Sleep(0) yields; otherwise sleeps n milliseconds.
void Sleep(uint32_t ms);

// The id of this process.
uint32_t GetCurrentProcessId();

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The clocks: a u32 millisecond timer that wraps, and a performance counter with its frequency.
uint32_t TimeGetTime();
bool QueryPerformanceFrequency(int64_t* frequency);
bool QueryPerformanceCounter(int64_t* counter);

// A clock that tests can drive. While one is installed the functions above read it.
class TestClock {
public:
    uint32_t milliseconds = 0;
    int64_t counter = 0;
    int64_t frequency = 1000000;  // 0 means "no performance counter"
};
void InstallTestClock(TestClock* clock);  // null restores the system clocks

}  // namespace plat

// Thin wrappers over the system's threads, events, recursive locks, sleeping and timers, and
// the process-wide locks: FormatLock (the shared formatting buffer), MessageMapLock (message-map
// registration), WindowLock (the window procedure's current window) and ThreadStartLock.
#pragma once

#include <cstdint>

namespace plat {
struct LockHandle;
struct EventHandle;
struct ThreadHandle;
}  // namespace plat

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();
    void Delete();

private:
    plat::LockHandle* lock_;
};

// Holds a critical section for the lifetime of the scope.
class CriticalSectionScope {
public:
    explicit CriticalSectionScope(CriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~CriticalSectionScope() { lock_.Leave(); }
    CriticalSectionScope(const CriticalSectionScope&) = delete;
    CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;

private:
    CriticalSection& lock_;
};

CriticalSection& FormatLock();
CriticalSection& MessageMapLock();
CriticalSection& WindowLock();
CriticalSection& ThreadStartLock();

class Event {
public:
    explicit Event(bool autoReset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Wait();
    // false on time-out.
    bool WaitFor(uint32_t milliseconds);

private:
    plat::EventHandle* event_;
};

// Windows priority level for a priority number from 0 (idle) to 1 (time critical).
int MapThreadPriority(float priority);

class Thread {
public:
    using Entry = uint32_t (*)(Thread* self, void* context);

    virtual ~Thread();

    // Starts entry(thread, context) at the given priority. Returns null when the system cannot
    // create the thread. The caller owns the returned object (see Close).
    static Thread* Create(Entry entry, void* context, float priority);
    // Closes the handle, deletes the object and empties the holder; the thread runs on.
    static void Close(Thread*& holder);
    // Sleeps the calling thread; 0 or less (or NaN) only yields.
    static void Sleep(float seconds);

    // Waits for the thread to end; false on time-out.
    bool Join(uint32_t milliseconds = 0xFFFFFFFFu);
    uint32_t Id() const { return id_; }
    int Priority() const;

private:
    Thread() = default;
    static uint32_t Trampoline(void* context);

    plat::ThreadHandle* handle_ = nullptr;
    uint32_t id_ = 0;
};

// Frame timer: the millisecond timer corrected by the performance counter.
class HiResTimer {
public:
    HiResTimer();
    ~HiResTimer();
    HiResTimer(const HiResTimer&) = delete;
    HiResTimer& operator=(const HiResTimer&) = delete;

    void Start();
    // Seconds since the previous reading; restarts the measurement.
    float Elapsed();

private:
    struct Counter {
        int64_t lastCounter;
        double frequency;
    };
    uint32_t lastMilliseconds_ = 0;
    Counter* counter_;
};

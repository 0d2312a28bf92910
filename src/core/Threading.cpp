/*
 * Wraps the platform's locks, events, threads, sleep and timers in small classes, and keeps four
 * process-wide locks that are made on first use. A new thread's entry function reaches Trampoline
 * through one atomic slot, which Thread::Create fills under ThreadStartLock and then waits to see
 * emptied; the context goes to the system directly. HiResTimer measures each interval with both
 * the millisecond clock and the performance counter. Start must run before the first Elapsed, or
 * the first reading counts from the clocks' zero.
 */
#include "core/Threading.h"

#include <atomic>

#include "platform/os/Threads.h"

CriticalSection::CriticalSection() : lock_(plat::CreateLock()) {}

CriticalSection::~CriticalSection() { Delete(); }

void CriticalSection::Enter() { plat::EnterLock(lock_); }

void CriticalSection::Leave() { plat::LeaveLock(lock_); }

void CriticalSection::Delete() {
    if (lock_) {
        plat::DeleteLock(lock_);
        lock_ = nullptr;
    }
}

// The process-wide locks live as long as anything may format, register or start threads, so
// they are made on first use and never destroyed.
CriticalSection& FormatLock() {
    static CriticalSection* lock = new CriticalSection;
    return *lock;
}

CriticalSection& MessageMapLock() {
    static CriticalSection* lock = new CriticalSection;
    return *lock;
}

CriticalSection& WindowLock() {
    static CriticalSection* lock = new CriticalSection;
    return *lock;
}

CriticalSection& ThreadStartLock() {
    static CriticalSection* lock = new CriticalSection;
    return *lock;
}

Event::Event(bool autoReset) : event_(plat::CreateEvent(!autoReset, false)) {}

Event::~Event() { plat::CloseEvent(event_); }

void Event::Set() { plat::SetEvent(event_); }

void Event::Wait() { plat::WaitForEvent(event_, plat::kInfinite); }

bool Event::WaitFor(uint32_t milliseconds) { return plat::WaitForEvent(event_, milliseconds); }

int MapThreadPriority(float p) {
    // Worked cases: 0 gives idle, 0.2 below normal, 0.5 normal, 0.8 above normal and exactly 1
    // time critical. A negative value counts as below normal, while 0.995, values above 1 and NaN
    // fall through to normal.
    if (p == 0.0f) return plat::kPriorityIdle;
    if (p <= 0.33f) return plat::kPriorityBelowNormal;
    if (p <= 0.66f) return plat::kPriorityNormal;
    if (p <= 0.99f) return plat::kPriorityAboveNormal;
    if (p == 1.0f) return plat::kPriorityTimeCritical;
    return plat::kPriorityNormal;
}

namespace {
// The entry function of the thread being started, handed over under ThreadStartLock.
std::atomic<Thread::Entry> handOffSlot{nullptr};
}  // namespace

Thread::~Thread() {
    if (handle_) plat::CloseThread(handle_);
}

uint32_t Thread::Trampoline(void* context) {
    // Taking the entry empties the slot, and that releases the Create call spinning on it. The
    // running thread gets its own Thread object with a handle from CurrentThread, separate from
    // the one returned to the creator, and this object is deleted when entry returns.
    Entry entry = handOffSlot.exchange(nullptr);
    if (!entry) return 0xDEAD;
    Thread* self = new Thread;
    self->handle_ = plat::CurrentThread(&self->id_);
    uint32_t result = entry(self, context);
    delete self;
    return result;
}

Thread* Thread::Create(Entry entry, void* context, float priority) {
    Thread* thread = new Thread;
    // The lock keeps starts one at a time, so no other Create can overwrite the slot before this
    // thread's trampoline has taken the entry.
    CriticalSectionScope scope(ThreadStartLock());
    handOffSlot.store(entry);
    thread->handle_ = plat::CreateThread(&Thread::Trampoline, context, &thread->id_);
    if (!thread->handle_) {
        // The trampoline never runs, so nobody would empty the slot: give up instead of waiting.
        handOffSlot.store(nullptr);
        delete thread;
        return nullptr;
    }
    while (handOffSlot.load() != nullptr) plat::Sleep(0);
    // The priority is set only after the new thread has taken its entry, so the entry may already
    // be running at the default priority.
    plat::SetThreadPriority(thread->handle_, MapThreadPriority(priority));
    return thread;
}

void Thread::Close(Thread*& holder) {
    delete holder;
    holder = nullptr;
}

void Thread::Sleep(float seconds) {
    // A negative or NaN time is no wait; a time past the u32 range is cut to its largest finite wait.
    const double milliseconds = static_cast<double>(seconds) * 1000.0;
    if (!(milliseconds > 0.0)) {
        plat::Sleep(0);
        return;
    }
    constexpr double kLongest = 4294967294.0;
    // For example, 0.0001 seconds is 0.1 ms, which the cast truncates to a 0 ms sleep, a plain
    // yield.
    plat::Sleep(static_cast<uint32_t>(milliseconds < kLongest ? milliseconds : kLongest));
}

bool Thread::Join(uint32_t milliseconds) { return plat::WaitForThread(handle_, milliseconds); }

int Thread::Priority() const { return plat::GetThreadPriority(handle_); }

HiResTimer::HiResTimer() : counter_(new Counter{0, 0.0}) {
    int64_t frequency = 0;
    if (plat::QueryPerformanceFrequency(&frequency) && frequency > 0) {
        counter_->frequency = static_cast<double>(frequency);
    }
}

HiResTimer::~HiResTimer() { delete counter_; }

void HiResTimer::Start() {
    lastMilliseconds_ = plat::TimeGetTime();
    if (counter_->frequency > 0.0) plat::QueryPerformanceCounter(&counter_->lastCounter);
}

float HiResTimer::Elapsed() {
    uint32_t now = plat::TimeGetTime();
    // d always ends up as the unsigned difference now - last, which survives the clock wrapping:
    // last 4294967290 and now 6 give 12 ms, that is 0.012 s.
    int64_t d = static_cast<int32_t>(now - lastMilliseconds_);
    if (d < 0) d += 4294967296LL;
    float tMs = static_cast<float>(static_cast<double>(d) * 0.001);
    lastMilliseconds_ = now;
    if (counter_->frequency > 0.0) {
        int64_t c = 0;
        plat::QueryPerformanceCounter(&c);
        double tPc = static_cast<double>(c - counter_->lastCounter) / counter_->frequency;
        counter_->lastCounter = c;
        double diff = tPc - tMs;
        if (diff < 0) diff = -diff;
        // The counter reading is used only when it lies within 50 ms of the clock's. So 0.0167 s
        // against 0.016 s returns 0.0167, while 0.2 s against 0.016 s returns 0.016.
        if (diff <= 0.05) return static_cast<float>(tPc);
    }
    return tMs;
}

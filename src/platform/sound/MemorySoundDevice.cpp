/*
 * Implements the test buffers and device: each buffer keeps a byte ring behind one mutex, which
 * Lock takes and Unlock releases, so Advance and Format wait while a caller writes between them.
 * The play cursor is an atomic that only Advance moves, and the write cursor is derived from it
 * plus the fixed lead. The device gives its lead to every buffer it makes and keeps pointers to
 * the newest ones for the test to inspect.
 */
#include "platform/sound/MemorySoundDevice.h"

namespace plat {

bool MemorySoundBuffer::SetFormat(const WaveFormat& format) {
    std::lock_guard<std::mutex> guard(mutex_);
    format_ = format;
    return true;
}

WaveFormat MemorySoundBuffer::Format() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return format_;
}

bool MemorySoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    uint32_t p = play_.load();
    if (play) *play = p;
    // The write cursor wraps: with size 32768, play 31000 and lead 2048 it is 280.
    if (write) *write = (p + lead_) % Size();
    return true;
}

bool MemorySoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                             uint32_t* bytes2) {
    // Counted before the forced-failure check, so LockCount includes failed calls; every false
    // return leaves the mutex unlocked, so Unlock belongs only after a successful Lock.
    lockCount_.fetch_add(1);
    int fails = failLocks_.load();
    if (fails > 0) {
        failLocks_.store(fails - 1);
        return false;
    }
    uint32_t size = Size();
    if (offset >= size || bytes > size) return false;
    mutex_.lock();
    // Example: size 32768, offset 30000, bytes 4000 gives 2768 bytes at the offset and the other
    // 1232 from the ring's start.
    uint32_t first = bytes < size - offset ? bytes : size - offset;
    *part1 = ring_.data() + offset;
    *bytes1 = first;
    *part2 = first < bytes ? ring_.data() : nullptr;
    *bytes2 = bytes - first;
    return true;
}

bool MemorySoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
    mutex_.unlock();
    return true;
}

bool MemorySoundBuffer::Play(bool looping) {
    looping_.store(looping);
    playing_.store(true);
    return true;
}

bool MemorySoundBuffer::Stop() {
    playing_.store(false);
    return true;
}

bool MemorySoundBuffer::Restore() {
    restoreCount_.fetch_add(1);
    return true;
}

std::vector<uint8_t> MemorySoundBuffer::Advance(uint32_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<uint8_t> played(n, 0);
    uint32_t p = play_.load();
    uint32_t size = Size();
    for (uint32_t i = 0; i < n; ++i) {
        if (playing_.load()) played[i] = ring_[(p + i) % size];
    }
    // The cursor moves even while stopped, and an n larger than the ring wraps and reads bytes
    // again.
    play_.store((p + n) % size);
    return played;
}

bool MemorySoundDevice::SetCooperativeLevel(WindowHandle* window, int level) {
    if (level == kCoopExclusive && failExclusive) return false;
    if (level == kCoopPriority && failPriority) return false;
    cooperativeLevel = level;
    return true;
}

SoundBuffer* MemorySoundDevice::CreatePrimaryBuffer() {
    if (failPrimary) return nullptr;
    // Each call replaces the pointer kept in primary without deleting the old buffer, since the
    // caller owns it.
    primary = new MemorySoundBuffer(32768, lead_);
    return primary;
}

SoundBuffer* MemorySoundDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes) {
    if (failSecondary || bytes == 0) return nullptr;
    secondary = new MemorySoundBuffer(bytes, lead_);
    secondary->SetFormat(format);
    return secondary;
}

}  // namespace plat

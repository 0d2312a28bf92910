// The sound device for tests: buffers are memory rings whose play cursor the test moves by hand
// with Advance, which hands back the bytes "played"; the write cursor runs a fixed lead ahead.
// Single calls can be made to fail to exercise the device's failure paths.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/sound/SoundDevice.h"

namespace plat {

class MemorySoundBuffer : public SoundBuffer {
public:
    MemorySoundBuffer(uint32_t bytes, uint32_t writeLead) : ring_(bytes, 0xAA), lead_(writeLead) {}

    uint32_t Size() const override { return static_cast<uint32_t>(ring_.size()); }
    bool SetFormat(const WaveFormat& format) override;
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2) override;
    bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
    bool Play(bool looping) override;
    bool Stop() override;
    bool Restore() override;

    // Moves the play cursor on by n bytes and returns the bytes passed over (silence while stopped).
    std::vector<uint8_t> Advance(uint32_t n);
    bool IsPlaying() const { return playing_.load(); }
    bool IsLooping() const { return looping_.load(); }
    WaveFormat Format() const;
    // The next n Lock calls fail.
    void FailLocks(int n) { failLocks_.store(n); }
    int LockCount() const { return lockCount_.load(); }
    int RestoreCount() const { return restoreCount_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> ring_;
    uint32_t lead_;
    std::atomic<uint32_t> play_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> looping_{false};
    std::atomic<int> failLocks_{0};
    std::atomic<int> lockCount_{0};
    std::atomic<int> restoreCount_{0};
    WaveFormat format_{};
};

class MemorySoundDevice : public SoundDevice {
public:
    explicit MemorySoundDevice(uint32_t writeLead = 2048) : lead_(writeLead) {}

    bool SetCooperativeLevel(WindowHandle* window, int level) override;
    SoundBuffer* CreatePrimaryBuffer() override;
    SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) override;

    // What each call does: set before handing the device over.
    bool failExclusive = false;
    bool failPriority = false;
    bool failPrimary = false;
    bool failSecondary = false;
    int cooperativeLevel = 0;
    // The last buffers made; they belong to the caller.
    MemorySoundBuffer* primary = nullptr;
    MemorySoundBuffer* secondary = nullptr;

private:
    uint32_t lead_;
};

}  // namespace plat

// The sound card on the model of DirectSound 8: a device with a cooperative level, a primary
// buffer that carries the output format, and looping secondary buffers that the caller fills
// through Lock/Unlock ahead of the write cursor. The real device is SDL2 audio, whose callback
// copies from the playing buffer's ring at the play position; MemorySoundDevice is the test one.
#pragma once

#include <cstdint>

#include "platform/window/WindowHandle.h"

namespace plat {

// A WAVE format block.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

// Cooperative levels (DirectSound's values).
enum CooperativeLevel : int { kCoopPriority = 2, kCoopExclusive = 3 };

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;

    virtual uint32_t Size() const = 0;
    virtual bool SetFormat(const WaveFormat& format) = 0;
    // The play cursor and the write cursor (ahead of which data may be written), in bytes.
    virtual bool GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    // Locks bytes at offset; a range past the end continues at the start in the second part.
    // The buffer stays locked against the reader until Unlock.
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                      uint32_t* bytes2) = 0;
    virtual bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    virtual bool Play(bool looping) = 0;
    virtual bool Stop() = 0;
    // Brings back a lost buffer's memory.
    virtual bool Restore() = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    virtual bool SetCooperativeLevel(WindowHandle* window, int level) = 0;
    // The buffers belong to the caller and are deleted before the device. Null on failure.
    virtual SoundBuffer* CreatePrimaryBuffer() = 0;
    virtual SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) = 0;
};

// The system's sound output at 44,100 Hz, 16-bit stereo; null when there is none.
SoundDevice* CreateSoundDevice();

}  // namespace plat

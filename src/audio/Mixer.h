// The software mixer: voices (one per playing SoundInstance) are mixed into 32-bit stereo
// accumulators and written out as 16-bit stereo at 44,100 Hz. The mixer thread calls MixInto;
// the game thread adds and removes voices under the mixer lock. Volume, pan, priority and pitch
// are atomics that the game thread may change while a mix runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Threading.h"

struct PcmFormat;
class SoundStream;

// Decoded sample data and its format.
struct SampleBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t bytes = 0;
    uint32_t frames = 0;
    uint32_t sampleRate = 0;
    std::atomic<uint32_t> useCount{0};
    uint8_t stereo = 0;
    uint8_t bits16 = 0;

    uint32_t BytesPerFrame() const { return (stereo ? 2u : 1u) * (bits16 ? 2u : 1u); }
    // A zero-filled buffer of bytes bytes for the format (stereo for 2 channels, 16-bit for 16 bits).
    static SampleBuffer* Make(const PcmFormat& format, uint32_t bytes);
};

// Decodes the whole stream into a new buffer: the stream's data size, filled until full or a read
// delivers nothing.
SampleBuffer* DecodeWholeStream(SoundStream& stream);

constexpr uint32_t kLoopEndless = 0xFFFFFFFFu;

struct MixerVoice {
    // Takes the volume and pan and prepares the gains the mixing routines use.
    void SetVolumeAndPan(float volume, float pan);

    SampleBuffer* buffer = nullptr;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pan{0.0f};
    std::atomic<float> priority{0.0f};
    std::atomic<int32_t> leftGain{0};
    std::atomic<int32_t> rightGain{0};
    std::atomic<float> rateFactor{1.0f};
    uint32_t loopCount = 1;  // under the mixer lock: 1 once, kLoopEndless, n times
    std::atomic<int32_t> position{0};
    std::atomic<bool> playing{false};
    // Raised (release) by a feeder after it wrote ring data, read (acquire) before each mix, so
    // the feeder's writes are ordered before the mixer's reads.
    std::atomic<uint32_t> fillMark{0};
    bool inMixer = false;  // under the mixer lock
};

class Mixer {
public:
    static constexpr uint32_t kSampleRate = 44100;
    static constexpr uint32_t kBytesPerSecond = 176400;
    // The mixer thread mixes a pass of 20 ms at a time: two chunks of 10 ms.
    static constexpr uint32_t kChunkBytes = kBytesPerSecond / 100;
    static constexpr uint32_t kPassBytes = 2 * kChunkBytes;
    static constexpr uint32_t kPassFrames = kPassBytes / 4;
    // A voice that is not played one to one moves on by trunc(pass frames x rate / 44100) of its
    // frames a pass. Below this rate that is 0 and the play never advances or ends, so sound
    // files at lower rates are refused.
    static constexpr uint32_t kLowestSampleRate = (kSampleRate + kPassFrames - 1) / kPassFrames;

    Mixer();

    CriticalSection& Lock() { return lock_; }
    // Under the mixer lock.
    void AddVoice(MixerVoice* voice);
    void RemoveVoice(MixerVoice* voice);
    void SetVoiceLimit(uint32_t limit);
    size_t VoiceCount() const { return voices_.size(); }

    // Mixes one chunk of bytes (a multiple of 4) and writes it as 16-bit stereo. Takes the lock.
    void MixInto(void* out, uint32_t bytes);

private:
    void MixVoices(uint32_t frames);

    CriticalSection lock_;
    std::vector<MixerVoice*> voices_;
    std::vector<int32_t> accumulator_;  // left, right per frame
    uint32_t voiceLimit_ = 256;
};

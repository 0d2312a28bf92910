/*
 * Mixes voices, each of which reads a decoded SampleBuffer, into 16-bit interleaved stereo.
 * MixInto takes the mixer lock. MixVoices first orders the voices by priority and volume, but only
 * when there are more voices than the limit. It then sums each voice into a 32-bit accumulator
 * through RunVoice and drops any voice whose finite play ended. MixInto finally clamps the sums
 * into the output. Voices beyond the limit, and voices at zero volume, still advance silently so
 * that they stay in time. SetVolumeAndPan turns volume and pan into integer gains, which the mix
 * reads as relaxed atomics.
 */
#include "audio/Mixer.h"

#include <cmath>
#include <cstring>

#include "audio/SoundStream.h"

// frames rounds down to whole frames. The data is zero-filled and is at least one byte, so the
// data pointer exists even for an empty buffer.
SampleBuffer* SampleBuffer::Make(const PcmFormat& format, uint32_t bytes) {
    SampleBuffer* buffer = new SampleBuffer;
    buffer->sampleRate = format.samplesPerSec;
    buffer->stereo = format.channels == 2;
    buffer->bits16 = format.bitsPerSample == 16;
    buffer->bytes = bytes;
    buffer->frames = bytes / buffer->BytesPerFrame();
    buffer->data.reset(new uint8_t[bytes > 0 ? bytes : 1]());
    return buffer;
}

namespace {

// Group volumes are plain factors and may exceed 1: gains stop at four times full scale so that
// 256 voices still fit the 32-bit accumulators.
int32_t GainOf(float factor, float scale) {
    // With scale 65535, a factor of 0.5 gives 32767. A factor of 6 is capped at 4 × 65535 =
    // 262140. The cast truncates toward zero.
    float gain = factor * scale;
    float limit = 4.0f * scale;
    return static_cast<int32_t>(gain < limit ? gain : limit);
}

}  // namespace

// Reads until the stream's declared size is filled or a read returns zero or less. Because Make
// zero-fills, a short stream leaves silence at the end. Each request is capped to fit an int, and
// the byte count is capped at what remains.
SampleBuffer* DecodeWholeStream(SoundStream& stream) {
    SampleBuffer* buffer = SampleBuffer::Make(stream.Format(), stream.DataSize());
    uint32_t filled = 0;
    while (filled < buffer->bytes) {
        uint32_t left = buffer->bytes - filled;
        int want = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
        int got = stream.Read(buffer->data.get() + filled, want);
        if (got <= 0) break;
        filled += static_cast<uint32_t>(got) < left ? static_cast<uint32_t>(got) : left;
    }
    return buffer;
}

void MixerVoice::SetVolumeAndPan(float newVolume, float newPan) {
    volume.store(newVolume, std::memory_order_relaxed);
    pan.store(newPan, std::memory_order_relaxed);
    // Positive pan lowers only the left side, and negative pan lowers only the right. For example,
    // pan 0.25 gives a left factor of 0.75 and a right factor of 1.
    float leftFactor = newPan > 0.0f ? 1.0f - newPan : 1.0f;
    float rightFactor = newPan > 0.0f ? 1.0f : 1.0f + newPan;
    // 8-bit buffers scale by 255. All other buffers, including a missing one, scale by 65535.
    float scale = (buffer != nullptr && !buffer->bits16) ? 255.0f : 65535.0f;
    // At zero or lower volume the old gains stay as they are. RunVoice never reads them then,
    // because it checks the volume first.
    if (newVolume <= 0.0f) return;
    leftGain.store(GainOf(leftFactor * newVolume, scale), std::memory_order_relaxed);
    rightGain.store(GainOf(rightFactor * newVolume, scale), std::memory_order_relaxed);
}

namespace {

// One sample of frame index as a 16-bit value; 8-bit data is unsigned around 128.
struct Sample16 {
    static int32_t Left(const SampleBuffer& b, uint32_t frame) {
        const int16_t* s = reinterpret_cast<const int16_t*>(b.data.get());
        // A mono buffer returns the same sample for both sides.
        return b.stereo ? s[frame * 2] : s[frame];
    }
    static int32_t Right(const SampleBuffer& b, uint32_t frame) {
        const int16_t* s = reinterpret_cast<const int16_t*>(b.data.get());
        return b.stereo ? s[frame * 2 + 1] : s[frame];
    }
    static constexpr int64_t kDivisor = 65535;
    static constexpr int64_t kScale = 1;
};

struct Sample8 {
    static int32_t Left(const SampleBuffer& b, uint32_t frame) { return b.data[b.stereo ? frame * 2 : frame] - 128; }
    static int32_t Right(const SampleBuffer& b, uint32_t frame) {
        return b.data[b.stereo ? frame * 2 + 1 : frame] - 128;
    }
    static constexpr int64_t kDivisor = 255;
    // kScale lifts an 8-bit sample to the 16-bit range before the gain applies.
    static constexpr int64_t kScale = 256;
};

// sample x gain / divisor, truncated toward zero; 64-bit because group volumes may exceed 1.
template <typename S>
int32_t Scaled(int32_t sample, int32_t gain) {
    // For example, a 16-bit sample of 1000 at gain 32767 gives 32,767,000 / 65535 = 499.
    return static_cast<int32_t>(sample * S::kScale * gain / S::kDivisor);
}

// Frames of the buffer advanced per output frame, and whether that is exactly one.
double StepOf(const MixerVoice& voice, bool* oneToOne) {
    // The effective rate is truncated to whole Hz. Only an exact match with the output rate takes
    // the one-frame-per-frame path.
    double rate = std::trunc(static_cast<double>(voice.buffer->sampleRate) *
                             static_cast<double>(voice.rateFactor.load(std::memory_order_relaxed)));
    *oneToOne = rate == static_cast<double>(Mixer::kSampleRate);
    return rate / Mixer::kSampleRate;
}

// The lowest accepted rate moves a voice on by exactly one frame a whole pass, in the step's own
// arithmetic; one below it, by none.
constexpr int64_t PassAdvanceAt(uint32_t rate) {
    return static_cast<int64_t>(Mixer::kPassFrames * (static_cast<double>(rate) / Mixer::kSampleRate));
}
static_assert(PassAdvanceAt(Mixer::kLowestSampleRate) == 1);
static_assert(PassAdvanceAt(Mixer::kLowestSampleRate - 1) == 0);

// Adds the voice to the accumulator; false when a finite play ended.
template <typename S>
bool MixVoice(MixerVoice& voice, int32_t* acc, uint32_t n) {
    const SampleBuffer& b = *voice.buffer;
    const int64_t frames = b.frames;
    const int32_t lg = voice.leftGain.load(std::memory_order_relaxed);
    const int32_t rg = voice.rightGain.load(std::memory_order_relaxed);
    int64_t pos = voice.position.load(std::memory_order_relaxed);
    // A negative stored position plays from the start.
    if (pos < 0) pos = 0;
    bool oneToOne = false;
    double step = StepOf(voice, &oneToOne);
    if (oneToOne) {
        for (uint32_t i = 0; i < n; ++i) {
            if (pos >= frames) {
                pos = 0;
                // A loopCount of 1 marks the last play. The position resets and the rest of this
                // pass adds nothing. kLoopEndless is never decremented.
                if (voice.loopCount == 1) {
                    voice.position.store(0, std::memory_order_release);
                    return false;
                }
                if (voice.loopCount != kLoopEndless) --voice.loopCount;
            }
            uint32_t f = static_cast<uint32_t>(pos);
            acc[i * 2] += Scaled<S>(S::Left(b, f), lg);
            acc[i * 2 + 1] += Scaled<S>(S::Right(b, f), rg);
            ++pos;
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            // Each frame's offset is computed from the start of the pass, so rounding does not
            // build up. For example, with 100 frames, pos 98 and step 0.5, i = 4 reaches index
            // 100, which wraps to 0 and sets pos to −2. Then i = 6 reads index 1.
            int64_t offset = static_cast<int64_t>(i * step);
            int64_t index = pos + offset;
            if (index >= frames) {
                if (voice.loopCount == 1) {
                    voice.position.store(0, std::memory_order_release);
                    return false;
                }
                index %= frames;
                if (voice.loopCount != kLoopEndless) --voice.loopCount;
                // The frames after this one count on from the wrapped index.
                pos = index - offset;
            }
            uint32_t f = static_cast<uint32_t>(index);
            acc[i * 2] += Scaled<S>(S::Left(b, f), lg);
            acc[i * 2 + 1] += Scaled<S>(S::Right(b, f), rg);
        }
        // The stored position then moves on by the whole pass measured from the possibly rebased
        // pos.
        pos += static_cast<int64_t>(n * step);
    }
    voice.position.store(static_cast<int32_t>(pos), std::memory_order_release);
    return true;
}

// Advances the voice without adding anything; false when a finite play ended.
bool AdvanceSilently(MixerVoice& voice, uint32_t n) {
    bool oneToOne = false;
    double step = StepOf(voice, &oneToOne);
    int64_t pos = voice.position.load(std::memory_order_relaxed);
    if (pos < 0) pos = 0;
    pos += oneToOne ? n : static_cast<int64_t>(n * step);
    const int64_t frames = voice.buffer->frames;
    if (pos >= frames) {
        if (voice.loopCount == 1) {
            voice.position.store(0, std::memory_order_release);
            return false;
        }
        // The whole pass is done at once. For example, with 100 frames, pos 90 and an advance of
        // 250, pos becomes 340: 3 wraps, leaving pos 40. A loopCount of 5 becomes 2, while a
        // loopCount of 3 ends the play.
        uint64_t wraps = static_cast<uint64_t>(pos / frames);
        pos %= frames;
        if (voice.loopCount != kLoopEndless) {
            if (wraps >= voice.loopCount) {
                voice.loopCount = 1;
                voice.position.store(0, std::memory_order_release);
                return false;
            }
            voice.loopCount -= static_cast<uint32_t>(wraps);
        }
    }
    voice.position.store(static_cast<int32_t>(pos), std::memory_order_release);
    return true;
}

bool RunVoice(MixerVoice& voice, int32_t* acc, uint32_t n, bool heard) {
    // A buffer without frames has nothing to play: the voice ends instead of spinning.
    if (voice.buffer == nullptr || voice.buffer->frames == 0) return false;
    // This acquire load orders the buffer reads below after any release store to fillMark. The
    // value itself is not used.
    voice.fillMark.load(std::memory_order_acquire);
    // Voices past the limit, and voices at zero volume, only advance.
    if (!heard || voice.volume.load(std::memory_order_relaxed) <= 0.0f) return AdvanceSilently(voice, n);
    return voice.buffer->bits16 ? MixVoice<Sample16>(voice, acc, n) : MixVoice<Sample8>(voice, acc, n);
}

// Highest priority first, equal priorities by volume, highest first.
bool Before(const MixerVoice* a, const MixerVoice* b) {
    float pa = a->priority.load(std::memory_order_relaxed);
    float pb = b->priority.load(std::memory_order_relaxed);
    if (pa != pb) return pa > pb;
    // Equal volumes compare as not before, so the stable sort keeps such voices in their current
    // order.
    return a->volume.load(std::memory_order_relaxed) > b->volume.load(std::memory_order_relaxed);
}

}  // namespace

// Reserving space keeps typical additions from reallocating while the lock is held.
Mixer::Mixer() { voices_.reserve(64); }

void Mixer::AddVoice(MixerVoice* voice) {
    CriticalSectionScope scope(lock_);
    // inMixer makes a repeated add, or a remove of an absent voice, do nothing.
    if (voice->inMixer) return;
    voice->inMixer = true;
    voices_.push_back(voice);
}

void Mixer::RemoveVoice(MixerVoice* voice) {
    CriticalSectionScope scope(lock_);
    if (!voice->inMixer) return;
    voice->inMixer = false;
    for (size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i] == voice) {
            voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void Mixer::SetVoiceLimit(uint32_t limit) {
    CriticalSectionScope scope(lock_);
    voiceLimit_ = limit;
}

void Mixer::MixVoices(uint32_t frames) {
    // Sorting happens only when there are more voices than the limit. Otherwise every voice is
    // heard, so order does not matter.
    if (voices_.size() > voiceLimit_) {
        // A stable insertion sort: the order repeated adjacent swaps would give, without allocating.
        for (size_t i = 1; i < voices_.size(); ++i) {
            MixerVoice* v = voices_[i];
            size_t j = i;
            while (j > 0 && Before(v, voices_[j - 1])) {
                voices_[j] = voices_[j - 1];
                --j;
            }
            voices_[j] = v;
        }
    }
    // The accumulator only ever grows, so later passes reuse its memory.
    if (accumulator_.size() < frames * 2u) accumulator_.resize(frames * 2u);
    std::memset(accumulator_.data(), 0, frames * 2u * sizeof(int32_t));
    size_t kept = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        MixerVoice* voice = voices_[i];
        // After the sort, the first voiceLimit_ voices are heard.
        if (RunVoice(*voice, accumulator_.data(), frames, i < voiceLimit_)) {
            voices_[kept++] = voice;
        } else {
            // An ended voice is marked not playing and leaves the list with inMixer cleared, so
            // AddVoice can take it back later.
            voice->playing.store(false, std::memory_order_release);
            voice->inMixer = false;
        }
    }
    voices_.resize(kept);
}

void Mixer::MixInto(void* out, uint32_t bytes) {
    // Each output frame is two 16-bit samples, which is 4 bytes.
    uint32_t frames = bytes / 4;
    int16_t* dst = static_cast<int16_t*>(out);
    CriticalSectionScope scope(lock_);
    MixVoices(frames);
    for (uint32_t i = 0; i < frames * 2; ++i) {
        int32_t v = accumulator_[i];
        // Sums outside the 16-bit range are clamped. For example, 40000 becomes 32767.
        dst[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
}

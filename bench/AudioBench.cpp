// The software mixer: one 10 ms chunk of 64 voices, for 22,050 Hz mono sounds (the demo data's
// format, mixed with a step) and 44,100 Hz stereo ones (one to one). The baseline copies the
// same source bytes the voices read with memcpy. "x_realtime" is how many seconds of sound are
// mixed per second of one core: 20 or more keeps the mixer under 5 % of a core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/Mixer.h"
#include "audio/SoundStream.h"

namespace {

constexpr int kVoices = 64;
constexpr uint32_t kChunkFrames = 441;  // 10 ms

std::unique_ptr<SampleBuffer> SineBuffer(uint32_t rate, bool stereo, uint32_t seconds) {
    PcmFormat format;
    format.channels = stereo ? 2 : 1;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    uint32_t samples = rate * seconds * (stereo ? 2u : 1u);
    std::unique_ptr<SampleBuffer> b(SampleBuffer::Make(format, samples * 2));
    int16_t* s = reinterpret_cast<int16_t*>(b->data.get());
    for (uint32_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    return b;
}

void MixVoices(benchmark::State& state, uint32_t rate, bool stereo) {
    std::unique_ptr<SampleBuffer> buffer = SineBuffer(rate, stereo, 2);
    Mixer mixer;
    std::vector<MixerVoice> voices(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        MixerVoice& v = voices[static_cast<size_t>(i)];
        v.buffer = buffer.get();
        v.SetVolumeAndPan(0.2f + 0.01f * i, -1.0f + 2.0f * i / kVoices);
        v.priority.store(static_cast<float>(i % 3));
        v.loopCount = kLoopEndless;
        v.position.store(i * 997 % static_cast<int32_t>(buffer->frames));
        v.playing.store(true);
        mixer.AddVoice(&v);
    }
    mixer.SetVoiceLimit(static_cast<uint32_t>(state.range(0)));
    std::vector<int16_t> out(kChunkFrames * 2);
    for (auto _ : state) {
        mixer.MixInto(out.data(), kChunkFrames * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(0.01 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mix64Voices22kMono(benchmark::State& state) { MixVoices(state, 22050, false); }
void BM_Mix64Voices44kStereo(benchmark::State& state) { MixVoices(state, 44100, true); }

// The baseline: copying the bytes 64 voices read for one chunk (44,100 Hz stereo).
void BM_MemcpyVoiceBytes(benchmark::State& state) {
    const size_t bytes = kChunkFrames * 4;
    std::vector<uint8_t> source(bytes * kVoices, 1), target(bytes * kVoices);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(0.01 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MemcpyVoiceBytes);
BENCHMARK(BM_Mix64Voices22kMono)->Arg(256)->Arg(32);
BENCHMARK(BM_Mix64Voices44kStereo)->Arg(256)->Arg(32);

}  // namespace

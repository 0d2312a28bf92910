// Test support for the audio suites: sine and constant sound files written with zvgen's writers,
// and a one-shot handle that counts its calls.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "zvgen/OggWriter.h"
#include "zvgen/WavWriter.h"

namespace zvtest {

// A sine of whole periods: frequency = rate / period, peak exactly amplitude at a quarter period.
inline std::vector<int16_t> SinePcm(int period, int amplitude, int frames, int channels = 1) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        double s = std::sin(2.0 * 3.14159265358979323846 * (i % period) / period);
        for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lrint(s * amplitude));
    }
    return pcm;
}

inline bool WriteSineWav(const std::string& path, int period, int amplitude, int frames, int rate = 44100) {
    return WriteWav16(SharedName(path.c_str()), SinePcm(period, amplitude, frames), 1, rate);
}

inline bool WriteConstantWav(const std::string& path, int16_t value, int frames, int rate = 44100, int channels = 1) {
    return WriteWav16(SharedName(path.c_str()), std::vector<int16_t>(static_cast<size_t>(frames) * channels, value),
                      channels, rate);
}

class CountingHandle : public SoundHandle {
public:
    void OnFinished() override { finished.fetch_add(1); }
    std::atomic<int> finished{0};
};

}  // namespace zvtest

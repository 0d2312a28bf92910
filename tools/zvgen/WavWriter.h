// The writer of PCM WAVE files as the engine reads them: "RIFF", "WAVE", a 16-byte "fmt " block
// and the "data" chunk right after it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"

// Writes 16-bit samples (interleaved when stereo). False when the file cannot be written.
bool WriteWav16(const SharedName& path, const std::vector<int16_t>& samples, int channels, int sampleRate);
// Writes raw PCM bytes with the given format fields, for any bit depth.
bool WriteWavBytes(const SharedName& path, const std::vector<uint8_t>& data, int channels, int sampleRate,
                   int bitsPerSample);

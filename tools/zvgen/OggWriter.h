// The writer of Ogg Vorbis files (libvorbisenc), for the music and for the reader's fixtures.
#pragma once

#include <vector>

#include "core/SharedName.h"

// Encodes float samples in [-1, 1] (interleaved when stereo) at the given VBR quality (-0.1 to 1).
// False when the encoder refuses the format or the file cannot be written.
bool WriteOgg(const SharedName& path, const std::vector<float>& samples, int channels, int sampleRate, float quality);

// The demo's intro movie "Intro.AVI": a chopper crossing a dusk landscape of hills and a town,
// then the title, drawn frame by frame by our own code and encoded with libavcodec (MPEG-4 part 2
// video and 16-bit PCM sound in an AVI file), with a synthesised rotor sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvgen {

constexpr int kIntroWidth = 480;
constexpr int kIntroHeight = 360;
constexpr int kIntroFramesPerSecond = 25;
constexpr int kIntroFrameCount = 150;
constexpr int kIntroSampleRate = 44100;

// One frame of the animation, 0xAARRGGBB, rows from the top.
std::vector<uint32_t> DrawIntroFrame(int frame);
// The whole sound track, interleaved stereo.
std::vector<int16_t> SynthesiseIntroSound();

// Writes the movie to a disk path; false with a message on failure.
bool WriteIntroMovie(const std::string& path, std::string* error);

}  // namespace zvgen

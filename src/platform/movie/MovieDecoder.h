// Decoding of a movie file (any container and codecs the system's libavformat and libavcodec
// read, the demo's AVI among them) into pictures of 32-bit BGRA pixels and sound of 16-bit stereo
// samples at 44,100 Hz, in the file's order. It knows nothing of windows or sound devices, so a
// fuzzer and a test can drive it with bytes alone; the player (Movie.cpp) shows what it gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::movie {

struct MoviePicture {
    int width = 0;
    int height = 0;
    double time = 0.0;            // seconds from the start
    std::vector<uint32_t> pixels;  // rows from the top, 0xAARRGGBB
};

class MovieDecoder {
public:
    static constexpr int kSampleRate = 44100;

    ~MovieDecoder();

    // Null when the file cannot be read or holds no video stream that can be decoded.
    static std::unique_ptr<MovieDecoder> OpenFile(const std::string& diskPath);
    // The same from bytes in memory (copied).
    static std::unique_ptr<MovieDecoder> OpenBytes(const uint8_t* data, size_t size);

    // Decodes up to the next picture; sound decoded on the way is appended to *sound (interleaved
    // left/right) when sound is not null. False at the end of the movie or on a fault that ends it.
    bool NextPicture(MoviePicture* picture, std::vector<int16_t>* sound);

    bool HasSound() const;

private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace plat::movie

// libFuzzer target for the movie decoder: any bytes are refused or decoded into pictures whose
// pixel arrays match their sizes, and decoding ends. Longer runs start best from the demo movie:
//   ./MovieFuzz -max_len=3000000 corpus/   (with build/data/Intro.AVI copied into corpus/)
#include <cstddef>
#include <cstdint>

#include "platform/movie/MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoder = plat::movie::MovieDecoder::OpenBytes(data, size);
    if (!decoder) return 0;
    plat::movie::MoviePicture picture;
    std::vector<int16_t> sound;
    for (int i = 0; i < 500 && decoder->NextPicture(&picture, &sound); ++i) {
        if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) __builtin_trap();
        sound.clear();
    }
    return 0;
}

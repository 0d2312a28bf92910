// The demo intro movie through the movie decoder: what zvgen draws and synthesises comes back as
// pictures (within the video codec's loss) at their times and as sound of the right length, and
// damaged copies of the file are refused or decoded without a fault. The player around the decoder
// keeps to the time its caller gives each wait, even when its pictures are late.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestSupport.h"
#include "platform/movie/Movie.h"
#include "platform/movie/MovieDecoder.h"
#include "zvgen/DemoIntroMovie.h"

namespace {

using plat::movie::MovieDecoder;
using plat::movie::MoviePicture;

std::vector<uint8_t> ReadDemoMovie() {
    std::ifstream in(std::filesystem::path(ZV_DATA_DIR) / "Intro.AVI", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The mean difference per colour channel, 0..255.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
        }
    }
    return sum / (a.size() * 3.0);
}

TEST(IntroMovie, PicturesAndSoundComeBackAtTheirTimes) {
    std::vector<uint8_t> file = ReadDemoMovie();
    ASSERT_FALSE(file.empty()) << "the build generates Intro.AVI into the data folder";
    auto decoder = MovieDecoder::OpenBytes(file.data(), file.size());
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->HasSound());

    MoviePicture picture;
    std::vector<int16_t> sound;
    int count = 0;
    while (decoder->NextPicture(&picture, &sound)) {
        ASSERT_EQ(picture.width, zvgen::kIntroWidth);
        ASSERT_EQ(picture.height, zvgen::kIntroHeight);
        EXPECT_NEAR(picture.time, static_cast<double>(count) / zvgen::kIntroFramesPerSecond, 1e-6);
        if (count == 75 || count == 130) {
            // The drawn frame, through MPEG-4 and back: close on average, so orientation and
            // channel order are right (a flipped or red/blue-swapped picture is far off).
            std::vector<uint32_t> drawn = zvgen::DrawIntroFrame(count);
            EXPECT_LT(MeanDifference(picture.pixels, drawn), 6.0) << "frame " << count;
        }
        ++count;
    }
    EXPECT_EQ(count, zvgen::kIntroFrameCount);
    std::vector<int16_t> expected = zvgen::SynthesiseIntroSound();
    ASSERT_EQ(sound.size(), expected.size());
    // PCM at the same rate comes back sample for sample.
    for (size_t i = 0; i < sound.size(); i += 997) ASSERT_EQ(sound[i], expected[i]) << i;
}

TEST(IntroMovie, DamagedCopiesAreRefusedOrDecodedWithoutAFault) {
    std::vector<uint8_t> file = ReadDemoMovie();
    ASSERT_FALSE(file.empty());
    uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int copy = 0; copy < 24; ++copy) {
        std::vector<uint8_t> damaged = file;
        if (copy % 3 == 0) {
            damaged.resize(next() % damaged.size());  // cut short anywhere
        } else {
            int flips = copy % 3 == 1 ? 16 : 400;  // a few bytes, or many, changed anywhere
            for (int i = 0; i < flips; ++i) damaged[next() % damaged.size()] = static_cast<uint8_t>(next());
        }
        auto decoder = MovieDecoder::OpenBytes(damaged.data(), damaged.size());
        if (!decoder) continue;
        MoviePicture picture;
        std::vector<int16_t> sound;
        int pictures = 0;
        while (pictures < 400 && decoder->NextPicture(&picture, &sound)) {
            ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * picture.height);
            ++pictures;
        }
        EXPECT_LT(pictures, 400) << "copy " << copy << " never ends";
    }
    const uint8_t garbage[] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 'V', 'I', ' '};
    EXPECT_EQ(MovieDecoder::OpenBytes(garbage, sizeof(garbage)), nullptr);
    EXPECT_EQ(MovieDecoder::OpenBytes(garbage, 0), nullptr);
}

// The intro's caller waits at most 100 ms at a time and pumps the window's messages in between,
// where it sees the key that stops the movie. A player that has fallen behind its pictures (a slow
// or busy machine) must still return when a wait's time is up, one late picture at a time, instead
// of showing the rest of the movie in one wait.
TEST(IntroMovie, APlayerBehindItsPicturesStillReturnsWhenAWaitIsOver) {
    zvtest::TestClockScope time;
    plat::TestClock& clock = time.clock;
    auto graph = plat::movie::CreateFilterGraph();
    ASSERT_EQ(graph->RenderFile(ZV_DATA_DIR "/Intro.AVI"), plat::movie::MovieResult::Ok);
    plat::movie::MediaEvent* events = graph->QueryMediaEvent();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(graph->QueryMediaControl()->Run(), plat::movie::MovieResult::Ok);

    // The whole movie's time has passed before the first wait: every picture is late.
    clock.counter = 10 * clock.frequency;
    int32_t code = 0;
    int waits = 0;
    while (events->WaitForCompletion(0, &code) != plat::movie::MovieResult::Ok && waits <= zvgen::kIntroFrameCount) {
        ++waits;
    }
    EXPECT_EQ(code, plat::movie::kEventComplete);
    EXPECT_EQ(waits, zvgen::kIntroFrameCount) << "each wait shows one late picture and returns";
}

}  // namespace

// The software mixer on its own: gains from volume and pan, resampling by whole frames, the end
// of finite plays (and the lowest sample rate the readers accept, so that every play ends), the
// voice limit, clipping and the safe handling of odd buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "audio/Mixer.h"
#include "audio/SoundStream.h"

namespace {

// A buffer holding the given 16-bit samples (interleaved when stereo).
std::unique_ptr<SampleBuffer> Buffer16(const std::vector<int16_t>& samples, uint32_t rate, bool stereo = false) {
    PcmFormat format;
    format.channels = stereo ? 2 : 1;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    // SampleBuffer::Make is given a size in bytes, two per 16-bit sample, so a stereo list of four
    // samples is 8 bytes holding two frames.
    std::unique_ptr<SampleBuffer> b(SampleBuffer::Make(format, static_cast<uint32_t>(samples.size() * 2)));
    // The copy is skipped for an empty list, so the zero-frame buffer in
    // ABufferWithoutFramesEndsItsVoice is made without touching its data.
    if (!samples.empty()) std::memcpy(b->data.get(), samples.data(), samples.size() * 2);
    return b;
}

std::vector<int16_t> Ramp(int n) {
    std::vector<int16_t> r(static_cast<size_t>(n));
    // Frame k holds (k + 1) * 100, so every frame is non-zero and an output sample names the frame
    // it came from: 300 is frame 2, and 0 can only be silence.
    for (int i = 0; i < n; ++i) r[static_cast<size_t>(i)] = static_cast<int16_t>((i + 1) * 100);
    return r;
}

// Mixes frames output frames and returns them as left/right pairs.
std::vector<int16_t> Mix(Mixer& mixer, uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    // MixInto takes a byte count: each output frame is a left and a right 16-bit sample, so 16
    // frames are 64 bytes.
    mixer.MixInto(out.data(), frames * 4);
    return out;
}

// The default of one loop is a single play; the tests pass kLoopEndless where the voice must not
// end during the mix.
void Start(Mixer& mixer, MixerVoice& voice, SampleBuffer* buffer, float volume, float pan, uint32_t loops = 1) {
    voice.buffer = buffer;
    voice.SetVolumeAndPan(volume, pan);
    voice.loopCount = loops;
    // The voice's buffer, gains and loop count are all set before it is marked playing and handed
    // to the mixer.
    voice.playing.store(true);
    mixer.AddVoice(&voice);
}

struct GainCase {
    float volume, pan;
    double left, right;  // the expected share of the sample on each side
};

TEST(MixerTest, VolumeAndPanSetTheShareOfEachSide) {
    // Pan lowers only the far side: pan 0.5 halves the left, and volume 0.8 at pan -0.25 gives the
    // right 0.8 * (1 - 0.25) = 0.6.
    const GainCase cases[] = {
        {1.0f, 0.0f, 1.0, 1.0},    {0.5f, 0.0f, 0.5, 0.5},   {1.0f, 0.5f, 0.5, 1.0},
        {0.5f, 0.5f, 0.25, 0.5},   {1.0f, -1.0f, 1.0, 0.0},  {0.8f, -0.25f, 0.8, 0.6},
    };
    auto buffer = Buffer16(std::vector<int16_t>(64, 20000), 44100);
    for (const GainCase& c : cases) {
        Mixer mixer;
        MixerVoice voice;
        Start(mixer, voice, buffer.get(), c.volume, c.pan, kLoopEndless);
        std::vector<int16_t> out = Mix(mixer, 16);
        // Gains are truncated to 1/65535 steps and each product is truncated: at most 2 below.
        EXPECT_NEAR(out[0], 20000 * c.left, 2.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], 20000 * c.right, 2.0) << c.volume << " " << c.pan;
        // The result may fall short of the exact product but never exceed it, since both steps
        // truncate.
        EXPECT_LE(out[0], 20000 * c.left + 1e-9);
    }
}

TEST(MixerTest, StereoBuffersKeepTheirSidesAndMonoFeedsBoth) {
    auto stereo = Buffer16({1000, -3000, 1000, -3000}, 44100, true);
    auto mono = Buffer16({500, 500}, 44100);
    Mixer mixer;
    MixerVoice a, b;
    Start(mixer, a, stereo.get(), 1.0f, 0.0f, kLoopEndless);
    Start(mixer, b, mono.get(), 1.0f, 0.0f, kLoopEndless);
    // Both voices add up in each frame: left is 1000 + 500 = 1500 and right is -3000 + 500 =
    // -2500, repeated as each endless buffer wraps.
    std::vector<int16_t> out = Mix(mixer, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i * 2], 1500);
        EXPECT_EQ(out[i * 2 + 1], -2500);
    }
}

TEST(MixerTest, AHalfRateSoundPlaysEachFrameTwice) {
    auto buffer = Buffer16(Ramp(8), 22050);
    Mixer mixer;
    MixerVoice voice;
    Start(mixer, voice, buffer.get(), 1.0f, 0.0f);
    std::vector<int16_t> out = Mix(mixer, 10);
    // At 22050 Hz each output frame i reads source frame i / 2, so 10 output frames consume source
    // frames 0 to 4 and leave the position at 5.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i * 2], (i / 2 + 1) * 100) << i;
    EXPECT_EQ(voice.position.load(), 5);
    // The next chunk runs past the end of the 8 frames: the single play ends there.
    out = Mix(mixer, 10);
    // Frames 5, 6 and 7 give 600, 700 and 800, each twice, which fills six outputs; the other four
    // are silent.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i * 2], (i / 2 + 6) * 100) << i;
    for (int i = 6; i < 10; ++i) EXPECT_EQ(out[i * 2], 0) << i;
    EXPECT_FALSE(voice.playing.load());
    EXPECT_EQ(mixer.VoiceCount(), 0u);
}

TEST(MixerTest, PitchChangesTheStepAndLoopsWrapAround) {
    auto buffer = Buffer16(Ramp(5), 22050);
    Mixer mixer;
    MixerVoice voice;
    // A factor of 2 doubles the step, so the 22050 Hz buffer advances one frame per output frame
    // and wraps every 5: output 7 reads frame 2, which is 300.
    voice.rateFactor.store(2.0f);  // 44100 frames a second: one to one
    Start(mixer, voice, buffer.get(), 1.0f, 0.0f, kLoopEndless);
    std::vector<int16_t> out = Mix(mixer, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i * 2], (i % 5 + 1) * 100) << i;
    EXPECT_TRUE(voice.playing.load());
}

TEST(MixerTest, AFractionalStepKeepsItsPhaseAcrossEachWrap) {
    // 1.5 frames a step over four frames: the wrapped frames are those of one long play.
    auto buffer = Buffer16(Ramp(4), 66150);
    Mixer mixer;
    MixerVoice voice;
    Start(mixer, voice, buffer.get(), 1.0f, 0.0f, kLoopEndless);
    std::vector<int16_t> out = Mix(mixer, 16);
    // 66150 / 44100 is a step of 1.5: output 5 reads frame 7.5 truncated to 7, which wraps to
    // frame 3, which is 400, as one unbroken play would give.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i * 2], (i * 3 / 2 % 4 + 1) * 100) << i;
}

TEST(MixerTest, AFinitePlayEndsAfterItsLoops) {
    auto buffer = Buffer16(Ramp(4), 44100);
    Mixer mixer;
    MixerVoice voice;
    Start(mixer, voice, buffer.get(), 1.0f, 0.0f, 2);
    std::vector<int16_t> out = Mix(mixer, 12);
    // Two loops of four frames fill eight outputs; the play then ends and the rest of the chunk is
    // silent.
    const int expected[12] = {100, 200, 300, 400, 100, 200, 300, 400, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i * 2], expected[i]) << i;
    EXPECT_FALSE(voice.playing.load());
    // A finished voice is left at position 0.
    EXPECT_EQ(voice.position.load(), 0);
}

TEST(MixerTest, EveryPlayTheReadersAcceptEndsAndRatesTooLowForThatAreRefused) {
    const uint32_t lowest = Mixer::kLowestSampleRate;
    // One below the lowest rate, a whole pass of the mixer thread moves a voice on by no frame.
    {
        auto stuck = Buffer16(Ramp(4), lowest - 1);
        Mixer mixer;
        MixerVoice voice;
        Start(mixer, voice, stuck.get(), 1.0f, 0.0f);
        // A full pass is the most the mixer thread ever mixes at once, so a voice that does not
        // move within it would never end.
        Mix(mixer, Mixer::kPassFrames);
        EXPECT_EQ(voice.position.load(), 0);
        EXPECT_TRUE(voice.playing.load());
    }

    constexpr const char* kWavRefusal = "%s has an invalid header";
    constexpr const char* kOggRefusal = "OGGLOADER: %s is not a valid OGG file";
    struct Case {
        const char* file;
        uint32_t rate;
        // Each refusal text is a format string with the file's path put in by snprintf below, so
        // the test compares the exact logged line.
        const char* refusal;  // the line logged, or null when the file is read
    };
    const Case cases[] = {
        {"below.wav", lowest - 1, kWavRefusal}, {"one.wav", 1, kWavRefusal},
        {"lowest.wav", lowest, nullptr},        {"above.wav", lowest + 1, nullptr},
        {"below.ogg", lowest - 1, kOggRefusal}, {"lowest.ogg", lowest, nullptr},
    };
    zvtest::TempDir dir;
    WavLoader wavLoader;
    OggLoader oggLoader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        const bool ogg = std::strstr(c.file, ".ogg") != nullptr;
        const int frames = 10;
        ASSERT_TRUE(ogg ? WriteOgg(SharedName(path.c_str()), std::vector<float>(frames, 0.25f), 1,
                                   static_cast<int>(c.rate), 0.3f)
                        : WriteWav16(SharedName(path.c_str()), std::vector<int16_t>(frames, 1000), 1,
                                     static_cast<int>(c.rate)));
        // The capture collects what the loader logs while the stream is opened, so a refused file
        // is checked against a single expected line.
        zvtest::LogCapture log(0);
        std::unique_ptr<SoundStream> stream(ogg ? oggLoader.Load(SharedName(path.c_str()))
                                                : wavLoader.Load(SharedName(path.c_str())));
        if (c.refusal != nullptr) {
            EXPECT_EQ(stream, nullptr);
            char line[512];
            std::snprintf(line, sizeof line, c.refusal, path.c_str());
            EXPECT_EQ(log.Lines(), std::vector<std::string>{line});
            continue;
        }
        ASSERT_NE(stream, nullptr);
        std::unique_ptr<SampleBuffer> buffer(DecodeWholeStream(*stream));
        ASSERT_EQ(buffer->frames, static_cast<uint32_t>(frames));
        // The play lasts frames / rate seconds: it ends in the pass that holds the first output
        // frame after that.
        const uint64_t outputFrames = uint64_t{frames} * Mixer::kSampleRate / c.rate;
        const int endPass = static_cast<int>(outputFrames / Mixer::kPassFrames) + 1;
        Mixer mixer;
        MixerVoice voice;
        Start(mixer, voice, buffer.get(), 1.0f, 0.0f);
        int passes = 0;
        // The 2 * frames bound keeps a voice that never ends from hanging the test; the loop then
        // fails on the checks that follow.
        while (voice.playing.load() && passes < 2 * frames) {
            Mix(mixer, Mixer::kPassFrames);
            ++passes;
        }
        EXPECT_FALSE(voice.playing.load());
        EXPECT_EQ(passes, endPass);
    }
}

TEST(MixerTest, VoicesBeyondTheLimitAdvanceSilentlyAndFinishOnTime) {
    // 20 voices of 1000 frames; the four of lowest priority are not heard but keep time.
    auto buffer = Buffer16(std::vector<int16_t>(1000, 100), 44100);
    Mixer mixer;
    // Only 16 of the 20 voices are heard; the four with priority 0 are the ones left out.
    mixer.SetVoiceLimit(16);
    MixerVoice voices[20];
    for (int i = 0; i < 20; ++i) {
        voices[i].priority.store(i < 4 ? 0.0f : 1.0f);
        Start(mixer, voices[i], buffer.get(), 1.0f, 0.0f);
    }
    std::vector<int16_t> out = Mix(mixer, 441);
    // Sixteen heard voices of 100 each give 1600 in the first frame.
    EXPECT_EQ(out[0], 1600);
    // Every voice has moved 441 frames, the silent ones included, so all stay in step.
    for (MixerVoice& v : voices) EXPECT_EQ(v.position.load(), 441);
    Mix(mixer, 441);
    // Three chunks are 1323 frames, past the 1000 frames of every buffer, so every voice has
    // ended.
    Mix(mixer, 441);  // 1323 frames: every play has ended in this chunk
    for (MixerVoice& v : voices) EXPECT_FALSE(v.playing.load());
    EXPECT_EQ(mixer.VoiceCount(), 0u);
}

TEST(MixerTest, EqualPrioritiesAreDecidedByVolume) {
    auto buffer = Buffer16(std::vector<int16_t>(100, 1000), 44100);
    Mixer mixer;
    mixer.SetVoiceLimit(1);
    MixerVoice quiet, loud;
    Start(mixer, quiet, buffer.get(), 0.25f, 0.0f, kLoopEndless);
    Start(mixer, loud, buffer.get(), 0.75f, 0.0f, kLoopEndless);
    // Both voices have the same priority, so with room for one voice the louder is heard: 1000 *
    // 0.75 = 750.
    EXPECT_NEAR(Mix(mixer, 4)[0], 750, 1);
}

TEST(MixerTest, SumsBeyondSixteenBitsAreClippedNotWrapped) {
    auto up = Buffer16(std::vector<int16_t>(16, 20000), 44100);
    // This stereo buffer of 16 samples is 8 frames, and the pan of -1 sends both of its voices to
    // the left only.
    auto down = Buffer16(std::vector<int16_t>(16, -20000), 44100, true);
    Mixer mixer;
    MixerVoice v[4];
    Start(mixer, v[0], up.get(), 1.0f, 1.0f, kLoopEndless);    // right only
    Start(mixer, v[1], up.get(), 1.0f, 1.0f, kLoopEndless);
    Start(mixer, v[2], down.get(), 1.0f, -1.0f, kLoopEndless);  // left only
    Start(mixer, v[3], down.get(), 1.0f, -1.0f, kLoopEndless);
    std::vector<int16_t> out = Mix(mixer, 4);
    // The two left voices sum to -40000 and the two right voices to 40000; each sum is clamped to
    // the 16-bit range rather than wrapped.
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32767);
}

TEST(MixerTest, EightBitSoundsAreMixedAroundTheirMiddle) {
    PcmFormat format;
    format.channels = 1;
    format.samplesPerSec = 44100;
    format.bitsPerSample = 8;
    std::unique_ptr<SampleBuffer> buffer(SampleBuffer::Make(format, 3));
    // 8-bit samples are unsigned around 128: 255 becomes 127 * 256, 128 becomes 0 and 0 becomes
    // -128 * 256.
    const uint8_t bytes[3] = {255, 128, 0};
    std::memcpy(buffer->data.get(), bytes, 3);
    Mixer mixer;
    MixerVoice voice;
    Start(mixer, voice, buffer.get(), 1.0f, 0.0f, kLoopEndless);
    std::vector<int16_t> out = Mix(mixer, 3);
    EXPECT_EQ(out[0], 127 * 256);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], -128 * 256);
}

TEST(MixerTest, ABufferWithoutFramesEndsItsVoice) {
    auto empty = Buffer16({}, 44100);
    // Volume 0 is tried as well because it makes a silent voice, which must still end on a buffer
    // with no frames, just as an audible one does.
    for (float volume : {1.0f, 0.0f}) {
        Mixer mixer;
        MixerVoice voice;
        Start(mixer, voice, empty.get(), volume, 0.0f, kLoopEndless);
        std::vector<int16_t> out = Mix(mixer, 64);
        // An endless loop over zero frames could never finish, so the voice must be ended and
        // removed in the first mix.
        EXPECT_EQ(out[0], 0);
        EXPECT_FALSE(voice.playing.load()) << volume;
        EXPECT_EQ(mixer.VoiceCount(), 0u);
    }
}

TEST(MixerTest, ASilentVoiceKeepsTimeAcrossLoops) {
    auto buffer = Buffer16(Ramp(100), 44100);
    Mixer mixer;
    MixerVoice endless, twice;
    Start(mixer, endless, buffer.get(), 0.0f, 0.0f, kLoopEndless);
    Start(mixer, twice, buffer.get(), 0.0f, 0.0f, 2);
    // Volume 0 voices still advance: 150 frames over a 100-frame buffer wraps once and leaves both
    // at position 50, and the twice-played voice is in its second play.
    Mix(mixer, 150);
    EXPECT_EQ(endless.position.load(), 50);
    EXPECT_EQ(twice.position.load(), 50);
    EXPECT_TRUE(twice.playing.load());
    // After 300 frames the voice that plays twice ended at frame 200, and the endless one is at
    // 300 mod 100 = 0.
    Mix(mixer, 150);
    EXPECT_FALSE(twice.playing.load());
    EXPECT_TRUE(endless.playing.load());
    EXPECT_EQ(endless.position.load(), 0);
}

}  // namespace

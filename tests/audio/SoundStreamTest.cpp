// WAV and Ogg Vorbis streams: header checks and the layouts the mixer plays, looping reads, the
// Ogg length, and choosing the loader by extension.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "AudioFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "audio/DS8Audio.h"
#include "audio/OggStream.h"
#include "audio/SoundStream.h"
#include "audio/WavStream.h"

namespace {

using zvtest::LogCapture;
using zvtest::TempDir;

// The bytes of a valid WAV (16-bit mono unless told) with the given data bytes.
std::string WavBytes(const std::string& data, int rate = 22050, int channels = 1, int bits = 16) {
    // Writes a real file through the fixture writer and hands back its raw bytes, so each header
    // case below can edit a well-formed file at fixed offsets rather than build one by hand.
    TempDir dir(false);
    std::vector<uint8_t> bytes(data.begin(), data.end());
    EXPECT_TRUE(WriteWavBytes(SharedName((dir / "x.wav").c_str()), bytes, channels, rate, bits));
    return zvtest::ReadFile(dir / "x.wav");
}

// One refused header: name becomes the test's suffix, make builds the file's bytes, and message is
// the single log line expected after the path and a space.
struct HeaderCase {
    const char* name;
    std::string (*make)();
    const char* message;  // after the file name
};

// Bytes 0 to 3 carry the RIFF mark; the rest of the file stays intact, so only that check can
// fail.
std::string NotRiff() { return "RIFX" + WavBytes("abcd").substr(4); }
// Bytes 8 to 11 name the form type that follows the RIFF size.
std::string OtherForm() { std::string b = WavBytes("abcd"); return b.replace(8, 4, "AVI "); }
// Bytes 12 to 15 are the id of the first chunk, which the loader expects to be the format chunk.
std::string NoFmt() { std::string b = WavBytes("abcd"); return b.replace(12, 4, "LIST"); }
std::string ExtensibleFmt() {
    // An 18-byte format block (with its extension size) in front of the data chunk.
    std::string b = WavBytes("abcd");
    // Bytes 20 to 35 are the 16-byte format body; two zero bytes are added as an empty
    // extension-size field.
    std::string fmt = b.substr(20, 16) + std::string(2, '\0');
    std::string size = std::string("\x12\0\0\0", 4);
    // Keeps bytes 0 to 15 (RIFF header and format id), puts in the new chunk size, then the 18
    // bytes, then everything from offset 36 onward, which is the data chunk. The loader still
    // refuses it, so it takes only a 16-byte format block.
    return b.substr(0, 16) + size + fmt + b.substr(36);
}
// A sample rate of zero, with the rest of the header valid.
std::string NoSampleRate() { return WavBytes("abcd", 0); }
// Byte 20 is the low byte of the format tag; changing it leaves the rest of the header valid.
std::string FloatFmt() { std::string b = WavBytes("abcd"); b[20] = 3; return b; }
std::string ChunkBeforeData() {
    std::string b = WavBytes("abcd");
    // Inserts a LIST chunk of size 4 holding "INFO" between the format and data chunks; the
    // expected "has no data" shows the loader wants the data chunk straight after the format
    // chunk.
    return b.substr(0, 36) + "LIST" + std::string("\x04\0\0\0", 4) + "INFO" + b.substr(36);
}
// The first 38 bytes end two bytes into the data chunk's size field, which follows the "data" id
// at offset 36.
std::string CutInHeader() { return WavBytes("abcd").substr(0, 38); }
std::string Empty() { return ""; }

const HeaderCase kHeaderCases[] = {
    {"NotRiff", NotRiff, "is not an audiofile"},
    {"EmptyFile", Empty, "is not an audiofile"},
    {"OtherFormType", OtherForm, "is not a wave file"},
    {"NoFormatBlock", NoFmt, "has no header"},
    {"EighteenByteFormatBlock", ExtensibleFmt, "has an invalid header"},
    {"NoSampleRate", NoSampleRate, "has an invalid header"},
    {"FloatSamples", FloatFmt, "doesn't have PCM encoding"},
    {"ChunkBetweenFormatAndData", ChunkBeforeData, "has no data"},
    {"FileEndsInTheHeader", CutInHeader, "has no data"},
};

class WavHeaderTest : public testing::TestWithParam<HeaderCase> {};

// Each case must come back null and log exactly one line, so a second warning or a different
// wording fails the test.
TEST_P(WavHeaderTest, IsRefusedWithItsLine) {
    TempDir dir;
    std::string path = dir / "bad.wav";
    zvtest::WriteFile(path, GetParam().make());
    LogCapture log(0);
    WavLoader loader;
    EXPECT_EQ(loader.Load(SharedName(path.c_str())), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{path + " " + GetParam().message});
}

// The name generator turns each case's name field into the parameter's test name.
INSTANTIATE_TEST_SUITE_P(Wav, WavHeaderTest, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// Every rejected layout logs the same "invalid header" line as a malformed header does.
TEST(WavStreamTest, OnlyMonoOrStereoAt8Or16BitsIsTaken) {
    // The mixer's frames are mono or stereo samples of 8 or 16 bits: any other layout would be
    // heard as noise, at the wrong length.
    struct Case {
        int channels;
        int bits;
        int rate;
        bool taken;
    };
    const Case cases[] = {
        {6, 24, 192000, false}, {3, 16, 22050, false}, {1, 32, 22050, false},
        {2, 12, 22050, false},  {0, 16, 22050, false}, {1, 8, 11025, true},
        {2, 16, 44100, true},   {2, 8, 22050, true},   {1, 16, 22050, true},
    };
    TempDir dir;
    const std::string path = dir / "layout.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        // 1152 data bytes are used for every layout; an accepted stream must report all of them as
        // its data size.
        zvtest::WriteFile(path, WavBytes(std::string(1152, 'a'), c.rate, c.channels, c.bits));
        // A fresh capture on each pass, so each case's lines are checked on their own.
        LogCapture log(0);
        WavLoader loader;
        std::unique_ptr<SoundStream> stream(loader.Load(SharedName(path.c_str())));
        if (!c.taken) {
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(log.Lines(), std::vector<std::string>{path + " has an invalid header"});
            continue;
        }
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(stream->Format().channels, c.channels);
        EXPECT_EQ(stream->Format().bitsPerSample, c.bits);
        EXPECT_EQ(stream->Format().samplesPerSec, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(stream->DataSize(), 1152u);
    }
}

// 300 stereo 16-bit samples make 600 data bytes; 32000 Hz times a 4-byte block gives 128000 bytes
// per second.
TEST(WavStreamTest, ReadsTheFormatAndTrustsTheDataSizeOnlyAsFarAsTheFileReaches) {
    TempDir dir;
    ASSERT_TRUE(WriteWav16(SharedName((dir / "s.wav").c_str()), std::vector<int16_t>(300, 7), 2, 32000));
    WavStream stream;
    ASSERT_TRUE(stream.Open(SharedName((dir / "s.wav").c_str())));
    EXPECT_EQ(stream.Format().channels, 2);
    EXPECT_EQ(stream.Format().samplesPerSec, 32000u);
    EXPECT_EQ(stream.Format().avgBytesPerSec, 128000u);
    EXPECT_EQ(stream.Format().blockAlign, 4);
    EXPECT_EQ(stream.Format().bitsPerSample, 16);
    EXPECT_EQ(stream.DataSize(), 600u);
    // A freshly opened WAV stream loops.
    EXPECT_TRUE(stream.Loops());

    // A data chunk that claims a gigabyte in a small file.
    std::string bytes = zvtest::ReadFile(dir / "s.wav");
    // Offset 40 is the data chunk's size field in the 44-byte header these writers produce; only
    // that size is changed.
    std::memcpy(&bytes[40], "\x00\x00\x00\x40", 4);
    zvtest::WriteFile(dir / "big.wav", bytes);
    WavStream big;
    ASSERT_TRUE(big.Open(SharedName((dir / "big.wav").c_str())));
    // The size is cut down to the 600 bytes that really follow the header.
    EXPECT_EQ(big.DataSize(), 600u);
}

TEST(WavStreamTest, AReadAcrossTheEndContinuesFromTheStart) {
    TempDir dir;
    std::string data(4000, '\0');
    // The i / 256 term stops the pattern from repeating every 256 bytes, so a read from the wrong
    // position cannot match by chance.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
    zvtest::WriteFile(dir / "d.wav", WavBytes(data));
    WavStream stream;
    ASSERT_TRUE(stream.Open(SharedName((dir / "d.wav").c_str())));
    std::string skipped(3000, '\0');
    // Leaves the read position 1000 bytes before the end of the 4000 data bytes.
    ASSERT_EQ(stream.Read(skipped.data(), 3000), 3000);

    std::string got(3000, '\0');
    EXPECT_EQ(stream.Read(got.data(), 3000), 3000);
    // The 1000 bytes left before the end, then the first 2000 from the start after wrapping.
    EXPECT_EQ(got, data.substr(3000, 1000) + data.substr(0, 2000));
    // Reads far longer than the data keep wrapping.
    std::string many(10000, '\0');
    EXPECT_EQ(stream.Read(many.data(), 10000), 10000);
    // The previous read ended at offset 2000, so this one starts there, runs to the end, and then
    // repeats the whole data from offset 0.
    EXPECT_EQ(many.substr(0, 2000), data.substr(2000, 2000));
    EXPECT_EQ(many.substr(2000, 4000), data);
}

TEST(WavStreamTest, AnEmptyLoopingStreamDeliversNothingInsteadOfLoopingForEver) {
    TempDir dir;
    zvtest::WriteFile(dir / "e.wav", WavBytes(""));
    WavStream stream;
    ASSERT_TRUE(stream.Open(SharedName((dir / "e.wav").c_str())));
    std::string got(100, 'x');
    // With no data there is nothing to wrap back to: the read returns 0 and fills the buffer with
    // zeros instead of leaving the 'x' bytes.
    EXPECT_EQ(stream.Read(got.data(), 100), 0);
    EXPECT_EQ(got, std::string(100, '\0'));
}

TEST(OggStreamTest, ReportsItsLengthAndDecodesWhatWasEncoded) {
    TempDir dir;
    // 2.5 s of a 441 Hz sine, mono 22050 Hz.
    std::vector<float> samples(55125);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * i / 22050.0));
    ASSERT_TRUE(WriteOgg(SharedName((dir / "m.ogg").c_str()), samples, 1, 22050, 0.5f));
    OggStream stream;
    ASSERT_TRUE(stream.Open(SharedName((dir / "m.ogg").c_str())));
    EXPECT_EQ(stream.Format().channels, 1);
    EXPECT_EQ(stream.Format().samplesPerSec, 22050u);
    EXPECT_EQ(stream.Format().avgBytesPerSec, 44100u);
    EXPECT_EQ(stream.Format().blockAlign, 2);
    // 55125 mono 16-bit frames give 110250 bytes, and 22050 Hz times 2 bytes gives 44100 bytes per
    // second.
    EXPECT_EQ(stream.DataSize(), 110250u);

    SampleBuffer* buffer = DecodeWholeStream(stream);
    ASSERT_EQ(buffer->frames, 55125u);
    const int16_t* pcm = reinterpret_cast<const int16_t*>(buffer->data.get());
    double error = 0.0;
    // Converts each decoded sample to the float range by dividing by 32768 and compares only
    // samples 5000 to 49999, leaving out both ends of the sound.
    for (size_t i = 5000; i < 50000; ++i) error = std::max(error, std::fabs(pcm[i] / 32768.0 - samples[i]));
    EXPECT_LT(error, 0.05);
    delete buffer;
}

TEST(OggStreamTest, MalformedFilesAreRefused) {
    TempDir dir;
    std::vector<float> samples(22050, 0.25f);
    ASSERT_TRUE(WriteOgg(SharedName((dir / "good.ogg").c_str()), samples, 2, 22050, 0.3f));
    std::string good = zvtest::ReadFile(dir / "good.ogg");
    zvtest::WriteFile(dir / "garbage.ogg", std::string(5000, 'Z'));
    zvtest::WriteFile(dir / "cut.ogg", good.substr(0, 60));
    std::string corrupt = good;
    // Flips bits in bytes 28 to 199 and leaves the first 28 bytes untouched.
    for (size_t i = 28; i < 200 && i < corrupt.size(); ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    zvtest::WriteFile(dir / "corrupt.ogg", corrupt);
    zvtest::WriteFile(dir / "wave.ogg", WavBytes("abcd"));
    // A sound of six channels decodes well, but the mixer plays mono and stereo only.
    ASSERT_TRUE(WriteOgg(SharedName((dir / "six.ogg").c_str()), std::vector<float>(6 * 4410, 0.25f), 6, 22050, 0.3f));
    // Random bytes, a cut file, corrupted data, a WAV under an .ogg name, a missing file and a
    // six-channel sound all fail with the same single log line.
    for (const char* name : {"garbage.ogg", "cut.ogg", "corrupt.ogg", "wave.ogg", "missing.ogg", "six.ogg"}) {
        LogCapture log(0);
        std::string path = dir / name;
        OggLoader loader;
        EXPECT_EQ(loader.Load(SharedName(path.c_str())), nullptr) << name;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"OGGLOADER: " + path + " is not a valid OGG file"}) << name;
    }
}

TEST(OggStreamTest, TheEndOfTheStreamContinuesFromTheStart) {
    TempDir dir;
    std::vector<float> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * static_cast<float>(std::sin(i * 0.1));
    ASSERT_TRUE(WriteOgg(SharedName((dir / "l.ogg").c_str()), samples, 1, 44100, 0.5f));
    OggStream stream;
    ASSERT_TRUE(stream.Open(SharedName((dir / "l.ogg").c_str())));
    // 4410 mono 16-bit samples make 8820 bytes per round.
    ASSERT_EQ(stream.DataSize(), 8820u);
    // Reads in odd sizes over two and a half rounds: the second round repeats the first.
    std::vector<char> all;
    std::vector<char> piece(1000);
    while (all.size() < 22050) {
        // Asks for 777 bytes at a time, which does not divide 8820, so the wrap falls inside a
        // read; got is checked positive, since a zero would end the loop without progress.
        int got = stream.Read(piece.data(), 777);
        ASSERT_GT(got, 0);
        all.insert(all.end(), piece.begin(), piece.begin() + got);
    }
    // Bytes 8820 to 17639, the second round, must equal the first round.
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 8820, all.begin() + 8820));
    // 17640 is twice 8820, so the third round's first 4000 bytes must match the start.
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 4000, all.begin() + 17640));
}

TEST(SoundLoaderTest, TheFactoryChoosesTheLoaderByExtensionInAnyCase) {
    TempDir dir;
    // Registers the loaders before the audio object opens any stream.
    RegisterSoundLoaders();
    ASSERT_TRUE(zvtest::WriteSineWav(dir / "tone.wav", 100, 1000, 1000));
    ASSERT_TRUE(WriteOgg(SharedName((dir / "tune.ogg").c_str()), std::vector<float>(4410, 0.1f), 1, 44100, 0.3f));
    zvtest::WriteFile(dir / "tone.mp3", "ID3");
    DS8Audio audio(nullptr);
    {
        // The block ends the life of both descriptors before the log capture below begins.
        SoundDescriptor wav, ogg;
        ASSERT_TRUE(audio.OpenSoundStream("tone.wav", wav));
        EXPECT_NE(dynamic_cast<WavStream*>(wav.stream), nullptr);
        ASSERT_TRUE(audio.OpenSoundStream("tune.ogg", ogg));
        EXPECT_NE(dynamic_cast<OggStream*>(ogg.stream), nullptr);
        EXPECT_EQ(ogg.name, SharedName("tune.ogg"));
    }
    LogCapture log(0);
    SoundDescriptor mp3, missing;
    EXPECT_FALSE(audio.OpenSoundStream("tone.mp3", mp3));
    EXPECT_FALSE(audio.OpenSoundStream("nothing.wav", missing));
    EXPECT_EQ(mp3.stream, nullptr);
    // The missing file's name is logged between the ^1 and ^7 markers; the file that exists but
    // has no loader for its extension gets the "cannot be decoded" line.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SoundFactory: Sound tone.mp3 cannot be decoded!",
                                                     "SoundFactory: Sound ^1nothing.wav^7 not found!"}));
}

}  // namespace

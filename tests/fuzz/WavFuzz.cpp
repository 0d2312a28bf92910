// libFuzzer target for the WAV reader. The input is taken as a whole .WAV file: the reader must
// refuse it or give a stream whose data size fits the file, in a format the mixer plays (mono or
// stereo, 8 or 16 bits per sample) at a sample rate not below the mixer's lowest (a play of it
// would never end); the stream is then decoded whole, read across its end, and mixed at an odd
// rate, so that a format the mixer cannot take shows up as a read past a buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/Mixer.h"
#include "audio/WavStream.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The input goes through a real file, as the reader opens files: "in.wav" in a private working
// folder, removed when the run ends.
struct FuzzFile {
    FuzzFile() {
        // A memory file system where there is one: writing a file per input to disk is slow.
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/zv-wavfuzz.XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0) {
                folder = pattern;
                return;
            }
        }
    }
    ~FuzzFile() {
        std::remove(path.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
    std::string folder;
    std::string path = "in.wav";
};

const std::string& FuzzPath() {
    static const FuzzFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(FuzzPath().c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    WavStream stream;
    if (!stream.Open(SharedName(FuzzPath().c_str()))) return 0;
    Require(stream.DataSize() <= size);
    const PcmFormat& format = stream.Format();
    Require(format.channels == 1 || format.channels == 2);
    Require(format.bitsPerSample == 8 || format.bitsPerSample == 16);
    Require(format.samplesPerSec >= Mixer::kLowestSampleRate);
    SampleBuffer* buffer = DecodeWholeStream(stream);
    Require(buffer->bytes == stream.DataSize());
    char across[3001];
    Require(stream.Read(across, 3001) <= 3001);

    Mixer mixer;
    MixerVoice voice;
    voice.buffer = buffer;
    voice.rateFactor.store(size % 2 ? 1.7f : 1.0f);
    voice.SetVolumeAndPan(0.9f, 0.3f);
    voice.loopCount = 3;
    voice.playing.store(true);
    mixer.AddVoice(&voice);
    int16_t out[441 * 2];
    for (int i = 0; i < 4; ++i) mixer.MixInto(out, sizeof out);
    mixer.RemoveVoice(&voice);
    delete buffer;
    return 0;
}

// libFuzzer target for the Ogg Vorbis reader. The input is taken as a whole .ogg file: the reader
// must refuse it or give a stream whose format the mixer can take; the stream is then read in
// pieces of odd sizes, rewound and read again (across its end, as streams loop), which drives the read and seek callbacks over our
// file stream at every position vorbisfile asks for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "audio/Mixer.h"
#include "audio/OggStream.h"
#include "core/Log.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

const FuzzFile& File() {
    static const FuzzFile file("ogg");
    return file;
}

// Reads at most limit bytes of PCM; every read must report no more than it was asked for.
size_t Drain(OggStream& stream, size_t limit) {
    static const int pieces[] = {4096, 1, 3001, 882};
    std::vector<char> buffer(4096);
    size_t total = 0;
    for (int i = 0; total < limit; ++i) {
        int n = pieces[i % 4];
        int got = stream.Read(buffer.data(), n);
        Require(got <= n);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (EngineLog()->SetLevel(0), true);
    (void)quiet;
    if (!File().Write(data, size)) return 0;

    OggStream stream;
    if (!stream.Open(SharedName(File().Path().c_str()))) return 0;
    const PcmFormat& format = stream.Format();
    Require(format.channels > 0 && format.channels <= 2 && format.bitsPerSample == 16);
    Require(format.samplesPerSec >= Mixer::kLowestSampleRate);
    Require(format.blockAlign == format.channels * 2);
    // A bounded amount per input: a few seconds of sound is enough to reach every packet kind.
    constexpr size_t kLimit = 256u * 1024u;
    Drain(stream, kLimit);
    stream.Rewind();
    Drain(stream, kLimit);
    return 0;
}

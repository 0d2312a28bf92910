/*
 * Builds the silent default stream and the two file loaders, and registers the loaders with
 * SoundFactory once. A loader deletes a stream that fails to open and returns null.
 */
#include "audio/SoundStream.h"

#include <cstring>

#include "audio/OggStream.h"
#include "audio/WavStream.h"

NullSoundStream::NullSoundStream() {
    format_.formatTag = 1;
    format_.channels = 1;
    format_.samplesPerSec = 22050;
    // 22050 frames a second of 2-byte mono frames give 44100 bytes a second, so dataSize_ is one
    // second.
    format_.avgBytesPerSec = 44100;
    format_.blockAlign = 2;
    format_.bitsPerSample = 16;
    dataSize_ = 44100;
}

int NullSoundStream::Read(void* destination, int n) {
    if (n <= 0) return 0;
    std::memset(destination, 0, static_cast<size_t>(n));
    return n;
}

WavLoader::WavLoader() {
    extensions.Resize(1);
    extensions[0] = ".WAV";
}

SoundStream* WavLoader::Load(const SharedName& fileName) {
    WavStream* stream = new WavStream;
    if (stream->Open(fileName)) return stream;
    delete stream;
    return nullptr;
}

OggLoader::OggLoader() {
    extensions.Resize(1);
    extensions[0] = ".OGG";
}

SoundStream* OggLoader::Load(const SharedName& fileName) {
    OggStream* stream = new OggStream;
    if (stream->Open(fileName)) return stream;
    delete stream;
    return nullptr;
}

void RegisterSoundLoaders() {
    static WavLoader wavLoader;
    static OggLoader oggLoader;
    // The loaders are statics, so the pointers given to the factory stay valid; the flag stops a
    // repeated call from adding them twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    SoundFactory().AddLoader(&wavLoader);
    SoundFactory().AddLoader(&oggLoader);
}

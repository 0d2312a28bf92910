// A PCM WAVE file read as a sound stream: the RIFF/WAVE header with a 16-byte format block of mono
// or stereo at 8 or 16 bits per sample, followed directly by the data chunk; any other layout is
// refused with a line in the log.
#pragma once

#include "audio/SoundStream.h"

class FileInputStream;

class WavStream : public SoundStream {
public:
    WavStream() = default;
    ~WavStream() override;
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Reads and checks the header; false (with a line naming the file) when it is not one this
    // stream can play.
    bool Open(const SharedName& fileName);

    int Read(void* destination, int n) override;
    void Reset() override {}
    void Rewind() override;

private:
    FileInputStream* file_ = nullptr;
    int dataStart_ = 0;
    uint32_t bytesRead_ = 0;
};

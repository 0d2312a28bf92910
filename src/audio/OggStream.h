// An Ogg Vorbis file decoded by vorbisfile into 16-bit little-endian PCM. Only mono and stereo
// files are taken, the layouts the mixer plays. The file is read through our own stream by
// callbacks, so it is closed exactly once, by this object.
#pragma once

#include "audio/SoundStream.h"

class FileInputStream;
struct OggDecoder;

class OggStream : public SoundStream {
public:
    OggStream() = default;
    ~OggStream() override;
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // False (with a line naming the file) when vorbisfile cannot open it.
    bool Open(const SharedName& fileName);

    int Read(void* destination, int n) override;
    void Reset() override;
    void Rewind() override;

private:
    FileInputStream* file_ = nullptr;
    OggDecoder* decoder_ = nullptr;
};

// Sound streams deliver PCM bytes on demand to the audio device: whole sounds are read once and
// kept decoded, streamed music is read piece by piece by a feeder thread. Every stream starts
// again from its beginning when it reaches the end of its data (the loop word is negative).
// Loaders are chosen by file extension through SoundFactory.
#pragma once

#include <cstdint>

#include "core/ResourceFactory.h"

// The PCM format in the layout of a WAVE format block.
struct PcmFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Fills destination with n bytes and returns how many came from the data (a negative value
    // is a decoder error).
    virtual int Read(void* destination, int n) = 0;
    virtual void Reset() = 0;
    virtual void Rewind() = 0;

    const PcmFormat& Format() const { return format_; }
    uint32_t DataSize() const { return dataSize_; }
    bool Loops() const { return loopWord_ < 0; }

protected:
    uint32_t reserved_ = 0;
    int32_t loopWord_ = 0;
    PcmFormat format_;
    uint32_t dataSize_ = 0;
};

// The silent sound ("Default"): one second of 22050 Hz mono 16-bit zeros.
class NullSoundStream : public SoundStream {
public:
    NullSoundStream();
    int Read(void* destination, int n) override;
    void Reset() override {}
    void Rewind() override {}
};

class SoundLoader : public ResourceLoader {
public:
    // A stream opened on the file, or null when the file is not of this loader's kind.
    virtual SoundStream* Load(const SharedName& fileName) = 0;
};

class WavLoader : public SoundLoader {
public:
    WavLoader();
    SoundStream* Load(const SharedName& fileName) override;
};

class OggLoader : public SoundLoader {
public:
    OggLoader();
    SoundStream* Load(const SharedName& fileName) override;
};

// Adds the search folder's loaders to SoundFactory once: the WAV loader, then the Ogg loader.
void RegisterSoundLoaders();

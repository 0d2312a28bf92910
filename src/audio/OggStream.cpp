#include "audio/OggStream.h"

#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "audio/Mixer.h"
#include "core/Log.h"
#include "core/Stream.h"

struct OggDecoder {
    OggVorbis_File file;
};

namespace {

// Longer sounds are reported with an unknown length: their declared size would be allocated
// whole by a one-shot decode, and the length comes from the file's own granule positions.
constexpr double kMaxDataBytes = 256.0 * 1024.0 * 1024.0;

size_t ReadCallback(void* destination, size_t size, size_t count, void* source) {
    FileInputStream* file = static_cast<FileInputStream*>(source);
    if (size == 0) return 0;
    size_t wanted = size * count;
    size_t left = static_cast<size_t>(file->Remaining());
    if (wanted > left) wanted = left - left % size;
    if (wanted == 0) return 0;
    file->ReadBytes(destination, static_cast<int>(wanted));
    return wanted / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    FileInputStream* file = static_cast<FileInputStream*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? file->Position() : file->Size());
    ogg_int64_t target = base + offset;
    if (target < 0 || target > file->Size()) return -1;
    file->Skip(static_cast<int>(target - file->Position()));
    return 0;
}

long TellCallback(void* source) { return static_cast<FileInputStream*>(source)->Position(); }

}  // namespace

OggStream::~OggStream() {
    if (decoder_ != nullptr) ov_clear(&decoder_->file);
    delete decoder_;
    delete file_;
}

bool OggStream::Open(const SharedName& fileName) {
    file_ = new FileInputStream(fileName);
    decoder_ = new OggDecoder;
    std::memset(&decoder_->file, 0, sizeof decoder_->file);
    // The stream closes the file itself: the decoder gets no close callback.
    ov_callbacks callbacks{&ReadCallback, &SeekCallback, nullptr, &TellCallback};
    bool opened = file_->IsOpen() && ov_open_callbacks(file_, &decoder_->file, nullptr, 0, callbacks) >= 0;
    // The mixer plays mono and stereo only (more channels would be heard as noise, at the wrong
    // length), and steps through a sound by its sample rate: too low a rate and a play never ends.
    const vorbis_info* layout = opened ? ov_info(&decoder_->file, -1) : nullptr;
    if (layout && (layout->channels > 2 || layout->rate < static_cast<long>(Mixer::kLowestSampleRate))) {
        ov_clear(&decoder_->file);
        opened = false;
    }
    if (!opened) {
        delete decoder_;
        decoder_ = nullptr;
        ConsoleHub::Printf(EngineLog(), "OGGLOADER: %s is not a valid OGG file", fileName.CStr());
        return false;
    }
    vorbis_info* info = ov_info(&decoder_->file, -1);
    format_.formatTag = 1;
    format_.channels = static_cast<uint16_t>(info->channels);
    format_.samplesPerSec = static_cast<uint32_t>(info->rate);
    format_.avgBytesPerSec = static_cast<uint32_t>(info->channels * info->rate * 2);
    format_.blockAlign = static_cast<uint16_t>(info->channels * 2);
    format_.bitsPerSample = 16;
    double seconds = ov_time_total(&decoder_->file, -1);
    double bytes = seconds * format_.avgBytesPerSec;
    // A negative total time means "unknown".
    dataSize_ = (seconds > 0.0 && bytes <= kMaxDataBytes) ? static_cast<uint32_t>(bytes) : 0;
    loopWord_ = static_cast<int32_t>(0x80000000u);
    return true;
}

int OggStream::Read(void* destination, int n) {
    if (n <= 0 || decoder_ == nullptr) return 0;
    int bitstream = 0;
    long got = ov_read(&decoder_->file, static_cast<char*>(destination), n, 0, 2, 1, &bitstream);
    if (got == 0 && Loops()) {
        Rewind();
        // Starting over once is enough: a stream that is empty from its start delivers nothing.
        got = ov_read(&decoder_->file, static_cast<char*>(destination), n, 0, 2, 1, &bitstream);
    }
    if (got == 0) std::memset(destination, 0, static_cast<size_t>(n));
    return static_cast<int>(got);
}

void OggStream::Reset() { Rewind(); }

void OggStream::Rewind() {
    if (decoder_ != nullptr) ov_raw_seek(&decoder_->file, 0);
}

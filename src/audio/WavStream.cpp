#include "audio/WavStream.h"

#include <cstring>

#include "audio/Mixer.h"
#include "core/Log.h"
#include "core/Stream.h"

namespace {

bool ReadTag(FileInputStream& file, const char* tag) {
    char bytes[4];
    file.ReadBytes(bytes, 4);
    return std::memcmp(bytes, tag, 4) == 0;
}

bool Refuse(const char* format, const SharedName& fileName) {
    ConsoleHub::Printf(EngineLog(), format, fileName.CStr());
    return false;
}

}  // namespace

WavStream::~WavStream() { delete file_; }

bool WavStream::Open(const SharedName& fileName) {
    delete file_;
    file_ = new FileInputStream(fileName);
    FileInputStream& file = *file_;

    if (!ReadTag(file, "RIFF")) return Refuse("%s is not an audiofile", fileName);
    file.ReadInt();
    if (!ReadTag(file, "WAVE")) return Refuse("%s is not a wave file", fileName);
    if (!ReadTag(file, "fmt ")) return Refuse("%s has no header", fileName);
    if (file.ReadInt() != 16) return Refuse("%s has an invalid header", fileName);
    if (static_cast<uint16_t>(file.ReadShort()) != 1) return Refuse("%s doesn't have PCM encoding", fileName);
    format_.formatTag = 1;
    format_.channels = static_cast<uint16_t>(file.ReadShort());
    format_.samplesPerSec = static_cast<uint32_t>(file.ReadInt());
    format_.avgBytesPerSec = static_cast<uint32_t>(file.ReadInt());
    format_.blockAlign = static_cast<uint16_t>(file.ReadShort());
    format_.bitsPerSample = static_cast<uint16_t>(file.ReadShort());
    // The mixer plays mono and stereo at 8 or 16 bits per sample (any other layout would be heard
    // as noise, at the wrong length), and steps through a sound by its sample rate: too low a rate
    // and a play never ends. It takes the frame size from the channels and bits, never from the
    // block align or the byte rate.
    const bool mixable = (format_.channels == 1 || format_.channels == 2) &&
                         (format_.bitsPerSample == 8 || format_.bitsPerSample == 16) &&
                         format_.samplesPerSec >= Mixer::kLowestSampleRate;
    if (!mixable && !file.Failed()) return Refuse("%s has an invalid header", fileName);
    if (!ReadTag(file, "data")) return Refuse("%s has no data", fileName);
    uint32_t declared = static_cast<uint32_t>(file.ReadInt());
    if (file.Failed()) return Refuse("%s has no data", fileName);

    // The declared size is trusted only as far as the file reaches.
    dataStart_ = file.Position();
    uint32_t available = static_cast<uint32_t>(file.Remaining());
    dataSize_ = declared < available ? declared : available;
    bytesRead_ = 0;
    loopWord_ = static_cast<int32_t>(0x80000000u);
    return true;
}

int WavStream::Read(void* destination, int n) {
    if (n <= 0) return 0;
    char* out = static_cast<char*>(destination);
    std::memset(out, 0, static_cast<size_t>(n));
    if (file_ == nullptr) return 0;
    int delivered = 0;
    uint32_t wanted = static_cast<uint32_t>(n);
    while (wanted > 0) {
        uint32_t left = dataSize_ - bytesRead_;
        uint32_t take = wanted < left ? wanted : left;
        if (take > 0) file_->ReadBytes(out, static_cast<int>(take));
        bytesRead_ += take;
        delivered += static_cast<int>(take);
        out += take;
        wanted -= take;
        // An empty looping stream ends here instead of starting over for ever.
        if (wanted == 0 || !Loops() || dataSize_ == 0) break;
        Rewind();
    }
    return delivered;
}

void WavStream::Rewind() {
    if (file_ != nullptr) file_->Skip(dataStart_ - file_->Position());
    bytesRead_ = 0;
}

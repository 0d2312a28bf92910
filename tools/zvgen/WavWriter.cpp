/*
 * Builds PCM WAVE files in one pass. WriteWav16 splits 16-bit samples into bytes, low byte first
 * (-2 becomes FE FF), and hands them to WriteWavBytes, which writes the RIFF header, the 16-byte
 * format block and the data chunk.
 */
#include "zvgen/WavWriter.h"

#include "core/Stream.h"

namespace {

void WriteTag(FileOutputStream& out, const char* tag) { out.WriteBytes(tag, 4); }

}  // namespace

bool WriteWavBytes(const SharedName& path, const std::vector<uint8_t>& data, int channels, int sampleRate,
                   int bitsPerSample) {
    FileOutputStream out(path);
    if (!out.IsOpen()) return false;
    // Bytes per sample frame: stereo 16-bit gives 2 × 16 / 8 = 4, so 44100 Hz writes 176400 as the
    // byte rate below.
    int blockAlign = channels * bitsPerSample / 8;
    int size = static_cast<int>(data.size());
    WriteTag(out, "RIFF");
    // The RIFF size counts everything after this word: the WAVE tag (4), the fmt header and body
    // (8 + 16) and the data header (8), so 100 data bytes give 136.
    out.WriteInt(4 + 8 + 16 + 8 + size);
    WriteTag(out, "WAVE");
    WriteTag(out, "fmt ");
    out.WriteInt(16);
    out.WriteShort(1);
    out.WriteShort(static_cast<int16_t>(channels));
    out.WriteInt(sampleRate);
    out.WriteInt(sampleRate * blockAlign);
    out.WriteShort(static_cast<int16_t>(blockAlign));
    out.WriteShort(static_cast<int16_t>(bitsPerSample));
    WriteTag(out, "data");
    out.WriteInt(size);
    if (size > 0) out.WriteBytes(data.data(), size);
    return out.Close();
}

bool WriteWav16(const SharedName& path, const std::vector<int16_t>& samples, int channels, int sampleRate) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[i * 2] = static_cast<uint8_t>(v & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    return WriteWavBytes(path, bytes, channels, sampleRate, 16);
}

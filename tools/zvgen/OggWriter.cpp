/*
 * Encodes float samples into an Ogg Vorbis file with libvorbis. It sets up VBR encoding and writes
 * the three header packets. It then feeds the samples in blocks of up to 1024 frames, turning each
 * finished block into packets and pages, and finally signals the end of the input and flushes what
 * is left.
 */
#include "zvgen/OggWriter.h"

#include <vorbis/vorbisenc.h>


#include "core/Stream.h"

namespace {

void WritePage(FileOutputStream& out, const ogg_page& page) {
    out.WriteBytes(page.header, static_cast<int>(page.header_len));
    out.WriteBytes(page.body, static_cast<int>(page.body_len));
}

}  // namespace

bool WriteOgg(const SharedName& path, const std::vector<float>& samples, int channels, int sampleRate, float quality) {
    // The check also keeps the frame count below from dividing by zero.
    if (channels < 1) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    FileOutputStream out(path);
    if (!out.IsOpen()) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "zvgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5A56);  // a fixed serial keeps the output reproducible

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) WritePage(out, page);

    // Samples beyond a whole number of frames are ignored; for example, 5 samples in stereo give 2
    // frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    const size_t chunk = 1024;
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // Example: 2500 frames go in as 1024, 1024 and 452, then a pass with n 0 tells the encoder
        // the input has ended.
        size_t n = frames - done < chunk ? frames - done : chunk;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                // The encoder takes one buffer per channel, so interleaved frames are split here.
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    WritePage(out, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        // After the end-of-input pass the loop stops even if no end-of-stream page has come out;
        // the flush below writes whatever remains.
        if (n == 0) finished = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) WritePage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out.Close();
}

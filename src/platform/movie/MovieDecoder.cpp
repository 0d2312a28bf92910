/*
 * Opens a movie with libavformat, either from a path or from a private copy of bytes read through
 * the memory callbacks below, then opens single-threaded decoders for the best video stream and,
 * if present, its related audio stream. NextPicture reads packets in file order. Video packets
 * feed the video decoder until a frame comes out, which is converted to opaque BGRA and stamped in
 * seconds. Audio packets met on the way are decoded at once, resampled to 16-bit stereo at
 * kSampleRate and appended to the caller's vector. All libav objects live in State and are freed
 * by its destructor, so every failed open just drops the State.
 */
#include "platform/movie/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace plat::movie {
namespace {

// Pictures larger than this are refused: a damaged header must not make us allocate gigabytes.
constexpr int kMaxPictureSide = 4096;
// Size in bytes of the buffer libavformat fills through ReadMemory on each read.
constexpr int kIoBufferSize = 32768;

// The movie bytes and the read position that ReadMemory and SeekMemory share; position stays
// within 0..bytes.size().
struct MemorySource {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Copies up to size bytes from the current position and advances it, so a short read happens only
// at the end of the data. Once position reaches the end it answers AVERROR_EOF instead of 0, which
// is how libavformat learns the input is over.
int ReadMemory(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<MemorySource*>(opaque);
    size_t left = source->bytes.size() - source->position;
    if (left == 0) return AVERROR_EOF;
    size_t taken = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, source->bytes.data() + source->position, taken);
    source->position += taken;
    return static_cast<int>(taken);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<MemorySource*>(opaque);
    int64_t size = static_cast<int64_t>(source->bytes.size());
    // AVSEEK_SIZE only asks for the total length and leaves the position where it is.
    if (whence == AVSEEK_SIZE) return size;
    int64_t base = 0;
    // AVSEEK_FORCE is only a hint, so it is masked off before the origin is chosen.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(source->position);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    int64_t target = base + offset;
    // Targets outside the data are refused and the position is left as it was. With 1000 bytes at
    // position 200, a SEEK_CUR of -300 gives -100 and returns -1. A target equal to the size is
    // allowed, and the next read then reports end of file.
    if (target < 0 || target > size) return -1;
    source->position = static_cast<size_t>(target);
    return target;
}

}  // namespace

// Holds everything one decoder owns. inputEnded is set once av_read_frame fails, and videoDrained
// once the video decoder reports its own end.
struct MovieDecoder::State {
    std::unique_ptr<MemorySource> memory;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool inputEnded = false;
    bool videoDrained = false;

    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        // With custom I/O the format context leaves its pb alone, so the AVIO context and its
        // current buffer are freed here. The buffer is taken from io->buffer rather than the one
        // first allocated, because libav may swap buffers.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Expects format to be opened already. A video stream whose codec cannot be opened fails the
    // whole open, but an audio stream that cannot be opened only leaves the movie silent.
    bool Open() {
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame || !format) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0 || !OpenCodec(videoStream, &video)) return false;
        if (video->width <= 0 || video->height <= 0 || video->width > kMaxPictureSide ||
            video->height > kMaxPictureSide) {
            return false;
        }
        // Passing videoStream as the related stream makes libav prefer the audio that belongs with
        // the chosen picture.
        audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
        if (audioStream >= 0 && !OpenCodec(audioStream, &audio)) audioStream = -1;
        return true;
    }

    // On failure a half-set-up context may already sit in *context; the State destructor frees it.
    bool OpenCodec(int index, AVCodecContext** context) {
        const AVCodecParameters* parameters = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) return false;
        *context = avcodec_alloc_context3(codec);
        if (!*context) return false;
        if (avcodec_parameters_to_context(*context, parameters) < 0) return false;
        (*context)->thread_count = 1;
        return avcodec_open2(*context, codec, nullptr) >= 0;
    }

    // The size is checked on each frame as well as at open, since a frame may differ from the
    // stream header. Input and output sizes are equal, so the scaler only converts the pixel
    // format. The cached context is rebuilt only when the frame's size or format changes.
    bool ConvertPicture(MoviePicture* picture) {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxPictureSide ||
            frame->height > kMaxPictureSide) {
            return false;
        }
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
        if (!scaler) return false;
        picture->width = frame->width;
        picture->height = frame->height;
        // The scaler writes every pixel, so a picture of the same size is reused without clearing.
        size_t count = static_cast<size_t>(frame->width) * frame->height;
        picture->pixels.resize(count);
        uint32_t* pixels = picture->pixels.data();
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
        // A pitch of width*4 packs rows with no padding, matching pixels as one width*height
        // array.
        int pitches[4] = {frame->width * 4, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches) != frame->height) {
            return false;
        }
        // Forces every alpha byte opaque, whatever the conversion left there.
        for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
        int64_t stamp = frame->best_effort_timestamp;
        AVRational base = format->streams[videoStream]->time_base;
        // The timestamp in stream units times the time base gives seconds. A stamp of 50 with a
        // base of 1/25 gives 2.0. A missing stamp counts as 0 and negative times are clamped to 0.
        picture->time = stamp == AV_NOPTS_VALUE ? 0.0 : std::max(0.0, stamp * av_q2d(base));
        return true;
    }

    void ConvertSound(std::vector<int16_t>* sound) {
        // The resampler is built once, from the first decoded audio frame's layout, format and
        // rate.
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(resampler) < 0) {
                swr_free(&resampler);
                // With audioStream at -1, later audio packets no longer match any stream in
                // NextPicture and are dropped, and HasSound turns false.
                audioStream = -1;  // the picture goes on without sound
                return;
            }
        }
        // room is an upper bound in frames per channel, buffered input included. The vector grows
        // by room*2 int16 values for the interleaved left and right samples, then shrinks to the
        // made*2 actually written.
        int room = swr_get_out_samples(resampler, frame->nb_samples);
        if (room <= 0) return;
        size_t start = sound->size();
        sound->resize(start + static_cast<size_t>(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound->data() + start)};
        int made = swr_convert(resampler, out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        sound->resize(start + static_cast<size_t>(std::max(made, 0)) * 2);
    }

    // A packet the decoder refuses is skipped silently. Every frame it releases is unreferenced
    // even when no sound is wanted, so the decoder keeps pace with the file.
    void DecodeSound(std::vector<int16_t>* sound) {
        if (avcodec_send_packet(audio, packet) < 0) return;
        while (avcodec_receive_frame(audio, frame) >= 0) {
            if (sound && audioStream >= 0) ConvertSound(sound);
            av_frame_unref(frame);
        }
    }
};

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MovieDecoder::~MovieDecoder() = default;

// A failed avformat_open_input frees the context itself and leaves format null, so the State can
// be dropped as it is.
std::unique_ptr<MovieDecoder> MovieDecoder::OpenFile(const std::string& diskPath) {
    auto state = std::make_unique<State>();
    if (avformat_open_input(&state->format, diskPath.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (!state->Open()) return nullptr;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenBytes(const uint8_t* data, size_t size) {
    auto state = std::make_unique<State>();
    state->memory = std::make_unique<MemorySource>();
    // The bytes are copied, so the caller's buffer need not outlive the decoder.
    state->memory->bytes.assign(data, data + size);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return nullptr;
    state->io = avio_alloc_context(buffer, kIoBufferSize, 0, state->memory.get(), &ReadMemory, nullptr, &SeekMemory);
    if (!state->io) {
        // Until avio_alloc_context succeeds nothing else owns the buffer; afterwards the State
        // destructor frees it through io.
        av_free(buffer);
        return nullptr;
    }
    state->format = avformat_alloc_context();
    if (!state->format) return nullptr;
    state->format->pb = state->io;
    // Tells libavformat that pb belongs to the caller, so closing the input will not free it.
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&state->format, nullptr, nullptr, nullptr) < 0) return nullptr;
    if (!state->Open()) return nullptr;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

bool MovieDecoder::HasSound() const { return state_->audioStream >= 0; }

// Each turn first asks for a frame, so pictures still held from earlier packets come out before
// more input is read. Only when the decoder answers EAGAIN is a packet read. Once videoDrained is
// set, every later call returns false at once.
bool MovieDecoder::NextPicture(MoviePicture* picture, std::vector<int16_t>* sound) {
    State& s = *state_;
    while (!s.videoDrained) {
        int received = avcodec_receive_frame(s.video, s.frame);
        if (received >= 0) {
            bool ok = s.ConvertPicture(picture);
            av_frame_unref(s.frame);
            if (ok) return true;
            // A frame that fails conversion, for instance one over the size limit, is skipped
            // rather than ending the movie.
            continue;
        }
        if (received == AVERROR_EOF) {
            s.videoDrained = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) return false;
        // The null packet puts the decoder into flush mode. Repeating it is harmless, because
        // receive then gives out the held frames and finally AVERROR_EOF.
        if (s.inputEnded) {
            // Everything is read: let the decoder give out the pictures it still holds.
            avcodec_send_packet(s.video, nullptr);
            continue;
        }
        int read = av_read_frame(s.format, s.packet);
        if (read < 0) {
            s.inputEnded = true;
            continue;
        }
        if (s.packet->stream_index == s.videoStream) {
            int sent = avcodec_send_packet(s.video, s.packet);
            // EAGAIN and damaged data only lose this packet; any other send error ends the movie.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(s.packet);
                return false;
            }
        } else if (s.packet->stream_index == s.audioStream) {
            s.DecodeSound(sound);
        }
        av_packet_unref(s.packet);
    }
    return false;
}

}  // namespace plat::movie

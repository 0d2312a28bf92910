/*
 * Draws the intro movie procedurally, synthesises its soundtrack and encodes both into an AVI file
 * through FFmpeg. DrawIntroFrame paints one frame on a fixed-size Canvas of packed 0xAARRGGBB
 * pixels, layered back to front. SynthesiseIntroSound returns the whole interleaved stereo track
 * at once. WriteIntroMovie sets up an Encoder that owns every FFmpeg object. For each frame it
 * sends that frame's slice of sound, then the picture converted to YUV 4:2:0, draining packets
 * after each send, and it flushes both encoders before writing the trailer.
 */
#include "zvgen/DemoIntroMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zvgen {
namespace {

// Used only by the sound synthesis, for the sine tones.
constexpr float kPi = 3.14159265f;

// Colour channels in 0..1 with no alpha; intermediate values may leave that range until Pack
// clamps them.
struct Rgb {
    float r, g, b;
};

// t is clamped, so an alpha above 1 cannot overshoot the target colour; e.g.
// Mix({0,0,0},{1,0.5,0},0.25) gives {0.25,0.125,0}.
Rgb Mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Alpha is always 0xFF, and each channel rounds to nearest: 0.5 becomes 128.
uint32_t Pack(Rgb c) {
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Alpha is dropped; each Blend round-trips through 8 bits, so many faint blends on one pixel
// quantise.
Rgb Unpack(uint32_t c) {
    return Rgb{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

// Holds kIntroWidth × kIntroHeight pixels row by row, starting opaque black.
class Canvas {
public:
    Canvas() : pixels_(static_cast<size_t>(kIntroWidth) * kIntroHeight, 0xFF000000u) {}

    // Off-canvas coordinates and non-positive alpha are ignored, so drawing routines may overrun
    // the edges freely; otherwise the pixel moves linearly towards c by alpha.
    void Blend(int x, int y, Rgb c, float alpha) {
        if (x < 0 || y < 0 || x >= kIntroWidth || y >= kIntroHeight || alpha <= 0.0f) return;
        uint32_t& p = pixels_[static_cast<size_t>(y) * kIntroWidth + x];
        p = Pack(Mix(Unpack(p), c, alpha));
    }

    // A filled ellipse with a soft edge, rotated by angle (radians) about its centre.
    void Ellipse(float cx, float cy, float rx, float ry, float angle, Rgb c, float alpha = 1.0f) {
        // The bounding square of the largest radius covers the ellipse at any rotation, and 2
        // extra pixels leave room for the soft rim.
        float reach = std::max(rx, ry) + 2.0f;
        float ca = std::cos(angle);
        float sa = std::sin(angle);
        for (int y = static_cast<int>(cy - reach); y <= static_cast<int>(cy + reach); ++y) {
            for (int x = static_cast<int>(cx - reach); x <= static_cast<int>(cx + reach); ++x) {
                float dx = x + 0.5f - cx;
                float dy = y + 0.5f - cy;
                // The pixel centre is rotated into the ellipse's own axes and scaled so that d is
                // 1 exactly on the rim.
                float u = (dx * ca + dy * sa) / rx;
                float v = (-dx * sa + dy * ca) / ry;
                float d = std::sqrt(u * u + v * v);
                float edge = (1.0f - d) * std::min(rx, ry);  // distance to the rim in pixels, roughly
                // Coverage is full from half a pixel inside the rim, zero from half a pixel
                // outside, and 0.5 where d is 1.
                Blend(x, y, c, alpha * std::clamp(edge + 0.5f, 0.0f, 1.0f));
            }
        }
    }

    // Edges are floored and ceiled, so partly covered pixels get full alpha; x1 and y1 are
    // exclusive, and nothing is drawn when x1 <= x0 or y1 <= y0.
    void Rectangle(float x0, float y0, float x1, float y1, Rgb c, float alpha = 1.0f) {
        for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
            for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
                Blend(x, y, c, alpha);
            }
        }
    }

    // A thick line from a to b.
    void Line(float ax, float ay, float bx, float by, float width, Rgb c, float alpha = 1.0f) {
        float length = std::hypot(bx - ax, by - ay);
        // Two samples per pixel of length make the stamped discs overlap. Each stamp blends at
        // half alpha, so pixels hit by several stamps build up towards the full colour. A
        // zero-length line still stamps twice at one point.
        int steps = std::max(1, static_cast<int>(length * 2.0f));
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(i) / steps;
            float x = ax + (bx - ax) * t;
            float y = ay + (by - ay) * t;
            // A disc of radius width is stamped around the truncated sample position.
            for (int oy = static_cast<int>(-width); oy <= static_cast<int>(width); ++oy) {
                for (int ox = static_cast<int>(-width); ox <= static_cast<int>(width); ++ox) {
                    if (ox * ox + oy * oy <= width * width) Blend(static_cast<int>(x) + ox, static_cast<int>(y) + oy, c, alpha * 0.5f);
                }
            }
        }
    }

    // Moves the pixels out, leaving the canvas empty, so call it once, after all drawing.
    std::vector<uint32_t> Take() { return std::move(pixels_); }

private:
    std::vector<uint32_t> pixels_;
};

// Hill heights from a sum of waves; offset scrolls the layer.
float HillHeight(float x, float offset, float base, float scale, float seed) {
    // The position is normalised by the frame width. The three wave weights sum to 1, so the
    // height stays within base ± scale, and smaller values are higher on screen.
    float u = (x + offset) / kIntroWidth;
    return base - scale * (0.55f * std::sin(u * 5.1f + seed) + 0.30f * std::sin(u * 11.7f + seed * 2.3f) +
                           0.15f * std::sin(u * 23.9f + seed * 0.7f));
}

// Block letters of the title on a 5 x 7 grid, one string of rows per letter.
const char* Glyph(char letter) {
    // Each glyph is 35 characters, 7 rows of 5, read row-major; any letter not listed here draws
    // nothing.
    switch (letter) {
        case 'R': return "11110" "10001" "10001" "11110" "10100" "10010" "10001";
        case 'O': return "01110" "10001" "10001" "10001" "10001" "10001" "01110";
        case 'T': return "11111" "00100" "00100" "00100" "00100" "00100" "00100";
        case 'W': return "10001" "10001" "10001" "10101" "10101" "11011" "10001";
        case 'A': return "01110" "10001" "10001" "11111" "10001" "10001" "10001";
        case 'C': return "01111" "10000" "10000" "10000" "10000" "10000" "01111";
        case 'H': return "10001" "10001" "10001" "11111" "10001" "10001" "10001";
        default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
    }
}

// Each letter takes 6 cells including its gap, and the last gap is removed: 10 letters with
// 4-pixel cells are 236 pixels wide, centred horizontally with the top at y = 70.
void DrawTitle(Canvas& canvas, float alpha) {
    const char* title = "ROTORWATCH";
    const int cell = 4;
    int length = static_cast<int>(std::strlen(title));
    int width = length * 6 * cell - cell;
    int left = (kIntroWidth - width) / 2;
    int top = 70;
    // The shadow pass comes first and is offset 3 pixels, so the letters cover it.
    for (int pass = 0; pass < 2; ++pass) {  // a dark shadow, then the letters
        Rgb colour = pass == 0 ? Rgb{0.05f, 0.03f, 0.02f} : Rgb{1.0f, 0.82f, 0.35f};
        int shift = pass == 0 ? 3 : 0;
        for (int i = 0; i < length; ++i) {
            const char* rows = Glyph(title[i]);
            for (int gy = 0; gy < 7; ++gy) {
                for (int gx = 0; gx < 5; ++gx) {
                    if (rows[gy * 5 + gx] != '1') continue;
                    float x = static_cast<float>(left + i * 6 * cell + gx * cell + shift);
                    float y = static_cast<float>(top + gy * cell + shift);
                    canvas.Rectangle(x, y, x + cell, y + cell, colour, alpha * (pass == 0 ? 0.6f : 1.0f));
                }
            }
        }
    }
}

// Parts are placed in coordinates relative to the body centre, turned by tilt, and drawn back to
// front so that later parts cover earlier ones.
void DrawChopper(Canvas& canvas, float x, float y, float tilt, float rotorPhase) {
    const Rgb body{0.16f, 0.20f, 0.14f};
    const Rgb glass{0.45f, 0.65f, 0.80f};
    const Rgb dark{0.06f, 0.06f, 0.05f};
    float ca = std::cos(tilt);
    float sa = std::sin(tilt);
    // Rotates the local point (lx, ly) by tilt and moves it to the chopper's position.
    auto at = [&](float lx, float ly, float* ox, float* oy) {
        *ox = x + lx * ca - ly * sa;
        *oy = y + lx * sa + ly * ca;
    };
    float ax, ay, bx, by;
    // Tail boom and fin.
    at(-18, -2, &ax, &ay);
    at(-62, -6, &bx, &by);
    canvas.Line(ax, ay, bx, by, 2.5f, body);
    at(-62, -6, &ax, &ay);
    at(-68, -18, &bx, &by);
    canvas.Line(ax, ay, bx, by, 2.0f, body);
    // Tail rotor: a blurred disc.
    at(-64, -9, &ax, &ay);
    // The tail rotor disc is unrotated and translucent, and the body drawn next covers its inner
    // part.
    canvas.Ellipse(ax, ay, 8.0f, 8.0f, 0.0f, dark, 0.25f);
    // Body and cockpit.
    canvas.Ellipse(x, y, 26.0f, 12.0f, tilt, body);
    at(12, -2, &ax, &ay);
    canvas.Ellipse(ax, ay, 11.0f, 7.0f, tilt, glass, 0.9f);
    // Skids.
    at(-14, 14, &ax, &ay);
    at(16, 14, &bx, &by);
    canvas.Line(ax, ay, bx, by, 1.2f, dark);
    at(-8, 10, &ax, &ay);
    at(-8, 14, &bx, &by);
    canvas.Line(ax, ay, bx, by, 1.0f, dark);
    at(10, 10, &ax, &ay);
    at(10, 14, &bx, &by);
    canvas.Line(ax, ay, bx, by, 1.0f, dark);
    // Mast and the main rotor: a blurred disc seen edge-on and one bright blade.
    at(0, -12, &ax, &ay);
    at(0, -17, &bx, &by);
    canvas.Line(ax, ay, bx, by, 1.5f, dark);
    // The rotor disc is centred on the mast top, bx, by, from the line just drawn.
    canvas.Ellipse(bx, by, 58.0f, 3.5f, tilt, dark, 0.30f);
    // Scaling the blade by cos(rotorPhase) makes it appear to shorten and lengthen as it spins; a
    // negative reach swaps the ends of the same line.
    float reach = 58.0f * std::cos(rotorPhase);
    float ex, ey, fx, fy;
    at(-reach, -17, &ex, &ey);
    at(reach, -17, &fx, &fy);
    canvas.Line(ex, ey, fx, fy, 1.2f, dark, 0.9f);
}

// Smoothstep on t clamped to 0..1: flat at both ends, 0.5 at 0.5.
float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

// Depends only on the frame index; t is that frame's time in seconds, and drawing order decides
// what covers what.
std::vector<uint32_t> DrawIntroFrame(int frame) {
    Canvas canvas;
    float t = static_cast<float>(frame) / kIntroFramesPerSecond;
    // The dawn colours ramp in over the first 2 seconds.
    float dawn = Smooth(t / 2.0f);
    // Sky: deep blue above, glowing orange at the horizon.
    const Rgb top = Mix(Rgb{0.02f, 0.03f, 0.10f}, Rgb{0.10f, 0.16f, 0.38f}, dawn);
    const Rgb horizon = Mix(Rgb{0.35f, 0.12f, 0.08f}, Rgb{1.0f, 0.55f, 0.22f}, dawn);
    for (int y = 0; y < kIntroHeight; ++y) {
        // Rows reach the horizon colour at 72% of the height, and Mix's clamp keeps lower rows
        // there; the exponent 1.6 keeps the upper sky dark for longer.
        Rgb row = Mix(top, horizon, std::pow(static_cast<float>(y) / (kIntroHeight * 0.72f), 1.6f));
        canvas.Rectangle(0, static_cast<float>(y), kIntroWidth, static_cast<float>(y + 1), row);
    }
    // The sun, half behind the far hills.
    canvas.Ellipse(kIntroWidth * 0.68f, kIntroHeight * 0.66f - 14.0f * dawn, 34.0f, 34.0f, 0.0f, Rgb{1.0f, 0.86f, 0.55f}, 0.95f);
    canvas.Ellipse(kIntroWidth * 0.68f, kIntroHeight * 0.66f - 14.0f * dawn, 60.0f, 60.0f, 0.0f, Rgb{1.0f, 0.7f, 0.4f}, 0.18f);

    struct Layer {
        float base, scale, seed, speed;
        Rgb colour;
    };
    // Nearer layers sit lower, are darker and scroll faster (10, 30 and 80 pixels per second),
    // which gives parallax.
    const Layer layers[] = {
        {kIntroHeight * 0.66f, 26.0f, 1.3f, 10.0f, {0.30f, 0.22f, 0.30f}},
        {kIntroHeight * 0.76f, 22.0f, 4.1f, 30.0f, {0.14f, 0.16f, 0.14f}},
        {kIntroHeight * 0.90f, 16.0f, 2.7f, 80.0f, {0.05f, 0.08f, 0.05f}},
    };
    for (size_t i = 0; i < std::size(layers); ++i) {
        const Layer& layer = layers[i];
        float offset = t * layer.speed;
        for (int x = 0; x < kIntroWidth; ++x) {
            float h = HillHeight(static_cast<float>(x), offset, layer.base, layer.scale, layer.seed);
            // Each column is filled from the hill's height to the bottom of the frame.
            canvas.Rectangle(static_cast<float>(x), h, static_cast<float>(x + 1), kIntroHeight, layer.colour);
        }
        if (i == 1) {
            // A town on the middle hills: dark blocks with lit windows.
            for (int b = 0; b < 14; ++b) {
                // fmod wraps each building across 1.4 widths, so it re-enters on the right after
                // leaving on the left. Adding 1000 widths keeps fmod's argument positive, since
                // fmod keeps the sign. The −40 lets buildings start off the left edge.
                float bx = std::fmod(b * 53.0f - offset + 1000.0f * kIntroWidth, kIntroWidth * 1.4f) - 40.0f;
                // The modulo terms vary the sizes per building: widths run from 18 to 30 pixels
                // and heights from 20 to 48.
                float width = 18.0f + (b * 7 % 13);
                float height = 20.0f + (b * 11 % 29);
                // The ground is sampled under the building's middle and lowered 4 pixels, so the
                // base sinks into the slope.
                float ground = HillHeight(bx + width * 0.5f, offset, layer.base, layer.scale, layer.seed) + 4.0f;
                canvas.Rectangle(bx, ground - height, bx + width, ground, Rgb{0.08f, 0.09f, 0.10f});
                for (float wy = ground - height + 4.0f; wy < ground - 4.0f; wy += 6.0f) {
                    for (float wx = bx + 3.0f; wx < bx + width - 3.0f; wx += 5.0f) {
                        // Which windows are lit depends only on the window position and building
                        // index, so the pattern scrolls with the town rather than flickering.
                        if ((static_cast<int>(wx * 3.0f + wy * 7.0f + b) % 3) == 0) {
                            canvas.Rectangle(wx, wy, wx + 2.0f, wy + 2.0f, Rgb{1.0f, 0.85f, 0.45f}, 0.8f);
                        }
                    }
                }
            }
        }
    }

    // The chopper crosses from the left, climbing, nose down as it speeds up.
    float crossing = Smooth(t / 5.2f);
    // Smoothstep over 5.2 s takes x from −80 to width + 80, off screen at both ends. The chopper
    // climbs 90 pixels and bobs ±4.
    float cx = -80.0f + crossing * (kIntroWidth + 160.0f);
    float cy = kIntroHeight * 0.55f - crossing * 90.0f + 4.0f * std::sin(t * 3.1f);
    DrawChopper(canvas, cx, cy, 0.12f + 0.06f * std::sin(t * 1.7f), t * 31.0f);

    // The title fades in over 1.2 seconds, starting at 3.4 s.
    if (t > 3.4f) DrawTitle(canvas, Smooth((t - 3.4f) / 1.2f));
    // Fade in from black and out at the end.
    float light = Smooth(t / 0.8f) * Smooth((kIntroFrameCount / static_cast<float>(kIntroFramesPerSecond) - t) / 0.6f);
    std::vector<uint32_t> pixels = canvas.Take();
    // The fade is applied after drawing, by scaling every packed pixel.
    for (uint32_t& p : pixels) {
        Rgb c = Unpack(p);
        p = Pack(Rgb{c.r * light, c.g * light, c.b * light});
    }
    return pixels;
}

// Returns interleaved left, right int16 pairs covering the same span as the video; the sample
// count uses integer division.
std::vector<int16_t> SynthesiseIntroSound() {
    const int count = kIntroFrameCount * kIntroSampleRate / kIntroFramesPerSecond;
    std::vector<int16_t> samples(static_cast<size_t>(count) * 2);
    // A fixed seed for a 32-bit linear congruential generator, whose arithmetic wraps, makes every
    // run produce the same sound.
    uint32_t noise = 0x12345678u;
    float low = 0.0f;
    float duration = static_cast<float>(count) / kIntroSampleRate;
    for (int i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / kIntroSampleRate;
        noise = noise * 1664525u + 1013904223u;
        // Read as signed, the state maps to roughly −1..1.
        float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        // A one-pole filter: each sample moves 8% of the way towards the new noise.
        low += 0.08f * (white - low);  // low-passed noise: the air the blades push
        // Blade passes at 17 per second: short thumps of filtered noise and a low tone.
        float phase = std::fmod(t * 17.0f, 1.0f);
        float thump = std::exp(-phase * 9.0f);
        float tone = std::sin(2.0f * kPi * 55.0f * t) * 0.5f + std::sin(2.0f * kPi * 110.0f * t) * 0.2f;
        float whine = std::sin(2.0f * kPi * (880.0f + 6.0f * std::sin(t * 2.0f)) * t) * 0.03f;
        // This uses the same curve as the chopper's picture path, so loudness peaks at 1 when it
        // is mid-screen and is about 0.33 at either end.
        float crossing = Smooth(t / 5.2f);
        float loud = 0.25f + 0.75f * std::exp(-std::pow((crossing - 0.5f) * 3.0f, 2.0f));
        float fade = Smooth(t / 0.8f) * Smooth((duration - t) / 0.6f);
        float v = (thump * (low * 2.2f + tone * 0.6f) + whine) * loud * fade * 0.6f;
        // Constant-power panning: left² + right² equals v², and at pan 0 each side gets v × 0.707.
        float pan = std::clamp(crossing * 2.0f - 1.0f, -1.0f, 1.0f);  // left to right with the chopper
        float left = v * std::sqrt(0.5f * (1.0f - pan));
        float right = v * std::sqrt(0.5f * (1.0f + pan));
        // Clamped and scaled to 30000, a little under the int16 limit.
        samples[static_cast<size_t>(i) * 2] = static_cast<int16_t>(std::clamp(left, -1.0f, 1.0f) * 30000.0f);
        samples[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(std::clamp(right, -1.0f, 1.0f) * 30000.0f);
    }
    return samples;
}

namespace {

// Every FFmpeg object lives here, and the destructor frees whatever was set, so each early return
// from WriteIntroMovie releases it all.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // The output file is closed only if avio_open succeeded.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Writes every packet the encoder has ready. EAGAIN, meaning more input is needed, and EOF,
    // after a flush, both count as success. Timestamps are rescaled from the codec's time base to
    // the stream's, which writing the header may change.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

}  // namespace

// On any failure, error gets a message and false is returned. The required order is: output
// context, both streams with opened encoders, the file, the header, then the frames.
bool WriteIntroMovie(const std::string& path, std::string* error) {
    Encoder e;
    auto fail = [&](const char* what) {
        *error = std::string("intro movie: ") + what;
        return false;
    };
    // AVI is chosen explicitly, whatever the path's extension.
    if (avformat_alloc_output_context2(&e.format, nullptr, "avi", path.c_str()) < 0) return fail("no AVI writer");
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!videoCodec || !audioCodec) return fail("no MPEG-4 or PCM encoder");

    e.videoStream = avformat_new_stream(e.format, nullptr);
    e.video = avcodec_alloc_context3(videoCodec);
    e.video->width = kIntroWidth;
    e.video->height = kIntroHeight;
    e.video->time_base = AVRational{1, kIntroFramesPerSecond};
    e.video->framerate = AVRational{kIntroFramesPerSecond, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // A keyframe every 25 frames, with a fixed quantiser of 3 through QSCALE and global_quality.
    e.video->gop_size = 25;
    e.video->thread_count = 1;
    e.video->flags |= AV_CODEC_FLAG_QSCALE;
    e.video->global_quality = FF_QP2LAMBDA * 3;
    // Some containers need codec headers stored globally; this must be set before avcodec_open2.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.video, videoCodec, nullptr) < 0) return fail("cannot open the video encoder");
    // Parameters are copied after opening, so the stream gets the encoder's final settings.
    avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
    e.videoStream->time_base = e.video->time_base;

    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.audio = avcodec_alloc_context3(audioCodec);
    e.audio->sample_rate = kIntroSampleRate;
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&e.audio->ch_layout, &stereo);
    e.audio->time_base = AVRational{1, kIntroSampleRate};
    if (avcodec_open2(e.audio, audioCodec, nullptr) < 0) return fail("cannot open the sound encoder");
    avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
    e.audioStream->time_base = e.audio->time_base;

    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail(("cannot write " + path).c_str());
    if (avformat_write_header(e.format, nullptr) < 0) return fail("cannot write the header");
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    // On a little-endian host, the 0xAARRGGBB words sit in memory as B, G, R, A, hence BGRA. The
    // size is unchanged, so only colours are converted.
    e.scaler = sws_getContext(kIntroWidth, kIntroHeight, AV_PIX_FMT_BGRA, kIntroWidth, kIntroHeight, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.frame || !e.packet || !e.scaler) return fail("out of memory");

    std::vector<int16_t> sound = SynthesiseIntroSound();
    // Since kIntroFrameCount × samplesPerFrame never exceeds the synthesised count, each memcpy
    // below stays inside sound.
    const int samplesPerFrame = kIntroSampleRate / kIntroFramesPerSecond;
    for (int i = 0; i < kIntroFrameCount; ++i) {
        // The sound of this frame's time first, so the file interleaves evenly.
        av_frame_unref(e.frame);
        e.frame->format = AV_SAMPLE_FMT_S16;
        e.frame->sample_rate = kIntroSampleRate;
        e.frame->nb_samples = samplesPerFrame;
        av_channel_layout_copy(&e.frame->ch_layout, &stereo);
        if (av_frame_get_buffer(e.frame, 0) < 0) return fail("out of memory");
        // Each stereo sample pair is 4 bytes.
        std::memcpy(e.frame->data[0], sound.data() + static_cast<size_t>(i) * samplesPerFrame * 2,
                    static_cast<size_t>(samplesPerFrame) * 4);
        // Audio pts counts samples, matching the 1/sample-rate time base.
        e.frame->pts = static_cast<int64_t>(i) * samplesPerFrame;
        if (avcodec_send_frame(e.audio, e.frame) < 0 || !e.Drain(e.audio, e.audioStream)) return fail("sound encoding failed");

        // The frame is reset and given new buffers because it switches between the audio and video
        // layouts on each pass.
        av_frame_unref(e.frame);
        e.frame->format = AV_PIX_FMT_YUV420P;
        e.frame->width = kIntroWidth;
        e.frame->height = kIntroHeight;
        if (av_frame_get_buffer(e.frame, 0) < 0) return fail("out of memory");
        std::vector<uint32_t> pixels = DrawIntroFrame(i);
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        const int pitch[1] = {kIntroWidth * 4};
        sws_scale(e.scaler, source, pitch, 0, kIntroHeight, e.frame->data, e.frame->linesize);
        // Video pts is the frame index, matching the 1/frame-rate time base.
        e.frame->pts = i;
        if (avcodec_send_frame(e.video, e.frame) < 0 || !e.Drain(e.video, e.videoStream)) return fail("video encoding failed");
    }
    // A null frame tells each encoder to flush; the drains that follow write the remaining packets
    // before the trailer.
    avcodec_send_frame(e.video, nullptr);
    avcodec_send_frame(e.audio, nullptr);
    if (!e.Drain(e.video, e.videoStream) || !e.Drain(e.audio, e.audioStream)) return fail("encoding failed at the end");
    if (av_write_trailer(e.format) < 0) return fail("cannot finish the file");
    return true;
}

}  // namespace zvgen

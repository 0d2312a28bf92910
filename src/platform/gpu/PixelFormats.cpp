// Pixel-format facts and the surface loader: every supported format is decoded to 8-bit RGBA,
// scaled when needed, and encoded into the destination's format.
#include "platform/gpu/PixelFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::gpu {
namespace {

// The common intermediate form: every decode produces 8-bit red, green, blue and alpha, and every
// encode starts from it.
struct Rgba {
    uint8_t r, g, b, a;
};

// Reads two bytes as a little-endian 16-bit value, whatever the host byte order.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Writes the low 16 bits of v in little-endian order; any higher bits are dropped.
void Write16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Widens a value of the given bit count to 0..255, rounding to nearest. For example, 5-bit 16
// gives (16*255 + 15) / 31 = 132. bits must be at least 1.
uint8_t Expand(uint32_t v, int bits) {
    uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Red comes from bits 15–11, green from bits 10–5 and blue from bits 4–0, and alpha is always 255.
// For example, 0xF800 becomes (255, 0, 0, 255).
Rgba From565(uint16_t c) {
    return {Expand((c >> 11) & 31, 5), Expand((c >> 5) & 63, 6), Expand(c & 31, 5), 255};
}

// Decodes one pixel of an uncompressed format; false for formats the loader cannot read.
bool DecodePixel(Format format, const uint8_t* p, Rgba* out) {
    // p must hold FormatElementBytes(format) bytes. The byte order in memory is that of the packed
    // word stored little-endian, so A8R8G8B8 arrives as B, G, R, A.
    switch (format) {
        case kFmtA8R8G8B8:
            *out = {p[2], p[1], p[0], p[3]};
            return true;
        case kFmtX8R8G8B8:
            *out = {p[2], p[1], p[0], 255};
            return true;
        case kFmtR8G8B8:
            *out = {p[2], p[1], p[0], 255};
            return true;
        case kFmtA8B8G8R8:
            *out = {p[0], p[1], p[2], p[3]};
            return true;
        case kFmtX8B8G8R8:
            *out = {p[0], p[1], p[2], 255};
            return true;
        case kFmtR5G6B5:
            *out = From565(Read16(p));
            return true;
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5: {
            uint16_t c = Read16(p);
            // The A1 format maps its top bit to 255 or 0, while the X1 format ignores that bit.
            uint8_t a = format == kFmtX1R5G5B5 ? 255 : ((c & 0x8000) ? 255 : 0);
            *out = {Expand((c >> 10) & 31, 5), Expand((c >> 5) & 31, 5), Expand(c & 31, 5), a};
            return true;
        }
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4: {
            uint16_t c = Read16(p);
            // The alpha nibble is widened like the colours: 8 gives (8*255 + 7) / 15 = 136.
            uint8_t a = format == kFmtX4R4G4B4 ? 255 : Expand((c >> 12) & 15, 4);
            *out = {Expand((c >> 8) & 15, 4), Expand((c >> 4) & 15, 4), Expand(c & 15, 4), a};
            return true;
        }
        case kFmtA8:
            *out = {0, 0, 0, p[0]};
            return true;
        case kFmtL8:
            *out = {p[0], p[0], p[0], 255};
            return true;
        case kFmtA8L8:
            *out = {p[0], p[0], p[0], p[1]};
            return true;
        // Formats not listed here, such as depth, index, float and DXT, make the caller fail. DXT
        // blocks are decoded separately, by DecodeDxtBlock.
        default:
            return false;
    }
}

// Does the reverse of DecodePixel. Channels are narrowed by dropping low bits, not by rounding, so
// 255 becomes 31 in five bits.
bool EncodePixel(Format format, const Rgba& c, uint8_t* p) {
    switch (format) {
        case kFmtA8R8G8B8:
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
            return true;
        case kFmtX8R8G8B8:
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            // The X formats always write 255 into the unused byte.
            p[3] = 255;
            return true;
        case kFmtR8G8B8:
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            return true;
        case kFmtA8B8G8R8:
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
            return true;
        case kFmtX8B8G8R8:
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
            return true;
        case kFmtR5G6B5:
            // Truncation example: (200, 100, 50) packs red 25, green 25 and blue 6.
            Write16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
            return true;
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5: {
            // The X1 format always sets the top bit. The A1 format sets it only when alpha is at
            // least 128, a one-bit threshold.
            uint32_t a = (format == kFmtX1R5G5B5 || c.a >= 128) ? 0x8000 : 0;
            Write16(p, a | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
            return true;
        }
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4: {
            // The X4 format fills the unused nibble with 0xF.
            uint32_t a = format == kFmtX4R4G4B4 ? 0xF000 : ((c.a >> 4) << 12);
            Write16(p, a | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
            return true;
        }
        case kFmtA8:
            p[0] = c.a;
            return true;
        case kFmtL8:
            // Luminance uses weights of 299, 587 and 114 thousandths, with +500 for rounding. Pure
            // red 255 gives (76245 + 500) / 1000 = 76, and white stays 255. The largest sum fits
            // easily in int.
            p[0] = static_cast<uint8_t>((c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000);
            return true;
        case kFmtA8L8:
            p[0] = static_cast<uint8_t>((c.r * 299 + c.g * 587 + c.b * 114 + 500) / 1000);
            p[1] = c.a;
            return true;
        // The loader unlocks the surface and reports NotAvailable when this returns false.
        default:
            return false;
    }
}

// The four colours of a DXT colour block; threeColour allows the transparent mode of DXT1.
void ColourPalette(uint16_t c0, uint16_t c1, bool threeColour, Rgba palette[4]) {
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    // The integer division truncates, so the in-between colours round down.
    auto mix = [](uint8_t a, uint8_t b, int wa, int wb, int d) {
        return static_cast<uint8_t>((a * wa + b * wb) / d);
    };
    // Four-colour mode applies when c0 > c1, and also whenever threeColour is false. Blocks other
    // than DXT1 therefore never become transparent, even with c0 <= c1.
    if (c0 > c1 || !threeColour) {
        // With red endpoints 255 and 0, the third colour's red is 510 / 3 = 170 and the fourth's
        // is 85.
        palette[2] = {mix(palette[0].r, palette[1].r, 2, 1, 3), mix(palette[0].g, palette[1].g, 2, 1, 3),
                      mix(palette[0].b, palette[1].b, 2, 1, 3), 255};
        palette[3] = {mix(palette[0].r, palette[1].r, 1, 2, 3), mix(palette[0].g, palette[1].g, 1, 2, 3),
                      mix(palette[0].b, palette[1].b, 1, 2, 3), 255};
    } else {
        palette[2] = {mix(palette[0].r, palette[1].r, 1, 1, 2), mix(palette[0].g, palette[1].g, 1, 1, 2),
                      mix(palette[0].b, palette[1].b, 1, 1, 2), 255};
        // In three-colour mode, index 3 is transparent black.
        palette[3] = {0, 0, 0, 0};
    }
}

// A colour block is c0 in bytes 0–1, c1 in bytes 2–3, then 32 bits of 2-bit indices. Texel i
// (row-major, i = y*4 + x) uses bits 2i and 2i+1.
void DecodeColourBlock(const uint8_t* block, bool threeColour, Rgba out[16]) {
    Rgba palette[4];
    ColourPalette(Read16(block), Read16(block + 2), threeColour, palette);
    uint32_t indices =
        block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// A DXT1 block is the 8-byte colour block alone. The other formats take 16 bytes: alpha in the
// first 8 and colour in the last 8.
void DecodeDxtBlock(Format format, const uint8_t* block, Rgba out[16]) {
    if (format == kFmtDxt1) {
        DecodeColourBlock(block, true, out);
        return;
    }
    // For these formats the colour half is always read in four-colour mode.
    DecodeColourBlock(block + 8, false, out);
    if (format == kFmtDxt2 || format == kFmtDxt3) {
        for (int i = 0; i < 16; ++i) {
            // The alpha is explicit at 4 bits per texel, two texels per byte, with the low nibble
            // first. Multiplying by 17 maps 15 exactly to 255.
            uint8_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i].a = static_cast<uint8_t>(nibble * 17);
        }
        return;
    }
    // DXT4 and DXT5 interpolate alpha from two endpoint bytes.
    uint8_t a0 = block[0];
    uint8_t a1 = block[1];
    uint8_t alphas[8] = {a0, a1};
    // When a0 > a1, six values are interpolated between the endpoints. With 255 and 0, alphas[2] =
    // 6*255 / 7 = 218. Otherwise only four are interpolated, and indices 6 and 7 are fixed at 0
    // and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i) alphas[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The 48 index bits sit little-endian in bytes 2–7, and texel i uses bits 3i to 3i+2.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i].a = alphas[(bits >> (3 * i)) & 7];
}

// Unlike EncodePixel, this rounds to nearest. Red 200 gives (6200 + 127) / 255 = 24.
uint16_t To565(const Rgba& c) {
    return static_cast<uint16_t>(((c.r * 31 + 127) / 255) << 11 | ((c.g * 63 + 127) / 255) << 5 |
                                 ((c.b * 31 + 127) / 255));
}

// The squared difference is weighted 3:4:2 for red, green and blue. The maximum, 255² × 9, fits in
// int.
int ColourDistance(const Rgba& a, const Rgba& b) {
    int dr = a.r - b.r;
    int dg = a.g - b.g;
    int db = a.b - b.b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// The colour half of a block: the endpoints are the two texels furthest apart along the colours'
// main axis of variation, and each texel takes the nearest colour of the palette. With
// transparent texels (DXT1 only) the three-colour mode is used and they take index 3.
void EncodeColourBlock(const Rgba texels[16], bool allowTransparent, uint8_t* out) {
    // Only texels below alpha 128 in DXT1 count as transparent. When allowTransparent is false,
    // every texel joins the fit.
    bool transparent = false;
    int opaque[16];
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        if (allowTransparent && texels[i].a < 128) {
            transparent = true;
        } else {
            opaque[count++] = i;
        }
    }
    // If every texel is transparent, both endpoints stay black.
    Rgba lo{0, 0, 0, 255};
    Rgba hi{0, 0, 0, 255};
    if (count > 0) {
        // The mean and the unnormalised covariance sums of the opaque colours give the axis its
        // direction.
        double mean[3] = {0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const Rgba& c = texels[opaque[k]];
            mean[0] += c.r;
            mean[1] += c.g;
            mean[2] += c.b;
        }
        for (double& m : mean) m /= count;
        double cov[3][3] = {};
        for (int k = 0; k < count; ++k) {
            const Rgba& c = texels[opaque[k]];
            double d[3] = {c.r - mean[0], c.g - mean[1], c.b - mean[2]};
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
            }
        }
        // The main axis by a few rounds of power iteration.
        double axis[3] = {1.0, 1.0, 1.0};
        // Starting from (1,1,1), each round multiplies the axis by the covariance matrix and
        // rescales it by its L1 length. Eight rounds are fixed.
        for (int round = 0; round < 8; ++round) {
            double next[3];
            for (int a = 0; a < 3; ++a)
                next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
            double length = std::abs(next[0]) + std::abs(next[1]) + std::abs(next[2]);
            // A block of one colour has zero covariance. Breaking here avoids a division by zero
            // and keeps the last axis, which does not matter because all projections are equal.
            if (length < 1e-9) break;
            for (int a = 0; a < 3; ++a) axis[a] = next[a] / length;
        }
        double least = 1e30;
        double most = -1e30;
        // Each opaque texel is projected onto the axis. The lowest becomes lo and the highest
        // becomes hi, and on a tie the first texel is kept.
        for (int k = 0; k < count; ++k) {
            const Rgba& c = texels[opaque[k]];
            double t = c.r * axis[0] + c.g * axis[1] + c.b * axis[2];
            if (t < least) {
                least = t;
                lo = c;
            }
            if (t > most) {
                most = t;
                hi = c;
            }
        }
    }
    uint16_t c0 = To565(hi);
    uint16_t c1 = To565(lo);
    // ColourPalette picks the mode by comparing the endpoints. Transparent blocks need c0 <= c1
    // (three-colour mode), and opaque ones need c0 >= c1.
    if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    if (!transparent && c0 == c1) {
        // Four-colour mode needs c0 > c1: nudge one endpoint (all texels then take index 0).
        if (c1 > 0) {
            // For example, two endpoints of 0x1234 become 0x1234 and 0x1233. Two endpoints of 0
            // become 1 and 0.
            --c1;
        } else {
            ++c0;
        }
    }
    Write16(out, c0);
    Write16(out + 2, c1);
    Rgba colours[4];
    // threeColour is true so that the palette matches what a DXT1 decoder sees. For opaque blocks,
    // c0 > c1 already forces four-colour mode.
    ColourPalette(c0, c1, true, colours);
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (transparent && texels[i].a < 128) {
            best = 3;
        } else {
            int bestDistance = ColourDistance(texels[i], colours[0]);
            // Transparent blocks search only indices 0–2, because 3 is transparent black. The
            // strict < keeps the lowest index on ties.
            for (uint32_t k = 1; k < (transparent ? 3u : 4u); ++k) {
                int d = ColourDistance(texels[i], colours[k]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
        }
        indices |= best << (2 * i);
    }
    // The indices are stored little-endian, matching DecodeColourBlock.
    out[4] = static_cast<uint8_t>(indices);
    out[5] = static_cast<uint8_t>(indices >> 8);
    out[6] = static_cast<uint8_t>(indices >> 16);
    out[7] = static_cast<uint8_t>(indices >> 24);
}

// The byte layout mirrors DecodeDxtBlock: DXT1 is colour only, and the other formats put 8 alpha
// bytes before the colour block.
void EncodeDxtBlock(Format format, const Rgba texels[16], uint8_t* out) {
    if (format == kFmtDxt1) {
        EncodeColourBlock(texels, true, out);
        return;
    }
    EncodeColourBlock(texels, false, out + 8);
    if (format == kFmtDxt2 || format == kFmtDxt3) {
        for (int i = 0; i < 8; ++i) {
            // Each alpha is rounded to a nibble, so 128 gives (1920 + 127) / 255 = 8. The even
            // texel goes in the low nibble.
            auto nibble = [&](int t) { return static_cast<uint8_t>((texels[t].a * 15 + 127) / 255); };
            out[i] = static_cast<uint8_t>(nibble(2 * i) | (nibble(2 * i + 1) << 4));
        }
        return;
    }
    // Eight interpolated alphas between the block's largest and smallest alpha.
    uint8_t a0 = 0;
    uint8_t a1 = 255;
    // a0 ends as the largest alpha and a1 as the smallest, so a0 >= a1 always holds.
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, texels[i].a);
        a1 = std::min(a1, texels[i].a);
    }
    uint8_t alphas[8] = {a0, a1};
    if (a0 == a1) {
        // Six-alpha mode keeps an exact value without needing a0 > a1.
        for (int i = 2; i < 8; ++i) alphas[i] = a0;
    } else {
        // With a0 = 200 and a1 = 60, alphas[2] = (6*200 + 60) / 7 = 180.
        for (int i = 1; i < 7; ++i) alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    }
    out[0] = a0;
    out[1] = a1;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint64_t best = 0;
        // The start of 256 is above any possible difference, so some index is always chosen. The
        // strict < keeps the lowest index on ties.
        int bestDistance = 256;
        for (int k = 0; k < 8; ++k) {
            int d = std::abs(static_cast<int>(texels[i].a) - alphas[k]);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<uint64_t>(k);
            }
        }
        bits |= best << (3 * i);
    }
    // Only the low 48 bits are written, into bytes 2–7.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Encodes RGBA rows (w × h) into rows of blocks at the given pitch; texels beyond the edge repeat
// the last row and column.
void EncodeDxtRect(Format format, const std::vector<Rgba>& pixels, uint32_t w, uint32_t h, uint8_t* out,
                   uint32_t pitch) {
    // w and h must be at least 1, and pixels must hold w*h entries. Even a 1×1 image yields one
    // whole block.
    uint32_t blockBytes = FormatElementBytes(format);
    for (uint32_t by = 0; by < FormatRowCount(format, h); ++by) {
        for (uint32_t bx = 0; bx < std::max(1u, (w + 3) / 4); ++bx) {
            Rgba texels[16];
            for (uint32_t i = 0; i < 16; ++i) {
                // With w = 6, block column 1 covers x = 4..7, and columns 6 and 7 are clamped to
                // 5.
                uint32_t x = std::min(w - 1, bx * 4 + i % 4);
                uint32_t y = std::min(h - 1, by * 4 + i / 4);
                texels[i] = pixels[static_cast<size_t>(y) * w + x];
            }
            EncodeDxtBlock(format, texels, out + static_cast<size_t>(by) * pitch + bx * blockBytes);
        }
    }
}

// Decodes a rectangle of a pixel block into RGBA rows.
bool DecodeRect(const uint8_t* src, Format format, uint32_t pitch, const Rect& rect, std::vector<Rgba>* out) {
    // rect must lie inside the source. out is resized to the rectangle and zero-filled before
    // decoding.
    uint32_t w = static_cast<uint32_t>(rect.right - rect.left);
    uint32_t h = static_cast<uint32_t>(rect.bottom - rect.top);
    out->assign(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0});
    if (IsBlockCompressed(format)) {
        uint32_t blockBytes = FormatElementBytes(format);
        Rgba texels[16];
        // Each block the rectangle touches is decoded once.
        const auto left = static_cast<uint32_t>(rect.left);
        const auto top = static_cast<uint32_t>(rect.top);
        // The loops start at the block that holds the rectangle's first texel. With left 5 and
        // width 6, they visit block columns 1 and 2 (x 4..11) and skip texels outside 5..10.
        for (uint32_t by = top / 4; by * 4 < top + h; ++by) {
            for (uint32_t bx = left / 4; bx * 4 < left + w; ++bx) {
                DecodeDxtBlock(format, src + static_cast<size_t>(by) * pitch + bx * blockBytes, texels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t sx = bx * 4 + i % 4;
                    const uint32_t sy = by * 4 + i / 4;
                    if (sx < left || sx >= left + w || sy < top || sy >= top + h) continue;
                    (*out)[static_cast<size_t>(sy - top) * w + (sx - left)] = texels[i];
                }
            }
        }
        return true;
    }
    // An uncompressed row starts at (rect.top + y) × pitch, plus rect.left × bpp bytes.
    uint32_t bpp = FormatElementBytes(format);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row =
            src + static_cast<size_t>(rect.top + y) * pitch + static_cast<size_t>(rect.left) * bpp;
        for (uint32_t x = 0; x < w; ++x) {
            // The first pixel that cannot be decoded stops the loop. out then keeps what had been
            // decoded so far.
            if (!DecodePixel(format, row + x * bpp, &(*out)[static_cast<size_t>(y) * w + x])) return false;
        }
    }
    return true;
}

// Scales an RGBA image: point sampling, or the average of the source pixels whose centres fall
// inside the destination pixel (the nearest pixel when none does, as when enlarging).
std::vector<Rgba> Scale(const std::vector<Rgba>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                        bool point) {
    // Destination pixel x covers the source interval [x*sw/dw, (x+1)*sw/dw), and likewise in y.
    std::vector<Rgba> out(static_cast<size_t>(dw) * dh);
    for (uint32_t y = 0; y < dh; ++y) {
        double y0 = static_cast<double>(y) * sh / dh;
        double y1 = static_cast<double>(y + 1) * sh / dh;
        for (uint32_t x = 0; x < dw; ++x) {
            double x0 = static_cast<double>(x) * sw / dw;
            double x1 = static_cast<double>(x + 1) * sw / dw;
            uint32_t sum[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            if (!point) {
                // The loops take the source pixels whose centres (s + 0.5) fall in [y0, y1) and
                // [x0, x1). When shrinking from 4 to 2, destination 0 averages the pixels centred
                // at 0.5 and 1.5.
                for (uint32_t sy = static_cast<uint32_t>(y0); sy < sh && sy + 0.5 < y1; ++sy) {
                    if (sy + 0.5 < y0) continue;
                    for (uint32_t sx = static_cast<uint32_t>(x0); sx < sw && sx + 0.5 < x1; ++sx) {
                        if (sx + 0.5 < x0) continue;
                        const Rgba& c = src[static_cast<size_t>(sy) * sw + sx];
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                        sum[3] += c.a;
                        ++count;
                    }
                }
            }
            Rgba& d = out[static_cast<size_t>(y) * dw + x];
            // Point sampling always ends up here. When enlarging from 2 to 4, destination 0 covers
            // [0, 0.5), which contains no centre, so it takes the pixel at floor(0.25) = 0.
            if (count == 0) {
                uint32_t sx = std::min(sw - 1, static_cast<uint32_t>((x0 + x1) / 2));
                uint32_t sy = std::min(sh - 1, static_cast<uint32_t>((y0 + y1) / 2));
                d = src[static_cast<size_t>(sy) * sw + sx];
            } else {
                // The average of each channel is rounded by adding half the count.
                d = {static_cast<uint8_t>((sum[0] + count / 2) / count),
                     static_cast<uint8_t>((sum[1] + count / 2) / count),
                     static_cast<uint8_t>((sum[2] + count / 2) / count),
                     static_cast<uint8_t>((sum[3] + count / 2) / count)};
            }
        }
    }
    return out;
}

bool ValidRect(const Rect& r, uint32_t width, uint32_t height) {
    // The rectangle must be non-empty, with a non-negative origin, and must fit in width × height.
    // Since left < right, right is positive, so the casts cannot wrap.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<uint32_t>(r.right) <= width && static_cast<uint32_t>(r.bottom) <= height;
}

}  // namespace

bool IsBlockCompressed(Format format) {
    // Only the five DXT formats count as block-compressed.
    return format == kFmtDxt1 || format == kFmtDxt2 || format == kFmtDxt3 || format == kFmtDxt4 ||
           format == kFmtDxt5;
}

bool IsDepthFormat(Format format) {
    // Lists the depth and depth-stencil formats.
    switch (format) {
        case kFmtD16Lockable:
        case kFmtD32:
        case kFmtD15S1:
        case kFmtD24S8:
        case kFmtD24X8:
        case kFmtD24X4S4:
        case kFmtD16:
            return true;
        default:
            return false;
    }
}

// Gives bytes per pixel, or per 4×4 block for the DXT formats. A result of 0 marks formats that
// the loader and ConvertPixels refuse.
uint32_t FormatElementBytes(Format format) {
    switch (format) {
        case kFmtA8R8G8B8:
        case kFmtX8R8G8B8:
        case kFmtA8B8G8R8:
        case kFmtX8B8G8R8:
        case kFmtR32F:
        case kFmtD32:
        case kFmtD24S8:
        case kFmtD24X8:
        case kFmtD24X4S4:
        case kFmtIndex32:
            return 4;
        case kFmtR8G8B8:
            return 3;
        case kFmtR5G6B5:
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5:
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
        case kFmtA8L8:
        case kFmtD16:
        case kFmtD16Lockable:
        case kFmtD15S1:
        case kFmtIndex16:
            return 2;
        case kFmtA8:
        case kFmtL8:
            return 1;
        case kFmtDxt1:
            return 8;
        case kFmtDxt2:
        case kFmtDxt3:
        case kFmtDxt4:
        case kFmtDxt5:
            return 16;
        default:
            return 0;
    }
}

uint32_t FormatRowPitch(Format format, uint32_t width) {
    // Block formats count block columns, at least one. A DXT1 surface 10 wide needs 3 × 8 = 24
    // bytes per row.
    if (IsBlockCompressed(format)) return std::max(1u, (width + 3) / 4) * FormatElementBytes(format);
    return width * FormatElementBytes(format);
}

uint32_t FormatRowCount(Format format, uint32_t height) {
    // Block formats count block rows, rounded up and at least one.
    if (IsBlockCompressed(format)) return std::max(1u, (height + 3) / 4);
    return height;
}

uint32_t FormatSurfaceBytes(Format format, uint32_t width, uint32_t height) {
    // A DXT5 surface of 10×10 needs 48 × 3 = 144 bytes.
    return FormatRowPitch(format, width) * FormatRowCount(format, height);
}

uint32_t FullMipChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
    // Counts levels by halving the largest dimension down to 1, with zero treated as 1. 256 gives
    // 9 levels, and so does 300 (300, 150, 75, 37, 18, 9, 4, 2, 1).
    uint32_t size = std::max({width, height, depth, 1u});
    uint32_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Checks the inputs first. Then it either copies rows directly, or decodes, colour-keys, scales,
// locks and encodes. The destination is locked only after all decoding, and every path that locks
// also unlocks.
Result LoadSurfaceFromMemory(Surface* dest, const Rect* destRect, const void* src, Format srcFormat,
                             uint32_t srcPitch, const Rect* srcRect, uint32_t filter, uint32_t colorKey) {
    // srcRect is required. A missing destRect means the whole destination surface.
    if (!dest || !src || !srcRect) return Result::InvalidCall;
    SurfaceDesc desc = dest->GetDesc();
    Rect target = destRect ? *destRect
                           : Rect{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
    if (!ValidRect(target, desc.width, desc.height)) return Result::InvalidCall;
    // Only the order and sign of srcRect are checked here. The source size is not known, so the
    // caller must make sure the buffer covers srcRect at srcPitch.
    if (srcRect->left < 0 || srcRect->top < 0 || srcRect->left >= srcRect->right ||
        srcRect->top >= srcRect->bottom) {
        return Result::InvalidCall;
    }
    // Unknown source formats are refused before anything is locked.
    if (FormatElementBytes(srcFormat) == 0) return Result::NotAvailable;
    uint32_t sw = static_cast<uint32_t>(srcRect->right - srcRect->left);
    uint32_t sh = static_cast<uint32_t>(srcRect->bottom - srcRect->top);
    uint32_t dw = static_cast<uint32_t>(target.right - target.left);
    uint32_t dh = static_cast<uint32_t>(target.bottom - target.top);
    const auto* bytes = static_cast<const uint8_t*>(src);

    // The same format at the same size is a row copy (block rows for compressed formats).
    if (srcFormat == desc.format && sw == dw && sh == dh && colorKey == 0) {
        bool compressed = IsBlockCompressed(srcFormat);
        // Compressed copies must start on a 4-texel block boundary.
        if (compressed && (srcRect->left % 4 != 0 || srcRect->top % 4 != 0)) return Result::InvalidCall;
        LockedRect locked{};
        Result r = dest->LockRect(&locked, &target, 0);
        if (r != Result::Ok) return r;
        uint32_t rowBytes = FormatRowPitch(srcFormat, sw);
        uint32_t rows = FormatRowCount(srcFormat, sh);
        uint32_t firstRow =
            compressed ? static_cast<uint32_t>(srcRect->top) / 4 : static_cast<uint32_t>(srcRect->top);
        // For DXT1 with left 8, the copy starts 2 blocks × 8 = 16 bytes into the row.
        size_t firstByte = compressed ? static_cast<size_t>(srcRect->left / 4) * FormatElementBytes(srcFormat)
                                      : static_cast<size_t>(srcRect->left) * FormatElementBytes(srcFormat);
        for (uint32_t y = 0; y < rows; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                        bytes + static_cast<size_t>(firstRow + y) * srcPitch + firstByte, rowBytes);
        }
        return dest->UnlockRect();
    }
    // R32F has an element size but no decoder or encoder, so only the same-format copy above
    // handles it.
    if (srcFormat == kFmtR32F || desc.format == kFmtR32F) return Result::NotAvailable;
    bool compressedDest = IsBlockCompressed(desc.format);
    // DXT2 and DXT4 are refused as destinations. As sources, they decode with the DXT3 and DXT5
    // alpha layouts.
    if (compressedDest && (desc.format == kFmtDxt2 || desc.format == kFmtDxt4)) return Result::NotAvailable;

    std::vector<Rgba> pixels;
    if (!DecodeRect(bytes, srcFormat, srcPitch, *srcRect, &pixels)) return Result::NotAvailable;
    if (colorKey != 0) {
        for (Rgba& c : pixels) {
            // Each decoded colour is packed as 0xAARRGGBB and compared with colorKey, so opaque
            // magenta is 0xFFFF00FF. Keying happens before scaling, so keyed pixels are averaged
            // in as transparent black.
            uint32_t packed = (static_cast<uint32_t>(c.a) << 24) | (c.r << 16) | (c.g << 8) | c.b;
            if (packed == colorKey) c = {0, 0, 0, 0};
        }
    }
    // Only kLoadFilterPoint selects point sampling. Any other filter value averages.
    if (sw != dw || sh != dh) pixels = Scale(pixels, sw, sh, dw, dh, filter == kLoadFilterPoint);

    LockedRect locked{};
    Result r = dest->LockRect(&locked, &target, 0);
    if (r != Result::Ok) return r;
    if (compressedDest) {
        // locked.pitch is taken as bytes per block row, and the edge texels repeat to fill partial
        // blocks.
        EncodeDxtRect(desc.format, pixels, dw, dh, static_cast<uint8_t*>(locked.bits),
                      static_cast<uint32_t>(locked.pitch));
        return dest->UnlockRect();
    }
    uint32_t bpp = FormatElementBytes(desc.format);
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
        for (uint32_t x = 0; x < dw; ++x) {
            if (!EncodePixel(desc.format, pixels[static_cast<size_t>(y) * dw + x], row + x * bpp)) {
                // The surface is unlocked before the failure is returned.
                dest->UnlockRect();
                return Result::NotAvailable;
            }
        }
    }
    return dest->UnlockRect();
}

// Converts a whole width × height image with no scaling or colour key. It writes straight into the
// caller's buffer, so no lock is taken.
Result ConvertPixels(Format destFormat, void* dest, uint32_t destPitch, Format srcFormat, const void* src,
                     uint32_t srcPitch, uint32_t width, uint32_t height) {
    if (!dest || !src || width == 0 || height == 0) return Result::InvalidCall;
    // This refuses the same formats as the loader's decode and encode path.
    if (FormatElementBytes(srcFormat) == 0 || FormatElementBytes(destFormat) == 0 || srcFormat == kFmtR32F ||
        destFormat == kFmtR32F || destFormat == kFmtDxt2 || destFormat == kFmtDxt4) {
        return Result::NotAvailable;
    }
    std::vector<Rgba> pixels;
    Rect all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (!DecodeRect(static_cast<const uint8_t*>(src), srcFormat, srcPitch, all, &pixels))
        return Result::NotAvailable;
    auto* out = static_cast<uint8_t*>(dest);
    if (IsBlockCompressed(destFormat)) {
        // destPitch is in bytes per row of blocks here.
        EncodeDxtRect(destFormat, pixels, width, height, out, destPitch);
        return Result::Ok;
    }
    uint32_t bpp = FormatElementBytes(destFormat);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (!EncodePixel(destFormat, pixels[static_cast<size_t>(y) * width + x],
                             out + static_cast<size_t>(y) * destPitch + x * bpp)) {
                // Rows already written stay in dest when a pixel cannot be encoded.
                return Result::NotAvailable;
            }
        }
    }
    return Result::Ok;
}

}  // namespace plat::gpu

// Bitmap fonts: the character sets, the glyph layout in the texture, coverage to alpha, the
// spread blur, and the text measures that skip colour codes.
#include "render/Font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "platform/font/FontRaster.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

// The characters of the sets in flags.
void CharacterList(uint32_t flags, bool chars[256]) {
    std::fill(chars, chars + 256, false);
    auto mark = [&](int from, int to) {
        for (int c = from; c <= to; ++c) chars[c] = true;
    };
    if (flags & kFontLowerCase) mark('a', 'z');
    if (flags & kFontUpperCase) mark('A', 'Z');
    if (flags & kFontDigits) mark('0', '9');
    if (flags & kFontPunctuation) {
        mark(32, 47);
        mark(58, 64);
        mark(91, 96);
        mark(123, 126);
    }
    if (flags & kFontHighAndControl) {
        mark(127, 255);
        mark(0, 31);
    }
}

// Walks a range of text the way it is drawn: colour codes skipped, "^^" one caret, a caret at the
// end of the range a glyph, a zero byte the end. visit(index of the glyph's first byte, byte)
// returns false to stop; the result is the index the walk stopped at, or first + count.
template <typename Visit>
uint32_t WalkGlyphs(const char* text, Range range, Visit visit) {
    const uint32_t end = range.first + range.count;
    if (text == nullptr) return end;
    for (uint32_t i = range.first; i < end; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == 0) break;
        const uint32_t start = i;
        if (c == '^' && i + 1 < end) {
            ++i;
            if (text[i] == 0) break;
            if (text[i] != '^') continue;  // a colour code or a caret before something else: no glyph
        }
        if (!visit(start, c)) return start;
    }
    return end;
}

}  // namespace

Font::~Font() { delete texture_; }

Font* Font::Create(Video* video, uint32_t flags, const SharedName& faceName, int32_t pointSize, bool bold,
                   float spread) {
    bool chars[256];
    CharacterList(flags, chars);
    return new GdiFont(video, chars, faceName, pointSize, bold, spread);
}

float Font::TextWidth(const char* text) const {
    if (text == nullptr) return 0.0f;
    return TextWidthRange(text, Range{0, static_cast<uint32_t>(std::strlen(text))});
}

float Font::TextWidthRange(const char* text, Range range) const {
    float width = 0.0f;
    WalkGlyphs(text, range, [&](uint32_t, uint8_t c) {
        width += glyphs_[c].x1 - glyphs_[c].x0;
        return true;
    });
    return width;
}

uint32_t Font::CharIndexAtWidth(const char* text, float width, Range range) const {
    float rest = width;
    return WalkGlyphs(text, range, [&](uint32_t, uint8_t c) {
        rest -= glyphs_[c].x1 - glyphs_[c].x0;
        return rest > 0.0f;
    });
}

int32_t GdiFont::TextureWidthFor(int32_t pointSize) {
    if (pointSize > 40) return 2048;
    if (pointSize > 20) return 1024;
    if (pointSize > 10) return 512;
    return 256;
}

void GdiFont::Spread(uint32_t* pixels, int32_t width, int32_t height, float spread) {
    if (!(spread > 0.0f) || width <= 0 || height <= 0) return;
    auto alpha = [&](int32_t x, int32_t y) -> float {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<float>(pixels[static_cast<size_t>(y) * width + x] >> 24);
    };
    const int32_t passes = static_cast<int32_t>(spread + 0.99f);
    float rest = spread;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const float k = std::min(rest, 1.0f);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const float sum = alpha(x, y - 1) + alpha(x, y + 1) + alpha(x - 1, y) + alpha(x + 1, y);
                const auto raised = static_cast<float>(static_cast<int32_t>(alpha(x, y) + k * sum));
                auto a = static_cast<uint32_t>(static_cast<int32_t>(raised / (4.0f * k + 1.0f)));
                uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
                pixel = (std::min(a, 255u) << 24) | (pixel & 0xFFFFFFu);
            }
        }
        rest -= k;
    }
}

GdiFont::GdiFont(Video* video, const bool chars[256], const SharedName& faceName, int32_t pointSize, bool bold,
                 float spread) {
    pointSize_ = pointSize;
    const int32_t n = TextureWidthFor(pointSize);
    const int32_t h = plat::font::MulDiv(pointSize, plat::font::kLogPixelsY, 72);
    std::vector<uint32_t> dib(static_cast<size_t>(n) * n, 0u);
    plat::font::PixelBlock block{dib.data(), n, n};
    std::unique_ptr<plat::font::RasterFont> raster =
        plat::font::CreateFont(-h, bold ? plat::font::kWeightBold : plat::font::kWeightNormal, faceName.CStr());
    if (!raster) {
        ConsoleHub::Warning(EngineLog(), "Font \"%s\": no font file could be opened", faceName.CStr());
    } else {
        ConsoleHub::Info(EngineLog(), "Font: \"%s\" %d%s from %s", faceName.CStr(), static_cast<int>(pointSize),
                         bold ? " bold" : "", raster->FilePath().c_str());
    }

    // Glyphs left to right in rows; a row ends where the next glyph and a margin of 2 would not fit.
    // Cells that run past the texture are clipped to it (a glyph wholly outside stays empty).
    int32_t x = 0;
    int32_t y = 0;
    // Where the lowest cell ends: a cell is as tall as the face's ascent and descent, which may
    // exceed the em height h.
    int32_t bottom = 0;
    for (int c = 32; c < 256 && raster; ++c) {
        if (!chars[c]) continue;
        const plat::font::TextExtent extent = raster->Extent(static_cast<uint8_t>(c));
        if (x + extent.cx + 2 > n) {
            y += extent.cy + 1;
            x = 0;
        }
        raster->DrawOpaque(static_cast<uint8_t>(c), x, y, block);
        bottom = std::max(bottom, y + extent.cy);
        if (y < n) {
            RectI cell{x, y, std::min(x + extent.cx, n), std::min(y + extent.cy, n)};
            glyphs_[c] = RectIntToFloat(cell);
        }
        x += extent.cx + 4;
    }

    // Halved while half of it still reaches below the last row: below its cells and below the
    // em height under its top.
    const int32_t lastRowEnd = std::max(bottom, y + h);
    int32_t textureHeight = n;
    while (textureHeight / 2 > lastRowEnd) textureHeight /= 2;

    for (size_t i = 0, count = static_cast<size_t>(n) * textureHeight; i < count; ++i) {
        const uint32_t p = dib[i];
        const uint32_t a = std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu});
        dib[i] = (a << 24) | 0xFFFFFFu;
    }
    Spread(dib.data(), n, textureHeight, spread);

    if (video == nullptr) return;
    const TextureDesc desc{kPixelA8R8G8B8, kTexture2D, static_cast<uint32_t>(n), static_cast<uint32_t>(textureHeight),
                           static_cast<uint32_t>(n), static_cast<uint32_t>(textureHeight), 1, 0, 0, 0};
    texture_ = video->CreateTexture(desc);
    if (texture_ != nullptr)
        texture_->Upload(plat::gpu::Rect{0, 0, n, textureHeight}, 0, TextureSource{dib.data(), 4 * n}, kPixelA8R8G8B8);
}

bool AddFontFile(const SharedName& fileName) { return plat::font::AddFontFile(fileName.CStr()); }

// Bitmap fonts: one texture holding the glyphs of a character set and a rectangle per byte value,
// rasterised at start-up from a system or TrueType face (GdiFont, through the font stand-in) into
// a white texture whose alpha is the glyph coverage, optionally blurred to widen the strokes. The
// sprite renderer draws text glyph by glyph from it; the GUI measures text with it. Texts are byte
// strings in which "^" and a digit select a colour and "^^" stands for one caret; a zero byte ends
// a text.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "render/SpriteRect.h"
#include "render/VideoTypes.h"

class Texture;
class Video;

// Character sets of Font::Create, combined by OR.
enum FontCharSet : uint32_t {
    kFontLowerCase = 1,    // a to z
    kFontUpperCase = 2,    // A to Z
    kFontDigits = 4,       // 0 to 9
    kFontPunctuation = 8,  // 32 to 47, 58 to 64, 91 to 96, 123 to 126
    kFontHighAndControl = 16,  // 127 to 255 and 0 to 31
    kFontAllSets = 31,
};

class Font {
public:
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A new font of the face rasterised on the video device: bold selects weight 700, spread > 0
    // widens the strokes by that many blur steps. The caller deletes it.
    static Font* Create(Video* video, uint32_t flags, const SharedName& faceName, int32_t pointSize, bool bold,
                        float spread);

    // Sum of the glyph widths of the text; colour codes do not count.
    float TextWidth(const char* text) const;
    float TextWidthRange(const char* text, Range range) const;
    // Walks the range subtracting glyph widths from width; the index of the character at which the
    // rest becomes 0 or less, or first + count when the range fits.
    uint32_t CharIndexAtWidth(const char* text, float width, Range range) const;

    // The glyph rectangle of a byte in texels of the texture; empty for an absent character.
    const RectF& GlyphRect(uint8_t c) const { return glyphs_[c]; }
    Texture* GetTexture() const { return texture_; }
    int32_t PointSize() const { return pointSize_; }

protected:
    Font() = default;

    RectF glyphs_[256] = {};
    Texture* texture_ = nullptr;  // owned
    int32_t pointSize_ = 0;
};

// The font rasterised through the font stand-in.
class GdiFont : public Font {
public:
    // The width of the glyph texture for a point size: above 40 2048, above 20 1024, above 10 512,
    // else 256.
    static int32_t TextureWidthFor(int32_t pointSize);

    // Widens the strokes of an N × H block of A8R8G8B8 pixels in place: per pass of strength
    // k = min(rest, 1), each alpha in row order becomes (a + k × the four neighbours' alphas) /
    // (4k + 1), edges clamped, truncated.
    static void Spread(uint32_t* pixels, int32_t width, int32_t height, float spread);

    // chars: which byte values to rasterise (only 32 to 255 ever are).
    GdiFont(Video* video, const bool chars[256], const SharedName& faceName, int32_t pointSize, bool bold,
            float spread);
};

// Adds a TrueType font file (an engine path) to the faces fonts are made from; true when added.
bool AddFontFile(const SharedName& fileName);

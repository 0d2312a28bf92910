// The font stand-in: the part of the Windows font facility the bitmap fonts use, on FreeType and
// fontconfig. A program adds font files, makes a font by face name, pixel height and weight, and
// measures and draws single characters (Windows-1252 bytes) white on black into a top-down 32-bit
// pixel block. An installed font is taken for a face name when its family is that name or a
// same-metric stand-in that fontconfig's configuration names for it; any other name resolves to
// the font file the program added most recently, and without one to an installed default face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat::font {

// Vertical pixels per logical inch of the screen the fonts are made for.
inline constexpr int32_t kLogPixelsY = 96;
inline constexpr int32_t kWeightNormal = 400;
inline constexpr int32_t kWeightBold = 700;

// number × numerator / denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// Adds a font file (an engine path) to the fonts of this process; true when it holds a face
// that can be read. Adding the same file again moves it to the most recent place.
bool AddFontFile(const char* enginePath);
// Forgets every added font file (for tests).
void ForgetAddedFontFiles();
// Makes fontconfig take its configuration from this file; null goes back to the one it loads by
// itself (the system's, or the file FONTCONFIG_FILE names). False when the file cannot be loaded
// (for tests).
bool UseFontConfiguration(const char* configFile);

// The installed file fontconfig picks for a family and weight: a font of that family, one the
// configuration names for it, or one reached by way of a generic family or the default face;
// empty when there is none at all.
std::string InstalledFontFile(const char* family, int32_t weight);

struct TextExtent {
    int32_t cx;
    int32_t cy;
};

// A top-down 32-bit pixel block 0x00RRGGBB, rows of width pixels.
struct PixelBlock {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
};

class RasterFont {
public:
    virtual ~RasterFont() = default;
    // The advance of one character and the cell height (ascent + descent).
    virtual TextExtent Extent(uint8_t c) const = 0;
    // Fills the character's cell at (x, y) black and draws the character antialiased in white
    // onto it, its top at y; everything outside the block is clipped.
    virtual void DrawOpaque(uint8_t c, int32_t x, int32_t y, PixelBlock& block) const = 0;
    // The file the face was taken from.
    virtual const std::string& FilePath() const = 0;
};

// Makes a font: height < 0 is the character height in pixels (the em square), height > 0 the cell
// height, 0 a default of 16 pixels; weight 700 and above is bold (emboldened when the face has no
// bold style). Null only when no font file at all can be opened.
std::unique_ptr<RasterFont> CreateFont(int32_t height, int32_t weight, const char* faceName);

}  // namespace plat::font

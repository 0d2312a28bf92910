// Bitmap fonts: the texture size rules, the glyph layout in rows, the character sets, alpha from
// the glyph coverage, the spread blur worked out by hand, glyphs past the texture clipped, every
// glyph of the game's faces inside the texture height, and the text measures with their colour
// codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SpriteFixtures.h"
#include "TestSupport.h"
#include "platform/font/FontRaster.h"
#include "render/Font.h"
#include "zvgen/DemoFonts.h"

namespace {

using zvtest::MemoryTexture;

std::unique_ptr<Font> MakeFont(Video& video, uint32_t flags, const char* face, int32_t size, bool bold,
                               float spread = 0.0f) {
    return std::unique_ptr<Font>(Font::Create(&video, flags, face, size, bold, spread));
}

bool Present(const RectF& r) { return r.y1 > r.y0; }

TEST(FontLayout, TextureWidthFollowsThePointSize) {
    const std::pair<int32_t, int32_t> cases[] = {{8, 256}, {10, 256}, {11, 512},   {14, 512},  {20, 512},
                                                 {21, 1024}, {40, 1024}, {41, 2048}, {200, 2048}};
    for (auto [size, width] : cases) EXPECT_EQ(GdiFont::TextureWidthFor(size), width) << size;
}

TEST(FontLayout, GlyphsAreLaidOutInRowsOfTheTexture) {
    zvtest::TextureOnlyVideo video;
    auto font = MakeFont(video, kFontAllSets, "Arial", 14, true);
    auto* texture = dynamic_cast<MemoryTexture*>(font->GetTexture());
    ASSERT_NE(texture, nullptr);
    const int32_t n = 512;
    const int32_t h = 19;  // 14 points at 96 pixels per inch
    EXPECT_EQ(texture->desc.format, kPixelA8R8G8B8);
    EXPECT_EQ(texture->desc.textureWidth, 512u);
    EXPECT_EQ(texture->desc.imageWidth, 512u);
    EXPECT_EQ(texture->desc.levels, 1u);
    EXPECT_EQ(texture->uploads, 1);
    EXPECT_EQ(font->PointSize(), 14);

    // Only 32 to 255 are rasterised, whatever the sets hold.
    for (int c = 0; c < 32; ++c) EXPECT_FALSE(Present(font->GlyphRect(static_cast<uint8_t>(c)))) << c;
    const RectF first = font->GlyphRect(' ');
    EXPECT_EQ(first.x0, 0.0f);
    EXPECT_EQ(first.y0, 0.0f);
    float lastY = 0.0f;
    RectF previous = first;
    int rows = 1;
    for (int c = 33; c < 256; ++c) {
        const RectF r = font->GlyphRect(static_cast<uint8_t>(c));
        ASSERT_TRUE(Present(r)) << c;
        const float cx = r.x1 - r.x0;
        const float cy = r.y1 - r.y0;
        EXPECT_EQ(cy, first.y1 - first.y0) << c;
        if (r.y0 == previous.y0) {
            EXPECT_EQ(r.x0, previous.x1 + 4.0f) << c;
            EXPECT_LE(r.x0 + cx + 2.0f, static_cast<float>(n)) << c;
        } else {
            ++rows;
            EXPECT_EQ(r.x0, 0.0f) << c;
            EXPECT_EQ(r.y0, previous.y0 + cy + 1.0f) << c;
            EXPECT_GT(previous.x1 + 4.0f + cx + 2.0f, static_cast<float>(n)) << c;
        }
        lastY = r.y0;
        previous = r;
    }
    EXPECT_GT(rows, 2);
    // The height is halved from 512 while half of it still reaches below the last row: below its
    // cells and below y + h.
    const auto height = static_cast<int32_t>(texture->desc.textureHeight);
    EXPECT_EQ(texture->desc.imageHeight, texture->desc.textureHeight);
    const float lastRowEnd = std::max(previous.y1, lastY + h);
    EXPECT_GT(height, lastRowEnd);
    if (height < n) EXPECT_LE(height / 2, lastRowEnd);
    ASSERT_EQ(texture->pixels.size(), static_cast<size_t>(n) * height);

    // White everywhere; alpha is the coverage: solid inside a capital, nothing below the last row.
    for (uint32_t p : texture->pixels) ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
    const RectF w = font->GlyphRect('W');
    uint32_t strongest = 0;
    for (int y = static_cast<int>(w.y0); y < w.y1; ++y)
        for (int x = static_cast<int>(w.x0); x < w.x1; ++x) strongest = std::max(strongest, texture->Alpha(x, y));
    EXPECT_EQ(strongest, 255u);
    for (int y = static_cast<int>(previous.y1) + 2; y < height; ++y)
        for (int x = 0; x < n; ++x) ASSERT_EQ(texture->Alpha(x, y), 0u) << x << "," << y;
}

TEST(FontLayout, OnlyTheCharactersOfTheSetsGetGlyphs) {
    zvtest::TextureOnlyVideo video;
    struct Case {
        uint32_t flags;
        int count;
        uint8_t in, out;
    };
    const Case cases[] = {{kFontLowerCase, 26, 'q', 'Q'},      {kFontUpperCase, 26, 'Q', 'q'},
                          {kFontDigits, 10, '7', 'a'},         {kFontPunctuation, 33, '~', '0'},
                          {kFontHighAndControl, 129, 0xE9, '!'}, {kFontDigits | kFontUpperCase, 36, 'Z', '~'}};
    for (const Case& c : cases) {
        auto font = MakeFont(video, c.flags, "DejaVu Sans", 10, false);
        int count = 0;
        for (int b = 0; b < 256; ++b) count += Present(font->GlyphRect(static_cast<uint8_t>(b))) ? 1 : 0;
        EXPECT_EQ(count, c.count) << c.flags;
        EXPECT_TRUE(Present(font->GlyphRect(c.in))) << c.flags;
        const RectF absent = font->GlyphRect(c.out);
        EXPECT_EQ(absent.x1 - absent.x0, 0.0f) << c.flags;
        EXPECT_FALSE(Present(absent)) << c.flags;
    }
}

TEST(FontLayout, GlyphsPastTheTextureAreClippedToIt) {
    // At 200 points the glyphs need far more rows than 2048 texels hold.
    zvtest::TextureOnlyVideo video;
    auto font = MakeFont(video, kFontAllSets, "DejaVu Sans", 200, true);
    auto* texture = dynamic_cast<MemoryTexture*>(font->GetTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.textureWidth, 2048u);
    EXPECT_EQ(texture->desc.textureHeight, 2048u);
    int clipped = 0;
    for (int c = 32; c < 256; ++c) {
        const RectF r = font->GlyphRect(static_cast<uint8_t>(c));
        EXPECT_GE(r.x0, 0.0f);
        EXPECT_LE(r.x1, 2048.0f) << c;
        EXPECT_LE(r.y1, 2048.0f) << c;
        if (!Present(r)) ++clipped;
    }
    EXPECT_GT(clipped, 0);
    EXPECT_TRUE(Present(font->GlyphRect('A')));
}

// The game's faces as it makes them: the engine font, the menu font (a face this system does not
// have, made before any font file is added) and the HUD's face from its own font file.
struct GameFace {
    const char* name;
    bool bold;
    bool hudFile;
};

void PrintTo(const GameFace& face, std::ostream* out) { *out << face.name; }

class GameFaceTest : public testing::TestWithParam<GameFace> {};

TEST_P(GameFaceTest, EveryGlyphEndsInsideTheTexture) {
    // A cell is as tall as the face's ascent and descent, more than the em height: the texture
    // must reach below the last row's cells.
    const GameFace& face = GetParam();
    zvtest::TempDir dir;
    struct ForgetAddedFiles {
        ~ForgetAddedFiles() { plat::font::ForgetAddedFontFiles(); }
    } forget;
    if (face.hudFile) {
        std::filesystem::create_directories(dir / "Fonts");
        std::string error;
        ASSERT_TRUE(MakeDemoFonts(dir.Path(), &error)) << error;
        ASSERT_TRUE(AddFontFile("Fonts\\HUDFont.TTF"));
    }
    const int32_t weight = face.bold ? plat::font::kWeightBold : plat::font::kWeightNormal;
    zvtest::TextureOnlyVideo video;
    for (int32_t size = 6; size <= 64; ++size) {
        auto font = MakeFont(video, kFontAllSets, face.name, size, face.bold);
        auto* texture = dynamic_cast<MemoryTexture*>(font->GetTexture());
        ASSERT_NE(texture, nullptr);
        const auto height = static_cast<float>(texture->desc.textureHeight);
        auto raster = plat::font::CreateFont(-plat::font::MulDiv(size, plat::font::kLogPixelsY, 72), weight, face.name);
        ASSERT_NE(raster, nullptr);
        for (int c = 32; c < 256; ++c) {
            const RectF r = font->GlyphRect(static_cast<uint8_t>(c));
            const float bottom = r.y0 + static_cast<float>(raster->Extent(static_cast<uint8_t>(c)).cy);
            ASSERT_LE(bottom, height) << size << " points: glyph " << c << " of a " << texture->desc.textureWidth
                                      << " x " << height << " texture";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FontLayout, GameFaceTest,
                         testing::Values(GameFace{"Arial", true, false}, GameFace{"Impact", true, false},
                                         GameFace{"Mekanik LET Plain:", false, true}),
                         [](const testing::TestParamInfo<GameFace>& info) {
                             return info.index == 0 ? "Engine" : info.index == 1 ? "Menus" : "Hud";
                         });

// Alphas of a one-row image after the spread, with 255 in the middle of three pixels.
std::vector<uint32_t> SpreadRow(std::vector<uint32_t> alphas, float spread) {
    std::vector<uint32_t> pixels;
    for (uint32_t a : alphas) pixels.push_back((a << 24) | 0xFFFFFFu);
    GdiFont::Spread(pixels.data(), static_cast<int32_t>(pixels.size()), 1, spread);
    std::vector<uint32_t> out;
    for (uint32_t p : pixels) {
        EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
        out.push_back(p >> 24);
    }
    return out;
}

TEST(FontSpread, BlursAlphaInPlaceInRowOrder) {
    // Worked by hand: each pixel, left to right, becomes trunc(trunc(a + k × (up + down + left +
    // right)) / (4k + 1)) with the edges clamped (up and down are the pixel itself) and the left
    // neighbour already blurred.
    // k = 1: 0 + 255 → 51; 255 + (255 + 255 + 51 + 0) = 816 → 163; 0 + 163 → 32.
    EXPECT_EQ(SpreadRow({0, 255, 0}, 1.0f), (std::vector<uint32_t>{51, 163, 32}));
    // k = 0.5: trunc(127.5) / 3 → 42; 255 + 0.5 × 552 = 531 / 3 → 177; trunc(88.5) / 3 → 29.
    EXPECT_EQ(SpreadRow({0, 255, 0}, 0.5f), (std::vector<uint32_t>{42, 177, 29}));
    // 1.5 is a pass of 1 and then a pass of 0.5; nothing below 0.01.
    EXPECT_EQ(SpreadRow({0, 255, 0}, 1.5f), SpreadRow(SpreadRow({0, 255, 0}, 1.0f), 0.5f));
    EXPECT_EQ(SpreadRow({0, 255, 0}, 0.005f), (std::vector<uint32_t>{0, 255, 0}));
    EXPECT_EQ(SpreadRow({0, 255, 0}, 0.0f), (std::vector<uint32_t>{0, 255, 0}));

    // A column: the pixel below is read before it is blurred, the one above after.
    std::vector<uint32_t> column = {0u << 24, 255u << 24, 0u << 24};
    GdiFont::Spread(column.data(), 1, 3, 1.0f);
    EXPECT_EQ(column[0] >> 24, 51u);
    EXPECT_EQ(column[1] >> 24, 163u);
    EXPECT_EQ(column[2] >> 24, 32u);
}

TEST(FontSpread, WidensTheStrokesOfARealFont) {
    zvtest::TextureOnlyVideo video;
    auto plain = MakeFont(video, kFontUpperCase, "DejaVu Sans", 32, true, 0.0f);
    auto glow = MakeFont(video, kFontUpperCase, "DejaVu Sans", 32, true, 5.0f);
    auto* a = dynamic_cast<MemoryTexture*>(plain->GetTexture());
    auto* b = dynamic_cast<MemoryTexture*>(glow->GetTexture());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->pixels.size(), b->pixels.size());
    size_t touchedA = 0;
    size_t touchedB = 0;
    for (size_t i = 0; i < a->pixels.size(); ++i) {
        touchedA += (a->pixels[i] >> 24) != 0;
        touchedB += (b->pixels[i] >> 24) != 0;
    }
    EXPECT_GT(touchedB, touchedA * 3 / 2);
}

class FontMeasureTest : public ::testing::Test {
protected:
    FontMeasureTest() : font_(256, 64) {
        font_.SetGlyph('A', {0, 0, 10, 16});
        font_.SetGlyph('B', {14, 0, 21, 16});
        font_.SetGlyph('^', {25, 0, 30, 16});
    }
    zvtest::HandFont font_;
};

TEST_F(FontMeasureTest, ColourCodesDoNotCountAndTwoCaretsCountOne) {
    struct Case {
        const char* text;
        Range range;
        float width;
    };
    const Case cases[] = {
        {"AB", {0, 2}, 17},        {"^1A^^B", {0, 6}, 22},  {"A^", {0, 2}, 15},      {"A^9B", {0, 4}, 17},
        {"A^^", {0, 3}, 15},       {"AB^1AB", {2, 3}, 10},  {"AB^1AB", {2, 1}, 5},   {"AxB", {0, 3}, 17},
        {"", {0, 0}, 0},           {"A^", {0, 1}, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font_.TextWidthRange(c.text, c.range), c.width) << c.text << " " << c.range.first;
    }
    EXPECT_EQ(font_.TextWidth("^2AB^^"), 22.0f);
    // A zero byte ends the text, also right after a caret.
    const char stops[] = {'A', 0, 'B', 'B'};
    EXPECT_EQ(font_.TextWidthRange(stops, {0, 4}), 10.0f);
    const char caretStop[] = {'A', '^', 0, 'B'};
    EXPECT_EQ(font_.TextWidthRange(caretStop, {0, 4}), 10.0f);
}

TEST_F(FontMeasureTest, CharIndexAtWidthFindsWhereTheWidthRunsOut) {
    struct Case {
        const char* text;
        float width;
        Range range;
        uint32_t index;
    };
    const Case cases[] = {
        {"ABAB", 17, {0, 4}, 1},   // exactly the first two glyphs: the second one's index
        {"ABAB", 17.5f, {0, 4}, 2},
        {"ABAB", 100, {0, 4}, 4},  // fits
        {"ABAB", 5, {0, 4}, 0},
        {"ABAB", 7, {1, 3}, 1},
        {"^1AB", 17, {0, 4}, 3},   // the code is skipped
        {"A^^B", 15, {0, 4}, 1},   // the caret pair is one glyph starting at 1
        {"AB", 0, {0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font_.CharIndexAtWidth(c.text, c.width, c.range), c.index) << c.text << " " << c.width;
}

}  // namespace

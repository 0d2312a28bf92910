// Pixel-format sizes and the surface loader's conversions, scaling and colour key, checked on
// surfaces of the recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu/PixelFormats.h"
#include "platform/gpu/RecordingDevice.h"

namespace {

using namespace plat::gpu;

TEST(PixelFormatsTest, RowPitchesAndRowCountsFollowTheBlockRule) {
    struct Case {
        Format format;
        uint32_t width, height, pitch, rows;
    };
    const Case cases[] = {
        {kFmtDxt1, 1, 1, 8, 1},    {kFmtDxt1, 5, 9, 16, 3},     {kFmtDxt3, 4, 4, 16, 1},
        {kFmtDxt5, 8, 2, 32, 1},   {kFmtA8R8G8B8, 3, 2, 12, 2}, {kFmtR8G8B8, 3, 2, 9, 2},
        {kFmtR5G6B5, 5, 1, 10, 1}, {kFmtA8, 7, 3, 7, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRowPitch(c.format, c.width), c.pitch) << c.format << " width " << c.width;
        EXPECT_EQ(FormatRowCount(c.format, c.height), c.rows) << c.format << " height " << c.height;
    }
    EXPECT_EQ(FullMipChainLevels(1, 1), 1u);
    EXPECT_EQ(FullMipChainLevels(256, 16), 9u);
    EXPECT_EQ(FullMipChainLevels(100, 3), 7u);
    EXPECT_EQ(FullMipChainLevels(4, 4, 32), 6u);
}

class SurfaceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PresentParameters params{};
        params.backBufferWidth = 16;
        params.backBufferHeight = 16;
        params.backBufferFormat = kFmtA8R8G8B8;
        ASSERT_EQ(device.CreateDevice(nullptr, 0, params), Result::Ok);
    }
    std::vector<uint32_t> Pixels(Surface* surface) {
        auto* s = static_cast<RecordingSurface*>(surface);
        std::vector<uint32_t> out(s->Bytes().size() / 4);
        std::memcpy(out.data(), s->Bytes().data(), out.size() * 4);
        return out;
    }
    RecordingDevice device;
};

TEST_F(SurfaceLoaderTest, ConvertsTwentyFourBitRowsFromASourceRectangle) {
    // A 3 × 2 picture in R8G8B8 (bytes B, G, R), pitch 10 with a padding byte; the right 2 × 2.
    const uint8_t src[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0};
    auto dest = device.CreateOffscreenPlainSurface(2, 2, kFmtA8R8G8B8, kPoolSystemMem);
    Rect srcRect{1, 0, 3, 2};
    ASSERT_EQ(
        LoadSurfaceFromMemory(dest.get(), nullptr, src, kFmtR8G8B8, 10, &srcRect, kLoadFilterTriangle, 0),
        Result::Ok);
    EXPECT_EQ(Pixels(dest.get()), (std::vector<uint32_t>{0xFF060504, 0xFF090807, 0xFF0F0E0D, 0xFF121110}));
}

TEST_F(SurfaceLoaderTest, DecodesDxtBlocks) {
    // DXT1, four-colour mode: c0 white, c1 black, indices 0, 1, 2, 3 along the first row.
    const uint8_t dxt1[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0, 0, 0};
    auto dest = device.CreateOffscreenPlainSurface(4, 4, kFmtX8R8G8B8, kPoolSystemMem);
    Rect block{0, 0, 4, 4};
    ASSERT_EQ(LoadSurfaceFromMemory(dest.get(), nullptr, dxt1, kFmtDxt1, 8, &block, kLoadFilterTriangle, 0),
              Result::Ok);
    std::vector<uint32_t> pixels = Pixels(dest.get());
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[1], 0xFF000000u);
    EXPECT_EQ(pixels[2], 0xFFAAAAAAu);  // two thirds white
    EXPECT_EQ(pixels[3], 0xFF555555u);
    EXPECT_EQ(pixels[4], 0xFFFFFFFFu);

    // DXT1, three-colour mode (c0 <= c1): index 3 is transparent black.
    const uint8_t transparent[8] = {0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0};
    auto alpha = device.CreateOffscreenPlainSurface(4, 4, kFmtA8R8G8B8, kPoolSystemMem);
    ASSERT_EQ(
        LoadSurfaceFromMemory(alpha.get(), nullptr, transparent, kFmtDxt1, 8, &block, kLoadFilterNone, 0),
        Result::Ok);
    EXPECT_EQ(Pixels(alpha.get())[0], 0x00000000u);
    EXPECT_EQ(Pixels(alpha.get())[1], 0xFF000000u);

    // DXT5 alpha: a0 = 255, a1 = 0, index 2 of eight gives (6 × 255 + 0) / 7.
    uint8_t dxt5[16] = {255, 0, 2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_EQ(LoadSurfaceFromMemory(alpha.get(), nullptr, dxt5, kFmtDxt5, 16, &block, kLoadFilterNone, 0),
              Result::Ok);
    EXPECT_EQ(Pixels(alpha.get())[0] >> 24, 6u * 255 / 7);
    EXPECT_EQ(Pixels(alpha.get())[1] >> 24, 255u);
}

TEST_F(SurfaceLoaderTest, ScalesByAveragingOrByNearestPixel) {
    const uint32_t src[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    Rect all{0, 0, 2, 2};
    auto dest = device.CreateOffscreenPlainSurface(1, 1, kFmtA8R8G8B8, kPoolSystemMem);
    ASSERT_EQ(LoadSurfaceFromMemory(dest.get(), nullptr, src, kFmtA8R8G8B8, 8, &all, kLoadFilterTriangle, 0),
              Result::Ok);
    EXPECT_EQ(Pixels(dest.get())[0], 0xFF404040u);  // each channel (255 + 0 + 0 + 0) / 4, rounded
    auto big = device.CreateOffscreenPlainSurface(4, 4, kFmtA8R8G8B8, kPoolSystemMem);
    ASSERT_EQ(LoadSurfaceFromMemory(big.get(), nullptr, src, kFmtA8R8G8B8, 8, &all, kLoadFilterPoint, 0),
              Result::Ok);
    std::vector<uint32_t> pixels = Pixels(big.get());
    EXPECT_EQ(pixels[0], src[0]);
    EXPECT_EQ(pixels[3], src[1]);
    EXPECT_EQ(pixels[12], src[2]);
    EXPECT_EQ(pixels[15], src[3]);
}

TEST_F(SurfaceLoaderTest, PacksSixteenBitFormatsAndAppliesTheColourKey) {
    const uint32_t src[2] = {0xFFFF8040, 0xFF00FF00};
    Rect row{0, 0, 2, 1};
    auto dest = device.CreateOffscreenPlainSurface(2, 1, kFmtR5G6B5, kPoolSystemMem);
    ASSERT_EQ(LoadSurfaceFromMemory(dest.get(), nullptr, src, kFmtA8R8G8B8, 8, &row, kLoadFilterNone, 0),
              Result::Ok);
    auto& bytes = static_cast<RecordingSurface*>(dest.get())->Bytes();
    uint16_t packed[2];
    std::memcpy(packed, bytes.data(), 4);
    EXPECT_EQ(packed[0], (31 << 11) | (32 << 5) | 8);
    EXPECT_EQ(packed[1], 63 << 5);

    auto keyed = device.CreateOffscreenPlainSurface(2, 1, kFmtA8R8G8B8, kPoolSystemMem);
    ASSERT_EQ(
        LoadSurfaceFromMemory(keyed.get(), nullptr, src, kFmtA8R8G8B8, 8, &row, kLoadFilterNone, 0xFF00FF00),
        Result::Ok);
    EXPECT_EQ(Pixels(keyed.get()), (std::vector<uint32_t>{0xFFFF8040, 0x00000000}));
}

TEST_F(SurfaceLoaderTest, RefusesWhatItCannotDo) {
    const uint32_t src[16] = {};
    Rect all{0, 0, 4, 4};
    // DXT2 and DXT4 (premultiplied alpha) are never written.
    auto dxt = device.CreateOffscreenPlainSurface(4, 4, kFmtDxt2, kPoolSystemMem);
    EXPECT_EQ(LoadSurfaceFromMemory(dxt.get(), nullptr, src, kFmtA8R8G8B8, 16, &all, kLoadFilterNone, 0),
              Result::NotAvailable);
    auto dest = device.CreateOffscreenPlainSurface(4, 4, kFmtA8R8G8B8, kPoolSystemMem);
    Rect outside{2, 2, 5, 4};
    EXPECT_EQ(LoadSurfaceFromMemory(dest.get(), &outside, src, kFmtA8R8G8B8, 16, &all, kLoadFilterNone, 0),
              Result::InvalidCall);
    Rect empty{1, 1, 1, 3};
    EXPECT_EQ(LoadSurfaceFromMemory(dest.get(), nullptr, src, kFmtA8R8G8B8, 16, &empty, kLoadFilterNone, 0),
              Result::InvalidCall);
    EXPECT_EQ(LoadSurfaceFromMemory(dest.get(), nullptr, src, kFmtUnknown, 16, &all, kLoadFilterNone, 0),
              Result::NotAvailable);
}

}  // namespace

namespace {

// Compressing and decoding again: blocks whose texels lie on the line between two colours (four
// evenly spaced steps, as the four-colour palette holds them) come back within the 5-6-5
// quantisation, DXT3 alpha within half of a 4-bit step, DXT5 alpha (two values per block) exactly,
// and DXT1 keeps transparent texels transparent. Widths that are not a multiple of 4 use whole
// blocks.
TEST(DxtCompressionTest, RoundTripsWithinTheFormatsPrecision) {
    struct Case {
        Format format;
        int alphaTolerance;
    };
    const Case cases[] = {{kFmtDxt1, 0}, {kFmtDxt3, 9}, {kFmtDxt5, 0}};
    const uint32_t width = 10;
    const uint32_t height = 6;
    std::vector<uint32_t> src(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t block = (y / 4) * 3 + x / 4;
            uint32_t step = x % 4;  // 0 … 3 across the block
            uint32_t r = (block * 40) % 256;
            uint32_t g = 255 - step * 60;
            uint32_t b = 30 + step * 50;
            // Translucent texels only in the last block column, which holds two colours, so
            // DXT1's three-colour mode (two endpoints and their midpoint) still fits them.
            uint32_t a = (x >= 8 && y % 4 >= 2) ? 17 * block : 255;
            src[y * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        uint32_t pitch = FormatRowPitch(c.format, width);
        std::vector<uint8_t> packed(FormatSurfaceBytes(c.format, width, height), 0xCD);
        ASSERT_EQ(
            ConvertPixels(c.format, packed.data(), pitch, kFmtA8R8G8B8, src.data(), width * 4, width, height),
            Result::Ok);
        std::vector<uint32_t> back(width * height);
        ASSERT_EQ(ConvertPixels(kFmtA8R8G8B8, back.data(), width * 4, c.format, packed.data(), pitch, width,
                                height),
                  Result::Ok);
        for (uint32_t i = 0; i < back.size(); ++i) {
            uint32_t want = src[i];
            uint32_t got = back[i];
            uint32_t wantAlpha = want >> 24;
            if (c.format == kFmtDxt1) {
                // One bit of alpha: below half is transparent black.
                if (wantAlpha < 128) {
                    EXPECT_EQ(got, 0u) << "texel " << i;
                    continue;
                }
                wantAlpha = 255;
            }
            EXPECT_NEAR(static_cast<int>(got >> 24), static_cast<int>(wantAlpha), c.alphaTolerance)
                << "texel " << i;
            for (int shift : {16, 8, 0}) {
                int tolerance = shift == 8 ? 3 : 5;
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                            tolerance)
                    << "texel " << i << " shift " << shift;
            }
        }
    }
}

}  // namespace

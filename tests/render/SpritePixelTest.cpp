// The sprite renderer drawing on the OpenGL device with the demo sprite shaders, read back
// through CaptureScreen: an image covers exactly its pixels with one texel each, each alignment
// flag puts an image where it says, text lands in its box in the colours its codes select, and
// the shadow sits at (+5, +2) with half alpha. Expected pixels are worked out from the blend rules.
// Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PixelTestWindow.h"
#include "core/ResourceFactory.h"
#include "platform/gpu/GpuDevice.h"
#include "render/D3D9Video.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"

namespace {

namespace gpu = plat::gpu;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr zvtest::PixelWindowSpec kWindow{"zvSpritePixelTest", "sprite test", 70, 60, kWidth, kHeight};

constexpr uint32_t kClear = 0x204060u;

class SpritePixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        zvtest::UseDataShaders();
        video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        renderer_ = std::make_unique<SpriteRenderer>(video_.get());
        solid_.reset(video_->CreateShader("zvSprite_Solid.ZVS"));
        alpha_.reset(video_->CreateShader("zvSprite_Alpha.ZVS"));
        ASSERT_NE(solid_, nullptr);
        ASSERT_NE(alpha_, nullptr);
    }

    void TearDown() override {
        font_.reset();
        solid_.reset();
        alpha_.reset();
        renderer_.reset();
        video_.reset();
    }

    void BeginFrame(uint32_t clear = kClear) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{((clear >> 16) & 0xFF) / 255.0f, ((clear >> 8) & 0xFF) / 255.0f, (clear & 0xFF) / 255.0f, 1},
                      1.0f, 0);
    }

    std::vector<uint32_t> Capture() {
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        for (uint32_t& p : pixels) p &= 0xFFFFFFu;
        return pixels;
    }

    // A texture of w × h texels holding the given A8R8G8B8 values.
    std::unique_ptr<Texture> MakeTexture(int w, int h, const std::vector<uint32_t>& texels) {
        std::unique_ptr<Texture> texture(video_->CreateTexture(TextureDesc{
            kPixelA8R8G8B8, kTexture2D, static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(w),
            static_cast<uint32_t>(h), 1, 0, 0, 0}));
        if (texture) texture->Upload(gpu::Rect{0, 0, w, h}, 0, TextureSource{texels.data(), 4 * w}, kPixelA8R8G8B8);
        return texture;
    }

    // The smallest box holding every pixel that differs from the clear colour; x1/y1 outside.
    static RectI Box(const std::vector<uint32_t>& pixels, uint32_t background = kClear) {
        RectI box{kWidth, kHeight, 0, 0};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (pixels[y * kWidth + x] == background) continue;
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
        }
        return box;
    }

    static bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    }

    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<SpriteRenderer> renderer_;
    std::unique_ptr<Shader> solid_;
    std::unique_ptr<Shader> alpha_;
    std::unique_ptr<Font> font_;
};

TEST_F(SpritePixelTest, AnImageCoversExactlyItsPixelsOneTexelEach) {
    // 8 × 8 texels, each its own colour (neighbours differ by 30 in blue across, 32 in red down);
    // drawn at texel size the filtered sampling must hit every texel's centre (within the
    // rasteriser's interpolation error of 2), and nothing beyond the quad's 8 × 8 pixels may change.
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[i] = 0xFF000000u | (static_cast<uint32_t>(i * 4) << 16) | ((255u - i * 3) << 8) | ((i % 8) * 30u);
    auto texture = MakeTexture(8, 8, texels);
    ASSERT_NE(texture, nullptr);
    BeginFrame();
    renderer_->DrawImage(texture.get(), RectF{0, 0, 8, 8}, 20, 10, ColorRGBA{1, 1, 1, 1}, solid_.get());
    // A sub-rectangle: texels (2..5, 3..6) at (60, 40).
    renderer_->DrawImage(texture.get(), RectF{2, 3, 6, 7}, 60, 40, ColorRGBA{1, 1, 1, 1}, solid_.get());
    std::vector<uint32_t> pixels = Capture();
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(Near(pixels[(10 + y) * kWidth + 20 + x], texels[y * 8 + x], 2)) << x << "," << y;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(Near(pixels[(40 + y) * kWidth + 60 + x], texels[(3 + y) * 8 + 2 + x], 2)) << x << "," << y;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(pixels[(9) * kWidth + 19 + k], kClear);
        EXPECT_EQ(pixels[(18) * kWidth + 19 + k], kClear);
        EXPECT_EQ(pixels[(9 + k) * kWidth + 19], kClear);
        EXPECT_EQ(pixels[(9 + k) * kWidth + 28], kClear);
    }
    EXPECT_EQ(Box(pixels).x1, 64);
    EXPECT_EQ(Box(pixels).y1, 44);
}

TEST_F(SpritePixelTest, EachAlignmentFlagPutsTheImageWhereItSays) {
    // A 16 × 8 red texture; the drawn part is its 10 × 6 corner. Centring uses half the whole
    // image (8, 4), right and bottom the part (10, 6); anchors add half or all of 160 × 120.
    auto texture = MakeTexture(16, 8, std::vector<uint32_t>(128, 0xFFFF0000u));
    ASSERT_NE(texture, nullptr);
    struct Case {
        uint8_t align, anchors;
        float x, y;
        int x0, y0;
    };
    const Case cases[] = {
        {9, 9, 80, 60, 80, 60},    {18, 9, 80, 60, 72, 56},   {36, 9, 80, 60, 70, 54},  {33, 9, 80, 60, 70, 60},
        {12, 9, 80, 60, 80, 54},   {9, 36, -20, -10, 140, 110}, {36, 36, -4, -4, 146, 110}, {9, 18, -5, 10, 75, 70},
    };
    for (const Case& c : cases) {
        BeginFrame();
        renderer_->DrawImageAligned(texture.get(), RectF{0, 0, 10, 6}, c.align, c.x, c.y, c.anchors,
                                    ColorRGBA{1, 1, 1, 1}, solid_.get());
        std::vector<uint32_t> pixels = Capture();
        ASSERT_FALSE(pixels.empty());
        const RectI box = Box(pixels);
        const std::string what = "align " + std::to_string(c.align) + " anchors " + std::to_string(c.anchors);
        EXPECT_EQ(box.x0, c.x0) << what;
        EXPECT_EQ(box.y0, c.y0) << what;
        EXPECT_EQ(box.x1, c.x0 + 10) << what;
        EXPECT_EQ(box.y1, c.y0 + 6) << what;
        EXPECT_EQ(pixels[(c.y0 + 3) * kWidth + c.x0 + 5], 0xFF0000u) << what;
    }
}

TEST_F(SpritePixelTest, TextLandsInItsBoxInTheColoursOfItsCodes) {
    font_.reset(Font::Create(video_.get(), kFontAllSets, "Arial", 14, true, 0.0f));
    ASSERT_NE(font_, nullptr);
    const RectF h = font_->GlyphRect('H');
    const RectF i = font_->GlyphRect('i');
    const int wh = static_cast<int>(h.x1 - h.x0);
    const int wi = static_cast<int>(i.x1 - i.x0);
    const int cy = static_cast<int>(h.y1 - h.y0);
    ASSERT_GT(wh, 4);
    ASSERT_GT(cy, 10);

    struct Case {
        float x, y;
        uint8_t anchors;
        int left, top;
    };
    // At (30, 40) top-left, and at (-100, -30) from the bottom-right corner.
    for (const Case& c : {Case{30, 40, 9, 30, 40}, Case{-100, -30, 36, 60, 90}}) {
        BeginFrame(0x000000u);
        renderer_->DrawTextAligned("^1H^2i", font_.get(), 9, c.x, c.y, c.anchors, ColorRGBA{1, 1, 1, 1}, alpha_.get(),
                                   false);
        std::vector<uint32_t> pixels = Capture();
        ASSERT_FALSE(pixels.empty());
        int red = 0;
        int green = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = pixels[y * kWidth + x];
                if (p == 0) continue;
                const bool inH = x >= c.left && x < c.left + wh && y >= c.top && y < c.top + cy;
                const bool inI = x >= c.left + wh && x < c.left + wh + wi && y >= c.top && y < c.top + cy;
                ASSERT_TRUE(inH || inI) << "lit outside the text at " << x << "," << y;
                // Coverage scales a pure red (H) or green (i): nothing of the other channels.
                if (inH) {
                    EXPECT_EQ(p & 0x00FFFFu, 0u) << x << "," << y;
                    red += p == 0xFF0000u;
                } else {
                    EXPECT_EQ(p & 0xFF00FFu, 0u) << x << "," << y;
                    green += p == 0x00FF00u;
                }
            }
        }
        EXPECT_GT(red, 10);
        EXPECT_GT(green, 3);
    }
}

TEST_F(SpritePixelTest, TheShadowSitsAtItsOffsetWithHalfAlpha) {
    font_.reset(Font::Create(video_.get(), kFontAllSets, "Arial", 14, true, 0.0f));
    ASSERT_NE(font_, nullptr);
    // First the glyphs alone in blue on white, to learn which pixels they cover fully and at all.
    BeginFrame(0xFFFFFFu);
    renderer_->DrawText("HW", font_.get(), 40, 30, ColorRGBA{0, 0, 1, 1}, alpha_.get(), false);
    std::vector<uint32_t> plain = Capture();
    ASSERT_FALSE(plain.empty());
    std::set<int> full;
    std::set<int> touched;
    for (int k = 0; k < kWidth * kHeight; ++k) {
        if (plain[k] != 0xFFFFFFu) touched.insert(k);
        if (plain[k] == 0x0000FFu) full.insert(k);
    }
    ASSERT_GT(full.size(), 20u);

    // Then with the shadow: black at alpha 0.5 × 1 over white leaves 255 × (1 − 127/255) = 128
    // where the glyph's coverage is full and the glyph itself does not reach; the glyph is drawn
    // over its shadow.
    BeginFrame(0xFFFFFFu);
    renderer_->DrawText("HW", font_.get(), 40, 30, ColorRGBA{0, 0, 1, 1}, alpha_.get(), true);
    std::vector<uint32_t> shadowed = Capture();
    ASSERT_FALSE(shadowed.empty());
    int checked = 0;
    for (int k : full) {
        EXPECT_EQ(shadowed[k], 0x0000FFu);
        const int moved = k + 2 * kWidth + 5;
        if (touched.count(moved) != 0) continue;
        EXPECT_TRUE(Near(shadowed[moved], 0x808080u)) << std::hex << shadowed[moved];
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // Nothing of the shadow above or left of where the glyphs start.
    for (int k = 0; k < kWidth * kHeight; ++k) {
        if (k % kWidth < 40 + 5 || k / kWidth < 30 + 2) {
            if (touched.count(k) == 0) EXPECT_EQ(shadowed[k], 0xFFFFFFu) << k % kWidth << "," << k / kWidth;
        }
    }
}

TEST_F(SpritePixelTest, RectanglesFillWithTheColourBlendedByItsAlpha) {
    BeginFrame(0x000000u);
    renderer_->FillRect(RectF{10, 10, 30, 20}, ColorRGBA{1, 0, 0, 0.5f}, alpha_.get());
    renderer_->FillRectAligned(RectF{-20, -10, 0, 0}, 36, ColorRGBA{0, 1, 0, 1}, solid_.get());
    std::vector<uint32_t> pixels = Capture();
    ASSERT_FALSE(pixels.empty());
    // Red 255 at alpha 127/255 over black: 127.
    EXPECT_TRUE(Near(pixels[15 * kWidth + 20], 0x7F0000u)) << std::hex << pixels[15 * kWidth + 20];
    EXPECT_EQ(pixels[9 * kWidth + 20], 0u);
    EXPECT_EQ(pixels[15 * kWidth + 30], 0u);
    EXPECT_TRUE(Near(pixels[10 * kWidth + 10], 0x7F0000u));
    EXPECT_TRUE(Near(pixels[19 * kWidth + 29], 0x7F0000u));
    EXPECT_EQ(pixels[110 * kWidth + 140], 0x00FF00u);
    EXPECT_EQ(pixels[119 * kWidth + 159], 0x00FF00u);
    EXPECT_EQ(pixels[109 * kWidth + 140], 0u);
    EXPECT_EQ(pixels[110 * kWidth + 139], 0u);
}

}  // namespace

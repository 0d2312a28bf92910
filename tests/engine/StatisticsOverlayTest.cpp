// The statistics overlay: the texts of the seven lines from the frame's figures, with the FPS
// figure to four places, on rows 20 pixels apart; and the lines drawn on the OpenGL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/EnginePixelVideo.h"
#include "core/ResourceFactory.h"
#include "engine/StatisticsOverlay.h"
#include "engine/zvEngine.h"
#include "render/D3D9Video.h"
#include "render/Font.h"
#include "render/Shader.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

namespace {

TEST(StatisticsOverlayTest, EachLineShowsItsCounterOnItsRow) {
    VideoStats stats{};
    stats.shaderConstants = 11;
    stats.shaderConstantsSkipped = 22;
    stats.renderCalls = 33;
    stats.primitives = 44;
    stats.vertices = 55;
    stats.textureSwitches = 3000000000u;
    const struct {
        int y;
        const char* text;
    } lines[kOverlayLineCount] = {{20, "59.9400"}, {40, "44"}, {60, "55"}, {80, "33"},
                                  {100, "11"},     {120, "22"}, {140, "3000000000"}};
    for (int i = 0; i < kOverlayLineCount; ++i) {
        EXPECT_EQ(OverlayLineY(i), lines[i].y) << i;
        EXPECT_STREQ(OverlayLineText(i, 59.94f, stats).CStr(), lines[i].text) << i;
    }
}

}  // namespace

namespace {

// The lines drawn by the sprite renderer on the OpenGL device over a white screen: the FPS line
// at row 20 and the texture-switch line at row 140, each starting 180 pixels left of the right
// edge; nothing else on the screen changes.
TEST(StatisticsOverlayPixelTest, LinesStartLeftOfTheRightEdgeOnTheirRows) {
    constexpr int kWidth = zvtest::kEnginePixelWidth;
    constexpr int kHeight = zvtest::kEnginePixelHeight;
    D3D9Video* device = zvtest::EnginePixelVideo();
    if (device == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
    D3D9Video& video = *device;
    ShaderFactory().AddFolder(ZV_DATA_DIR "/Shaders");
    // Kept for the process, like the engine's. The alpha sprite shader is the test's own: the
    // shared ones belong to whichever renderer this program made first.
    static SpriteRenderer* sprites = new SpriteRenderer(&video);
    static Shader* alpha = [] {
        Shader* made = zvtest::EnginePixelVideo()->CreateShader("zvSprite_Alpha.ZVS");
        made->SetParent(sprites);
        return made;
    }();
    ASSERT_NE(alpha, nullptr);
    std::unique_ptr<Font> font(Font::Create(&video, kFontAllSets, "Arial", 14, true, 0.0f));
    ASSERT_NE(font, nullptr);

    const float full[4] = {0.0f, 0.0f, kWidth, kHeight};
    video.SetViewport(nullptr, full, 0.0f, 1.0f);
    video.BeginScene();
    video.Clear(7, ColorRGBA{1, 1, 1, 1}, 1.0f, 0);
    DrawStatisticsOverlay(sprites, font.get(), alpha, zvEngine::kFpsLine | zvEngine::kTexSwitchLine, 60.0f, video.Stats());
    std::vector<uint32_t> pixels = zvtest::PresentAndCapture(video, kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);

    // The white text shows through its black drop shadow: every changed pixel lies in one of the
    // two lines' boxes, and both boxes hold some.
    int leftmost[2] = {kWidth, kWidth};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (pixels[static_cast<size_t>(y) * kWidth + x] == 0xFFFFFFFFu) continue;
            int line = y >= 20 && y < 50 ? 0 : y >= 140 && y < 170 ? 1 : -1;
            ASSERT_NE(line, -1) << "changed pixel at " << x << ", " << y;
            leftmost[line] = std::min(leftmost[line], x);
        }
    }
    for (int line = 0; line < 2; ++line) {
        EXPECT_GE(leftmost[line], 620) << line;
        EXPECT_LT(leftmost[line], 630) << line;
    }
}

}  // namespace

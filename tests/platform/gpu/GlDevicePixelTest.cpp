// Pixel tests of the OpenGL device under a real display: every expected value is worked out from
// the Windows rules (clear rectangles, pixel centres, blending, stage operations, defaults).
#include <cmath>
#include <cstring>

#include "platform/gpu/GlDeviceFixture.h"

namespace {

using namespace plat::gpu;
using zvtest::ColorVertex;
using zvtest::GlDeviceTest;
using zvtest::kColorVertexElements;
using zvtest::ScreenVertex;

// Every captured word, alpha byte included, must equal the packed clear colour, so the capture
// hands back pixels in the same A, R, G, B word order that Clear takes.
TEST_F(GlDeviceTest, ClearFillsTheTargetWithTheColour) {
    ClearTo(0xFF336699);
    std::vector<uint32_t> pixels = PresentAndCapture();
    for (uint32_t pixel : pixels) EXPECT_EQ(pixel, 0xFF336699u);
}

// Only the first viewport's area may turn red; the second clear's rectangle lies wholly outside
// its viewport, so after cutting nothing green may appear anywhere.
TEST_F(GlDeviceTest, ClearStaysInsideTheViewportAndIgnoresWriteMasks) {
    ClearTo(0xFF000000);
    // This viewport covers columns 10 to 29 and rows 5 to 34, the same bounds the inRed test below
    // uses.
    ASSERT_EQ(device_->SetViewport({10, 5, 20, 30, 0.0f, 1.0f}), Result::Ok);
    // A colour write mask of 0 and an enabled scissor would stop a draw; Clear has to pass through
    // both and still fill the viewport.
    ASSERT_EQ(device_->SetRenderState(kRsColorWriteEnable, 0), Result::Ok);
    ASSERT_EQ(device_->SetRenderState(kRsScissorTestEnable, 1), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), Result::Ok);
    // A rectangle reaching outside the viewport is cut to it.
    Rect rect{0, 0, 12, 8};
    // The new viewport spans columns 40 to 63, while the rectangle ends at column 12, so their
    // intersection is empty.
    ASSERT_EQ(device_->SetViewport({40, 0, 24, 48, 0.0f, 1.0f}), Result::Ok);
    ASSERT_EQ(device_->Clear(1, &rect, kClearTarget, 0xFF00FF00, 1.0f, 0), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // The whole picture is checked exactly; ASSERT stops at the first wrong pixel rather than
    // reporting thousands of them.
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool inRed = x >= 10 && x < 30 && y >= 5 && y < 35;
            uint32_t expected = inRed ? 0xFFFF0000u : 0xFF000000u;
            ASSERT_EQ(At(pixels, x, y), expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(GlDeviceTest, RectangleCoversPixelCentresTheWindowsWay) {
    // Pixel centres sit on integer coordinates: x from 10.25 to 20.25 covers columns 11 to 20,
    // y from 4.75 to 8.75 covers rows 5 to 8. Once as pretransformed vertices, once through a
    // projection that maps world units to pixels.
    auto transformed = device_->CreateVertexDeclaration(kColorVertexElements);
    ASSERT_NE(transformed, nullptr);
    // With the translation in row 3, points are row vectors times the matrix: clip x = 2x / kWidth
    // - 1 and clip y = 1 - 2y / kHeight. The viewport maps these back to x and y, so world units
    // equal pixels.
    Matrix toPixels = IdentityMatrix();
    toPixels.m[0][0] = 2.0f / kWidth;
    toPixels.m[1][1] = -2.0f / kHeight;
    toPixels.m[3][0] = -1.0f;
    toPixels.m[3][1] = 1.0f;
    for (bool pretransformed : {true, false}) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        ASSERT_EQ(device_->SetRenderState(kRsLighting, 0), Result::Ok);
        ASSERT_EQ(device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1), Result::Ok);
        ASSERT_EQ(device_->SetTextureStageState(0, kTssColorArg1, kTaDiffuse), Result::Ok);
        // Both paths must give the same coverage, so any half-pixel shift has to match between
        // pretransformed vertices and ones the device transforms.
        if (pretransformed) {
            DrawRect(10.25f, 4.75f, 20.25f, 8.75f, 0xFF20C040);
        } else {
            device_->SetTransform(kTsProjection, toPixels);
            device_->SetVertexDeclaration(transformed.get());
            ColorVertex v[4] = {{10.25f, 4.75f, 0.5f, 0xFF20C040},
                                {20.25f, 4.75f, 0.5f, 0xFF20C040},
                                {10.25f, 8.75f, 0.5f, 0xFF20C040},
                                {20.25f, 8.75f, 0.5f, 0xFF20C040}};
            ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleStrip, 2, v, sizeof(ColorVertex)), Result::Ok);
        }
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 24; ++x) {
                // A column c is covered when its centre c lies in [10.25, 20.25): 11 through 20.
                // Rows: 4.75 < 5 and 8 ≤ 8.75 give 5 through 8. Only the top-left 24 × 12 block is
                // checked.
                bool inside = x >= 11 && x <= 20 && y >= 5 && y <= 8;
                ASSERT_EQ(At(pixels, x, y) & 0xFFFFFF, inside ? 0x20C040u : 0u)
                    << "at " << x << ", " << y << (pretransformed ? " pretransformed" : " transformed");
            }
        }
    }
}

TEST_F(GlDeviceTest, TransformedTriangleLandsWhereTheMatricesPutIt) {
    auto declaration = device_->CreateVertexDeclaration(kColorVertexElements);
    ASSERT_NE(declaration, nullptr);
    // A right triangle in world units; the world matrix moves it by (1, 1), the projection
    // scales x by 1/8 and y by 1/6, so clip = ((x + 1) / 8, (y + 1) / 6) and it covers the
    // lower-left part of the top-right quarter of the screen.
    ColorVertex vertices[3] = {{0, 0, 0.5f, 0xFF0000FF}, {6, 0, 0.5f, 0xFF0000FF}, {0, 4, 0.5f, 0xFF0000FF}};
    // The translation sits in row 3, as in the pixel mapping above, so the world matrix adds (1,
    // 1) to each row-vector position before the projection.
    Matrix world = IdentityMatrix();
    world.m[3][0] = 1.0f;
    world.m[3][1] = 1.0f;
    Matrix projection = IdentityMatrix();
    projection.m[0][0] = 1.0f / 8.0f;
    projection.m[1][1] = 1.0f / 6.0f;
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    // On screen the corners (36, 20), (60, 20), (36, 4) run counter-clockwise, which kCullCcw
    // would drop, so culling is switched off to make the test about placement only.
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
    device_->SetTransform(kTsWorld, world);
    device_->SetTransform(kTsProjection, projection);
    device_->SetVertexDeclaration(declaration.get());
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, vertices, sizeof(ColorVertex)), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // Screen x = (clip x + 1) * 32, y = (1 - clip y) * 24: the corners (36, 20), (60, 20), (36, 4).
    EXPECT_EQ(At(pixels, 40, 17) & 0xFFFFFF, 0x0000FFu);  // inside, near the right angle
    EXPECT_EQ(At(pixels, 37, 6) & 0xFFFFFF, 0x0000FFu);   // inside, near the top corner
    EXPECT_EQ(At(pixels, 58, 6) & 0xFFFFFF, 0u);          // beyond the hypotenuse
    EXPECT_EQ(At(pixels, 40, 22) & 0xFFFFFF, 0u);         // below the base
    EXPECT_EQ(At(pixels, 20, 17) & 0xFFFFFF, 0u);         // left half
}

TEST_F(GlDeviceTest, DepthFollowsTheWindowsDepthRange) {
    auto declaration = device_->CreateVertexDeclaration(kColorVertexElements);
    ASSERT_NE(declaration, nullptr);
    // A full-screen triangle at clip z = 0.5 (Windows depth 0.5): hidden behind a depth buffer
    // cleared to 0.4, visible in front of one cleared to 0.6.
    ColorVertex vertices[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFF}, {3, 1, 0.5f, 0xFFFFFFFF}, {-1, -3, 0.5f, 0xFFFFFFFF}};
    // The depth buffer is cleared to a value on each side of 0.5. Under the OpenGL default
    // mapping, clip z 0.5 would land at (0.5 + 1) / 2 = 0.75 and be hidden by both clears, so only
    // a 0-to-1 mapping passes both cases.
    for (float cleared : {0.4f, 0.6f}) {
        ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, cleared, 0),
                  Result::Ok);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetVertexDeclaration(declaration.get());
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, vertices, sizeof(ColorVertex)), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        // Black means the triangle failed the depth test against the nearer clear; white means it
        // passed the farther one.
        EXPECT_EQ(At(pixels, 32, 24) & 0xFFFFFF, cleared < 0.5f ? 0u : 0xFFFFFFu)
            << "depth cleared to " << cleared;
    }
}

TEST_F(GlDeviceTest, CullModesFollowTheWindowsWinding) {
    // On screen (y down) the first triangle runs clockwise, the second counter-clockwise.
    ScreenVertex clockwise[3] = {{4, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {28, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {4, 28, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    ScreenVertex counter[3] = {{36, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {36, 28, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                               {60, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    struct Case {
        uint32_t cull;
        bool clockwiseShown;
        bool counterShown;
    };
    // kCullCcw drops the counter-clockwise triangle, kCullCw the clockwise one, and kCullNone
    // keeps both. Each case also checks that the other winding is still drawn.
    for (Case c : {Case{kCullCcw, true, false}, Case{kCullCw, false, true}, Case{kCullNone, true, true}}) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsCullMode, c.cull);
        device_->SetVertexDeclaration(declaration_.get());
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, clockwise, sizeof(ScreenVertex)), Result::Ok);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, counter, sizeof(ScreenVertex)), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        EXPECT_EQ((At(pixels, 8, 8) & 0xFFFFFF) != 0, c.clockwiseShown) << "cull " << c.cull;
        EXPECT_EQ((At(pixels, 40, 8) & 0xFFFFFF) != 0, c.counterShown) << "cull " << c.cull;
    }
}

TEST_F(GlDeviceTest, RowZeroOfTheCaptureAndOfTheWindowIsTheTop) {
    // Window pictures are switched on before the present whose window picture is read below.
    device_->KeepWindowPictures(true);
    ClearTo(0xFF000000);
    // The target is black everywhere first, so only the clear inside the short viewport can make
    // red.
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), Result::Ok);
    // The 3-row viewport limits the red clear to rows 0 to 2. Because the OpenGL framebuffer's
    // origin is bottom-left, reading it without flipping would put the red rows at kHeight - 3 and
    // above, which rows 0 and 3 expose.
    ASSERT_EQ(device_->SetViewport({0, 0, kWidth, 3, 0.0f, 1.0f}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 5, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 2), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 3), 0xFF000000u);
    EXPECT_EQ(At(pixels, 5, kHeight - 1), 0xFF000000u);

    std::vector<uint32_t> window;
    uint32_t width = 0;
    uint32_t height = 0;
    // The window picture has its own reported size, which must be the back buffer's, and it must
    // also put row 0 at the top.
    ASSERT_TRUE(device_->WindowPicture(&window, &width, &height));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(At(window, 5, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(window, 5, kHeight - 1) & 0xFFFFFF, 0u);
}

// The front buffer is the picture last presented, whatever the back buffer holds meanwhile:
// right after a present (when both are the same picture), and while the next frame is being
// cleared and drawn, over several frames.
TEST_F(GlDeviceTest, CaptureShowsThePresentedPictureWhileTheNextFrameIsDrawn) {
    // Each frame uses a different colour, so a capture that returns the frame being drawn instead
    // of the presented one differs at (20, 20).
    const uint32_t colors[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    ASSERT_EQ(device_->SetRenderState(kRsLighting, 0), Result::Ok);
    ASSERT_EQ(device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1), Result::Ok);
    ASSERT_EQ(device_->SetTextureStageState(0, kTssColorArg1, kTaDiffuse), Result::Ok);
    ClearTo(colors[0]);
    // Each iteration presents and captures frame n, then draws frame n + 1 without presenting; the
    // break leaves the last presented frame with nothing drawn after it.
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<uint32_t> presented = PresentAndCapture();
        ASSERT_EQ(At(presented, 20, 20), colors[frame]) << "frame " << frame;
        if (frame == 2) break;
        ClearTo(colors[frame + 1]);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        // DrawRect can fail inside through its own assertions, and ASSERT_NO_FATAL_FAILURE stops
        // the test here instead of going on with a half-drawn frame.
        ASSERT_NO_FATAL_FAILURE(DrawRect(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF));
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        // Capture reads without presenting, so while the back buffer holds the new clear and the
        // white square, it must still return the last presented picture.
        EXPECT_TRUE(Capture() == presented) << "frame " << frame;
    }
}

TEST_F(GlDeviceTest, GammaRampReachesTheWindowButNotTheCapture) {
    GammaRamp ramp{};
    for (int i = 0; i < 256; ++i) {
        // For 0xFF40C020: red entry 65535 - 64 · 257 = 49087, about level 191 = 255 - 0x40; green
        // entry 192 · 257 / 2 = 24672, about level 96 = 0xC0 / 2; blue is always 255.
        ramp.red[i] = static_cast<uint16_t>(65535 - i * 257);  // inverted
        ramp.green[i] = static_cast<uint16_t>(i * 257 / 2);    // halved
        ramp.blue[i] = 65535;                                  // saturated
    }
    ASSERT_EQ(device_->SetGammaRamp(0, kGammaNoCalibration, ramp), Result::Ok);
    device_->KeepWindowPictures(true);
    ClearTo(0xFF40C020);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // The capture must skip the ramp and hold the unchanged clear colour, while the window below
    // shows the ramp applied.
    EXPECT_EQ(At(pixels, 10, 10), 0xFF40C020u);

    std::vector<uint32_t> window;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(device_->WindowPicture(&window, &width, &height));
    EXPECT_RGB_NEAR(At(window, 10, 10), 255 - 0x40, 0xC0 / 2, 255, 1);
}

// Every byte value goes through the ramp to the window as the nearest 8-bit level of its 16-bit
// entry, whether the ramp is a straight line (the brightness setting's) or not.
TEST_F(GlDeviceTest, EveryByteReachesTheWindowThroughItsRampEntry) {
    // A 16 x 16 texture holding each value once: red i, green 255 - i, blue i.
    auto texture = FilledTexture(16, 16, [](uint32_t x, uint32_t y) {
        // Texel i sits at (i % 16, i / 16), so one draw sends every byte value through red and
        // blue, and through green in reverse.
        const uint32_t i = y * 16 + x;
        return 0xFF000000u | i << 16 | (255 - i) << 8 | i;
    });
    ASSERT_NE(texture, nullptr);
    device_->KeepWindowPictures(true);

    struct Case {
        const char* name;
        uint16_t (*entry)(int channel, int i);
    };
    // The brightness lines climb to 65025 and to 32767 + 255 · 128 = 65407, so their top entries
    // round to 8-bit levels below 255, which a device copying bytes through unchanged would miss.
    const Case cases[] = {
        {"brightness 0", [](int, int i) { return static_cast<uint16_t>(i * 255); }},
        {"brightness half", [](int, int i) { return static_cast<uint16_t>(32767 + i * 128); }},
        {"per channel lines",
         [](int c, int i) { return static_cast<uint16_t>(c == 0 ? 65535 - i * 257 : c == 1 ? 1000 + i * 3 : 40000); }},
        {"curve", [](int c, int i) { return static_cast<uint16_t>(c == 1 ? i * i : i * 257 / 2); }},
    };
    for (const Case& test : cases) {
        GammaRamp ramp{};
        for (int i = 0; i < 256; ++i) {
            ramp.red[i] = test.entry(0, i);
            ramp.green[i] = test.entry(1, i);
            ramp.blue[i] = test.entry(2, i);
        }
        ASSERT_EQ(device_->SetGammaRamp(0, kGammaNoCalibration, ramp), Result::Ok);
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetTexture(0, texture.get());
        // The half-pixel offset puts each pixel centre on a texel centre, so pixel (x, y) shows
        // exactly texel (x, y), as the per-value check below relies on.
        DrawRect(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        // Present is called directly because only the window picture is read, not the capture.
        ASSERT_EQ(device_->Present(), Result::Ok);
        std::vector<uint32_t> window;
        uint32_t width = 0;
        uint32_t height = 0;
        ASSERT_TRUE(device_->WindowPicture(&window, &width, &height));
        // Rounds entry · 255 / 65535 to the nearest level: entry 32767 gives 16776705 / 131070,
        // which floors to 127. The largest numerator, 2 · 65535 · 255 + 65535, still fits in 32
        // bits.
        auto level = [](uint16_t entry) { return (2u * entry * 255u + 65535u) / 131070u; };
        for (uint32_t i = 0; i < 256; ++i) {
            // Green goes through entry 255 - i because texel i holds green 255 - i.
            const uint32_t expected = level(ramp.red[i]) << 16 | level(ramp.green[255 - i]) << 8 | level(ramp.blue[i]);
            // The window picture's own width is passed as the row length, since At otherwise
            // assumes the fixture's size.
            ASSERT_EQ(At(window, i % 16, i / 16, width) & 0xFFFFFF, expected) << test.name << ", value " << i;
        }
    }
}

TEST_F(GlDeviceTest, OneLevelTextureSamplesUnderAMipFilterAndModulatesTheDiffuse) {
    auto texture = device_->CreateTexture(2, 2, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    // All four texels match, so any filter, at any weight, returns the same colour.
    const uint32_t texels[4] = {0xFFC86432, 0xFFC86432, 0xFFC86432, 0xFFC86432};  // (200, 100, 50)
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    // Rows are copied one at a time at locked.pitch, which may be wider than the 8 bytes of texels
    // in a row.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels + y * 2, 8);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetTexture(0, texture.get());
    device_->SetSamplerState(0, kSampMinFilter, kFilterLinear);
    device_->SetSamplerState(0, kSampMagFilter, kFilterLinear);
    // In OpenGL, a one-level texture under a mipmapping minification filter is incomplete unless
    // its level range is limited, and then it samples black. The 200, 100, 50 below therefore
    // shows that the mip filter is applied without losing the texture.
    device_->SetSamplerState(0, kSampMipFilter, kFilterLinear);
    // Stage 0 keeps its default: modulate texture by diffuse.
    DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
    DrawRect(16, 0, 32, 16, 0xFF80FF40);  // diffuse (128, 255, 64)
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_RGB_NEAR(At(pixels, 8, 8), 200, 100, 50, 2);
    // Modulating by the diffuse (128, 255, 64) gives 200 · 128 / 255 ≈ 100.4, 100 · 255 / 255 =
    // 100 and 50 · 64 / 255 ≈ 12.5.
    EXPECT_RGB_NEAR(At(pixels, 24, 8), 200 * 128 / 255.0, 100, 50 * 64 / 255.0, 2);
}

TEST_F(GlDeviceTest, TextureStageOperationsGiveTheirFormulas) {
    // Texture (200, 100, 50, alpha 64), diffuse (128, 255, 64, alpha 192), factor (40, 80, 120).
    auto texture = device_->CreateTexture(1, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    const uint32_t texel = 0x40C86432;
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    std::memcpy(locked.bits, &texel, 4);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);
    // n scales a byte to 0..1 and clampByte limits a result to 0..255, following the stage
    // formulas in byte units.
    const double t[3] = {200, 100, 50}, ta = 64;
    const double d[3] = {128, 255, 64}, da = 192;
    const double f[3] = {40, 80, 120};
    auto n = [](double v) { return v / 255.0; };
    auto clampByte = [](double v) { return std::fmin(255.0, std::fmax(0.0, v)); };
    struct Case {
        const char* name;
        uint32_t op, arg0, arg1, arg2;
        double expected[3];
    };
    // Worked red channels: modulate2x 2 · 200 · 128 / 255 ≈ 200.8; add 240; subtract 160 (blue 50
    // - 120 = -70, clamped to 0 at the check); addsigned 200 + 40 - 127.5 = 112.5; complement 55;
    // lerp with texture alpha 64 / 255 ≈ 0.251 gives 0.251 · 40 + 0.749 · 128 ≈ 105.9; multiplyadd
    // 40 + 200 · 128 / 255 ≈ 140.4; addsmooth 200 + 40 · (1 - 200 / 255) ≈ 208.6.
    const Case cases[] = {
        {"modulate2x",
         kTopModulate2x,
         0,
         kTaTexture,
         kTaDiffuse,
         {clampByte(2 * t[0] * n(d[0])), clampByte(2 * t[1] * n(d[1])), clampByte(2 * t[2] * n(d[2]))}},
        {"add",
         kTopAdd,
         0,
         kTaTexture,
         kTaTFactor,
         {clampByte(t[0] + f[0]), clampByte(t[1] + f[1]), clampByte(t[2] + f[2])}},
        {"subtract", kTopSubtract, 0, kTaTexture, kTaTFactor, {t[0] - f[0], t[1] - f[1], t[2] - f[2]}},
        {"addsigned",
         kTopAddSigned,
         0,
         kTaTexture,
         kTaTFactor,
         {t[0] + f[0] - 127.5, t[1] + f[1] - 127.5, t[2] + f[2] - 127.5}},
        {"complement",
         kTopSelectArg1,
         0,
         kTaTexture | kTaComplement,
         0,
         {255 - t[0], 255 - t[1], 255 - t[2]}},
        {"alpha replicate", kTopSelectArg2, 0, 0, kTaDiffuse | kTaAlphaReplicate, {da, da, da}},
        {"lerp",
         kTopLerp,
         kTaTexture | kTaAlphaReplicate,
         kTaTFactor,
         kTaDiffuse,
         {n(ta) * f[0] + (1 - n(ta)) * d[0], n(ta) * f[1] + (1 - n(ta)) * d[1],
          n(ta) * f[2] + (1 - n(ta)) * d[2]}},
        {"multiplyadd",
         kTopMultiplyAdd,
         kTaTFactor,
         kTaTexture,
         kTaDiffuse,
         {clampByte(f[0] + t[0] * n(d[0])), clampByte(f[1] + t[1] * n(d[1])),
          clampByte(f[2] + t[2] * n(d[2]))}},
        {"addsmooth",
         kTopAddSmooth,
         0,
         kTaTexture,
         kTaTFactor,
         {t[0] + f[0] * (1 - n(t[0])), t[1] + f[1] * (1 - n(t[1])), t[2] + f[2] * (1 - n(t[2]))}},
    };
    for (const Case& c : cases) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsTextureFactor, 0xFF285078);
        device_->SetTexture(0, texture.get());
        device_->SetTextureStageState(0, kTssColorOp, c.op);
        // Arg0 is written in every case, 0 where the operation ignores it, so lerp's or
        // multiplyadd's value can't carry over into the next case.
        device_->SetTextureStageState(0, kTssColorArg0, c.arg0);
        device_->SetTextureStageState(0, kTssColorArg1, c.arg1);
        device_->SetTextureStageState(0, kTssColorArg2, c.arg2);
        uint32_t validPasses = 0;
        // Each operation and argument mix has to pass validation before its pixel is checked.
        EXPECT_EQ(device_->ValidateDevice(&validPasses), Result::Ok) << c.name;
        // The diffuse 0xC080FF40 has alpha 192, the da that the alpha replicate case expects in
        // all three channels.
        DrawRect(0, 0, 16, 16, 0xC080FF40);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(c.name);
        // Expected values are clamped again here, since subtract and addsigned formulas can fall
        // below 0.
        EXPECT_RGB_NEAR(At(pixels, 8, 8), clampByte(c.expected[0]), clampByte(c.expected[1]),
                        clampByte(c.expected[2]), 2);
    }
}

TEST_F(GlDeviceTest, AlphaBlendingFollowsTheBlendRule) {
    ClearTo(0xFF0000FF);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    // The expected values at (8, 8) follow source alpha times source plus (1 - source alpha) times
    // destination, which this helper is expected to switch on.
    UseAlphaBlending();
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
    device_->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    device_->SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
    DrawRect(0, 0, 16, 16, 0x40FF0000);  // red at alpha 64 over blue
    // Additive: one plus one.
    device_->SetRenderState(kRsSrcBlend, kBlendOne);
    device_->SetRenderState(kRsDestBlend, kBlendOne);
    DrawRect(16, 0, 32, 16, 0xFF204000);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    const double a = 64 / 255.0;
    // Alpha 64 / 255 ≈ 0.251 gives red 255 · 0.251 ≈ 64 and blue 255 · 0.749 ≈ 191.
    EXPECT_RGB_NEAR(At(pixels, 8, 8), 255 * a, 0, 255 * (1 - a), 2);
    EXPECT_RGB_NEAR(At(pixels, 24, 8), 0x20, 0x40, 255, 1);
}

TEST_F(GlDeviceTest, WindowsDefaultsWhereOpenGlDiffers) {
    // No global ambient: a lit vertex without normal and lights shows only its emissive (0),
    // though the material reflects all ambient light.
    Material material{};
    // A full ambient reflectance would turn the left triangle white under any non-zero global
    // ambient, so its black shows that the global ambient defaults to 0.
    material.ambient = {1, 1, 1, 1};
    material.diffuse = {1, 1, 1, 1};
    // The grey clear keeps the black left triangle apart from the untouched background.
    ClearTo(0xFF808080);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    struct Vertex {
        float x, y, z;
    };
    const VertexElement positionOnly[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}, kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(positionOnly);
    ASSERT_NE(declaration, nullptr);
    device_->SetMaterial(material);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetVertexDeclaration(declaration.get());
    // Lighting is still at its default here; this clip-space triangle covers the top-left corner,
    // where pixel (2, 2) is read.
    Vertex left[3] = {{-1, 1, 0.5f}, {-0.5f, 1, 0.5f}, {-1, 0, 0.5f}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, left, sizeof(Vertex)), Result::Ok);
    // Unlit without a colour in the declaration: white diffuse.
    device_->SetRenderState(kRsLighting, 0);
    // Spanning clip x -0.25 to 0.25 puts this triangle across column 26 at the top.
    Vertex middle[3] = {{-0.25f, 1, 0.5f}, {0.25f, 1, 0.5f}, {-0.25f, 0, 0.5f}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, middle, sizeof(Vertex)), Result::Ok);
    // The texture factor starts white; a stage without a texture samples white.
    device_->SetTextureStageState(0, kTssColorOp, kTopModulate);
    device_->SetTextureStageState(0, kTssColorArg1, kTaTFactor);
    device_->SetTextureStageState(0, kTssColorArg2, kTaTexture);
    // Clip x 0.5 to 1 covers the right quarter, where pixel (50, 2) is read.
    Vertex right[3] = {{0.5f, 1, 0.5f}, {1, 1, 0.5f}, {0.5f, 0, 0.5f}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, right, sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, 26, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 50, 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GlDeviceTest, DirectionalLightGivesTheLambertTerm) {
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
    };
    const VertexElement elements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                      kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(elements);
    ASSERT_NE(declaration, nullptr);
    Material material{};
    material.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    Light light{};
    light.type = kLightDirectional;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.0f, 0.0f, 1.0f};  // shining along +z, onto normals facing -z
    // The normal (0, 0.8, -0.6) has unit length (0.64 + 0.36 = 1), and against a light shining
    // along +z its N·L is 0.6.
    const float c = 0.6f;                  // cosine of the angle between the normal and the light
    const float s = 0.8f;
    Vertex vertices[3] = {{-1, 1, 0.5f, 0, s, -c}, {3, 1, 0.5f, 0, s, -c}, {-1, -3, 0.5f, 0, s, -c}};
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetMaterial(material);
    device_->SetLight(0, light);
    device_->LightEnable(0, true);
    device_->SetVertexDeclaration(declaration.get());
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, vertices, sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // The material diffuse (1, 0.5, 0.25) times 0.6 gives about (153, 76.5, 38.3), with no ambient
    // added.
    EXPECT_RGB_NEAR(At(pixels, 32, 24), 255 * c, 255 * 0.5 * c, 255 * 0.25 * c, 2);
}

TEST_F(GlDeviceTest, IndexedDrawFromBuffersAndOutOfRangeDrawsAreRefused) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
    };
    const VertexElement elements[] = {
        {0, 0, kDeclFloat4, 0, kDeclUsagePositionT, 0}, {0, 16, kDeclColor, 0, kDeclUsageColor, 0}, kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(elements);
    // Eight vertices and six 16-bit indices (12 bytes): the bounds the refused draws below step
    // past.
    auto vertices = device_->CreateVertexBuffer(8 * sizeof(Vertex), kUsageWriteOnly, kPoolManaged);
    auto indices = device_->CreateIndexBuffer(6 * 2, kUsageWriteOnly, kFmtIndex16, kPoolManaged);
    ASSERT_TRUE(declaration && vertices && indices);
    // Vertices 4..7 hold a rectangle from (8, 8) to (24, 24); the draw reaches them through the
    // base vertex 4 and indices 0..3.
    Vertex* v = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, reinterpret_cast<void**>(&v), 0), Result::Ok);
    // Vertices 0 to 3 all sit at the origin in black, so a draw that ignored the base vertex would
    // make degenerate triangles and leave no yellow square.
    for (int i = 0; i < 4; ++i) v[i] = {0, 0, 0, 1, 0};
    v[4] = {8, 8, 0.5f, 1, 0xFFFFFF00};
    v[5] = {24, 8, 0.5f, 1, 0xFFFFFF00};
    v[6] = {24, 24, 0.5f, 1, 0xFFFFFF00};
    v[7] = {8, 24, 0.5f, 1, 0xFFFFFF00};
    ASSERT_EQ(vertices->Unlock(), Result::Ok);
    uint16_t* index = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0), Result::Ok);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(index, quad, sizeof quad);
    ASSERT_EQ(indices->Unlock(), Result::Ok);

    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetVertexDeclaration(declaration.get());
    device_->SetStreamSource(0, vertices.get(), 0, sizeof(Vertex));
    device_->SetIndices(indices.get());
    // Base vertex 4 turns indices 0 to 3 into vertices 4 to 7; 4 vertices from minimum index 0, 2
    // triangles from index 0.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 4, 0, 4, 0, 2), Result::Ok);
    // Base vertex 5 would reach vertex 8, past the buffer; 3 triangles would read past the indices.
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 5, 0, 4, 0, 2), Result::InvalidCall);
    EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, 3), Result::InvalidCall);
    // A non-indexed triangle starting at vertex 6 needs vertices 6, 7 and 8, one past the buffer.
    EXPECT_EQ(device_->DrawPrimitive(kPtTriangleList, 6, 1), Result::InvalidCall);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // Only the accepted draw may show: the square's centre is yellow, and (30, 30) outside it
    // stays black.
    EXPECT_EQ(At(pixels, 16, 16) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(At(pixels, 30, 30) & 0xFFFFFF, 0u);
}

TEST_F(GlDeviceTest, RenderTargetTextureIsDrawnIntoReadBackAndSampled) {
    // A 32 × 16 target that is not square and not the back buffer's size, so its viewport and row
    // order can be checked separately.
    auto target = device_->CreateTexture(32, 16, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault);
    ASSERT_NE(target, nullptr);
    auto depth = device_->CreateDepthStencilSurface(32, 16, kFmtD24S8, kMultisampleNone, 0, true);
    ASSERT_NE(depth, nullptr);
    // The back buffer and its depth surface are kept so they can be bound again after drawing into
    // the texture.
    Surface* back = device_->GetRenderTarget(0);
    Surface* backDepth = device_->GetDepthStencilSurface();

    ASSERT_EQ(device_->SetRenderTarget(0, target->GetSurfaceLevel(0)), Result::Ok);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth.get()), Result::Ok);
    Viewport viewport{};
    // Binding a new render target must reset the viewport to that target's full size.
    ASSERT_EQ(device_->GetViewport(&viewport), Result::Ok);
    EXPECT_EQ(viewport.width, 32u);
    EXPECT_EQ(viewport.height, 16u);
    ClearTo(0xFF00FF00);
    // Only rows 0 to 3 turn red, so the red rows show which end of the target is the top.
    ASSERT_EQ(device_->SetViewport({0, 0, 32, 4, 0, 1}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), Result::Ok);

    auto copy = device_->CreateOffscreenPlainSurface(32, 16, kFmtX8R8G8B8, kPoolSystemMem);
    // The copy into system memory must keep row order: row 0 red, row 15 green.
    ASSERT_EQ(device_->GetRenderTargetData(target->GetSurfaceLevel(0), copy.get()), Result::Ok);
    LockedRect locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, kLockReadOnly), Result::Ok);
    uint32_t top;
    uint32_t bottom;
    std::memcpy(&top, locked.bits, 4);
    // Row 15 is found through locked.pitch, which may be wider than 32 · 4 bytes.
    std::memcpy(&bottom, static_cast<uint8_t*>(locked.bits) + 15 * locked.pitch, 4);
    copy->UnlockRect();
    EXPECT_EQ(top & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bottom & 0xFFFFFF, 0x00FF00u);

    // Back on the back buffer, the target is a texture: its top rows are red.
    ASSERT_EQ(device_->SetRenderTarget(0, back), Result::Ok);
    ASSERT_EQ(device_->SetDepthStencilSurface(backDepth), Result::Ok);
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    // Only the colour operation is set; the red top rows at (10, 1) and green at (10, 12) show the
    // texture reached the screen with its rows the right way up.
    device_->SetTexture(0, target.get());
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    DrawRect(0, 0, 32, 16, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 10, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 10, 12) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(GlDeviceTest, CubeFacesAreSeparateRenderTargets) {
    auto cube = device_->CreateCubeTexture(8, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault);
    ASSERT_NE(cube, nullptr);
    // Six different colours, one per face, so a face that shares storage with another reads back
    // the wrong one.
    const uint32_t colours[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000};
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face gets its own clear before any face is read, so a later clear overwriting an
        // earlier face would show.
        ASSERT_EQ(device_->SetRenderTarget(0, cube->GetCubeMapSurface(face, 0)), Result::Ok);
        ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, colours[face], 1.0f, 0), Result::Ok);
    }
    auto copy = device_->CreateOffscreenPlainSurface(8, 8, kFmtX8R8G8B8, kPoolSystemMem);
    for (uint32_t face = 0; face < 6; ++face) {
        ASSERT_EQ(device_->GetRenderTargetData(cube->GetCubeMapSurface(face, 0), copy.get()), Result::Ok);
        LockedRect locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, kLockReadOnly), Result::Ok);
        uint32_t pixel;
        // Row 7, byte 28 is texel (7, 7), the last of the 8 × 8 face; the alpha byte must read
        // back as 0xFF.
        std::memcpy(&pixel, static_cast<uint8_t*>(locked.bits) + 7 * locked.pitch + 28, 4);
        copy->UnlockRect();
        EXPECT_EQ(pixel, colours[face]) << "face " << face;
    }
}

TEST_F(GlDeviceTest, OcclusionQueryCountsTheDrawnPixels) {
    auto query = device_->CreateQuery(kQueryOcclusion);
    ASSERT_NE(query, nullptr);
    // Only occlusion queries are created; an event query is refused with nullptr.
    EXPECT_EQ(device_->CreateQuery(kQueryEvent), nullptr);
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    ASSERT_EQ(query->Issue(kIssueBegin), Result::Ok);
    // Pixel centres in x 4 to 13 and y 4 to 8 fall inside, giving 10 · 5 = 50 samples.
    DrawRect(4, 4, 14, 9, 0xFFFFFFFF);  // 10 × 5 pixel centres
    ASSERT_EQ(query->Issue(kIssueEnd), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    uint32_t pixels = 0;
    Result r = Result::False;
    // The answer arrives when the renderer has finished; poll as a game would, pausing between.
    for (int attempt = 0; attempt < 100000 && r == Result::False; ++attempt) {
        r = query->GetData(&pixels, sizeof pixels, kGetDataFlush);
        if (r == Result::False) SDL_Delay(1);
    }
    ASSERT_EQ(r, Result::Ok);
    EXPECT_EQ(pixels, 50u);
}

TEST_F(GlDeviceTest, CompressedTextureIsUploadedAndSampled) {
    auto texture = device_->CreateTexture(4, 4, 1, 0, kFmtDxt1, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    // One DXT1 block: both end colours pure red (0xF800), every index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    // The pitch of a block-compressed level counts one row of 4 × 4 blocks: one 8-byte block for a
    // width of 4.
    EXPECT_EQ(locked.pitch, 8);
    std::memcpy(locked.bits, block, 8);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);
    // A second lock without discard reads the block back.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, kLockReadOnly), Result::Ok);
    EXPECT_EQ(std::memcmp(locked.bits, block, 8), 0);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetTexture(0, texture.get());
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 4, 4) & 0xFFFFFF, 0xFF0000u);
}

// The four colours of a DXT1 block as 8-bit values: end colours widened by repeating their top
// bits, the middle ones two-to-one mixes (four-colour mode, c0 > c1) or the half mix and
// transparent black (three-colour mode, c0 <= c1). A partial lock changes only its blocks.
TEST_F(GlDeviceTest, CompressedTexelsSampleAsTheirBlocksDecode) {
    auto texture = device_->CreateTexture(8, 8, 1, 0, kFmtDxt1, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    // Blocks in row order: red/blue four-colour, blue/red three-colour, green, white. Indices
    // 0, 1, 2, 3 along every row of texels (0xE4 = 3 2 1 0 from the low bits).
    const uint8_t blocks[2][2][8] = {
        {{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4}},
        {{0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}}};
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    // An 8-texel-wide DXT1 level holds two 8-byte blocks per row of blocks, so the pitch is 16.
    ASSERT_EQ(locked.pitch, 16);
    // Each block row's 16 bytes go in at row · 16, matching the pitch just checked.
    for (int row = 0; row < 2; ++row) std::memcpy(static_cast<uint8_t*>(locked.bits) + row * 16, blocks[row], 16);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    // Drawn texel for pixel over grey, blended by the texel's alpha.
    auto draw = [&] {
        ClearTo(0xFF808080);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        UseAlphaBlending();
        device_->SetTexture(0, texture.get());
        // The half-pixel offset maps each pixel centre onto one texel centre, so pixel (x, y)
        // shows texel (x, y).
        DrawRect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
    };
    draw();
    std::vector<uint32_t> pixels = PresentAndCapture();
    struct Texel {
        uint32_t x, y, rgb;
    };
    // Each sampled texel lies on a diagonal, so texel x within a block reads index x % 4, stepping
    // through indices 0 to 3 in each of the first two blocks.
    const Texel texels[] = {
        {0, 0, 0xFF0000}, {1, 1, 0x0000FF}, {2, 2, 0xAA0055}, {3, 3, 0x5500AA},  // four colours
        {4, 0, 0x0000FF}, {5, 1, 0xFF0000}, {6, 2, 0x7F007F}, {7, 3, 0x808080},  // three + clear
        {1, 5, 0x00FF00}, {6, 6, 0xFFFFFF}};
    for (const Texel& t : texels) {
        EXPECT_EQ(At(pixels, t.x, t.y) & 0xFFFFFF, t.rgb) << "texel " << t.x << ", " << t.y;
    }

    // Rewriting the last block alone: it turns blue, the other three stay.
    const Rect last{4, 4, 8, 8};
    // The rectangle covers only the bottom-right block, and locked.bits points at that block's
    // first byte, so 8 bytes replace it alone.
    ASSERT_EQ(texture->LockRect(0, &locked, &last, 0), Result::Ok);
    const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::memcpy(locked.bits, blue, 8);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);
    draw();
    pixels = PresentAndCapture();
    // The rewritten block turns blue while texels from the other three blocks keep their earlier
    // colours.
    EXPECT_EQ(At(pixels, 6, 6) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(pixels, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 6, 2) & 0xFFFFFF, 0x7F007Fu);
    EXPECT_EQ(At(pixels, 1, 5) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(GlDeviceTest, LockingPartOfALevelKeepsTheRestAndChangesOnlyThatPart) {
    auto texture = FilledTexture(4, 4, [](uint32_t, uint32_t) { return 0xFFFF0000u; });
    ASSERT_NE(texture, nullptr);
    LockedRect locked{};
    // The centre 2 × 2: the lock shows what the level holds, and only it is rewritten.
    const Rect centre{1, 1, 3, 3};
    // The lock has to show the level's current red, not undefined memory, for the partial rewrite
    // to keep the rest.
    ASSERT_EQ(texture->LockRect(0, &locked, &centre, 0), Result::Ok);
    for (int y = 0; y < 2; ++y) {
        // Row reads line y of the locked rectangle through its pitch; row[0] is texel (1, 1 + y).
        uint32_t* row = Row(locked, y);
        EXPECT_EQ(row[0], 0xFFFF0000u);
        row[0] = row[1] = 0xFF00FF00u;
    }
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetTexture(0, texture.get());
    device_->SetSamplerState(0, kSampMinFilter, kFilterPoint);
    device_->SetSamplerState(0, kSampMagFilter, kFilterPoint);
    // A 4 × 4 texture drawn over 16 × 16 pixels under point filtering: each texel fills 4 × 4
    // pixels, so pixel (px, py) shows texel (px / 4, py / 4).
    DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // (2, 2) is texel (0, 0) and stays red; (6, 6) and (9, 5) are texels (1, 1) and (2, 1), now
    // green; (13, 6) and (6, 13) are texels (3, 1) and (1, 3), outside the centre and still red.
    EXPECT_EQ(At(pixels, 2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 6, 6) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(pixels, 9, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(pixels, 13, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 6, 13) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(GlDeviceTest, ThirtyTwoBitTexturesSampleInWindowsByteOrder) {
    // Texel bytes B, G, R, A = 0x30, 0x60, 0x90, 0x40: A8R8G8B8 samples (0x90, 0x60, 0x30) at
    // alpha 64; X8R8G8B8 ignores the fourth byte and samples alpha 1. Blended over blue with
    // source alpha, the difference shows.
    const uint32_t texel = 0x40906030u;
    struct Case {
        Format format;
        double alpha;
    };
    // A8R8G8B8 reads its fourth byte as alpha 64; X8R8G8B8 must read alpha 1.
    const Case cases[] = {{kFmtA8R8G8B8, 64 / 255.0}, {kFmtX8R8G8B8, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto texture = device_->CreateTexture(1, 1, 1, 0, c.format, kPoolManaged);
        ASSERT_NE(texture, nullptr);
        LockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
        std::memcpy(locked.bits, &texel, 4);
        ASSERT_EQ(texture->UnlockRect(0), Result::Ok);
        ClearTo(0xFF0000FF);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        UseAlphaBlending();
        device_->SetTexture(0, texture.get());
        device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
        device_->SetTextureStageState(0, kTssColorArg1, kTaTexture);
        device_->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
        device_->SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        // Blending and the texture are switched off after the draw, before EndScene, so neither
        // carries past this case.
        device_->SetRenderState(kRsAlphaBlendEnable, 0);
        device_->SetTexture(0, nullptr);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        // At alpha 64 / 255 ≈ 0.251: (144 · 0.251, 96 · 0.251, 48 · 0.251 + 255 · 0.749) ≈ (36,
        // 24, 203). At alpha 1: the texel's (0x90, 0x60, 0x30).
        EXPECT_RGB_NEAR(At(pixels, 4, 4), 0x90 * c.alpha, 0x60 * c.alpha,
                        0x30 * c.alpha + 255 * (1 - c.alpha), 2);
    }
}

TEST_F(GlDeviceTest, ProgramsReadTheirRegistersAndSamplers) {
    ShaderCode vertexCode;
    // Only register 1 scales the position, so the constant has to land at the register index
    // passed to SetVertexShaderConstantF.
    vertexCode.glsl = R"(#version 120
uniform vec4 zvVertexConstants[2];
void zvVertexMain() {
    gl_Position = vec4(gl_Vertex.xy * zvVertexConstants[1].xy, 0.0, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";
    ShaderCode pixelCode;
    // The colour comes from register 2 and the texture from sampler 1, neither at index 0, so an
    // off-by-index binding gives black or another colour.
    pixelCode.glsl = R"(#version 120
uniform vec4 zvPixelConstants[3];
uniform sampler2D zvSampler1;
vec4 zvPixelMain() {
    return zvPixelConstants[2] * texture2D(zvSampler1, gl_TexCoord[0].xy);
}
)";
    auto vertexShader = device_->CreateVertexShader(vertexCode);
    auto pixelShader = device_->CreatePixelShader(pixelCode);
    ASSERT_NE(vertexShader, nullptr);
    ASSERT_NE(pixelShader, nullptr);
    // A source that does not compile gives nullptr instead of a shader.
    EXPECT_EQ(device_->CreatePixelShader(ShaderCode{"not a shader", {}}), nullptr);

    auto texture = device_->CreateTexture(1, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    // Grey 128 / 255 ≈ 0.502 times the colour (1, 0.5, 0.25) gives about (128, 64, 32).
    const uint32_t texel = 0xFF808080;
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    std::memcpy(locked.bits, &texel, 4);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    struct Vertex {
        float x, y, z;
        float u, v;
    };
    const VertexElement elements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                      {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                      kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(elements);
    // Scale (0.5, 0.5) keeps the full-screen triangle to the centre; colour (1, 0.5, 0.25).
    const float scale[4] = {0.5f, 0.5f, 0, 0};
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    // Scaled by 0.5, the corners become (-0.5, 0.5), (0.5, 0.5), (-0.5, -0.5). Pixel (44, 32) is
    // at clip (0.375, -0.333), where x > y puts it beyond the diagonal edge, so it stays black.
    Vertex vertices[3] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {-1, -1, 0, 0, 0}};
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetVertexShader(vertexShader.get());
    device_->SetPixelShader(pixelShader.get());
    device_->SetVertexShaderConstantF(1, scale, 1);
    device_->SetPixelShaderConstantF(2, color, 1);
    // The texture is bound to stage 1 only, leaving stage 0 empty, so sampling has to go through
    // sampler 1.
    device_->SetTexture(1, texture.get());
    device_->SetVertexDeclaration(declaration.get());
    uint32_t passes = 0;
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::Ok);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, vertices, sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // Clip (-0.5, 0.5) to (0.5, -0.5) of the triangle: screen x 16..48, y 12..36.
    EXPECT_RGB_NEAR(At(pixels, 20, 16), 128, 64, 32, 2);
    EXPECT_EQ(At(pixels, 4, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, 44, 32) & 0xFFFFFF, 0u);
}

TEST_F(GlDeviceTest, ValidationRefusesWhatTheCombinersCannotDo) {
    uint32_t passes = 0;
    // The default stage and render states validate as one pass.
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::Ok);
    EXPECT_EQ(passes, 1u);
    struct Case {
        const char* name;
        uint32_t stage;
        TextureStageState type;
        uint32_t value;
        Result expected;
    };
    const Case stageCases[] = {
        {"specular argument", 0, kTssColorArg2, kTaSpecular, Result::UnsupportedColorArg},
        {"temporary register", 0, kTssAlphaArg1, kTaTemp, Result::UnsupportedAlphaArg},
        {"result in temporary", 0, kTssResultArg, kTaTemp, Result::UnsupportedColorArg},
        {"unknown operation", 0, kTssColorOp, 0x7FFFFFFF, Result::UnsupportedColorOperation},
        {"bump mapping", 0, kTssColorOp, kTopBumpEnvMap, Result::UnsupportedColorOperation},
    };
    // Each case changes one state, validates, then puts back the default from
    // DefaultTextureStageState, so the cases don't combine.
    for (const Case& c : stageCases) {
        uint32_t before = DefaultTextureStageState(c.stage, c.type);
        device_->SetTextureStageState(c.stage, c.type, c.value);
        EXPECT_EQ(device_->ValidateDevice(&passes), c.expected) << c.name;
        device_->SetTextureStageState(c.stage, c.type, before);
    }
    // A disabled stage ends the cascade: what follows it is not looked at.
    device_->SetTextureStageState(1, kTssColorOp, kTopDisable);
    device_->SetTextureStageState(2, kTssColorOp, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::Ok);

    // Unknown blend and compare values only matter while their feature is on.
    device_->SetRenderState(kRsSrcBlend, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::Ok);
    device_->SetRenderState(kRsAlphaBlendEnable, 1);
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::UnsupportedFactorValue);
    device_->SetRenderState(kRsAlphaBlendEnable, 0);
    device_->SetRenderState(kRsAlphaTestEnable, 1);
    // An unknown alpha compare with the alpha test on gives ConflictingRenderState.
    device_->SetRenderState(kRsAlphaFunc, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), Result::ConflictingRenderState);
}

TEST_F(GlDeviceTest, ResetMakesANewBackBufferAndRestoresTheDefaults) {
    // Before the reset, stage 0 shows the texture factor in red.
    device_->SetRenderState(kRsTextureFactor, 0xFFFF0000);
    device_->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device_->SetTextureStageState(0, kTssColorArg1, kTaTFactor);
    ASSERT_EQ(device_->SetViewport({0, 0, 10, 10, 0, 1}), Result::Ok);
    EXPECT_EQ(device_->TestCooperativeLevel(), Result::Ok);
    // The new back buffer is 40 × 30, not the fixture's size, so the size checks below can tell
    // old from new.
    ASSERT_EQ(device_->Reset(Params(40, 30)), Result::Ok);
    EXPECT_EQ(device_->TestCooperativeLevel(), Result::Ok);
    SurfaceDesc desc = device_->GetBackBuffer()->GetDesc();
    EXPECT_EQ(desc.width, 40u);
    EXPECT_EQ(desc.height, 30u);
    // After Reset, render target 0 is the new back buffer itself.
    EXPECT_EQ(device_->GetRenderTarget(0), device_->GetBackBuffer());
    Viewport viewport{};
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 40u);
    EXPECT_EQ(viewport.height, 30u);

    // After it, stage 0 modulates an absent (white) texture by the white diffuse again.
    ClearTo(0xFF0000FF);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    // With defaults restored, stage 0 modulates white by white, giving white; a surviving factor
    // select would give red.
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    // Both the capture and At use the 40-wide size, and (39, 29), outside the square, keeps the
    // blue clear.
    std::vector<uint32_t> pixels = PresentAndCapture(40, 30);
    EXPECT_EQ(At(pixels, 4, 4, 40), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 39, 29, 40), 0xFF0000FFu);
}

TEST_F(GlDeviceTest, AdapterListsTheDesktopModeAsThirtyTwoBit) {
    DisplayMode desktop{};
    ASSERT_EQ(device_->GetAdapterDisplayMode(&desktop), Result::Ok);
    EXPECT_EQ(desktop.format, kFmtX8R8G8B8);  // SDL calls the 32-bit desktop 24 bits deep
    uint32_t count = device_->GetAdapterModeCount(kFmtX8R8G8B8);
    ASSERT_GE(count, 1u);
    DisplayMode mode{};
    EXPECT_EQ(device_->EnumAdapterModes(kFmtX8R8G8B8, 0, &mode), Result::Ok);
    EXPECT_EQ(mode.format, kFmtX8R8G8B8);
    // The mode count is one past the last valid index, so enumerating at that index is refused.
    EXPECT_EQ(device_->EnumAdapterModes(kFmtX8R8G8B8, count, &mode), Result::InvalidCall);
    DeviceCaps caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), Result::Ok);
    // The caps report pixel shader version 2, eight blend stages and hardware transform and
    // lighting.
    EXPECT_EQ(ShaderVersionMajor(caps.pixelShaderVersion), 2u);
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_TRUE(caps.devCaps & kDevCapsHwTransformAndLight);
}

TEST_F(GlDeviceTest, ResourcesRefuseWhatTheDeviceCannotHold) {
    // DXT5 textures are accepted, but DXT1 as a render target is not.
    EXPECT_EQ(device_->CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, kFmtDxt5), Result::Ok);
    EXPECT_EQ(device_->CheckDeviceFormat(kFmtX8R8G8B8, kUsageRenderTarget, kRtypeTexture, kFmtDxt1),
              Result::NotAvailable);
    // D24S8 is accepted as a depth-stencil surface, but A8R8G8B8 is not.
    EXPECT_EQ(device_->CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, kFmtD24S8),
              Result::Ok);
    EXPECT_EQ(device_->CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, kFmtA8R8G8B8),
              Result::NotAvailable);
    // A render-target texture in the managed pool is refused, as is one with a zero width.
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolManaged), nullptr);
    EXPECT_EQ(device_->CreateTexture(0, 16, 1, 0, kFmtA8R8G8B8, kPoolManaged), nullptr);
    // A position element typed as a colour makes the declaration fail.
    const VertexElement positionAsColour[] = {{0, 0, kDeclColor, 0, kDeclUsagePosition, 0}, kDeclEnd};
    EXPECT_EQ(device_->CreateVertexDeclaration(positionAsColour), nullptr);

    // A level count of 0 asks for the full chain: 8, 4, 2, 1 gives 4 levels.
    auto texture = device_->CreateTexture(8, 8, 0, 0, kFmtA8R8G8B8, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    LockedRect locked{};
    // Right edge 9 goes past the 8-texel width, so the lock is refused.
    Rect outside{4, 4, 9, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), Result::InvalidCall);
    auto target = device_->CreateTexture(8, 8, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault);
    ASSERT_NE(target, nullptr);
    // A render-target texture in the default pool can't be locked.
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), Result::InvalidCall);

    // A texture destroyed while bound is unbound, and the next draw still works.
    ASSERT_EQ(device_->SetTexture(0, texture.get()), Result::Ok);
    texture.reset();
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
}

}  // namespace

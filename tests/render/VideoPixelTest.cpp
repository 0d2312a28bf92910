// The video device on the OpenGL device under a real display, read back through CaptureScreen.
// Expected pixels are worked out from the rules: the packed clear colour, the viewport that limits
// a clear, pixel centres on integer coordinates for a pretransformed triangle, rows from the top;
// textures from .ZVT files texel for texel (the file's bytes decoded), the checkerboard's parity
// rule, and the mip level the sampler's filter and bias select. Skipped when no display can be
// opened.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/PixelFormats.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Video.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

namespace gpu = plat::gpu;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

constexpr zvtest::PixelWindowSpec kWindow{"zvRenderTest", "render test", 40, 30, kWidth, kHeight};

// Draws with the fixed-function pipeline in the vertex colour, without lighting or textures.
class VertexColourShader : public zvtest::SinglePassTestShader {
public:
    explicit VertexColourShader(D3D9Video* video) : video_(video) {}
    bool ApplyFragment(uint32_t, int32_t) override {
        zvtest::SelectFixedStageArgument(*video_, nullptr, gpu::kTaDiffuse);
        return true;
    }

private:
    D3D9Video* video_;
};

// A vertex in render-target pixels with a colour.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
};

const VertexElement kScreenElements[] = {
    {0, 0, gpu::kDeclFloat4, 0, gpu::kDeclUsagePositionT, 0},
    {0, 16, gpu::kDeclColor, 0, gpu::kDeclUsageColor, 0},
};

class VideoPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
    }

    void SetViewport(float left, float top, float right, float bottom) {
        const float rect[4] = {left, top, right, bottom};
        video_->SetViewport(nullptr, rect, 0.0f, 1.0f);
    }

    // Ends the frame, presents it and reads the window's picture back.
    std::vector<uint32_t> PresentAndCapture() {
        return zvtest::PresentAndCapture(*video_, kWidth, kHeight);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kWidth + x]; }

    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
};

TEST_F(VideoPixelTest, ClearFillsTheTargetWithThePackedColour) {
    video_->BeginScene();
    // 0.2, 0.4, 0.6 × 255 = 51, 102, 153.
    video_->Clear(7, ColorRGBA{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, 0);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0xFF336699u) << "pixel " << i;
}

TEST_F(VideoPixelTest, ClearStaysInsideTheViewport) {
    video_->BeginScene();
    video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    SetViewport(10.9f, 20.0f, 50.0f, 60.5f);  // truncated to x 10, y 20, 39 × 40
    video_->Clear(1, ColorRGBA{1, 0, 0, 1}, 1.0f, 0);
    SetViewport(0, 0, kWidth, kHeight);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= 10 && x < 49 && y >= 20 && y < 60;
            ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFF0000u : 0xFF000000u) << "at " << x << ", " << y;
        }
    }
}

TEST_F(VideoPixelTest, RowZeroOfTheCaptureIsTheTopOfTheWindow) {
    video_->BeginScene();
    video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    SetViewport(0, 0, kWidth, 4);
    video_->Clear(1, ColorRGBA{0, 1, 0, 1}, 1.0f, 0);
    SetViewport(0, 0, kWidth, kHeight);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(At(pixels, 0, y), y < 4 ? 0xFF00FF00u : 0xFF000000u) << "row " << y;
        EXPECT_EQ(At(pixels, kWidth - 1, y), y < 4 ? 0xFF00FF00u : 0xFF000000u) << "row " << y;
    }
    EXPECT_EQ(At(pixels, 0, kHeight - 1), 0xFF000000u);
}

TEST_F(VideoPixelTest, TriangleFromTheRingsCoversThePixelCentresInside) {
    VertexColourShader shader(video_.get());
    VertexFormat* format = video_->CreateVertexFormat(kScreenElements);
    DynamicBuffer* vertices = video_->CreateDynamicVertexBuffer(sizeof(ScreenVertex), 64, true);
    DynamicBuffer* indices = video_->CreateDynamicIndexBuffer(64, 64, true);

    // A decoy at the start of both rings that the bases skip: drawn, it would cover the centre.
    const uint32_t decoyColour = 0xFF0000FFu;
    const uint32_t colour = 0xFF20C040u;
    const ScreenVertex decoy[3] = {
        {0, 0, 0.5f, 1, decoyColour}, {160, 0, 0.5f, 1, decoyColour}, {0, 120, 0.5f, 1, decoyColour}};
    const ScreenVertex triangle[3] = {
        {20.5f, 10.5f, 0.5f, 1, colour}, {120.5f, 10.5f, 0.5f, 1, colour}, {20.5f, 90.5f, 0.5f, 1, colour}};
    for (const ScreenVertex* shape : {decoy, triangle}) {
        auto* v = static_cast<ScreenVertex*>(DynamicBufferLock(vertices, 3));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 3; ++i) v[i] = shape[i];
        vertices->vertices->Unlock();
        ASSERT_NE(DynamicBufferLock(indices, 3), nullptr);
        for (uint32_t i = 0; i < 3; ++i) *indices->indices->ElementAddress(i) = i;
        indices->indices->Unlock();
        vertices->vertices->SetBase(vertices->cursor);
        indices->indices->SetBase(indices->cursor);
        vertices->cursor += 3;
        indices->cursor += 3;
    }

    video_->BeginScene();
    video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    video_->SetVertexBuffer(0, vertices->vertices);
    video_->SetIndexBuffer(indices->indices);
    video_->SetVertexFormat(format);
    video_->SetShader(&shader, 0);
    video_->DrawIndexed(Range{0, 3}, Range{0, 3}, kPrimTriangleList);
    EXPECT_EQ(video_->Stats().primitives, 1u);
    EXPECT_EQ(video_->Stats().renderCalls, 1u);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());

    // Pixel (x, y) is covered when its centre (x, y) lies inside: x from 21 to 120, y from 11 to
    // 90, below the long edge (x − 20.5) / 100 + (y − 10.5) / 80 < 1. Centres within about a
    // pixel of the long edge are not judged.
    int inside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float edge = (x - 20.5f) / 100.0f + (y - 10.5f) / 80.0f;
            bool inBox = x >= 21 && x <= 120 && y >= 11 && y <= 90;
            if (inBox && edge > 0.985f && edge < 1.015f) continue;
            bool covered = inBox && edge < 1.0f;
            inside += covered ? 1 : 0;
            ASSERT_EQ(At(pixels, x, y), covered ? colour : 0xFF000000u) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 3500);

    video_->SetVertexBuffer(0, nullptr);
    video_->SetIndexBuffer(nullptr);
    video_->SetVertexFormat(nullptr);
    delete vertices->vertices;
    delete vertices;
    delete indices->indices;
    delete indices;
    delete format;
}

// Draws the bound texture of stage 0 as it is (colour and alpha from the texture).
class TexturedShader : public zvtest::SinglePassTestShader {
public:
    TexturedShader(D3D9Video* video, Texture* texture) : video_(video), texture_(texture) {}
    bool ApplyFragment(uint32_t, int32_t) override {
        zvtest::SelectFixedStageArgument(*video_, texture_, gpu::kTaTexture);
        video_->SetTextureStageState(1, gpu::kTssColorOp, gpu::kTopDisable);
        return true;
    }

private:
    D3D9Video* video_;
    Texture* texture_;
};

struct TexturedVertex {
    float x, y, z, rhw, u, v;
};

const VertexElement kTexturedElements[] = {
    {0, 0, gpu::kDeclFloat4, 0, gpu::kDeclUsagePositionT, 0},
    {0, 16, gpu::kDeclFloat2, 0, gpu::kDeclUsageTexCoord, 0},
};

// Textures from .ZVT files drawn on screen-space quads, one texel to one pixel unless a test
// shrinks the quad to make the sampler pick a smaller mip level.
class TexturePixelTest : public VideoPixelTest {
protected:
    void SetUp() override {
        VideoPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        static bool registered = [] {
            TextureFactory().AddLoader(new ZvtTextureLoader);
            return true;
        }();
        (void)registered;
        format_ = video_->CreateVertexFormat(kTexturedElements);
        ring_ = video_->CreateDynamicVertexBuffer(sizeof(TexturedVertex), 64, true);
    }
    void TearDown() override {
        if (!video_) return;
        video_->SetVertexBuffer(0, nullptr);
        video_->SetVertexFormat(nullptr);
        if (ring_ != nullptr) delete ring_->vertices;
        delete ring_;
        delete format_;
    }

    // Draws the texture over the square of side size at (left, top), texture coordinates 0 to 1.
    void DrawQuad(Texture* texture, float left, float top, float size) {
        const float l = left - 0.5f, t = top - 0.5f, r = l + size, b = t + size;
        const TexturedVertex quad[4] = {
            {l, t, 0.5f, 1, 0, 0}, {r, t, 0.5f, 1, 1, 0}, {l, b, 0.5f, 1, 0, 1}, {r, b, 0.5f, 1, 1, 1}};
        auto* v = static_cast<TexturedVertex*>(DynamicBufferLock(ring_, 4));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i) v[i] = quad[i];
        ring_->vertices->Unlock();
        ring_->vertices->SetBase(ring_->cursor);
        ring_->cursor += 4;
        TexturedShader shader(video_.get(), texture);
        video_->SetVertexBuffer(0, ring_->vertices);
        video_->SetVertexFormat(format_);
        video_->SetShader(&shader, 0);
        video_->Draw(Range{0, 4}, kPrimTriangleStrip);
        video_->BindTexture(0, nullptr);
    }

    Texture* Load(const std::string& name, const ZvtContents& contents) {
        std::vector<uint8_t> bytes = EncodeZvt(contents);
        zvtest::WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end()));
        return video_->GetTexture(SharedName(name.c_str()));
    }

    zvtest::TempDir dir_;
    VertexFormat* format_ = nullptr;
    DynamicBuffer* ring_ = nullptr;
};

// A picture with a different colour in every texel.
ArgbImage Gradient(uint32_t size) {
    ArgbImage image(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x)
            image.At(x, y) = 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | ((x * 5 + y * 11) & 0xFF);
    }
    return image;
}

TEST_F(TexturePixelTest, EveryFileFormatDrawsTheTexelsWritten) {
    struct Case {
        uint8_t code;
        int tolerance;  // DXT: the decoder's rounding of the interpolated colours
    };
    const Case cases[] = {{kZvtA8R8G8B8, 0}, {kZvtR8G8B8, 0}, {kZvtDxt1, 3}, {kZvtDxt3, 3}, {kZvtDxt5, 3}};
    const ArgbImage image = Gradient(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ZvtContents contents;
        ASSERT_TRUE(MakeZvtContents(image, c.code, false, &contents));
        Texture* texture = Load("Format" + std::to_string(c.code) + ".ZVT", contents);
        ASSERT_EQ(texture->GetWidth(), 16.0f);  // not the checkerboard
        // What the file holds, decoded: the picture itself for the uncompressed formats.
        std::vector<uint32_t> expected(256);
        ASSERT_EQ(
            gpu::ConvertPixels(gpu::kFmtA8R8G8B8, expected.data(), 64,
                               DeviceFormatOf(PixelFormatOfZvtCode(c.code)), contents.levels[0].bytes.data(),
                               gpu::FormatRowPitch(DeviceFormatOf(PixelFormatOfZvtCode(c.code)), 16), 16, 16),
            gpu::Result::Ok);
        auto* handle = static_cast<TextureHandle*>(texture);
        handle->minFilter = handle->magFilter = gpu::kFilterPoint;
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        DrawQuad(texture, 30, 20, 16);
        std::vector<uint32_t> pixels = PresentAndCapture();
        ASSERT_FALSE(pixels.empty());
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                uint32_t got = At(pixels, 30 + x, 20 + y);
                uint32_t want = expected[y * 16 + x];
                for (int shift : {16, 8, 0}) {
                    ASSERT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                                static_cast<int>((want >> shift) & 0xFF), c.tolerance)
                        << "texel " << x << ", " << y;
                }
            }
        }
        EXPECT_EQ(At(pixels, 29, 20), 0xFF000000u);
        EXPECT_EQ(At(pixels, 46, 35), 0xFF000000u);
        delete texture;
    }
}

TEST_F(TexturePixelTest, AMissingNameDrawsTheCheckerboard) {
    Texture* texture = video_->GetTexture(SharedName("Nowhere.ZVT"));
    auto* handle = static_cast<TextureHandle*>(texture);
    handle->minFilter = handle->magFilter = gpu::kFilterPoint;
    video_->BeginScene();
    video_->Clear(7, ColorRGBA{1, 0, 0, 1}, 1.0f, 0);
    DrawQuad(texture, 10, 10, 64);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(At(pixels, 10 + x, 10 + y), ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u)
                << x << ", " << y;
    }
    delete texture;
}

TEST_F(TexturePixelTest, MipLevelsAreChosenAsTheSamplerAsks) {
    // A 32 × 32 texture whose six levels are each one colour, drawn on an 8 × 8 quad: four texels
    // per pixel pick level 2, a bias of one more level picks level 3, no mip filter level 0.
    const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    ZvtContents contents;
    ASSERT_TRUE(MakeZvtContents(ArgbImage(32, 32), kZvtA8R8G8B8, true, &contents));
    ASSERT_EQ(contents.levels.size(), 6u);
    for (size_t level = 0; level < 6; ++level) {
        std::vector<uint8_t>& bytes = contents.levels[level].bytes;
        for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &colours[level], 4);
    }
    struct Case {
        float storedBias;  // as the file stores it: the sampler's bias is this less 1.5
        bool mipFilter;
        uint32_t colour;
    };
    const Case cases[] = {{1.5f, true, colours[2]}, {2.5f, true, colours[3]}, {1.5f, false, colours[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBias);
        contents.lodBias = c.storedBias;
        Texture* texture = Load("Levels.ZVT", contents);
        auto* handle = static_cast<TextureHandle*>(texture);
        handle->minFilter = handle->magFilter = gpu::kFilterPoint;
        texture->SetMipFilter(c.mipFilter ? 1 : 0);
        if (c.mipFilter) handle->mipFilter = gpu::kFilterPoint;
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        DrawQuad(texture, 50, 40, 8);
        std::vector<uint32_t> pixels = PresentAndCapture();
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(At(pixels, 53, 43), c.colour);
        EXPECT_EQ(At(pixels, 50, 40), c.colour);
        EXPECT_EQ(At(pixels, 57, 47), c.colour);
        delete texture;
    }
}

}  // namespace

// The video device on the OpenGL device under a real display, read back through CaptureScreen.
// Expected pixels are worked out from the rules: the packed clear colour, the viewport that limits
// a clear, pixel centres on integer coordinates for a pretransformed triangle, rows from the top.
// Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Video.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

intptr_t TestWindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// A shown popup window (its client area is the whole window) for the whole test program.
class TestWindow : public Window {
public:
    static TestWindow* Get() {
        static TestWindow* window = [] {
            plat::RegisterWindowClass("zvRenderTest", 0, &TestWindowProc);
            plat::WindowHandle* handle = plat::CreateWindowEx(0, "zvRenderTest", "render test",
                                                              plat::kWsPopup, 40, 30, kWidth, kHeight);
            if (handle == nullptr) return static_cast<TestWindow*>(nullptr);
            auto* made = new TestWindow(handle);
            plat::ShowWindow(handle, plat::kSwShow);
            plat::Message message;
            while (plat::PeekMessage(&message)) plat::DispatchMessage(message);
            return made;
        }();
        if (window != nullptr) window->ReadPosition();
        return window;
    }
    void Show() override {}
    void PumpMessages() override {}

private:
    explicit TestWindow(plat::WindowHandle* handle) { handle_ = handle; }
    void ReadPosition() {
        plat::Rect rect{0, 0, 0, 0};
        plat::GetWindowRect(handle_, &rect);
        clientLeft_ = rect.left;
        clientTop_ = rect.top;
        clientWidth_ = rect.right - rect.left;
        clientHeight_ = rect.bottom - rect.top;
    }
};

// Draws with the fixed-function pipeline in the vertex colour, without lighting or textures.
class VertexColourShader : public Shader {
public:
    explicit VertexColourShader(D3D9Video* video) : video_(video) {}
    bool SelectStyle(const SharedName&) override { return true; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return 1; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
    bool ApplyFragment(uint32_t, int32_t) override {
        video_->SetVertexShader(nullptr);
        video_->SetPixelShader(nullptr);
        video_->BindTexture(0, nullptr);
        video_->SetRenderState(gpu::kRsLighting, 0);
        video_->SetTextureStageState(0, gpu::kTssColorOp, gpu::kTopSelectArg1);
        video_->SetTextureStageState(0, gpu::kTssColorArg1, gpu::kTaDiffuse);
        video_->SetTextureStageState(0, gpu::kTssAlphaOp, gpu::kTopSelectArg1);
        video_->SetTextureStageState(0, gpu::kTssAlphaArg1, gpu::kTaDiffuse);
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
        window_ = TestWindow::Get();
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
        const int size[2] = {kWidth, kHeight};
        video_->Init(window_, size);
        ASSERT_TRUE(video_->IsDeviceCreated());
    }

    void SetViewport(float left, float top, float right, float bottom) {
        const float rect[4] = {left, top, right, bottom};
        video_->SetViewport(nullptr, rect, 0.0f, 1.0f);
    }

    // Ends the frame, presents it and reads the window's picture back.
    std::vector<uint32_t> PresentAndCapture() {
        video_->EndScene();
        video_->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->CaptureScreen(pixels));
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kWidth + x]; }

    TestWindow* window_ = nullptr;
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

}  // namespace

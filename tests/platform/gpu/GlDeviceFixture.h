// A shown SDL window with the OpenGL device on it, for pixel tests. The window is made here with
// SDL directly; tests skip when no display can be opened. Pixels are read back the way the
// renderer's screen capture does: the front picture into a desktop-sized surface, then the
// window's rectangle from its position.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gpu/GlDevice.h"

namespace zvtest {

// Vertex with a pretransformed position, a diffuse colour and one coordinate set.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

inline constexpr plat::gpu::VertexElement kScreenVertexElements[] = {
    {0, 0, plat::gpu::kDeclFloat4, 0, plat::gpu::kDeclUsagePositionT, 0},
    {0, 16, plat::gpu::kDeclColor, 0, plat::gpu::kDeclUsageColor, 0},
    {0, 20, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsageTexCoord, 0},
    plat::gpu::kDeclEnd,
};

// Vertex with an untransformed position and a diffuse colour.
struct ColorVertex {
    float x, y, z;
    uint32_t color;
};

inline constexpr plat::gpu::VertexElement kColorVertexElements[] = {
    {0, 0, plat::gpu::kDeclFloat3, 0, plat::gpu::kDeclUsagePosition, 0},
    {0, 12, plat::gpu::kDeclColor, 0, plat::gpu::kDeclUsageColor, 0},
    plat::gpu::kDeclEnd,
};

inline uint8_t Red(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 16);
}
inline uint8_t Green(uint32_t argb) {
    return static_cast<uint8_t>(argb >> 8);
}
inline uint8_t Blue(uint32_t argb) {
    return static_cast<uint8_t>(argb);
}

// SDL's video for the whole test program, started by the first test that needs it and kept, as
// the game keeps it: each test still makes its own window and device, but the display connection
// and the OpenGL driver are not opened and loaded again for every test.
inline bool ProgramVideo() {
    static const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return started;
}

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    void SetUp() override {
        if (!ProgramVideo()) GTEST_SKIP() << "no display: " << SDL_GetError();
        window_ = SDL_CreateWindow("gpu test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                   kHeight, SDL_WINDOW_OPENGL);
        if (!window_) GTEST_SKIP() << "no window: " << SDL_GetError();
        device_ = std::make_unique<plat::gpu::GlDevice>([this](plat::WindowHandle*) { return window_; });
        ASSERT_EQ(device_->CreateDevice(Handle(), plat::gpu::kCreateHardwareVertexProcessing,
                                        Params(kWidth, kHeight)),
                  plat::gpu::Result::Ok);
        declaration_ = device_->CreateVertexDeclaration(kScreenVertexElements);
        ASSERT_NE(declaration_, nullptr);
    }

    void TearDown() override {
        // Every OpenGL call the device made was valid.
        if (device_ && device_->IsCreated()) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        declaration_.reset();
        screen_.reset();
        device_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }

    // The tests never look inside the handle: the device is given the window directly.
    plat::WindowHandle* Handle() { return reinterpret_cast<plat::WindowHandle*>(window_); }

    static plat::gpu::PresentParameters Params(uint32_t width, uint32_t height) {
        plat::gpu::PresentParameters p{};
        p.backBufferWidth = width;
        p.backBufferHeight = height;
        p.backBufferFormat = plat::gpu::kFmtA8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = plat::gpu::kSwapEffectDiscard;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = plat::gpu::kFmtD24S8;
        p.flags = plat::gpu::kPresentFlagDiscardDepthStencil;
        p.presentationInterval = plat::gpu::kPresentIntervalImmediate;
        return p;
    }

    // A rectangle of pretransformed vertices (triangle strip) in one colour, texture 0..1.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        ScreenVertex v[4] = {{x0, y0, z, 1.0f, color, 0.0f, 0.0f},
                             {x1, y0, z, 1.0f, color, 1.0f, 0.0f},
                             {x0, y1, z, 1.0f, color, 0.0f, 1.0f},
                             {x1, y1, z, 1.0f, color, 1.0f, 1.0f}};
        ASSERT_EQ(device_->SetVertexDeclaration(declaration_.get()), plat::gpu::Result::Ok);
        ASSERT_EQ(device_->DrawPrimitiveUP(plat::gpu::kPtTriangleStrip, 2, v, sizeof(ScreenVertex)),
                  plat::gpu::Result::Ok);
    }

    void ClearTo(uint32_t color) {
        ASSERT_EQ(
            device_->Clear(0, nullptr,
                           plat::gpu::kClearTarget | plat::gpu::kClearZBuffer | plat::gpu::kClearStencil,
                           color, 1.0f, 0),
            plat::gpu::Result::Ok);
    }

    // Presents and reads the window's picture back through the front-buffer capture: rows from
    // the top, packed A, R, G, B.
    std::vector<uint32_t> PresentAndCapture(uint32_t width = kWidth, uint32_t height = kHeight) {
        EXPECT_EQ(device_->Present(), plat::gpu::Result::Ok);
        return Capture(width, height);
    }

    // Reads the front buffer (the picture last presented) without presenting.
    std::vector<uint32_t> Capture(uint32_t width = kWidth, uint32_t height = kHeight) {
        std::vector<uint32_t> pixels;
        plat::gpu::DisplayMode mode{};
        EXPECT_EQ(device_->GetAdapterDisplayMode(&mode), plat::gpu::Result::Ok);
        // One desktop-sized surface serves every capture of a test while the desktop keeps its size:
        // making and freeing megabytes per capture was most of these tests' time.
        if (!screen_ || screen_->GetDesc().width != mode.width || screen_->GetDesc().height != mode.height) {
            screen_ = device_->CreateOffscreenPlainSurface(mode.width, mode.height, plat::gpu::kFmtA8R8G8B8,
                                                           plat::gpu::kPoolSystemMem);
        }
        plat::gpu::Surface* screen = screen_.get();
        if (!screen) {
            ADD_FAILURE() << "no capture surface";
            return pixels;
        }
        EXPECT_EQ(device_->GetFrontBufferData(screen), plat::gpu::Result::Ok);
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(window_, &left, &top);
        plat::gpu::LockedRect locked{};
        EXPECT_EQ(screen->LockRect(&locked, nullptr, plat::gpu::kLockReadOnly), plat::gpu::Result::Ok);
        pixels.resize(static_cast<size_t>(width) * height);
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(
                pixels.data() + static_cast<size_t>(y) * width,
                static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(top + y) * locked.pitch + left * 4,
                width * 4);
        }
        screen->UnlockRect();
        return pixels;
    }

    // Unlit drawing blended by source alpha: source * alpha + destination * (1 - alpha).
    void UseAlphaBlending() {
        device_->SetRenderState(plat::gpu::kRsLighting, 0);
        device_->SetRenderState(plat::gpu::kRsAlphaBlendEnable, 1);
        device_->SetRenderState(plat::gpu::kRsSrcBlend, plat::gpu::kBlendSrcAlpha);
        device_->SetRenderState(plat::gpu::kRsDestBlend, plat::gpu::kBlendInvSrcAlpha);
    }

    // A one-level A8R8G8B8 texture whose texel (x, y) is texel(x, y); null when it cannot be made.
    template <typename TexelAt>
    std::unique_ptr<plat::gpu::Texture> FilledTexture(uint32_t width, uint32_t height, TexelAt texel) {
        auto texture = device_->CreateTexture(width, height, 1, 0, plat::gpu::kFmtA8R8G8B8, plat::gpu::kPoolManaged);
        plat::gpu::LockedRect locked{};
        if (!texture || texture->LockRect(0, &locked, nullptr, 0) != plat::gpu::Result::Ok) return nullptr;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) Row(locked, y)[x] = texel(x, y);
        }
        if (texture->UnlockRect(0) != plat::gpu::Result::Ok) return nullptr;
        return texture;
    }

    // Row y of a locked 32-bit level.
    static uint32_t* Row(const plat::gpu::LockedRect& locked, uint32_t y) {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = kWidth) {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<plat::gpu::GlDevice> device_;
    std::unique_ptr<plat::gpu::VertexDeclaration> declaration_;
    std::unique_ptr<plat::gpu::Surface> screen_;  // the capture surface, made on the first capture
};

// Expects each colour channel of a captured pixel within tolerance of the value worked out.
#define EXPECT_RGB_NEAR(pixel, r, g, b, tolerance)                   \
    do {                                                             \
        uint32_t p_ = (pixel);                                       \
        EXPECT_NEAR(zvtest::Red(p_), (r), (tolerance)) << "red";     \
        EXPECT_NEAR(zvtest::Green(p_), (g), (tolerance)) << "green"; \
        EXPECT_NEAR(zvtest::Blue(p_), (b), (tolerance)) << "blue";   \
    } while (0)

}  // namespace zvtest

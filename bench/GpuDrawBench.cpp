// The OpenGL device against plain OpenGL doing the same work on the same window and context:
// a frame of 1,000 small textured draws (one vertex buffer, one index buffer, one texture; a
// clear, the draws, the present), and a bare clear + present at 800x600. Each pair shares one
// run; the plain OpenGL line is the "_Baseline" next to the device's, so scripts/bench.sh
// prints the device's time as a multiple of it.
// Needs a display (Xvfb): DISPLAY=:N ./GpuDrawBench
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gpu/GlDevice.h"
#include "platform/gpu/GlHeaders.h"

namespace {

using namespace plat::gpu;

// The back-buffer size, used for the device's present parameters, the plain OpenGL colour and
// depth attachments, the viewport and the blit.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kQuads = 1000;
// 40 quads per row over 1,000 quads gives 25 rows; each cell is 2/40 = 0.05 wide in clip space.
constexpr int kGrid = 40;  // quads per row
// 16x16 texels; each texel is one uint32 in 0xAARRGGBB order.
constexpr int kTextureSize = 16;

// 20 bytes per vertex: position at byte 0, texture coordinates at byte 12, the offset both the
// vertex declaration and glTexCoordPointer use.
struct Vertex {
    float x, y, z;
    float u, v;
};

class DrawScene {
public:
    // The scene is built once, on the first call, and kept for the whole process. If Open fails,
    // the cached null makes every later benchmark skip.
    static DrawScene* Get() {
        static DrawScene* scene = [] {
            auto* made = new DrawScene;
            if (!made->Open()) {
                delete made;
                return static_cast<DrawScene*>(nullptr);
            }
            return made;
        }();
        return scene;
    }

    // Puts the device's state back after plain OpenGL ran on its context, and sets up the draws.
    bool PrepareDevice() {
        // A failed Reset makes the caller skip the run rather than measure the device in a state
        // left over from plain OpenGL.
        if (device_->Reset(params_) != Result::Ok) return false;
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetVertexDeclaration(declaration_.get());
        // The stride of 20 bytes matches the vertex layout.
        device_->SetStreamSource(0, vertices_.get(), 0, sizeof(Vertex));
        device_->SetIndices(indices_.get());
        device_->SetTexture(0, texture_.get());
        return true;
    }

    // False when the device refused a draw (the run would then measure nothing).
    bool DeviceDrawFrame() {
        bool drawn =
            device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040, 1.0f, 0) == Result::Ok;
        device_->BeginScene();
        for (int i = 0; i < kQuads; ++i) {
            // The draw is evaluated before `drawn`, so every one of the 1,000 draws is still
            // issued after one fails. Quad i uses vertices i*4 to i*4+3 and indices from i*6,
            // which hold absolute vertex numbers, so the base is 0.
            drawn = device_->DrawIndexedPrimitive(kPtTriangleList, 0, static_cast<uint32_t>(i) * 4, 4,
                                                  static_cast<uint32_t>(i) * 6, 2) == Result::Ok &&
                    drawn;
        }
        device_->EndScene();
        // Present is called even when a draw failed; only the result combines both.
        return device_->Present() == Result::Ok && drawn;
    }

    // Results are ignored here, so a failing clear or present does not stop the run.
    void DeviceClearPresent() {
        device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF203040, 1.0f, 0);
        device_->Present();
    }

    // The same state the device sets for the draws, made directly.
    void PrepareGl() {
        // Draws go into fbo_, the same offscreen target GlPresent blits from.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_FOG);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glUseProgram(0);
        // Unbinding samplers on units 0 to 15 lets the texture's own nearest filtering decide
        // sampling, not a sampler object left bound on the shared context.
        for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, glTexture_);
        // With MODULATE and the white vertex colour set below, each texel's colour is drawn
        // unchanged.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // glVertexPointer and glTexCoordPointer capture the buffer bound at the time of the call.
        // The offsets 0 and 12 therefore index into glVertices_ even after the unbind below.
        glBindBuffer(GL_ARRAY_BUFFER, glVertices_);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(12));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // The index buffer stays bound, so each glDrawElements takes its indices as a byte offset
        // into it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, glIndices_);
    }

    void GlDrawFrame() {
        GlClear();
        // Quad i's six 16-bit indices start at byte i*12; for example, quad 3 starts at byte 36.
        for (int i = 0; i < kQuads; ++i)
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(i) * 6 * sizeof(uint16_t)));
        GlPresent();
    }

    void GlClearPresent() {
        GlClear();
        GlPresent();
    }

private:
    // Order matters: the window must exist before the device, and the device before any object is
    // made. MakeGlObjects runs after CreateDevice, on the context current then.
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window_ = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        if (!window_) return false;
        // The callback returns window_ whatever handle it is given.
        device_ = std::make_unique<GlDevice>([this](plat::WindowHandle*) { return window_; });
        params_.backBufferWidth = kWidth;
        params_.backBufferHeight = kHeight;
        params_.backBufferFormat = kFmtA8R8G8B8;
        params_.backBufferCount = 1;
        params_.swapEffect = kSwapEffectDiscard;
        params_.windowed = true;
        params_.enableAutoDepthStencil = true;
        params_.autoDepthStencilFormat = kFmtD24S8;
        params_.presentationInterval = kPresentIntervalImmediate;
        if (device_->CreateDevice(reinterpret_cast<plat::WindowHandle*>(window_),
                                  kCreateHardwareVertexProcessing, params_) != Result::Ok) {
            return false;
        }
        MakeContent();
        // The plain OpenGL objects are not made if a device object failed; either failure makes
        // Get return null.
        return MakeDeviceObjects() && MakeGlObjects();
    }

    // A grid of small quads across the screen and a checker texture.
    void MakeContent() {
        // size is 0.05 and each quad's edge e is 0.04, leaving a 0.01 gap. Row 24 starts at y = 1
        // - 24*0.05 = -0.2, so the grid covers only the upper part of the screen.
        const float size = 2.0f / kGrid;
        for (int i = 0; i < kQuads; ++i) {
            float x = -1.0f + static_cast<float>(i % kGrid) * size;
            float y = 1.0f - static_cast<float>(i / kGrid) * size;
            float e = size * 0.8f;
            vertexData_.push_back({x, y, 0.5f, 0.0f, 0.0f});
            vertexData_.push_back({x + e, y, 0.5f, 1.0f, 0.0f});
            vertexData_.push_back({x, y - e, 0.5f, 0.0f, 1.0f});
            vertexData_.push_back({x + e, y - e, 0.5f, 1.0f, 1.0f});
            // Vertex numbers stay within 16 bits only while kQuads is at most 16,384, since
            // 16,383*4+3 = 65,535.
            uint16_t first = static_cast<uint16_t>(i * 4);
            // Two triangles, (0,1,2) and (2,1,3), sharing the diagonal from corner 1 to corner 2.
            for (uint16_t k : {0, 1, 2, 2, 1, 3}) indexData_.push_back(static_cast<uint16_t>(first + k));
        }
        // Bit 2 of x^y flips every 4 texels, so the texture is a checker of 4x4 blocks in two
        // colours.
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x)
                texels_.push_back(((x ^ y) & 4) ? 0xFFE0C040u : 0xFF4060A0u);
    }

    bool MakeDeviceObjects() {
        const VertexElement elements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                          {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                          kDeclEnd};
        declaration_ = device_->CreateVertexDeclaration(elements);
        uint32_t vertexBytes = static_cast<uint32_t>(vertexData_.size() * sizeof(Vertex));
        uint32_t indexBytes = static_cast<uint32_t>(indexData_.size() * sizeof(uint16_t));
        // 4,000 vertices at 20 bytes give 80,000 bytes; 6,000 indices at 2 bytes give 12,000
        // bytes.
        vertices_ = device_->CreateVertexBuffer(vertexBytes, kUsageWriteOnly, kPoolManaged);
        indices_ = device_->CreateIndexBuffer(indexBytes, kUsageWriteOnly, kFmtIndex16, kPoolManaged);
        texture_ = device_->CreateTexture(kTextureSize, kTextureSize, 1, 0, kFmtA8R8G8B8, kPoolManaged);
        if (!declaration_ || !vertices_ || !indices_ || !texture_) return false;
        void* data = nullptr;
        // Any failure to lock returns false, which leaves the scene unopened.
        if (vertices_->Lock(0, 0, &data, 0) != Result::Ok) return false;
        std::memcpy(data, vertexData_.data(), vertexBytes);
        vertices_->Unlock();
        if (indices_->Lock(0, 0, &data, 0) != Result::Ok) return false;
        std::memcpy(data, indexData_.data(), indexBytes);
        indices_->Unlock();
        LockedRect locked{};
        if (texture_->LockRect(0, &locked, nullptr, 0) != Result::Ok) return false;
        // The copy goes row by row because the locked pitch can be wider than the 64 bytes a row
        // of 16 texels fills.
        for (int y = 0; y < kTextureSize; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &texels_[y * kTextureSize],
                        kTextureSize * 4);
        texture_->UnlockRect(0);
        return true;
    }

    bool MakeGlObjects() {
        glGenBuffers(1, &glVertices_);
        glBindBuffer(GL_ARRAY_BUFFER, glVertices_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexData_.size() * sizeof(Vertex)),
                     vertexData_.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenBuffers(1, &glIndices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, glIndices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData_.size() * sizeof(uint16_t)),
                     indexData_.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &glTexture_);
        glBindTexture(GL_TEXTURE_2D, glTexture_);
        // BGRA with UNSIGNED_INT_8_8_8_8_REV reads each 0xAARRGGBB word as alpha, red, green,
        // blue, the same layout as the device texture's A8R8G8B8.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, texels_.data());
        // A single level with NEAREST filtering makes the texture complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        // The picture drawn into, as the device's back buffer, and the one the window shows.
        glGenTextures(1, &glColor_);
        glBindTexture(GL_TEXTURE_2D, glColor_);
        // Storage only; every frame clears it before use.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &glDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, glDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, glDepth_);
        // The status is read while fbo_ is bound, then the default framebuffer is restored.
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Any pending GL error from the setup above makes Open fail.
        return complete && glGetError() == GL_NO_ERROR;
    }

    void GlClear() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glClearColor(0.125f, 0.25f, 0.375f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A flipped blit into the window, then the swap.
    void GlPresent() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // The destination rows run from kHeight to 0, so source row 0 lands at the top of the
        // window.
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        // Rebinding fbo_ as both read and draw target lets the next frame draw without calling
        // PrepareGl again.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }

    SDL_Window* window_ = nullptr;
    PresentParameters params_{};
    std::unique_ptr<GlDevice> device_;
    std::unique_ptr<VertexDeclaration> declaration_;
    std::unique_ptr<VertexBuffer> vertices_;
    std::unique_ptr<IndexBuffer> indices_;
    std::unique_ptr<Texture> texture_;
    std::vector<Vertex> vertexData_;
    std::vector<uint16_t> indexData_;
    std::vector<uint32_t> texels_;
    GLuint glVertices_ = 0;
    GLuint glIndices_ = 0;
    GLuint glTexture_ = 0;
    GLuint glColor_ = 0;
    GLuint glDepth_ = 0;
    GLuint fbo_ = 0;
};

// Baseline: the frame of draws in plain OpenGL.
void BM_DeviceDraws_Baseline(benchmark::State& state) {
    DrawScene* scene = DrawScene::Get();
    if (!scene) {
        state.SkipWithError("no display");
        return;
    }
    // The state is set once; the loop relies on it staying unchanged between frames.
    scene->PrepareGl();
    for (auto _ : state) scene->GlDrawFrame();
    // The timer has stopped once the loop ends, so this only drains queued work; it keeps that
    // work from spilling into the next benchmark.
    glFinish();
    // Counting quads turns the reported rate into draws per second.
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DeviceDraws_Baseline)->Unit(benchmark::kMicrosecond);

void BM_DeviceDraws(benchmark::State& state) {
    DrawScene* scene = DrawScene::Get();
    // A failed Reset is reported the same way as a missing display.
    if (!scene || !scene->PrepareDevice()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        // The break is needed, because SkipWithError does not itself leave the loop.
        if (!scene->DeviceDrawFrame()) {
            state.SkipWithError("a draw was refused");
            break;
        }
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMicrosecond);

// Baseline: clear, flipped blit and swap in plain OpenGL.
void BM_DeviceClearPresent_Baseline(benchmark::State& state) {
    DrawScene* scene = DrawScene::Get();
    if (!scene) {
        state.SkipWithError("no display");
        return;
    }
    scene->PrepareGl();
    for (auto _ : state) scene->GlClearPresent();
    glFinish();
    // One item per frame, so the rate is frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceClearPresent_Baseline)->Unit(benchmark::kMicrosecond);

void BM_DeviceClearPresent(benchmark::State& state) {
    DrawScene* scene = DrawScene::Get();
    if (!scene || !scene->PrepareDevice()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) scene->DeviceClearPresent();
    glFinish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceClearPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

// Loading a 1024 × 1024 .ZVT texture with its whole mip chain through the texture loader into the
// OpenGL device (under a display), against reading the same file into memory in the same run.
// Run: build/bench/TextureBench (needs DISPLAY; without one the loads are skipped).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Video.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

intptr_t BenchWindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

class BenchWindow : public Window {
public:
    explicit BenchWindow(plat::WindowHandle* handle) { handle_ = handle; }
    void Show() override {}
    void PumpMessages() override {}
};

// The file (written once) and the video device on a small window; null device without a display.
struct Fixture {
    std::string path;
    std::unique_ptr<BenchWindow> window;
    std::unique_ptr<D3D9Video> video;

    static Fixture& Get(uint8_t code) {
        static Fixture fixtures[11];
        Fixture& f = fixtures[code];
        if (!f.path.empty()) return f;
        f.path = "/tmp/TextureBench-" + std::to_string(code) + ".ZVT";
        ArgbImage image(1024, 1024);
        for (uint32_t y = 0; y < 1024; ++y) {
            for (uint32_t x = 0; x < 1024; ++x)
                image.At(x, y) = 0xFF000000u | ((x ^ y) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
        }
        WriteZvtImage(SharedName(f.path.c_str()), image, code, true);
        static plat::WindowHandle* handle = [] {
            plat::RegisterWindowClass("zvTextureBench", 0, &BenchWindowProc);
            return plat::CreateWindowEx(0, "zvTextureBench", "texture bench", plat::kWsPopup, 0, 0, 64, 64);
        }();
        if (handle != nullptr) {
            f.window = std::make_unique<BenchWindow>(handle);
            f.video = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
            const int size[2] = {64, 64};
            f.video->Init(f.window.get(), size);
            if (!f.video->IsDeviceCreated()) f.video.reset();
        }
        return f;
    }
};

// Baseline: the file's bytes read into memory with the engine's stream.
void BM_ReadFileIntoMemory(benchmark::State& state) {
    Fixture& f = Fixture::Get(static_cast<uint8_t>(state.range(0)));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        FileInputStream in(SharedName(f.path.c_str()));
        bytes.resize(static_cast<size_t>(in.Size()));
        in.ReadBytes(bytes.data(), in.Size());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadFileIntoMemory)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// The texture loaded with every level and made ready to draw (the upload finished).
void BM_LoadTexture(benchmark::State& state) {
    Fixture& f = Fixture::Get(static_cast<uint8_t>(state.range(0)));
    if (!f.video) {
        state.SkipWithError("no display");
        return;
    }
    ZvtTextureLoader loader;
    int64_t bytes = 0;
    for (auto _ : state) {
        Texture* texture = loader.Load(SharedName(f.path.c_str()), f.video.get());
        benchmark::DoNotOptimize(texture);
        // The software driver copies each level into the texture inside the upload call, so the
        // upload is complete when Load returns.
        delete texture;
        bytes = FileInputStream(SharedName(f.path.c_str())).Size();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadTexture)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// Changing one row of a 256 × 256 level that was written before (lock without discard, write,
// unlock), against copying that row with memcpy: the lock neither reads the level back nor
// clears it, and the unlock sends only the rectangle.
void BM_RelockWrittenLevelRow(benchmark::State& state) {
    Fixture& f = Fixture::Get(0);
    if (!f.video) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<Texture> texture(
        f.video->CreateTexture(TextureDesc{kPixelA8R8G8B8, kTexture2D, 256, 256, 256, 256, 1, 0, 0, 0}));
    std::vector<uint8_t> row(256 * 4, 0x5A);
    TextureBits bits = texture->Lock(plat::gpu::Rect{0, 0, 256, 256}, 0);
    texture->Unlock(0);
    uint32_t y = 0;
    for (auto _ : state) {
        bits =
            texture->Lock(plat::gpu::Rect{0, static_cast<int32_t>(y), 256, static_cast<int32_t>(y + 1)}, 0);
        std::memcpy(bits.bits, row.data(), row.size());
        texture->Unlock(0);
        y = (y + 1) & 255;
    }
}
BENCHMARK(BM_RelockWrittenLevelRow)->Unit(benchmark::kMicrosecond);

void BM_MemcpyRow(benchmark::State& state) {
    std::vector<uint8_t> level(256 * 256 * 4);
    std::vector<uint8_t> row(256 * 4, 0x5A);
    uint32_t y = 0;
    for (auto _ : state) {
        std::memcpy(level.data() + y * 1024, row.data(), row.size());
        benchmark::DoNotOptimize(level.data());
        y = (y + 1) & 255;
    }
}
BENCHMARK(BM_MemcpyRow)->Unit(benchmark::kMicrosecond);

// Draws a bound texture of stage 0 as it is.
class TextureShader : public Shader {
public:
    TextureShader(D3D9Video* video, Texture* texture) : video_(video), texture_(texture) {}
    bool SelectStyle(const SharedName&) override { return true; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return 1; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
    bool ApplyFragment(uint32_t, int32_t) override {
        video_->BindTexture(0, texture_);
        video_->SetTextureStageState(0, plat::gpu::kTssColorOp, plat::gpu::kTopSelectArg1);
        video_->SetTextureStageState(0, plat::gpu::kTssColorArg1, plat::gpu::kTaTexture);
        video_->SetTextureStageState(1, plat::gpu::kTssColorOp, plat::gpu::kTopDisable);
        return true;
    }

private:
    D3D9Video* video_;
    Texture* texture_;
};

// A frame of 1,000 small textured quads: every draw changes the texture (range 1), against the
// same draws all with one texture (range 0) in the same run.
void BM_TexturedDraws(benchmark::State& state) {
    Fixture& f = Fixture::Get(0);
    if (!f.video) {
        state.SkipWithError("no display");
        return;
    }
    D3D9Video* video = f.video.get();
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const VertexElement elements[] = {
        {0, 0, plat::gpu::kDeclFloat4, 0, plat::gpu::kDeclUsagePositionT, 0},
        {0, 16, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsageTexCoord, 0},
    };
    VertexFormat* format = video->CreateVertexFormat(elements);
    VertexBuffer* quad = video->CreateVertexBuffer(sizeof(Vertex), 4, false, true);
    auto* v = static_cast<Vertex*>(quad->Lock(Range{0, 4}, 0));
    const Vertex corners[4] = {
        {0, 0, 0.5f, 1, 0, 0}, {4, 0, 0.5f, 1, 1, 0}, {0, 4, 0.5f, 1, 0, 1}, {4, 4, 0.5f, 1, 1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = corners[i];
    quad->Unlock();
    std::unique_ptr<Texture> a(
        video->CreateTexture(TextureDesc{kPixelA8R8G8B8, kTexture2D, 4, 4, 4, 4, 1, 0, 0, 0}));
    std::unique_ptr<Texture> b(
        video->CreateTexture(TextureDesc{kPixelA8R8G8B8, kTexture2D, 4, 4, 4, 4, 1, 0, 0, 0}));
    TextureShader shaderA(video, a.get());
    TextureShader shaderB(video, state.range(0) ? b.get() : a.get());
    video->SetVertexFormat(format);
    video->SetVertexBuffer(0, quad);
    for (auto _ : state) {
        video->BeginScene();
        for (int i = 0; i < 1000; ++i) {
            video->SetShader((i & 1) ? &shaderB : &shaderA, 0);
            video->Draw(Range{0, 4}, kPrimTriangleStrip);
        }
        video->EndScene();
        video->Present();
    }
    video->BindTexture(0, nullptr);
    video->SetVertexBuffer(0, nullptr);
    video->SetVertexFormat(nullptr);
    delete quad;
    delete format;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TexturedDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

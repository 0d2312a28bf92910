// The sprite renderer's CPU cost for a frame of text: 2,000 characters (20 lines of 100, with
// colour codes and the engine font) drawn with DrawText, against baselines in the same run: the
// same 2,000 quads written by a plain loop into the same rings and drawn with the same device calls
// (what any sprite code must do at least), and a bare memcpy of the frame's vertex and index bytes.
// Each pair runs on the recording GPU device (argument 0: the engine's own work, no driver) and on
// the OpenGL device (argument 1: with Mesa's work for the draws). Scene begin, clear and present
// run outside the timed part. The OpenGL runs need a display (Xvfb): DISPLAY=:N ./SpriteBench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/RecordingDevice.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Video.h"
#include "render/Font.h"
#include "render/IndexBuffer.h"
#include "render/ParamRegistry.h"
#include "render/Shader.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kLines = 20;
constexpr int kLineLength = 100;
constexpr int kCharacters = kLines * kLineLength;

class BenchWindow : public Window {
public:
    explicit BenchWindow(plat::WindowHandle* handle) {
        handle_ = handle;
        clientWidth_ = kWidth;
        clientHeight_ = kHeight;
    }
    void Show() override {}
    void PumpMessages() override {}
};

intptr_t BenchWindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// One pass of one fragment that sets nothing: the recording device needs no programs.
class PlainShader : public Shader {
public:
    bool SelectStyle(const SharedName&) override { return true; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return 1; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
    bool ApplyFragment(uint32_t, int32_t) override { return true; }
};

// The window, device, renderer, font and text lines, made once per device kind.
struct SpriteScene {
    std::unique_ptr<BenchWindow> window;
    std::unique_ptr<D3D9Video> video;
    std::unique_ptr<SpriteRenderer> renderer;
    std::unique_ptr<Font> font;
    Shader* shader = nullptr;
    PlainShader plainShader;
    plat::gpu::RecordingDevice* recording = nullptr;
    std::vector<std::string> lines;

    // kind 0: the recording device; 1: the OpenGL device.
    static SpriteScene* Get(int64_t kind) {
        static SpriteScene* scenes[2] = {Make(false), nullptr};
        static bool glTried = false;
        if (kind == 1 && !glTried) {
            glTried = true;
            scenes[1] = Make(true);
        }
        return scenes[kind == 1 ? 1 : 0];
    }

    static SpriteScene* Make(bool gl) {
        auto* made = new SpriteScene;
        if (!(gl ? made->OpenGl() : made->OpenRecording()) || !made->MakeText()) {
            delete made;
            return nullptr;
        }
        return made;
    }

    bool OpenRecording() {
        window = std::make_unique<BenchWindow>(nullptr);
        auto device = std::make_unique<plat::gpu::RecordingDevice>();
        recording = device.get();
        video = std::make_unique<D3D9Video>(std::move(device));
        const int size[2] = {kWidth, kHeight};
        video->Init(window.get(), size);
        if (!video->IsDeviceCreated()) return false;
        renderer = std::make_unique<SpriteRenderer>(video.get());
        shader = &plainShader;
        return true;
    }

    bool OpenGl() {
        plat::RegisterWindowClass("zvSpriteBench", 0, &BenchWindowProc);
        plat::WindowHandle* handle =
            plat::CreateWindowEx(0, "zvSpriteBench", "sprite bench", plat::kWsPopup, 0, 0, kWidth, kHeight);
        if (handle == nullptr) return false;
        plat::ShowWindow(handle, plat::kSwShow);
        window = std::make_unique<BenchWindow>(handle);
        video = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        const int size[2] = {kWidth, kHeight};
        video->Init(window.get(), size);
        if (!video->IsDeviceCreated()) return false;
        ShaderFactory().AddFolder(ZV_SOURCE_DIR "/data/shaders");
        renderer = std::make_unique<SpriteRenderer>(video.get());
        shader = video->CreateShader("zvSprite_Alpha.ZVS");
        return shader != nullptr;
    }

    bool MakeText() {
        font.reset(Font::Create(video.get(), kFontAllSets, "Arial", 14, true, 0.0f));
        if (font == nullptr || font->GetTexture() == nullptr) return false;
        // Lines of printable characters with a colour code every 25 characters (the codes are
        // extra bytes; each line still draws 100 glyphs).
        for (int l = 0; l < kLines; ++l) {
            std::string line;
            for (int c = 0; c < kLineLength; ++c) {
                if (c % 25 == 0) line += "^" + std::to_string((l + c / 25) % 8);
                line += static_cast<char>(33 + (l * 7 + c) % 90);
            }
            lines.push_back(line);
        }
        return true;
    }

    void BeginFrame() {
        video->BeginScene();
        video->Clear(1, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    }
    void EndFrame() {
        video->EndScene();
        video->Present();
        if (recording != nullptr) recording->ClearCalls();
    }
};

void BM_SpriteRendererText2000(benchmark::State& state) {
    SpriteScene* scene = SpriteScene::Get(state.range(0));
    if (scene == nullptr) {
        state.SkipWithError("no display or device");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        scene->BeginFrame();
        state.ResumeTiming();
        for (int l = 0; l < kLines; ++l) {
            scene->renderer->DrawText(scene->lines[l].c_str(), scene->font.get(), 10, 10.0f + 25 * l,
                                      ColorRGBA{1, 1, 1, 1}, scene->shader, false);
        }
        state.PauseTiming();
        scene->EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_SpriteRendererText2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: the same glyph quads, worked out once, copied by a plain loop into the renderer's own
// rings and drawn with the same device calls, one batch per line.
void BM_PlainQuadLoop2000(benchmark::State& state) {
    SpriteScene* scene = SpriteScene::Get(state.range(0));
    if (scene == nullptr) {
        state.SkipWithError("no display or device");
        return;
    }
    std::vector<SpriteVertex> quads;
    for (int l = 0; l < kLines; ++l) {
        float pen = 10;
        for (int c = 0; c < kLineLength; ++c) {
            const RectF r = scene->font->GlyphRect(static_cast<uint8_t>(33 + (l * 7 + c) % 90));
            const float w = r.x1 - r.x0, h = r.y1 - r.y0, y = 10.0f + 25 * l;
            const float tw = scene->font->GetTexture()->GetWidth(), th = scene->font->GetTexture()->GetHeight();
            const float px[4] = {pen, pen, pen + w, pen + w}, py[4] = {y, y + h, y + h, y};
            const float u[4] = {r.x0, r.x0, r.x1, r.x1}, v[4] = {r.y0, r.y1, r.y1, r.y0};
            for (int k = 0; k < 4; ++k)
                quads.push_back(SpriteVertex{px[k] / 400 - 1, 1 - py[k] / 300, 0xFFFFFFFFu, (u[k] + 0.5f) / tw,
                                             (v[k] + 0.5f) / th});
            pen += w;
        }
    }
    DynamicBuffer* vertices = scene->renderer->VertexRing();
    DynamicBuffer* indices = scene->renderer->IndexRing();
    const int32_t texId = ParamRegistry::FindId("Tex0");
    const VertexElement elements[] = {
        {0, 0, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsagePosition, 0},
        {0, 8, plat::gpu::kDeclColor, 0, plat::gpu::kDeclUsageColor, 0},
        {0, 12, plat::gpu::kDeclFloat2, 0, plat::gpu::kDeclUsageTexCoord, 0},
    };
    std::unique_ptr<VertexFormat> format(scene->video->CreateVertexFormat(elements));
    for (auto _ : state) {
        state.PauseTiming();
        scene->BeginFrame();
        state.ResumeTiming();
        for (int l = 0; l < kLines; ++l) {
            auto* v = static_cast<SpriteVertex*>(DynamicBufferLock(vertices, 4 * kLineLength));
            auto* i = static_cast<uint16_t*>(DynamicBufferLock(indices, 6 * kLineLength));
            std::memcpy(v, &quads[4 * kLineLength * l], sizeof(SpriteVertex) * 4 * kLineLength);
            for (uint16_t q = 0; q < kLineLength; ++q) {
                const uint16_t b = static_cast<uint16_t>(4 * q);
                const uint16_t order[6] = {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), b,
                                           static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2)};
                std::memcpy(i + 6 * q, order, sizeof order);
            }
            vertices->vertices->Unlock();
            indices->indices->Unlock();
            vertices->vertices->SetBase(vertices->cursor);
            indices->indices->SetBase(indices->cursor);
            vertices->cursor += 4 * kLineLength;
            indices->cursor += 6 * kLineLength;
            scene->renderer->SetTexture(texId, scene->font->GetTexture());
            scene->video->SetVertexBuffer(0, vertices->vertices);
            scene->video->SetIndexBuffer(indices->indices);
            scene->video->SetVertexFormat(format.get());
            scene->video->SetShader(scene->shader, 0);
            scene->video->DrawIndexed(Range{0, 6 * kLineLength}, Range{0, 4 * kLineLength}, kPrimTriangleList);
        }
        state.PauseTiming();
        scene->EndFrame();
        state.ResumeTiming();
    }
    scene->video->SetVertexFormat(nullptr);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlainQuadLoop2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: copying the frame's vertex and index bytes (2,000 quads) with memcpy.
void BM_MemcpyQuadBytes2000(benchmark::State& state) {
    std::vector<uint8_t> source(kCharacters * (4 * sizeof(SpriteVertex) + 6 * sizeof(uint16_t)), 0x5A);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_MemcpyQuadBytes2000)->Unit(benchmark::kMicrosecond);

}  // namespace

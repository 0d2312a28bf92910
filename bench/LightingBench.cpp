// Lit fixed-function draws on the OpenGL device: moving objects give every draw a new world
// matrix, which must not send the lights and the material again. Three runs of the same 200 lit
// draws per frame (three directional lights, one material): with one world matrix (the baseline),
// with a new world matrix per draw, and with the lights and material set again per draw (what a
// world change used to cost). Needs a display (Xvfb): DISPLAY=:N ./LightingBench
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "platform/gpu/GlDevice.h"

namespace {

using namespace plat::gpu;

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
};

constexpr int kDraws = 200;

class LitScene {
public:
    static LitScene* Get() {
        static LitScene* scene = [] {
            auto* made = new LitScene;
            if (!made->Open()) {
                delete made;
                return static_cast<LitScene*>(nullptr);
            }
            return made;
        }();
        return scene;
    }

    // One frame of lit draws; world: a new world matrix per draw; resend: lights and material
    // set again before every draw.
    void Frame(bool world, bool resend) {
        device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        device_->BeginScene();
        device_->SetVertexDeclaration(declaration_.get());
        for (int i = 0; i < kDraws; ++i) {
            if (world) {
                Matrix m = IdentityMatrix();
                m.m[3][0] = 0.001f * static_cast<float>(i);
                device_->SetTransform(kTsWorld, m);
            }
            if (resend) SetLightsAndMaterial();
            device_->DrawPrimitiveUP(kPtTriangleList, 1, triangle_, sizeof(Vertex));
        }
        device_->EndScene();
        device_->Present();
    }

private:
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window_ = SDL_CreateWindow("bench", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
        if (!window_) return false;
        device_ = std::make_unique<GlDevice>([this](plat::WindowHandle*) { return window_; });
        PresentParameters p{};
        p.backBufferWidth = 64;
        p.backBufferHeight = 48;
        p.backBufferFormat = kFmtA8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = kSwapEffectDiscard;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = kFmtD24S8;
        p.presentationInterval = kPresentIntervalImmediate;
        if (device_->CreateDevice(reinterpret_cast<plat::WindowHandle*>(window_), kCreateHardwareVertexProcessing,
                                  p) != Result::Ok) {
            return false;
        }
        const VertexElement elements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                          {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                          kDeclEnd};
        declaration_ = device_->CreateVertexDeclaration(elements);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsLighting, 1);
        SetLightsAndMaterial();
        for (uint32_t i = 0; i < 3; ++i) device_->LightEnable(i, true);
        return declaration_ != nullptr;
    }

    void SetLightsAndMaterial() {
        Material material{};
        material.diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
        material.ambient = {0.2f, 0.2f, 0.2f, 1.0f};
        device_->SetMaterial(material);
        for (uint32_t i = 0; i < 3; ++i) {
            Light light{};
            light.type = kLightDirectional;
            light.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
            light.direction = {0.0f, -0.5f * static_cast<float>(i), 1.0f};
            device_->SetLight(i, light);
        }
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GlDevice> device_;
    std::unique_ptr<VertexDeclaration> declaration_;
    Vertex triangle_[3] = {{-0.1f, 0.1f, 0.5f, 0, 0, -1}, {0.1f, 0.1f, 0.5f, 0, 0, -1}, {-0.1f, -0.1f, 0.5f, 0, 0, -1}};
};

void Run(benchmark::State& state, bool world, bool resend) {
    LitScene* scene = LitScene::Get();
    if (scene == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) scene->Frame(world, resend);
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// Baseline: the same lit draws under one world matrix.
void BM_LitDrawsOneWorld(benchmark::State& state) {
    Run(state, false, false);
}
BENCHMARK(BM_LitDrawsOneWorld)->Unit(benchmark::kMicrosecond);

void BM_LitDrawsNewWorldEachDraw(benchmark::State& state) {
    Run(state, true, false);
}
BENCHMARK(BM_LitDrawsNewWorldEachDraw)->Unit(benchmark::kMicrosecond);

// What a world change cost when it sent the lights and the material again.
void BM_LitDrawsLightsResentEachDraw(benchmark::State& state) {
    Run(state, true, true);
}
BENCHMARK(BM_LitDrawsLightsResentEachDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

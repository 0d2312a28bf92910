// Particle makers under load: 5,000 live sparks moved, aged, culled, written into the dynamic
// vertex buffer and drawn, per frame, on the video device over the recording GPU device (so the
// figure is the maker's CPU work, not the driver's). Baselines in the same run: copying the same
// vertex bytes with memcpy, and a plain loop that writes the same camera-facing quads straight
// from an array of positions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Window.h"
#include "game/effects/ParticleMaker.h"
#include "platform/gpu/RecordingDevice.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/Shader.h"

namespace {

constexpr int kParticles = 5000;

class BenchWindow : public Window {
public:
    void Show() override {}
    void PumpMessages() override {}
};

class OneFragmentShader : public Shader {
public:
    bool SelectStyle(const SharedName&) override { return false; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return ~0u; }
    void ValidateForLayer(uint32_t) override {}
    int32_t GetFragmentCount(uint32_t) override { return 1; }
    bool ApplyFragment(uint32_t, int32_t) override { return true; }
};

class ShaderVideo : public D3D9Video {
public:
    using D3D9Video::D3D9Video;
    Shader* CreateShader(const SharedName&) override { return new OneFragmentShader; }
};

struct Scene {
    Scene() {
        auto recording = std::make_unique<plat::gpu::RecordingDevice>();
        device = recording.get();
        video = std::make_unique<ShaderVideo>(std::move(recording));
        const int size[2] = {800, 600};
        video->Init(&window, size);
        const int32_t viewport[4] = {0, 0, 800, 600};
        camera.SetViewport(viewport);
        camera.Update();
    }
    BenchWindow window;
    plat::gpu::RecordingDevice* device;
    std::unique_ptr<ShaderVideo> video;
    Camera camera;
};

// Sparks in front of the camera that never run out: their life is topped up each frame.
void BM_SparkMakerFrame(benchmark::State& state) {
    Scene scene;
    zvSparkMaker maker(scene.video.get());
    std::vector<SparkParticle*> sparks;
    for (int i = 0; i < kParticles; ++i) {
        auto* spark = static_cast<SparkParticle*>(maker.Acquire(ParticleMaker::kAcquireGrow));
        spark->position = {static_cast<float>(i % 100) - 50.0f, static_cast<float>(i / 100) - 25.0f, 200.0f};
        spark->velocity = {1.0f, 10.0f, 0.0f};
        sparks.push_back(spark);
    }
    RenderInfo info{&scene.camera, 3, 1u << 3};
    float dt = 0.016f;
    for (auto _ : state) {
        for (SparkParticle* spark : sparks) spark->life = 1.0f;
        scene.video->BeginScene();
        maker.HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
        maker.HandleMessage(zvRender, &info, sizeof(info), 0);
        scene.video->EndScene();
        scene.device->ClearCalls();
    }
    state.counters["particles"] = static_cast<double>(maker.Active().size());
}
BENCHMARK(BM_SparkMakerFrame)->Unit(benchmark::kMicrosecond);

// The vertex bytes of one frame copied (baseline: the memory traffic alone).
void BM_MemcpyFrameVertices(benchmark::State& state) {
    std::vector<ParticleVertex> from(kParticles * 4);
    std::vector<ParticleVertex> to(kParticles * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(ParticleVertex));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrameVertices)->Unit(benchmark::kMicrosecond);

// Baseline: the same quads written straight from positions, no pools, culling or batches.
void BM_PlainQuadLoop(benchmark::State& state) {
    std::vector<Vec3> positions(kParticles);
    for (int i = 0; i < kParticles; ++i)
        positions[i] = {static_cast<float>(i % 100) - 50.0f, static_cast<float>(i / 100) - 25.0f, 200.0f};
    std::vector<ParticleVertex> out(kParticles * 4);
    const float h = 1.0f;
    for (auto _ : state) {
        ParticleVertex* v = out.data();
        for (Vec3& p : positions) {
            p.y += 0.016f;
            *v++ = {p.x - h, p.y - h, p.z, 0xFFFFFFFFu, 0.0f, 1.0f};
            *v++ = {p.x + h, p.y - h, p.z, 0xFFFFFFFFu, 1.0f, 1.0f};
            *v++ = {p.x - h, p.y + h, p.z, 0xFFFFFFFFu, 0.0f, 0.0f};
            *v++ = {p.x + h, p.y + h, p.z, 0xFFFFFFFFu, 1.0f, 0.0f};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

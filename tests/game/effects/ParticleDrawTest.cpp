// What the particle makers send to the device: culled particles, draws per batch, and frames with
// more quads than the vertex buffer holds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/effects/ParticleMaker.h"
#include "render/Camera.h"
#include "render/VideoFixture.h"

namespace {

// One fragment, with a pass in every layer bit.
class AllLayersShader : public zvtest::CountingShader {
public:
    AllLayersShader() : CountingShader(1) {}
    uint32_t GetPassMask() const override { return ~0u; }
};

// Every shader file gives a one-fragment shader with a pass in every layer.
class ShaderVideo : public D3D9Video {
public:
    using D3D9Video::D3D9Video;
    // Any name yields a new shader of this kind, so the makers load their shaders without reading
    // files.
    Shader* CreateShader(const SharedName&) override { return new AllLayersShader; }
};

class ParticleDrawTest : public ::testing::Test {
protected:
    // Keeps a raw pointer to the recording device before ownership moves into the video, so calls
    // can be read back later.
    ParticleDrawTest() {
        auto recording = std::make_unique<plat::gpu::RecordingDevice>();
        device = recording.get();
        video = std::make_unique<ShaderVideo>(std::move(recording));
        const int size[2] = {800, 600};
        video->Init(&window, size);
        const int32_t viewport[4] = {0, 0, 800, 600};
        camera.SetViewport(viewport);
        camera.Update();  // at the origin looking along +z
    }

    // Filled from arguments 3, 5 and 4 of DrawIndexedPrimitive, in that order.
    struct Draw {
        uint32_t vertexCount, primitives, startIndex;
    };
    std::vector<Draw> Render(ParticleMaker& maker) {
        device->ClearCalls();
        video->BeginScene();
        // Layer 3 with mask 1 << 3 = 8; every shader here has a pass there.
        RenderInfo info{&camera, 3, 1u << 3};
        maker.HandleMessage(zvRender, &info, sizeof(info), 0);
        video->EndScene();
        std::vector<Draw> draws;
        for (const plat::gpu::RecordedCall& c : device->CallsOf(plat::gpu::Call::DrawIndexedPrimitive)) {
            // Every draw the maker issues must have succeeded on the device.
            EXPECT_EQ(c.result, plat::gpu::Result::Ok);
            draws.push_back({c.args[3], c.args[5], c.args[4]});
        }
        return draws;
    }

    zvtest::FakeWindow window;
    plat::gpu::RecordingDevice* device;
    std::unique_ptr<ShaderVideo> video;
    Camera camera;
};

}  // namespace

TEST_F(ParticleDrawTest, CullsBySphereAndDrawsOneCallPerRun) {
    zvSmokeMaker maker(video.get(), "Smoke.ZVT");
    Particle* seen = maker.Acquire(ParticleMaker::kAcquireGrow);
    Particle* behind = maker.Acquire(ParticleMaker::kAcquireGrow);
    Particle* alsoSeen = maker.Acquire(ParticleMaker::kAcquireGrow);
    Particle* otherShader = maker.Acquire(ParticleMaker::kAcquireGrow);
    seen->position = {0.0f, 0.0f, 50.0f};
    behind->position = {0.0f, 0.0f, -50.0f};
    alsoSeen->position = {5.0f, 0.0f, 60.0f};
    otherShader->position = {0.0f, 5.0f, 60.0f};
    // A different shader index ends the batch, so this particle gets its own draw.
    otherShader->shaderIndex = 1;

    std::vector<Draw> draws = Render(maker);
    EXPECT_TRUE(seen->flags & kParticleVisible);
    EXPECT_FALSE(behind->flags & kParticleVisible);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertexCount, 8u);  // two quads of the first shader
    EXPECT_EQ(draws[0].primitives, 4u);
    EXPECT_EQ(draws[1].vertexCount, 4u);
    // It follows the two quads of the first batch: 2 × 6 = 12 indices.
    EXPECT_EQ(draws[1].startIndex, 12u);

    // A particle just behind the near side by less than its radius still counts as visible.
    behind->position = {0.0f, 0.0f, 1.0f - behind->radius * 0.5f};
    Render(maker);
    EXPECT_TRUE(behind->flags & kParticleVisible);
}

TEST_F(ParticleDrawTest, MoreQuadsThanTheBufferHoldsAreDrawnInRounds) {
    zvSparkMaker maker(video.get());
    // 6000 quads are 24000 vertices. They are drawn in rounds of 10000 vertices (2500 quads), and
    // the last round holds the remaining 4000.
    for (int i = 0; i < 6000; ++i) maker.Acquire(ParticleMaker::kAcquireGrow)->position = {0.0f, 0.0f, 100.0f};
    std::vector<Draw> draws = Render(maker);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].vertexCount, 10000u);
    EXPECT_EQ(draws[1].vertexCount, 10000u);
    EXPECT_EQ(draws[2].vertexCount, 4000u);
    // 1000 quads at 2 triangles each. Each round starts again at index 0 rather than continuing
    // from the earlier rounds.
    EXPECT_EQ(draws[2].primitives, 2000u);
    EXPECT_EQ(draws[2].startIndex, 0u);
}

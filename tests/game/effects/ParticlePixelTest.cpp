// Particles drawn on the OpenGL device with the game's own particle shader files, read back
// through CaptureScreen: an additive particle at a known point lights the pixels there with its
// colour (added to the black background), and after an update it shows where its velocity took
// it. Needs a display (Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "game/effects/ParticleMaker.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/Texture.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

constexpr zvtest::PixelWindowSpec kWindow{"zvParticlePixelTest", "particles", 40, 40, kWidth, kHeight};

uint8_t Channel(uint32_t argb, int shift) { return static_cast<uint8_t>(argb >> shift); }

class ParticlePixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = zvtest::PixelTestWindow::Get(kWindow);
        if (window == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        // The game's particle shader and the programs it names, where the shader factory looks.
        std::filesystem::create_directories(dir / "Shaders");
        for (const char* name : {"zvParticle_Add.ZVS", "zvParticle_Mod.ZVS", "zvUnlit.ZVLS", "zvTexDiffuse.ZVLS"})
            std::filesystem::copy_file(std::string(ZV_SOURCE_DIR) + "/data/shaders/" + name, dir / "Shaders/" + name);
        ShaderFactory().AddFolder("Shaders");
        video = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video, window, kWidth, kHeight));

        TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 1, 1, 1, 1, 1, 0, 0, 0};
        white.reset(video->CreateTexture(desc));
        ASSERT_NE(white, nullptr);
        uint32_t argb = 0xFFFFFFFFu;
        TextureBits bits = white->Lock(plat::gpu::Rect{0, 0, 1, 1}, 0);
        ASSERT_NE(bits.bits, nullptr);
        std::memcpy(bits.bits, &argb, 4);
        white->Unlock(0);
    }

    void TearDown() override {
        white.reset();
        video.reset();
        ShaderFactory().ClearFolders();
    }

    std::vector<uint32_t> DrawFrame(ParticleMaker& maker) {
        video->BeginScene();
        video->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        RenderInfo info{&scene.camera, 3, 1u << 3};
        maker.HandleMessage(zvRender, &info, sizeof(info), 0);
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(kWidth * kHeight, 0);
        return pixels;
    }

    // Where a world point lands on the screen.
    void Project(const Vec3& p, int& x, int& y) const {
        float fx = 0.0f;
        float fy = 0.0f;
        scene.camera.ProjectPoint(fx, fy, p);
        x = static_cast<int>(fx);
        y = static_cast<int>(fy);
    }

    zvtest::TempDir dir;
    zvtest::PixelTestWindow* window = nullptr;
    std::unique_ptr<D3D9Video> video;
    zvtest::CameraFrame scene{kWidth, kHeight};  // at the origin, looking along +z
    std::unique_ptr<Texture> white;
};

}  // namespace

TEST_F(ParticlePixelTest, AdditiveParticleLightsItsPointAndMovesWithItsVelocity) {
    zvSmokeMaker maker(video.get(), "Smoke.ZVT");
    maker.Renderable().SetParent(&scene.block);
    Particle* puff = maker.Acquire(ParticleMaker::kAcquireGrow);
    puff->texture = white.get();
    puff->shaderIndex = 1;  // the additive shader
    puff->position = {0.0f, 0.0f, 10.0f};
    puff->velocity = {0.0f, 4.0f, 0.0f};
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    std::memcpy(puff->color, color, sizeof color);
    static_cast<SmokeParticle*>(puff)->n = 255;  // fades slowly: alpha stays near 1 below

    std::vector<uint32_t> pixels = DrawFrame(maker);
    int x = 0;
    int y = 0;
    Project(puff->position, x, y);
    ASSERT_EQ(x, kWidth / 2);
    uint32_t centre = pixels[y * kWidth + x];
    // Added to black: the colour × its alpha, the white texture changing nothing.
    EXPECT_NEAR(Channel(centre, 16), 255, 2);
    EXPECT_NEAR(Channel(centre, 8), 127, 2);
    EXPECT_NEAR(Channel(centre, 0), 63, 2);
    EXPECT_EQ(pixels[5 * kWidth + 5] & 0xFFFFFFu, 0u);  // far from it: background

    // Half a second later it has risen 2 units: lit above, the old point dark again.
    float dt = 0.5f;
    maker.HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    float alpha = 1.0f - 3.0f * dt / 255.0f;
    pixels = DrawFrame(maker);
    int x2 = 0;
    int y2 = 0;
    Project(puff->position, x2, y2);
    ASSERT_LT(y2, y - 8);  // screen rows grow downward; the spin has turned the quad about its centre
    uint32_t risen = pixels[y2 * kWidth + x2];
    EXPECT_NEAR(Channel(risen, 16), static_cast<int>(255 * alpha), 2);
    EXPECT_NEAR(Channel(risen, 8), static_cast<int>(127 * alpha), 2);
    EXPECT_EQ(pixels[(y + 6) * kWidth + x] & 0xFFFFFFu, 0u);
}

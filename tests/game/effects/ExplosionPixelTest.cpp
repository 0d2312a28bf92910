// A client explosion drawn on the OpenGL device through the explosion maker with the game's
// additive particle shader, read back through CaptureScreen. Its frame folder plays a bright
// flash (every texel (255, 160, 64), opaque) for half a second, then smoke: the upper half of the
// texture grey (96, 96, 96), the lower half clear. Added to black, the flash lights the
// explosion's point with exactly its colour; six tenths of a second later the point is dark
// again and the grey shows above it. Needs a display (Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/EntityDispatcher.h"
#include "core/ResourceFactory.h"
#include "core/messages/CombatMessages.h"
#include "core/messages/EntityTypes.h"
#include "game/effects/ClientEffects.h"
#include "game/effects/zvExplosionMaker.h"
#include "game/explosion/ClientExplosionAssets.h"
#include "game/explosion/ExplosionType.h"
#include "game/explosion/zvExplosion_C.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr zvtest::PixelWindowSpec kWindow{"zvExplosionPixelTest", "explosion", 40, 40, kWidth, kHeight};
constexpr uint32_t kFlash = 0xFFFFA040u;  // (255, 160, 64), opaque
constexpr uint32_t kSmoke = 0xFF606060u;  // (96, 96, 96), opaque
constexpr uint32_t kClear = 0x00000000u;

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFFu); }

class ClientDispatcher : public EntityDispatcher {
public:
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 0x80000000u;
};

// 30 frames at 30 a second: 15 of flash, then 15 of smoke in the upper half.
void WriteExplosionFrames() {
    std::filesystem::create_directories("Textures/FX/ExplosionA");
    for (int frame = 0; frame < 30; ++frame) {
        ArgbImage image(8, 8, kFlash);
        if (frame >= 15)
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x) image.At(x, y) = y < 4 ? kSmoke : kClear;
        const std::string name = "Textures\\FX\\ExplosionA\\F" + std::to_string(100 + frame) + ".ZVT";
        ASSERT_TRUE(WriteZvtImage(SharedName(name.c_str()), image, 0, false));
    }
}

class ExplosionPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = zvtest::PixelTestWindow::Get(kWindow);
        if (window == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        std::filesystem::create_directories(dir / "Shaders");
        for (const char* name : {"zvParticle_Add.ZVS", "zvParticle_Mod.ZVS", "zvUnlit.ZVLS", "zvTexDiffuse.ZVLS"})
            std::filesystem::copy_file(std::string(ZV_SOURCE_DIR) + "/data/shaders/" + name, dir / "Shaders/" + name);
        ShaderFactory().AddFolder("Shaders");
        WriteExplosionFrames();
        if (TextureFactory().FindLoader("Frame.ZVT") == nullptr) TextureFactory().AddLoader(new ZvtTextureLoader);
        ClearExplosionTypesForTests();
        video = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video, window, kWidth, kHeight));
        CreateClientEffects(dispatcher, video.get());
        TheClientEffects().explosion->Renderable().SetParent(&scene.block);
    }

    void TearDown() override {
        ForgetClientEffects();
        ForgetClientExplosionAssets();
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(dispatcher.Receivers())) {
            const bool pooled = dynamic_cast<zvExplosion_C*>(receiver) != nullptr;
            dispatcher.Remove(receiver);
            if (!pooled) delete receiver;
        }
        video.reset();
        ShaderFactory().ClearFolders();
        ClearExplosionTypesForTests();
    }

    std::vector<uint32_t> DrawFrame() {
        video->BeginScene();
        video->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
        // The explosion places its sprite in layer 0; the explosion maker draws in its shader's
        // layer. Only these two draw: the sparks are not what this test looks at.
        RenderInfo place{&scene.camera, 0, 1u << 0};
        if (MessageReceiver* explosion = dispatcher.FindByHandle(50))
            explosion->HandleMessage(zvRender, &place, sizeof(place), 0);
        RenderInfo draw{&scene.camera, 3, 1u << 3};
        TheClientEffects().explosion->HandleMessage(zvRender, &draw, sizeof(draw), 0);
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(kWidth * kHeight, 0);
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, const Vec3& p) const {
        float fx = 0.0f;
        float fy = 0.0f;
        scene.camera.ProjectPoint(fx, fy, p);
        return pixels[static_cast<int>(fy) * kWidth + static_cast<int>(fx)] & 0xFFFFFFu;
    }

    zvtest::TempDir dir;
    zvtest::PixelTestWindow* window = nullptr;
    std::unique_ptr<D3D9Video> video;
    zvtest::CameraFrame scene{kWidth, kHeight};  // at the origin, looking along +z
    ClientDispatcher dispatcher;
};

}  // namespace

TEST_F(ExplosionPixelTest, FlashLightsTheExplosionPointThenSmokeShowsAboveIt) {
    // The sprite (100 units) sits 5 units above the explosion: centred on (0, 0, 400).
    auto* explosion = zvExplosion_C::Create();
    dispatcher.Add(explosion, 50);
    ExplosionCreateRecord record{kTypeExplosion, 50, {0.0f, -5.0f, 400.0f}, 1, 0, 0};
    explosion->HandleMessage(zvCreateEntity, &record, 8, sizeof(record));
    ASSERT_NE(explosion->Sprite(), nullptr);

    const Vec3 centre{0.0f, 0.0f, 400.0f};
    const Vec3 above{0.0f, 25.0f, 400.0f};
    const Vec3 below{0.0f, -25.0f, 400.0f};
    const Vec3 outside{0.0f, 80.0f, 400.0f};
    std::vector<uint32_t> pixels = DrawFrame();
    for (const Vec3& p : {centre, above, below}) {
        const uint32_t lit = At(pixels, p);
        EXPECT_NEAR(Channel(lit, 16), 255, 2) << p.y;
        EXPECT_NEAR(Channel(lit, 8), 160, 2) << p.y;
        EXPECT_NEAR(Channel(lit, 0), 64, 2) << p.y;
    }
    EXPECT_EQ(At(pixels, outside), 0u);

    // 0.6 s on (frame 18): smoke in the upper half, nothing left at and below the point.
    float dt = 0.1f;
    for (int i = 0; i < 6; ++i) dispatcher.Broadcast(zvUpdate, &dt, sizeof(dt), 0);
    ASSERT_NE(explosion->Sprite(), nullptr);
    pixels = DrawFrame();
    const uint32_t smoke = At(pixels, above);
    EXPECT_NEAR(Channel(smoke, 16), 96, 2);
    EXPECT_NEAR(Channel(smoke, 8), 96, 2);
    EXPECT_NEAR(Channel(smoke, 0), 96, 2);
    EXPECT_EQ(At(pixels, below), 0u);
    EXPECT_EQ(At(pixels, outside), 0u);
}

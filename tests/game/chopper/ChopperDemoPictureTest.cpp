// What the demo data makes of the chopper on the OpenGL device, read back through CaptureScreen,
// with the data set's shader files:
// - the ground shadow: the generated "HeliShadow.ZVT" laid as the chopper lays it (a 40 x 40
//   quad, texture coordinates 0 to 1) through the decal renderer and "zvDecal_Mod.ZVS": the ground
//   stays as it is in the quad's corners and is darkened under the silhouette in its middle;
// - the muzzle flame: a mesh part drawn with the flame shader and texture the demo bodies name,
//   added to the picture in the texture's colour times the vertex colour, faded by the body's
//   "AlphaFader" (0 while the gun is silent, 1 while it fires).
// Expected colours are worked out from the ground colour and the blend rule. Skipped when no
// display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "render/MeshFixtures.h"
#include "core/ResourceFactory.h"
#include "core/messages/GameMessages.h"
#include "game/effects/zvDecalRenderer.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/Mesh.h"
#include "render/MeshObject.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/DemoChopperTextures.h"
#include "zvgen/DemoMeshes.h"
#include "zvgen/MeshBuilder.h"
#include "zvgen/ZvmWriter.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr zvtest::PixelWindowSpec kWindow{"zvChopperDemoPictureTest", "chopper demo data", 40, 40, kWidth, kHeight};
constexpr float kGround[3] = {0.6f, 0.5f, 0.3f};
constexpr uint32_t kLayers = 32;

struct Rgb {
    int r, g, b;
};

class ChopperDemoPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        // The data set's shader files; the chopper's textures as the data generator makes them.
        zvtest::UseDataShaders();
        std::string error;
        ASSERT_TRUE(MakeDemoChopperTextures(dir_.Path(), &error)) << error;
        TextureFactory().AddFolder("Textures");
        if (TextureFactory().FindLoader("Any.ZVT") == nullptr) TextureFactory().AddLoader(new ZvtTextureLoader);
        video_ = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
    }
    void TearDown() override {
        SetMeshVideo(nullptr);
        video_.reset();
        TextureFactory().ClearFolders();
    }

    // Clears to the ground colour, lets draw() draw every layer in order, and reads the picture.
    template <typename Draw>
    std::vector<uint32_t> Frame(Draw draw) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{kGround[0], kGround[1], kGround[2], 1.0f}, 1.0f, 0);
        for (uint32_t layer = 0; layer < kLayers; ++layer) draw(RenderInfo{&scene_.camera, layer, 1u << layer});
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(size_t(kWidth) * kHeight, 0);
        return pixels;
    }
    // The pixel where the camera sees the world point.
    Rgb At(const std::vector<uint32_t>& pixels, const Vec3& point) const {
        float fx = 0.0f;
        float fy = 0.0f;
        scene_.camera.ProjectPoint(fx, fy, point);
        const int x = static_cast<int>(fx);
        const int y = static_cast<int>(fy);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "off the screen: " << x << ", " << y;
        const uint32_t p = pixels[size_t(std::clamp(y, 0, kHeight - 1)) * kWidth + size_t(std::clamp(x, 0, kWidth - 1))];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }

    zvtest::TempDir dir_;
    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    zvtest::CameraFrame scene_{kWidth, kHeight};  // at the origin, looking along +z, y up
};

TEST_F(ChopperDemoPictureTest, ShadowLeavesTheGroundAroundTheSilhouetteAndDarkensItsMiddle) {
    zvDecalRenderer renderer(video_.get());
    renderer.SetParent(&scene_.block);
    std::unique_ptr<Texture> texture(video_->GetTexture("HeliShadow.ZVT"));
    Shader* shader = renderer.CreateShaderWithParent("zvDecal_Mod.ZVS");  // the renderer's
    ASSERT_NE(shader, nullptr);
    DecalGroup group{texture.get(), shader, {}};
    renderer.AddGroup(&group);

    // The chopper's quad, facing the camera 35 ahead: x across, y along the chopper (texture v
    // from its tail, v = 0, to its nose), in the chopper's corner and texture-coordinate order.
    constexpr float kDepth = 35.0f;
    constexpr float kHalf = 20.0f;
    auto onQuad = [&](float u, float v) { return Vec3{-kHalf + 2.0f * kHalf * u, -kHalf + 2.0f * kHalf * v, kDepth}; };
    const DecalRequest shadow{&group,
                              {onQuad(0, 0), onQuad(0, 1), onQuad(1, 0), onQuad(1, 1)},
                              {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                              {1, 1, 1, 1}};
    const std::vector<uint32_t> ground = Frame([](const RenderInfo&) {});
    const std::vector<uint32_t> shaded = Frame([&](RenderInfo info) {
        if (info.layer == 0) DecalList::Add(&shadow);
        renderer.HandleMessage(zvRender, &info, sizeof(info), 0);
    });
    renderer.Update();

    const Rgb plain = At(ground, onQuad(0.5f, 0.5f));
    EXPECT_NEAR(plain.r, kGround[0] * 255.0f, 1.0f);
    // Near each corner of the quad, outside the rotor disc: the ground as it was.
    const std::pair<float, float> corners[] = {{0.05f, 0.05f}, {0.95f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}};
    for (const auto& [u, v] : corners) {
        SCOPED_TRACE(testing::Message() << "corner at u " << u << ", v " << v);
        const Rgb corner = At(shaded, onQuad(u, v));
        EXPECT_NEAR(corner.r, plain.r, 3);
        EXPECT_NEAR(corner.g, plain.g, 3);
        EXPECT_NEAR(corner.b, plain.b, 3);
    }
    // The middle of the fuselage: clearly darker, but still the ground's hue (a product, not black).
    const Rgb middle = At(shaded, onQuad(0.5f, 0.6f));
    EXPECT_LT(middle.r, plain.r / 2);
    EXPECT_LT(middle.g, plain.g / 2);
    EXPECT_GT(middle.r, middle.b);
    // The blurred rotor disc beyond the nose: a lighter shade between the two.
    const Rgb disc = At(shaded, onQuad(0.5f, 0.92f));
    EXPECT_LT(disc.r, plain.r - 10);
    EXPECT_GT(disc.r, middle.r + 10);
}

TEST_F(ChopperDemoPictureTest, FlameAddsItsColourFadedByTheBodysAlphaFader) {
    // A flame part in the demo bodies' flame material: its texture is white and opaque wherever
    // the part's coordinates fall on it, so what the part adds is its vertex colour times the fader.
    constexpr uint32_t kFlame[3] = {200, 120, 40};
    MeshBuilder builder;
    builder.AddMaterial(kDemoMeshFlameShader, kDemoFlameTexture);
    const int32_t flame = builder.BeginGroup("flame");
    builder.SetColour(Argb(kFlame[0], kFlame[1], kFlame[2]));
    builder.Box(Place({0.0f, 0.0f, 0.0f}), {2.0f, 2.0f, 2.0f});
    builder.AddNode("vulcan_flame", flame, {0.0f, 0.0f, 20.0f});
    meshtest::UseModelsFolder();
    std::filesystem::create_directories("Models");
    ASSERT_TRUE(WriteZvm("Models\\Flame.ZVM", builder.Finish("flame")));
    SetMeshVideo(video_.get());
    MeshObject body{SharedName("Flame.ZVM")};
    body.SetParent(&scene_.block);
    const int32_t fader = body.Add("AlphaFader", kParamInline, false);

    const Vec3 front{0.0f, 0.0f, 18.0f};  // the middle of the side facing the camera
    const Rgb plain = At(Frame([](const RenderInfo&) {}), front);
    const Matrix4 world = Matrix4::Identity();
    for (const float f : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "fader " << f);
        body.SetFloat(fader, f);
        const Rgb centre = At(Frame([&](const RenderInfo& info) { body.Render(&world, info.layer); }), front);
        EXPECT_NEAR(centre.r, std::min(255.0f, plain.r + kFlame[0] * f), 3);
        EXPECT_NEAR(centre.g, std::min(255.0f, plain.g + kFlame[1] * f), 3);
        EXPECT_NEAR(centre.b, std::min(255.0f, plain.b + kFlame[2] * f), 3);
    }
}

}  // namespace

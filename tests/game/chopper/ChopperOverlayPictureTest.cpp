// The local chopper's screen overlays drawn through OpenGL on an 800 x 600 screen and read back:
// the red damage flash over the whole screen in layer 30, blended with the alpha of the square
// root of the flash, and the crosshair in layer 31 centred where the camera sees the target
// marker. The expected colour and place are worked out here from the blend rule and the
// perspective of a 75-degree camera. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "game/chopper/zvChopper_C.h"
#include "net/ClientNetDispatcher.h"
#include "platform/gpu/GpuDevice.h"
#include "render/Camera.h"
#include "render/D3D9Video.h"
#include "render/SpriteRenderer.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"
#include "ChopperTestSupport.h"

namespace {

// The screen size, also used for the viewport, for the expected crosshair point and for indexing
// the captured pixels row by row.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr zvtest::PixelWindowSpec kWindow{"zvChopperOverlayTest", "chopper overlays", 0, 0, kWidth, kHeight};
// The clear colour's channel, the same for red, green and blue; 0.4 x 255 rounds to 102 in each
// channel of an unflashed pixel.
constexpr float kGrey = 0.4f;             // the cleared screen
// Unpacks to red 32, green 224, blue 32; this is what a pixel under the crosshair reads, since the
// picture is opaque.
constexpr uint32_t kCross = 0x20E020u;    // the crosshair picture, opaque
// A 16-pixel square centred on the crosshair point covers pixels 6 away from the centre but not
// those 10 away, which is how the probes below are placed.
constexpr int kCrossSide = 16;

struct Rgb {
    int r, g, b;
};

// The top byte (alpha) is dropped; only the colour channels are compared.
Rgb Unpack(uint32_t p) {
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

class ChopperOverlayPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        // TearDown still runs after a skip, which is why it checks chopper_ before using it.
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        std::filesystem::create_directories("Textures");
        // Writes the crosshair picture as a 16 x 16 image with full alpha added, so the drawn
        // square replaces what lies under it.
        ASSERT_TRUE(WriteZvtImage("Textures\\Cross.ZVT", ArgbImage(kCrossSide, kCrossSide, 0xFF000000u | kCross), 0, false));
        TextureFactory().AddFolder("Textures");
        // The loader is added only when none answers for the file, so running SetUp again does not
        // add a second one.
        if (TextureFactory().FindLoader("Cross.ZVT") == nullptr) TextureFactory().AddLoader(new ZvtTextureLoader);
        zvtest::UseDataShaders();

        video_ = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        sprites_ = std::make_unique<SpriteRenderer>(video_.get());

        type_ = choppertest::MakeType(true);
        chopper_ = new zvChopper_C(&type_);
        dispatcher_.Add(chopper_, 0x40);
        // Nose along +z at (0, 100, 0): the marker sits 100 ahead, at (0, 100, 100). Health from
        // 1.0 to 0.995 raises the flash by 0.005 x 50 = 0.25.
        ChopperState state;
        state.position = {0.0f, 100.0f, 0.0f};
        state.health = 1.0f;
        state.lives = 2;
        Apply(state);
        state.health = 0.995f;
        Apply(state);
        const float dt = 0.0f;
        // A zero-length update; the test then asserts the flash is still 0.25.
        chopper_->HandleMessage(zvUpdate, const_cast<float*>(&dt), sizeof(dt), 0);

        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        camera_.SetViewport(viewport);
        camera_.position = {20.0f, 90.0f, -50.0f};
        camera_.Update();
    }
    void TearDown() override {
        if (chopper_ != nullptr) {
            dispatcher_.Unregister(chopper_);
            delete chopper_;
        }
        // The sprite renderer holds a pointer to the video device, so it is released first.
        sprites_.reset();
        video_.reset();
        TextureFactory().ClearFolders();
    }
    void Apply(ChopperState state) { chopper_->HandleMessage(zvChopperData, &state, sizeof(state), 0); }

    std::vector<uint32_t> Frame(const std::vector<uint32_t>& layers, bool hudShown) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{kGrey, kGrey, kGrey, 1.0f}, 1.0f, 0);
        for (uint32_t layer : layers) chopper_->DrawScreenOverlays(*sprites_, camera_, layer, hudShown);
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        // A capture of the wrong size becomes all black, so At stays in bounds and the probes fail
        // on colour instead.
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(size_t(kWidth) * kHeight, 0);
        return pixels;
    }
    // Pixels are stored row after row from the top, kWidth to a row.
    static Rgb At(const std::vector<uint32_t>& pixels, int x, int y) { return Unpack(pixels[size_t(y) * kWidth + x]); }

    zvtest::TempDir dir_;
    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<SpriteRenderer> sprites_;
    ChopperType type_;
    ClientNetDispatcher dispatcher_;
    zvChopper_C* chopper_ = nullptr;
    Camera camera_;
};

TEST_F(ChopperOverlayPictureTest, FlashCoversTheScreenAndTheCrosshairSitsOnTheMarker) {
    ASSERT_NEAR(chopper_->DamageFlash(), 0.25f, 1e-4f);
    // The flash: red over grey with alpha sqrt(0.25) = 0.5.
    const float alpha = std::sqrt(0.25f);
    // Worked: red (0.5 + 0.4 x 0.5) x 255 = 178.5, green and blue 0.4 x 0.5 x 255 = 51; the probes
    // allow 2 either way.
    const Rgb flash{static_cast<int>(std::lround((1.0f * alpha + kGrey * (1.0f - alpha)) * 255.0f)),
                    static_cast<int>(std::lround(kGrey * (1.0f - alpha) * 255.0f)),
                    static_cast<int>(std::lround(kGrey * (1.0f - alpha) * 255.0f))};
    const int grey = static_cast<int>(std::lround(kGrey * 255.0f));
    const Rgb plain{grey, grey, grey};
    const Rgb cross = Unpack(kCross);

    // The marker (0, 100, 100) seen from (20, 90, -50) looking along +z: 20 left, 10 up, 150 ahead.
    // A 75-degree vertical field gives the scale 1 / tan(37.5 deg), horizontally divided by 4:3.
    const float scaleY = 1.0f / std::tan(37.5f * 3.14159265f / 180.0f);
    // About 1.303 / 1.333 = 0.977, so cx = 400 x (1 - 0.977 x 0.133) is about 347.9, and cy = 300
    // x (1 - 1.303 x 0.067) is about 273.9.
    const float scaleX = scaleY / (static_cast<float>(kWidth) / kHeight);
    const float cx = kWidth * 0.5f * (1.0f + scaleX * (-20.0f / 150.0f));
    const float cy = kHeight * 0.5f * (1.0f - scaleY * (10.0f / 150.0f));
    // Left at zero unless a frame shows the crosshair; the last such frame, the crosshair layer
    // alone, sets them.
    float drawnX = 0.0f;
    float drawnY = 0.0f;

    // Per the expectations, the flash shows only when layer 30 is drawn for the local chopper, and
    // the crosshair only when layer 31 is drawn for the local chopper with the HUD on; switching
    // the HUD off leaves the flash.
    const struct {
        const char* what;
        std::vector<uint32_t> layers;
        bool hud;
        bool local;
        bool flashShown;
        bool crossShown;
    } frames[] = {
        {"both overlay layers", {30, 31}, true, true, true, true},
        {"HUD switched off", {30, 31}, false, true, true, false},
        {"crosshair layer only", {31}, true, true, false, true},
        {"scene layers", {0, 1, 29}, true, true, false, false},
        {"another client's chopper", {30, 31}, true, false, false, false},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        chopper_->SetLocal(f.local);
        const std::vector<uint32_t> pixels = Frame(f.layers, f.hud);
        const Rgb back = f.flashShown ? flash : plain;
        const Rgb centre = f.crossShown ? cross : back;
        // Truncation picks the pixel containing the point, for example 347 and 273.
        const int x = static_cast<int>(cx);
        const int y = static_cast<int>(cy);
        // Corners check the flash covers the whole screen; points 6 off the centre lie inside the
        // square and points 10 off lie outside it.
        const struct {
            const char* where;
            int x, y;
            Rgb colour;
        } probes[] = {
            {"top-left corner", 0, 0, back},
            {"bottom-right corner", kWidth - 1, kHeight - 1, back},
            {"crosshair centre", x, y, centre},
            {"crosshair, 6 left and up", x - 6, y - 6, centre},
            {"crosshair, 6 right and down", x + 6, y + 6, centre},
            {"10 left of the crosshair's centre", x - 10, y, back},
            {"10 below the crosshair's centre", x, y + 10, back},
        };
        for (const auto& p : probes) {
            const Rgb got = At(pixels, p.x, p.y);
            EXPECT_NEAR(got.r, p.colour.r, 2) << p.where << " at " << p.x << ", " << p.y;
            EXPECT_NEAR(got.g, p.colour.g, 2) << p.where;
            EXPECT_NEAR(got.b, p.colour.b, 2) << p.where;
        }
        // Records where the chopper placed the crosshair, compared after the loop with the
        // computed point.
        if (f.crossShown) chopper_->CrosshairPoint(drawnX, drawnY);
    }
    EXPECT_NEAR(drawnX, cx, 0.01f);
    EXPECT_NEAR(drawnY, cy, 0.01f);
}

}  // namespace

// The HUD drawn through OpenGL on an 800 x 600 screen and read back: each panel, drawn from a
// plain texture of its own colour, must cover exactly the pixels its corner and offsets give, the
// bars must be cut by their fractions, and the life icon must follow the lives text. Expected
// places are worked out here from the texture sizes. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "game/hud/Hud.h"
#include "platform/gpu/GpuDevice.h"
#include "render/D3D9Video.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr zvtest::PixelWindowSpec kWindow{"zvHudPictureTest", "hud", 0, 0, kWidth, kHeight};

// Colours (R, G, B), one per panel, drawn opaque; the screen is cleared to black.
constexpr uint32_t kWeapons = 0x2040C0u;
constexpr uint32_t kRadarRim = 0xC02020u;
constexpr uint32_t kMask = 0x208020u;
constexpr uint32_t kSweep = 0xE0E020u;
constexpr uint32_t kCamRim = 0x20C0C0u;
constexpr uint32_t kBarsRim = 0xC020C0u;
constexpr uint32_t kHealth = 0x40E040u;
constexpr uint32_t kHeat = 0xE08020u;
constexpr uint32_t kLife = 0x8080FFu;
constexpr uint32_t kScore = 0x604020u;
constexpr uint32_t kBlack = 0x000000u;

// A w × h picture: a rim of `rim` texels in the colour, the inside clear (or all of it the colour
// when rim is 0).
ArgbImage Picture(uint32_t w, uint32_t h, uint32_t colour, uint32_t rim = 0) {
    ArgbImage image(w, h, 0xFF000000u | colour);
    if (rim == 0) return image;
    for (uint32_t y = rim; y + rim < h; ++y)
        for (uint32_t x = rim; x + rim < w; ++x) image.At(x, y) = 0;
    return image;
}

class HudPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        std::filesystem::create_directories("Textures");
        std::filesystem::create_directories("Fonts");
        std::filesystem::copy_file(ZV_DATA_DIR "/Fonts/HUDFont.TTF", "Fonts/HUDFont.TTF");
        const struct {
            const char* name;
            ArgbImage image;
        } files[] = {
            {"HUD_Weapons.ZVT", Picture(112, 112, kWeapons)},
            {"HUD_Radar.ZVT", Picture(64, 64, kRadarRim, 2)},
            {"MapMask.ZVT", Picture(64, 64, kMask)},
            {"HUD_RadarSearch.ZVT", Picture(16, 16, kSweep)},
            {"HUD_Cam.ZVT", Picture(128, 128, kCamRim, 2)},
            {"HUD_EnergyHeat.ZVT", Picture(124, 28, kBarsRim, 2)},
            {"HUD_Health.ZVT", Picture(56, 20, kHealth)},
            {"HUD_GunHeat.ZVT", Picture(56, 20, kHeat)},
            {"HUD_Life.ZVT", Picture(8, 8, kLife)},
            {"HUD_Score.ZVT", Picture(200, 110, kScore)},
        };
        for (const auto& file : files) {
            ASSERT_TRUE(WriteZvtImage(SharedName((std::string("Textures\\") + file.name).c_str()), file.image, 0, false));
        }
        TextureFactory().AddFolder("Textures");
        if (TextureFactory().FindLoader("HUD_Radar.ZVT") == nullptr) TextureFactory().AddLoader(new ZvtTextureLoader);
        zvtest::UseDataShaders();

        video_ = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        sprites_ = std::make_unique<SpriteRenderer>(video_.get());
        hud_ = std::make_unique<Hud>(video_.get());
    }

    void TearDown() override {
        hud_.reset();
        sprites_.reset();
        video_.reset();
        TextureFactory().ClearFolders();
    }

    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        draw();
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(size_t(kWidth) * kHeight, 0);
        for (uint32_t& p : pixels) p &= 0xFFFFFFu;
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + x]; }

    zvtest::TempDir dir_;
    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<SpriteRenderer> sprites_;
    std::unique_ptr<Hud> hud_;
};

TEST_F(HudPictureTest, PanelsSitInTheirCorners) {
    HudStatus status;
    status.rockets = 5;
    status.missiles = 0;
    status.lives = 2;
    status.health = 0.5f;
    status.gunHeat = 1.0f;
    status.missileView = true;
    const std::vector<uint32_t> pixels = Frame([&] { hud_->Draw(*sprites_, status, {}); });

    // Radar 64 × 64 at (-4, -4) from the bottom-right corner: x 732..795, y 532..595; its centre
    // (764, 564); the sweep (16 × 16) centred there; the mask fills the frame's clear inside.
    // Missile view frame 128 × 128 at (-8 - 64, -4): x 600..727, y 468..595.
    // Bars frame 124 × 28 at (4, -4) from the bottom-left: x 4..127, y 568..595; health 56 × 20
    // at half: x 4..31, y 576..595; gun heat whole from x 64: x 64..119.
    const struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } probes[] = {
        {"weapons top-left", 4, 4, kWeapons},
        {"weapons bottom-right", 115, 115, kWeapons},
        {"left of weapons", 3, 4, kBlack},
        {"below weapons", 115, 116, kBlack},
        {"radar bottom-right", 795, 595, kRadarRim},
        {"radar top-left", 732, 532, kRadarRim},
        {"right of radar", 796, 595, kBlack},
        {"above radar", 732, 531, kBlack},
        {"mask inside radar", 736, 590, kMask},
        {"sweep at radar centre", 764, 564, kSweep},
        {"sweep top-left", 756, 556, kSweep},
        {"mask beside sweep", 755, 556, kMask},
        {"missile frame bottom-right", 727, 595, kCamRim},
        {"missile frame top-left", 600, 468, kCamRim},
        {"gap between missile view and radar", 729, 595, kBlack},
        {"left of missile frame", 599, 595, kBlack},
        {"bars frame top-left", 4, 568, kBarsRim},
        {"bars frame top-right", 127, 568, kBarsRim},
        {"health left end", 4, 585, kHealth},
        {"health cut at half", 31, 585, kHealth},
        {"past the health cut", 32, 585, kBlack},
        {"gun heat left end", 64, 585, kHeat},
        {"gun heat right end", 119, 585, kHeat},
        {"past the gun heat", 120, 585, kBlack},
        {"health bar top", 20, 576, kHealth},
        {"above the health bar", 20, 575, kBlack},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(At(pixels, p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
    }

    // The life icon 12 pixels right of the end of "2 x", 125 from the top.
    ASSERT_NE(hud_->SmallFont(), nullptr);
    const int iconX = static_cast<int>(hud_->SmallFont()->TextWidth("2 x")) + 12;
    EXPECT_EQ(At(pixels, iconX, 125), kLife);
    EXPECT_EQ(At(pixels, iconX + 7, 132), kLife);
    EXPECT_NE(At(pixels, iconX + 8, 132), kLife);

    // An empty launcher shows its 0 in red: red pixels in the missile count's box at (56, 88).
    bool red = false;
    for (int y = 88; y < 112; ++y)
        for (int x = 56; x < 76; ++x) {
            const uint32_t p = At(pixels, x, y);
            red |= ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        }
    EXPECT_TRUE(red);
}

TEST_F(HudPictureTest, MissileViewOnlyWhileAMissileFlies) {
    HudStatus status;
    status.missileView = false;
    const std::vector<uint32_t> pixels = Frame([&] { hud_->Draw(*sprites_, status, {}); });
    EXPECT_EQ(At(pixels, 727, 595), kBlack);
    EXPECT_EQ(At(pixels, 600, 468), kBlack);
}

// The score panel 200 × 110 at (-4, 4) from the top-right corner: x 596..795, y 4..113.
TEST_F(HudPictureTest, ScorePanelSitsTopRight) {
    const std::vector<uint32_t> pixels = Frame([&] { hud_->DrawScorePanel(*sprites_, 900, 120, 1, 3000); });
    EXPECT_EQ(At(pixels, 795, 4), kScore);
    EXPECT_EQ(At(pixels, 596, 113), kScore);
    EXPECT_EQ(At(pixels, 796, 4), kBlack);
    EXPECT_EQ(At(pixels, 595, 113), kBlack);
    EXPECT_EQ(At(pixels, 795, 3), kBlack);
    EXPECT_EQ(At(pixels, 596, 114), kBlack);
}

}  // namespace

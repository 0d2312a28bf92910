// The deathmatch mission's client half without a network: the kills, frags and deaths it keeps
// from the server's kill reports with the log line of each, and the scoreboard drawn through
// OpenGL on an 800 x 600 screen while this client's chopper is dead. The scoreboard's expected
// picture is drawn here from the texts and places the board must show, with the same font and
// text drawing; the board must match it pixel for pixel. The picture test is skipped when no
// display can be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PixelTestWindow.h"
#include "ClientMissionFixture.h"
#include "TestSupport.h"
#include "core/messages/EntityTypes.h"
#include "engine/zvEngine.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/mission/zvDMMission_C.h"
#include "game/session/SessionHandles.h"
#include "net/ClientNetDispatcher.h"
#include "platform/gpu/GpuDevice.h"
#include "render/D3D9Video.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"

namespace {

using namespace missiontest;

class DMMissionClientTest : public ClientMissionFixture<zvDMMission_C> {
protected:
    void Score(uint32_t killer, uint32_t victim) {
        DMScoreRecord record{killer, victim};
        mission->HandleMessage(zvDMScore, &record, sizeof(record), 0);
    }
};

// Each report changes the players by the deltas given, counted from the state before it, and
// logs its line (none for a victim that is no player).
TEST_F(DMMissionClientTest, KillReportsKeepKillsFragsDeathsAndLogEachKill) {
    AddChopper(kLocalHandle, kClientId, "Varnel");
    AddChopper(kOtherHandle, kClientId + 1, "Rival");
    ASSERT_EQ(mission->Players().size(), 2u);
    struct Delta {
        int32_t kills, frags, deaths;
    };
    const struct {
        const char* what;
        uint32_t killer, victim;
        Delta local, other;
        const char* line;  // null: no line
    } cases[] = {
        {"local kills other", kLocalHandle, kOtherHandle, {1, 1, 0}, {0, 0, 1}, "Varnel killed Rival"},
        {"other kills local", kOtherHandle, kLocalHandle, {0, 0, 1}, {1, 1, 0}, "Rival killed Varnel"},
        {"suicide", kLocalHandle, kLocalHandle, {0, -1, 1}, {0, 0, 0}, "Varnel killed his own dumb self"},
        {"killed by no player", kStranger, kOtherHandle, {0, 0, 0}, {0, 0, 1}, "Rival was killed"},
        {"killer handle 0", 0, kLocalHandle, {0, 0, 1}, {0, 0, 0}, "Varnel was killed"},
        {"victim is no player", kLocalHandle, kStranger, {0, 0, 0}, {0, 0, 0}, nullptr},
        {"neither a player", kStranger, kStranger + 1, {0, 0, 0}, {0, 0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ClientPlayerEntry localBefore = Player(kLocalHandle);
        const ClientPlayerEntry otherBefore = Player(kOtherHandle);
        zvtest::LogCapture log(0);
        Score(c.killer, c.victim);
        const struct {
            const ClientPlayerEntry& before;
            const ClientPlayerEntry& after;
            Delta delta;
        } checks[] = {{localBefore, Player(kLocalHandle), c.local},
                      {otherBefore, Player(kOtherHandle), c.other}};
        for (const auto& check : checks) {
            EXPECT_EQ(check.after.kills - check.before.kills, check.delta.kills);
            EXPECT_EQ(check.after.frags - check.before.frags, check.delta.frags);
            EXPECT_EQ(check.after.deaths - check.before.deaths, check.delta.deaths);
            EXPECT_EQ(check.after.points, check.before.points);
        }
        if (c.line != nullptr) {
            EXPECT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Count(c.line), 1);
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr zvtest::PixelWindowSpec kWindow{"zvDMScoreboardTest", "scoreboard", 0, 0, kWidth, kHeight};

class DMScoreboardPictureTest : public DMMissionClientTest {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        DMMissionClientTest::SetUp();
        zvtest::UseDataShaders();
        video_ = std::make_unique<D3D9Video>(plat::gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        sprites_ = std::make_unique<SpriteRenderer>(video_.get());
        font_ = Font::Create(video_.get(), kFontAllSets, "Arial", 14, true, 0.0f);
        ASSERT_NE(font_, nullptr);
        Engine().SetFont(font_);
    }
    void TearDown() override {
        if (window_ == nullptr) return;
        Engine().SetFont(nullptr);
        delete font_;
        sprites_.reset();
        video_.reset();
        DMMissionClientTest::TearDown();
    }
    void SetLocalHealth(float health) {
        ChopperState state;
        state.health = health;
        state.lives = 2;
        mission->LocalChopper()->HandleMessage(zvChopperData, &state, sizeof(state), 0);
    }
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        draw();
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight)
            pixels.assign(size_t(kWidth) * kHeight, 0);
        for (uint32_t& p : pixels) p &= 0xFFFFFFu;
        return pixels;
    }
    void Text(const char* text, float x, float y) {
        sprites_->DrawTextAligned(text, font_, kAlignTop | kAlignLeft, x, y, kAlignTop | kAlignLeft,
                                  ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}, SpriteRenderer::AlphaShader(), true);
    }
    static int Lit(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) lit += pixels[size_t(y) * kWidth + x] != 0 ? 1 : 0;
        return lit;
    }

    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<SpriteRenderer> sprites_;
    Font* font_ = nullptr;
};

// Three kills of the other player and one suicide: the local row shows the frags, 2, under
// "Score:" and the kills, 3, under "Kills:". The board is drawn only in layer 31 while the local
// chopper is dead.
TEST_F(DMScoreboardPictureTest, DeadPlayerSeesEveryPlayersScoreInItsColumns) {
    AddChopper(kLocalHandle, kClientId, "Varnel");
    AddChopper(kOtherHandle, kClientId + 1, "Rival");
    for (int i = 0; i < 3; ++i) Score(kLocalHandle, kOtherHandle);
    Score(kLocalHandle, kLocalHandle);
    ASSERT_EQ(Player(kLocalHandle).frags, 2);
    ASSERT_EQ(Player(kLocalHandle).kills, 3);

    const char* dead = "You're dead. Press enter to respawn";
    const std::vector<uint32_t> expected = Frame([&] {
        Text(dead, 400.0f - font_->TextWidth(dead) * 0.5f, 200.0f);
        Text("Name:", 150.0f, 300.0f);
        Text("Score:", 350.0f, 300.0f);
        Text("Kills:", 450.0f, 300.0f);
        Text("Deaths:", 550.0f, 300.0f);
        Text("Varnel", 150.0f, 325.0f);
        Text("2", 350.0f, 325.0f);
        Text("3", 450.0f, 325.0f);
        Text("1", 550.0f, 325.0f);
        Text("Rival", 150.0f, 350.0f);
        Text("0", 350.0f, 350.0f);
        Text("0", 450.0f, 350.0f);
        Text("3", 550.0f, 350.0f);
    });
    // The expected picture has its texts where the layout puts them: the local score cell is lit.
    ASSERT_GT(Lit(expected, 350, 325, 370, 345), 10);
    const std::vector<uint32_t> blank(size_t(kWidth) * kHeight, 0u);

    const struct {
        const char* what;
        float health;
        uint32_t layer;
        bool board;
    } frames[] = {
        {"dead, overlay layer", 0.0f, 31, true},
        {"alive", 0.5f, 31, false},
        {"dead, flash layer", 0.0f, 30, false},
        {"dead, scene layer", 0.0f, 0, false},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        SetLocalHealth(f.health);
        const std::vector<uint32_t> drawn = Frame([&] { mission->DrawScoreboard(*sprites_, f.layer); });
        const std::vector<uint32_t>& want = f.board ? expected : blank;
        size_t differing = 0;
        for (size_t k = 0; k < drawn.size(); ++k) differing += drawn[k] != want[k] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace

// The font stand-in: point sizes to pixels, which file a face name resolves to (installed faces,
// fontconfig's same-metric stand-ins, added files, the default), and characters measured and
// drawn white on black into a pixel block, clipped at its edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/font/FontRaster.h"

namespace {

namespace font = plat::font;

TEST(FontMulDiv, RoundsLikeTheWindowsFunction) {
    struct Case {
        int32_t number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {14, 96, 72, 19}, {40, 96, 72, 53}, {25, 96, 72, 33}, {20, 96, 72, 27}, {32, 96, 72, 43},
        {-14, 96, 72, -19}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {5, 1, -2, -3}, {7, 3, 0, -1},
        {0x7FFFFFFF, 2, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font::MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
}

// Every case runs on a fontconfig configuration of its own, so that the verdicts do not depend on
// the fonts of the machine: a folder with copies of a few installed fonts, and rules in the manner
// of the system's. Impact and Courier New are classed in generic families whose first fonts are
// not the default face; Arial has a same-metric stand-in, Helvetica only a weak substitute; every
// name ends in sans-serif, whose font is the default face.
class FontFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        font::ForgetAddedFontFiles();
        const std::string folder = dir_ / "installed";
        std::filesystem::create_directories(folder);
        struct Copy {
            const char* family;
            int32_t weight;
        };
        for (const Copy copy : {Copy{"DejaVu Sans", font::kWeightNormal}, Copy{"DejaVu Sans", font::kWeightBold},
                                Copy{"DejaVu Serif", font::kWeightNormal}, Copy{"DejaVu Serif", font::kWeightBold},
                                Copy{"DejaVu Sans Mono", font::kWeightNormal},
                                Copy{"Liberation Sans", font::kWeightNormal},
                                Copy{"Liberation Sans", font::kWeightBold}}) {
            const std::filesystem::path source = font::InstalledFontFile(copy.family, copy.weight);
            ASSERT_FALSE(source.empty()) << copy.family;
            const std::string target = folder + "/" + source.filename().string();
            std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
            installed_[Key(copy.family, copy.weight)] = target;
        }
        zvtest::WriteFile(dir_ / "fonts.conf", R"(<?xml version="1.0"?>
<fontconfig>
  <dir>)" + folder + R"(</dir>
  <cachedir>)" + dir_ / "cache" + R"(</cachedir>
  <alias><family>Impact</family><default><family>fantasy</family></default></alias>
  <alias><family>Courier New</family><default><family>monospace</family></default></alias>
  <match target="pattern"><edit name="family" mode="append_last"><string>sans-serif</string></edit></match>
  <alias><family>fantasy</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>Helvetica</family><accept><family>Liberation Sans</family></accept></alias>
  <alias binding="same"><family>Arial</family><accept><family>Liberation Sans</family></accept></alias>
</fontconfig>
)");
        ASSERT_TRUE(font::UseFontConfiguration((dir_ / "fonts.conf").c_str()));
        // The routes the cases rely on: fontconfig itself offers these fonts for the names.
        ASSERT_EQ(font::InstalledFontFile("Impact", font::kWeightBold), Installed("DejaVu Serif", font::kWeightBold));
        ASSERT_EQ(font::InstalledFontFile("Courier New", font::kWeightNormal), Installed("DejaVu Sans Mono"));
        ASSERT_EQ(font::InstalledFontFile("Helvetica", font::kWeightNormal), Installed("Liberation Sans"));
        ASSERT_EQ(font::InstalledFontFile("zv no such face", font::kWeightNormal), Installed("DejaVu Sans"));
    }
    void TearDown() override {
        font::ForgetAddedFontFiles();
        EXPECT_TRUE(font::UseFontConfiguration(nullptr));
    }

    static std::string Key(const char* family, int32_t weight) { return family + std::to_string(weight); }
    // The copy of an installed font in the configuration's folder.
    std::string Installed(const char* family, int32_t weight = font::kWeightNormal) {
        return installed_[Key(family, weight)];
    }

    static std::string FileOf(const char* face, int32_t weight = font::kWeightNormal) {
        std::unique_ptr<font::RasterFont> made = font::CreateFont(-19, weight, face);
        EXPECT_NE(made, nullptr) << face;
        return made ? made->FilePath() : std::string();
    }

    // A copy of an installed font under the temp folder, as the engine path of the copy.
    std::string CopyInstalled(const char* family, const char* enginePath) {
        std::string target = dir_ / enginePath;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(Installed(family), target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    zvtest::TempDir dir_;
    std::map<std::string, std::string> installed_;
};

TEST_F(FontFaceTest, AnInstalledFontIsTakenOnlyByItsFamilyOrASameMetricStandIn) {
    const char* const kDefault = "DejaVu Sans";
    struct Case {
        const char* face;
        int32_t weight;
        const char* family;  // of the installed font expected
    };
    const Case cases[] = {
        {"DejaVu Sans Mono", font::kWeightNormal, "DejaVu Sans Mono"},
        {"dejavu serif", font::kWeightBold, "DejaVu Serif"},
        {"Arial", font::kWeightNormal, "Liberation Sans"},
        {"Arial", font::kWeightBold, "Liberation Sans"},
        // Reached only by way of a generic family or a weak substitute, or not at all.
        {"Impact", font::kWeightBold, kDefault},
        {"Courier New", font::kWeightNormal, kDefault},
        {"Helvetica", font::kWeightNormal, kDefault},
        {"Mekanik LET Plain:", font::kWeightNormal, kDefault},
        {"", font::kWeightBold, kDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(FileOf(c.face, c.weight), Installed(c.family, c.weight)) << c.face;
}

TEST_F(FontFaceTest, AnUnknownFaceTakesTheNewestAddedFile) {
    std::string mono = CopyInstalled("DejaVu Sans Mono", "Fonts/Mono.TTF");
    std::string serif = CopyInstalled("DejaVu Serif", "Fonts/HUDFont.TTF");
    EXPECT_FALSE(font::AddFontFile("Fonts\\missing.ttf"));
    zvtest::WriteFile(dir_ / "Fonts/Broken.TTF", "not a font");
    EXPECT_FALSE(font::AddFontFile("Fonts\\Broken.TTF"));

    ASSERT_TRUE(font::AddFontFile("fonts\\mono.ttf"));
    EXPECT_EQ(FileOf("Mekanik LET Plain:"), mono);
    ASSERT_TRUE(font::AddFontFile("Fonts\\HUDFont.TTF"));
    EXPECT_EQ(FileOf("Mekanik LET Plain:"), serif);
    EXPECT_EQ(FileOf("Helvetica"), serif);
    // An installed face and its stand-in still win over the added files, and an added file's own
    // family finds it.
    EXPECT_EQ(FileOf("Arial"), Installed("Liberation Sans"));
    EXPECT_EQ(FileOf("DejaVu Sans Mono"), mono);
    // Adding a file again makes it the newest.
    ASSERT_TRUE(font::AddFontFile("Fonts\\Mono.TTF"));
    EXPECT_EQ(FileOf("Impact", font::kWeightBold), mono);
}

TEST(FontRaster, MeasuresCharactersAndDrawsThemWhiteOnABlackCell) {
    std::unique_ptr<font::RasterFont> made = font::CreateFont(-19, font::kWeightNormal, "DejaVu Sans");
    ASSERT_NE(made, nullptr);
    const font::TextExtent w = made->Extent('W');
    const font::TextExtent i = made->Extent('i');
    EXPECT_GT(w.cx, i.cx);
    EXPECT_GT(i.cx, 0);
    EXPECT_EQ(w.cy, i.cy);
    EXPECT_GE(w.cy, 19);
    EXPECT_LE(w.cy, 30);
    // Bold is wider; Windows-1252 0x80 is the euro sign, which DejaVu has.
    std::unique_ptr<font::RasterFont> bold = font::CreateFont(-19, font::kWeightBold, "DejaVu Sans");
    EXPECT_GT(bold->Extent('m').cx, made->Extent('m').cx);
    EXPECT_GT(made->Extent(0x80).cx, 0);

    const int width = 64;
    const int height = 40;
    std::vector<uint32_t> pixels(width * height, 0x00123456u);
    font::PixelBlock block{pixels.data(), width, height};
    made->DrawOpaque('W', 4, 3, block);
    int covered = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[y * width + x];
            const bool inCell = x >= 4 && x < 4 + w.cx && y >= 3 && y < 3 + w.cy;
            if (!inCell) {
                EXPECT_EQ(p, 0x00123456u) << x << "," << y;
                continue;
            }
            EXPECT_EQ(p, (p & 0xFFu) * 0x010101u) << "grey levels only at " << x << "," << y;
            if ((p & 0xFFu) == 0xFFu) ++covered;
        }
    }
    EXPECT_GT(covered, 20);
}

TEST(FontRaster, DrawingAtTheEdgesOfTheBlockIsClipped) {
    // A 40-pixel glyph around a 16 × 16 block: whatever falls outside is dropped (the sanitizer
    // catches a write past the block), what falls inside is drawn.
    std::unique_ptr<font::RasterFont> made = font::CreateFont(-40, font::kWeightBold, "DejaVu Sans");
    ASSERT_NE(made, nullptr);
    struct Place {
        int x, y;
    };
    for (const Place place : {Place{-20, -20}, Place{10, 10}, Place{-5, -8}, Place{12, -30}, Place{-60, 0}}) {
        std::vector<uint32_t> pixels(16 * 16 + 16, 0xFFFFFFFFu);
        font::PixelBlock block{pixels.data(), 16, 16};
        made->DrawOpaque('M', place.x, place.y, block);
        for (int k = 256; k < 272; ++k) EXPECT_EQ(pixels[k], 0xFFFFFFFFu) << "written past the block";
        bool drawn = false;
        for (int k = 0; k < 256; ++k) drawn |= pixels[k] != 0xFFFFFFFFu;
        const bool overlaps = place.x < 16 && place.y < 16 && place.x + made->Extent('M').cx > 0 &&
                              place.y + made->Extent('M').cy > 0;
        EXPECT_EQ(drawn, overlaps) << place.x << "," << place.y;
    }
}

}  // namespace

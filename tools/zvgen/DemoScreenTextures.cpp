/*
 * Paints three 800 x 600 menu pictures on a float Canvas and writes each one as a 1024-square
 * texture under "Menu". Each picture starts with PaintDusk, which sets every pixel. Silhouettes,
 * translucent panels and lettering are then layered on through Canvas::Blend, and the result goes
 * through Resample. Lettering rasterises a line with a platform font into a scratch block and
 * blends its coverage in two passes, shadow then colour. MakeDemoScreenTextures creates the three
 * fonts once, gives up before painting if any is missing, then writes the pictures in order and
 * stops at the first failure.
 */
#include "zvgen/DemoScreenTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/font/FontRaster.h"
#include "zvgen/ZvtWriter.h"

namespace {

// Pictures are painted at the screen's 800 x 600 and resampled to the square texture the game
// stretches back over the screen, so lettering keeps its proportions.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Rgb {
    float r, g, b;
};

// Per-channel linear blend: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the average.
Rgb Mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smoothstep: 0 at or below edge0, 1 at or above edge1, an S-curve between, and 0.5 halfway. The
// two edges must differ.
float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A fixed pseudo-random value in [0, 1) of a cell (the same picture on every run).
float Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Sixteen bits over 65536 keep the value below 1. PaintDusk uses Hash(x, y) to choose a star's
    // place and Hash(y, x) for its brightness.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

class Canvas {
public:
    // Starts black. PaintDusk overwrites every pixel, which is why each picture calls it first.
    Canvas() : pixels_(static_cast<size_t>(kWidth) * kHeight, Rgb{0.0f, 0.0f, 0.0f}) {}

    // No bounds check: callers must stay within 0..kWidth-1 and 0..kHeight-1.
    Rgb& At(int x, int y) { return pixels_[static_cast<size_t>(y) * kWidth + x]; }
    void Blend(int x, int y, Rgb color, float alpha) {
        // Pixels off the canvas are skipped, so silhouettes and text may run past the edges. Alpha
        // is capped at 1, so the colour replaces the pixel instead of overshooting it.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0.0f) return;
        Rgb& p = At(x, y);
        p = Mix(p, color, std::min(alpha, 1.0f));
    }
    // A rounded rectangle darkened towards the colour, with soft edges.
    void Panel(float x0, float y0, float x1, float y1, float radius, Rgb color, float alpha) {
        // Visits the whole canvas, not just the rectangle, so every Panel call costs the same
        // 480,000 pixels.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // dx and dy measure how far the pixel lies outside the rectangle shrunk by radius.
                // The d derived from them is the signed distance to the rounded edge: negative
                // inside, zero on it.
                float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
                float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
                float d = std::sqrt(dx * dx + dy * dy) - radius;
                // Full alpha from 1.5 pixels inside the edge and none from 1.5 outside, a 3-pixel
                // soft border.
                Blend(x, y, color, alpha * (1.0f - Smooth(-1.5f, 1.5f, d)));
                // A thin bright rim.
                if (std::fabs(d + 2.0f) < 1.0f) Blend(x, y, Rgb{0.9f, 0.75f, 0.4f}, 0.35f * alpha);
            }
        }
    }

    // Square picture of the given side, bilinear from the canvas.
    ArgbImage Resample(uint32_t side) const {
        ArgbImage image(side, side);
        for (uint32_t y = 0; y < side; ++y) {
            // Maps texel centres to canvas centres. With side 1024, row 0 samples fy = 0.5 * 600 /
            // 1024 - 0.5 ≈ -0.21, which clamps to canvas row 0 with weight 0.
            float fy = (static_cast<float>(y) + 0.5f) * kHeight / side - 0.5f;
            int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, kHeight - 1);
            // The neighbour is clamped so the last row and column blend with themselves and never
            // read past the end.
            int y1 = std::min(y0 + 1, kHeight - 1);
            float ty = std::clamp(fy - static_cast<float>(y0), 0.0f, 1.0f);
            for (uint32_t x = 0; x < side; ++x) {
                float fx = (static_cast<float>(x) + 0.5f) * kWidth / side - 0.5f;
                int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, kWidth - 1);
                int x1 = std::min(x0 + 1, kWidth - 1);
                float tx = std::clamp(fx - static_cast<float>(x0), 0.0f, 1.0f);
                Rgb top = Mix(pixels_[static_cast<size_t>(y0) * kWidth + x0],
                              pixels_[static_cast<size_t>(y0) * kWidth + x1], tx);
                Rgb bottom = Mix(pixels_[static_cast<size_t>(y1) * kWidth + x0],
                                 pixels_[static_cast<size_t>(y1) * kWidth + x1], tx);
                Rgb c = Mix(top, bottom, ty);
                auto byte = [](float v) {
                    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                };
                // Alpha is always 255: every picture is opaque.
                image.At(x, y) = 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
            }
        }
        return image;
    }

private:
    std::vector<Rgb> pixels_;
};

// Night sky fading into a warm horizon, stars above, a setting sun of the radius (none at 0)
// and two ranges of hills below.
void PaintDusk(Canvas& canvas, float horizonY, float glowX, float sunRadius = 0.0f) {
    const Rgb zenith{0.02f, 0.03f, 0.09f};
    const Rgb middle{0.10f, 0.12f, 0.30f};
    const Rgb glow{0.95f, 0.50f, 0.18f};
    for (int y = 0; y < kHeight; ++y) {
        float fy = static_cast<float>(y);
        // v is 0 at the top, 1 on the horizon line and above 1 below it. The zenith-to-middle
        // gradient is complete by v 0.8.
        float v = fy / horizonY;
        for (int x = 0; x < kWidth; ++x) {
            float fx = static_cast<float>(x);
            Rgb sky = Mix(zenith, middle, Smooth(0.0f, 0.8f, v));
            // The warm glow rises from v 0.45 to the horizon and falls off around glowX as a
            // Gaussian, down to 1/e at 420 pixels either side.
            float warm = Smooth(0.45f, 1.0f, v) * std::exp(-std::pow((fx - glowX) / 420.0f, 2.0f));
            sky = Mix(sky, glow, 0.85f * warm);
            // Stars: sparse, brighter high up.
            if (Hash(x, y) > 0.9975f && v < 0.7f)
                sky = Mix(sky, Rgb{1.0f, 1.0f, 0.95f}, 0.5f + 0.5f * Hash(y, x));
            if (sunRadius > 0.0f) {
                // The sun's centre sits 15 pixels above the horizon at glowX. Its edge softens
                // from radius - 3 to radius + 1, and it is skipped entirely when sunRadius is 0.
                float d = std::hypot(fx - glowX, fy - (horizonY - 15.0f));
                sky = Mix(sky, Rgb{1.0f, 0.74f, 0.32f},
                          0.92f * (1.0f - Smooth(sunRadius - 3.0f, sunRadius + 1.0f, d)));
            }
            // Two sine-sum ridgelines, the far one around 40 pixels above the horizon and the near
            // one around 10 below. Each darkens everything under it with a 1.5-pixel soft top, and
            // the near one is applied last, over the far one.
            float far =
                horizonY - 40.0f - 22.0f * std::sin(fx * 0.011f + 0.7f) - 12.0f * std::sin(fx * 0.029f);
            float near =
                horizonY + 10.0f - 30.0f * std::sin(fx * 0.007f + 2.0f) - 9.0f * std::sin(fx * 0.041f + 1.0f);
            if (fy > far) sky = Mix(sky, Rgb{0.10f, 0.08f, 0.16f}, Smooth(far, far + 1.5f, fy) * 0.9f);
            if (fy > near) sky = Mix(sky, Rgb{0.03f, 0.03f, 0.06f}, Smooth(near, near + 1.5f, fy));
            canvas.At(x, y) = sky;
        }
    }
}

// A side view of a helicopter in black at (x, y), length about 120 pixels times scale.
void PaintChopper(Canvas& canvas, float cx, float cy, float scale, float tilt) {
    const Rgb dark{0.01f, 0.01f, 0.02f};
    float ca = std::cos(tilt), sa = std::sin(tilt);
    // Scans ±90 by ±60 model units around the centre, enough for the rotor's ±78 and the fin's -84
    // at the small tilts used here.
    for (int y = static_cast<int>(cy - 60 * scale); y < cy + 60 * scale; ++y) {
        for (int x = static_cast<int>(cx - 90 * scale); x < cx + 90 * scale; ++x) {
            // Offsets are divided by scale and turned by tilt into the model's frame, so the shape
            // tests work in unscaled units. At scale 0.55, the 34-unit half-length body draws
            // about 19 pixels.
            float dx = (static_cast<float>(x) - cx) / scale, dy = (static_cast<float>(y) - cy) / scale;
            float lx = dx * ca + dy * sa, ly = -dx * sa + dy * ca;
            bool body = (lx * lx) / (34.0f * 34.0f) + (ly * ly) / (15.0f * 15.0f) < 1.0f;
            bool boom = lx < -20.0f && lx > -80.0f && std::fabs(ly + 3.0f + (lx + 20.0f) * 0.06f) < 3.5f;
            bool fin = lx < -72.0f && lx > -84.0f && ly < -2.0f && ly > -20.0f + (lx + 84.0f) * 0.4f;
            bool mast = std::fabs(lx) < 3.0f && ly < -12.0f && ly > -20.0f;
            bool rotor = ly > -22.0f && ly < -19.5f && std::fabs(lx) < 78.0f;
            bool skid =
                (ly > 21.0f && ly < 23.5f && lx > -28.0f && lx < 30.0f) ||
                ((std::fabs(lx - 15.0f) < 1.5f || std::fabs(lx + 15.0f) < 1.5f) && ly > 12.0f && ly < 22.0f);
            // Solid parts are fully dark, and the rotor alone is 55%, so it reads as a blur.
            float a = (body || boom || fin || mast || skid) ? 1.0f : rotor ? 0.55f : 0.0f;
            canvas.Blend(x, y, dark, a);
        }
    }
}

// One line of lettering: rasterised white on black, then laid on with a drop shadow.
class Lettering {
public:
    Lettering(int32_t pixels, bool bold, const char* face)
        : font_(plat::font::CreateFont(-pixels, bold ? plat::font::kWeightBold : plat::font::kWeightNormal,
                                       face)) {}
    // A null font is tolerated only up to here. Fonts::Ok is checked before any lettering is
    // drawn.
    bool Ok() const { return font_ != nullptr; }

    int32_t Width(const std::string& text) const {
        int32_t width = 0;
        // Sum of per-character advances. Bytes are read as unsigned, so characters above 127 index
        // as 128..255.
        for (unsigned char c : text) width += font_->Extent(c).cx;
        return width;
    }
    // The line centred on x with its top at y.
    void Centred(Canvas& canvas, const std::string& text, float x, int32_t y, Rgb color) const {
        // Integer halving drops the odd pixel, so lines of odd width sit one pixel further left
        // than exact centring would place them.
        Draw(canvas, text, static_cast<int32_t>(x) - Width(text) / 2, y, color);
    }
    void Draw(Canvas& canvas, const std::string& text, int32_t left, int32_t top, Rgb color) const {
        // At least 1 pixel wide, so an empty string still gets a valid block. The height is that
        // of 'A' for every line.
        int32_t width = std::max(Width(text), 1);
        int32_t height = font_->Extent('A').cy;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
        plat::font::PixelBlock block{pixels.data(), width, height};
        int32_t x = 0;
        for (unsigned char c : text) {
            // Glyphs go side by side at the same advances Width summed, so the line fills the
            // block exactly.
            font_->DrawOpaque(c, x, 0, block);
            x += font_->Extent(c).cx;
        }
        // First pass draws the shadow 2 pixels right and down at 70% of the coverage. Second pass
        // draws the text in its colour on top, so the shadow never covers the glyphs.
        for (int pass = 0; pass < 2; ++pass) {
            int32_t shift = pass == 0 ? 2 : 0;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t px = 0; px < width; ++px) {
                    float coverage =
                        static_cast<float>(pixels[static_cast<size_t>(y) * width + px] & 0xFF) / 255.0f;
                    if (pass == 0) {
                        canvas.Blend(left + px + shift, top + y + shift, Rgb{0.0f, 0.0f, 0.0f},
                                     0.7f * coverage);
                    } else {
                        canvas.Blend(left + px, top + y, color, coverage);
                    }
                }
            }
        }
    }

private:
    std::unique_ptr<plat::font::RasterFont> font_;
};

const Rgb kGold{1.0f, 0.80f, 0.36f};
const Rgb kPale{0.92f, 0.93f, 1.0f};
const Rgb kSoft{0.70f, 0.74f, 0.86f};

// Created once in MakeDemoScreenTextures and shared by all three pictures.
struct Fonts {
    Lettering title{54, true, "DejaVu Serif"};
    Lettering heading{21, true, "DejaVu Sans"};
    Lettering body{17, false, "DejaVu Sans"};
    bool Ok() const { return title.Ok() && heading.Ok() && body.Ok(); }
};

ArgbImage PaintCredits(const Fonts& fonts) {
    Canvas canvas;
    PaintDusk(canvas, 520.0f, 620.0f);
    PaintChopper(canvas, 660.0f, 470.0f, 0.55f, -0.12f);
    canvas.Panel(130.0f, 40.0f, 670.0f, 560.0f, 18.0f, Rgb{0.02f, 0.02f, 0.05f}, 0.62f);
    fonts.title.Centred(canvas, "ROTORWATCH", 400.0f, 58, kGold);
    fonts.body.Centred(canvas, "Credits", 400.0f, 126, kSoft);

    struct Section {
        const char* heading;
        std::vector<const char*> lines;
    };
    const Section sections[] = {
        {"Founding engineers",
         {"The Rotorwatch team: engine, flight, weapons,", "world, sound, menus and tools"}},
        {"Engine", {"zvEngine"}},
        {"Built with",
         {"Expat  -  XML parsing", "ODE, the Open Dynamics Engine  -  collision",
          "libvorbis and libogg  -  music and sound", "SDL2  -  window, input and audio",
          "FreeType  -  lettering"}},
        {"Thanks for playing", {}},
    };
    // Sections stack from y 170: 30 pixels after each heading, 24 per line and 14 between
    // sections. With the four sections here, the last heading lands at y 494, inside the panel
    // that ends at 560.
    int32_t y = 170;
    for (const Section& section : sections) {
        fonts.heading.Centred(canvas, section.heading, 400.0f, y, kGold);
        y += 30;
        for (const char* line : section.lines) {
            fonts.body.Centred(canvas, line, 400.0f, y, kPale);
            y += 24;
        }
        y += 14;
    }
    return canvas.Resample(1024);
}

// The game draws its table over the panel: headers at y 100, rows from 125 every 20 pixels,
// columns from x 50 to past 700.
ArgbImage PaintHighScores(const Fonts& fonts) {
    Canvas canvas;
    PaintDusk(canvas, 590.0f, 200.0f);
    canvas.Panel(30.0f, 88.0f, 790.0f, 540.0f, 14.0f, Rgb{0.02f, 0.02f, 0.06f}, 0.72f);
    // A faint band under the header line.
    for (int y = 96; y < 120; ++y) {
        // At 10% the band only tints the panel. It runs 6 pixels in from each side of the panel,
        // 36..784 against 30..790.
        for (int x = 36; x < 784; ++x) canvas.Blend(x, y, Rgb{0.9f, 0.7f, 0.3f}, 0.10f);
    }
    fonts.title.Centred(canvas, "HIGH SCORES", 400.0f, 14, kGold);
    fonts.body.Centred(canvas, "Enter or Esc to go on", 400.0f, 556, kSoft);
    return canvas.Resample(1024);
}

ArgbImage PaintClosing(const Fonts& fonts) {
    Canvas canvas;
    // Horizon at 470 with a sun of radius 95 at x 400, behind the larger chopper, which is centred
    // on the same x.
    PaintDusk(canvas, 470.0f, 400.0f, 95.0f);
    PaintChopper(canvas, 400.0f, 400.0f, 0.9f, 0.08f);
    PaintChopper(canvas, 560.0f, 300.0f, 0.45f, 0.10f);
    fonts.title.Centred(canvas, "ROTORWATCH", 400.0f, 80, kGold);
    fonts.heading.Centred(canvas, "Thanks for flying", 400.0f, 150, kPale);
    fonts.body.Centred(canvas, "Press Enter or Esc to leave", 400.0f, 556, kSoft);
    return canvas.Resample(1024);
}

}  // namespace

bool MakeDemoScreenTextures(const std::filesystem::path& outDir, std::string* error) {
    Fonts fonts;
    // Checked before anything is painted, so a missing font leaves no pictures written.
    if (!fonts.Ok()) {
        *error = "no font to letter the screen pictures with";
        return false;
    }
    const std::filesystem::path menu = outDir / "Menu";
    auto write = [&](const char* name, const ArgbImage& image) {
        // The same 5 goes to WriteDemoPicture for all three pictures, and the error text is left
        // to it.
        return WriteDemoPicture(menu / name, image, 5, error);
    };
    // The && chain stops at the first failed write. Each picture is painted only when its turn
    // comes, so none after a failure is painted.
    return write("Credits.ZVT", PaintCredits(fonts)) && write("HighScores.ZVT", PaintHighScores(fonts)) &&
           write("Demo.ZVT", PaintClosing(fonts));
}

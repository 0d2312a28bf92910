#include "zvgen/DemoSinglePlayerTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zvgen/MaskWriter.h"

namespace {

struct Rgb {
    float r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& c, float s) {
    return Rgb{c.r * s, c.g * s, c.b * s};
}

uint32_t Pack(const Rgb& c, float a) {
    auto byte = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return (byte(a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Signed distance to the pilot's rounded panel of the mask (negative inside).
float PanelDistance(float x, float y, int pilot) {
    float dx = std::fabs(x - kPilotCentreX[pilot]) - kPilotHalfWidth;
    float dy = std::fabs(y - kPilotCentreY) - kPilotHalfHeight;
    float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
    return outside + std::min(std::max(dx, dy), 0.0f) - kPilotCornerRadius;
}

// Inside the ellipse: the normalised radius (below 1 inside).
float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    float u = (x - cx) / rx;
    float v = (y - cy) / ry;
    return std::sqrt(u * u + v * v);
}

// Light on a dome of the ellipse from the upper left: 0.35 ... 1.
float DomeShade(float x, float y, float cx, float cy, float rx, float ry) {
    float u = (x - cx) / rx;
    float v = (y - cy) / ry;
    float z = std::sqrt(std::max(0.0f, 1.0f - u * u - v * v));
    float light = -0.45f * u - 0.55f * v + 0.7f * z;
    return 0.35f + 0.65f * std::clamp(light, 0.0f, 1.0f);
}

struct PilotLook {
    Rgb helmet;
    Rgb suit;
    Rgb visor;
    Rgb glow;
};

const PilotLook kLooks[2] = {
    {{0.92f, 0.36f, 0.16f}, {0.34f, 0.38f, 0.20f}, {0.95f, 0.70f, 0.25f}, {1.0f, 0.55f, 0.22f}},
    {{0.20f, 0.62f, 0.95f}, {0.22f, 0.26f, 0.36f}, {0.45f, 0.95f, 0.90f}, {0.30f, 0.70f, 1.0f}},
};

// One pixel of the portrait at (px, py) relative to the panel's centre; alpha 0 where empty.
Rgb PaintPilot(float px, float py, const PilotLook& look, float* alpha) {
    // The panel's own light: a glow behind the head falling off towards the edges.
    float halo =
        std::exp(-((px * px) / (140.0f * 140.0f) + ((py + 70.0f) * (py + 70.0f)) / (170.0f * 170.0f)));
    Rgb colour = Scale(look.glow, 0.08f + 0.32f * halo);
    // Scan lines, faint.
    colour = Scale(colour, 0.85f + 0.15f * std::sin(py * 1.3f));
    *alpha = 1.0f;

    // Shoulders and chest of the flight suit, with a collar and a badge.
    float torso = Ellipse(px, py, 0.0f, 175.0f, 135.0f, 110.0f);
    if (torso < 1.0f) {
        Rgb suit = Scale(look.suit, DomeShade(px, py, 0.0f, 175.0f, 135.0f, 110.0f) * 1.3f);
        // Seams down the chest.
        if (std::fabs(std::fabs(px) - 38.0f) < 2.0f && py > 90.0f) suit = Scale(suit, 0.6f);
        float badge = Ellipse(px, py, 58.0f, 128.0f, 14.0f, 14.0f);
        if (badge < 1.0f) suit = Mix(look.helmet, Rgb{1.0f, 1.0f, 1.0f}, 0.3f * (1.0f - badge));
        // The collar: a V opening at the neck.
        if (py < 110.0f && std::fabs(px) < (110.0f - py) * 0.5f + 6.0f && py > 58.0f)
            suit = Scale(look.suit, 0.45f);
        colour = Mix(colour, suit, Smooth(1.0f, 0.97f, torso));
    }
    // The neck.
    if (std::fabs(px) < 30.0f && py > 0.0f && py < 75.0f) {
        float side = 1.0f - std::fabs(px) / 30.0f;
        colour = Mix(colour, Scale(Rgb{0.55f, 0.42f, 0.36f}, 0.55f + 0.45f * side), 1.0f);
    }
    // The helmet, a lit dome with a stripe over its crown.
    const float hx = 0.0f, hy = -55.0f, hrx = 78.0f, hry = 86.0f;
    float helmet = Ellipse(px, py, hx, hy, hrx, hry);
    if (helmet < 1.0f) {
        float shade = DomeShade(px, py, hx, hy, hrx, hry);
        Rgb shell = Scale(look.helmet, shade);
        if (std::fabs(px + 8.0f * (py - hy) / hry) < 9.0f && py < hy - 10.0f)
            shell = Mix(shell, Rgb{1, 1, 1}, 0.55f);
        // Specular spot.
        float spot = Ellipse(px, py, hx - 30.0f, hy - 45.0f, 22.0f, 14.0f);
        if (spot < 1.0f) shell = Mix(shell, Rgb{1, 1, 1}, 0.7f * (1.0f - spot));
        // Rim light on the edge away from the light.
        shell = Mix(shell, look.glow, Smooth(0.85f, 1.0f, helmet) * 0.6f);
        colour = Mix(colour, shell, Smooth(1.0f, 0.97f, helmet));

        // The visor: a dark glossy band with the sky reflected in a streak.
        float visor = Ellipse(px, py, 0.0f, hy + 18.0f, 66.0f, 30.0f);
        if (visor < 1.0f && py > hy - 8.0f) {
            float streak = std::exp(-std::pow((px * 0.6f + (py - hy - 18.0f) * 1.4f + 10.0f) / 9.0f, 2.0f));
            Rgb glass =
                Mix(Scale(look.visor, 0.12f + 0.25f * (py - hy + 8.0f) / 60.0f), look.visor, streak * 0.9f);
            colour = Mix(colour, glass, Smooth(1.0f, 0.95f, visor));
        }
        // The ear cup.
        float ear = Ellipse(px, py, -hrx + 8.0f, hy + 22.0f, 16.0f, 24.0f);
        if (ear < 1.0f) colour = Scale(look.suit, 0.7f + 0.3f * (1.0f - ear));
    }
    // The microphone boom from the ear cup towards the mouth.
    float t = std::clamp((px + 70.0f) / 55.0f, 0.0f, 1.0f);
    float boomY = hy + 40.0f + 20.0f * t;
    if (px > -70.0f && px < -12.0f && std::fabs(py - boomY) < 2.5f) colour = Rgb{0.1f, 0.1f, 0.1f};
    if (Ellipse(px, py, -12.0f, hy + 60.0f, 7.0f, 6.0f) < 1.0f) colour = Rgb{0.15f, 0.15f, 0.15f};
    return colour;
}

}  // namespace

ArgbImage PaintPilotPortrait(int pilot) {
    ArgbImage image(1024, 512, 0x00000000u);
    const PilotLook& look = kLooks[pilot];
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            float fx = static_cast<float>(x) + 0.5f;
            float fy = static_cast<float>(y) + 0.5f;
            float edge = PanelDistance(fx, fy, pilot);
            if (edge > 0.0f) continue;
            float alpha = 0.0f;
            Rgb colour = PaintPilot(fx - kPilotCentreX[pilot], fy - kPilotCentreY, look, &alpha);
            // A bright frame just inside the panel's edge.
            colour = Mix(colour, look.glow, Smooth(-4.0f, -1.0f, edge) * 0.8f);
            // Fade out towards the bottom of the panel.
            float bottom = Smooth(kPilotCentreY + kPilotHalfHeight + kPilotCornerRadius,
                                  kPilotCentreY + kPilotHalfHeight - 60.0f, fy);
            image.At(x, y) = Pack(Scale(colour, 0.35f + 0.65f * bottom), alpha);
        }
    }
    return image;
}

// Night sky over a dark sea, two dim frames where the pilots appear and a title band.
// 512 x 512, stretched over 800 x 600.
ArgbImage PaintSinglePlayerBackground() {
    const uint32_t size = 512;
    ArgbImage image(size, size);
    const float sx = 800.0f / size;
    const float sy = 600.0f / size;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float fx = (static_cast<float>(x) + 0.5f) * sx;
            float fy = (static_cast<float>(y) + 0.5f) * sy;
            float v = fy / 600.0f;
            Rgb colour = Mix(Rgb{0.02f, 0.03f, 0.08f}, Rgb{0.10f, 0.12f, 0.22f}, Smooth(0.0f, 0.8f, v));
            // Horizon glow and the sea below it.
            colour =
                Mix(colour, Rgb{0.35f, 0.18f, 0.12f}, std::exp(-std::pow((v - 0.78f) / 0.05f, 2.0f)) * 0.6f);
            if (v > 0.8f) {
                float ripple = 0.5f + 0.5f * std::sin(fx * 0.05f + std::sin(fy * 0.3f) * 2.0f);
                colour = Mix(Rgb{0.03f, 0.05f, 0.09f}, Rgb{0.10f, 0.10f, 0.14f},
                             ripple * (1.0f - (v - 0.8f) * 3.0f));
            }
            // A few stars.
            uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
            if (v < 0.6f && hash % 397u == 0u) colour = Mix(colour, Rgb{0.9f, 0.9f, 1.0f}, 0.8f);
            // Title band at the top.
            if (fy > 30.0f && fy < 80.0f) {
                colour = Mix(colour, Rgb{0.05f, 0.05f, 0.06f}, 0.7f);
                if (std::fabs(fy - 78.0f) < 1.5f) colour = Rgb{0.8f, 0.55f, 0.2f};
            }
            // The two pilot frames: a dark inset with a thin bright edge in each pilot's light.
            for (int pilot = 0; pilot < 2; ++pilot) {
                float edge = PanelDistance(fx, fy, pilot);
                if (edge < 0.0f) colour = Scale(colour, 0.35f);
                float line = std::exp(-std::pow((edge - 3.0f) / 1.5f, 2.0f));
                colour = Mix(colour, kLooks[pilot].glow, line * 0.7f);
            }
            image.At(x, y) = Pack(colour, 1.0f);
        }
    }
    return image;
}

// A dark screen with a rotor's blur in the middle and a bar of lights below it.
ArgbImage PaintLoadingScreen() {
    const uint32_t size = 512;
    ArgbImage image(size, size);
    const float c = size / 2.0f;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float dx = static_cast<float>(x) + 0.5f - c;
            float dy = static_cast<float>(y) + 0.5f - c + 30.0f;
            float r = std::hypot(dx, dy);
            float a = std::atan2(dy, dx);
            Rgb colour = Mix(Rgb{0.01f, 0.02f, 0.04f}, Rgb{0.06f, 0.09f, 0.14f}, std::exp(-r / 220.0f));
            // Four blades, smeared by the motion.
            float blades = std::pow(0.5f + 0.5f * std::cos(4.0f * a), 6.0f);
            float disc = Smooth(150.0f, 140.0f, r) * Smooth(12.0f, 20.0f, r);
            colour = Mix(colour, Rgb{0.55f, 0.62f, 0.70f}, blades * disc * 0.45f);
            // Tip ring and hub.
            colour =
                Mix(colour, Rgb{0.9f, 0.6f, 0.25f}, std::exp(-std::pow((r - 146.0f) / 2.0f, 2.0f)) * 0.8f);
            if (r < 12.0f) colour = Rgb{0.75f, 0.75f, 0.8f};
            // The bar of lights.
            float by = static_cast<float>(y) + 0.5f - 420.0f;
            float bx = static_cast<float>(x) + 0.5f;
            if (std::fabs(by) < 6.0f && bx > 96.0f && bx < 416.0f) {
                float cell = std::fmod(bx - 96.0f, 20.0f);
                float lit = 1.0f - (bx - 96.0f) / 320.0f;
                if (cell > 3.0f && cell < 17.0f)
                    colour = Mix(Rgb{0.1f, 0.1f, 0.1f}, Rgb{1.0f, 0.65f, 0.2f}, lit);
            }
            image.At(x, y) = Pack(colour, 1.0f);
        }
    }
    return image;
}

bool MakeDemoSinglePlayerTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path menu = outDir / "Menu";
    auto write = [&](const std::string& name, const ArgbImage& image) {
        return WriteDemoPicture(menu / name, image, 0, error);
    };
    return write("SP.ZVT", PaintSinglePlayerBackground()) &&
           write("sidechick1b.zvt", PaintPilotPortrait(0)) &&
           write("sidechick2b.zvt", PaintPilotPortrait(1)) && write("Loading.ZVT", PaintLoadingScreen());
}

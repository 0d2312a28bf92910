#include "zvgen/DemoMenuTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265f;

uint32_t Pack(float r, float g, float b, float a) {
    auto byte = [](float c) {
        return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A hue (0 ... 1) at full saturation and value.
void Hue(float h, float rgb[3]) {
    for (int k = 0; k < 3; ++k) {
        float x = std::fmod(h * 6.0f + 4.0f - 2.0f * static_cast<float>(k) + 6.0f, 6.0f);
        rgb[k] = std::clamp(std::fabs(x - 3.0f) - 1.0f, 0.0f, 1.0f);
    }
}

// A smooth value noise in [0, 1] from a few sines (no state, the same picture on every run).
float Waves(float x, float y) {
    return 0.5f + 0.18f * std::sin(x * 0.021f + 1.3f) * std::cos(y * 0.017f) +
           0.12f * std::sin((x + y) * 0.043f) + 0.06f * std::sin(x * 0.11f - y * 0.07f);
}

// Hills along the bottom: the height above the picture's bottom at x, in pixels of a 512 picture.
float Ridge(float x) {
    return 70.0f + 28.0f * std::sin(x * 0.013f) + 16.0f * std::sin(x * 0.031f + 2.0f) +
           7.0f * std::sin(x * 0.09f);
}

}  // namespace

// Dusk over hills, a dark band behind the item list on the left and a framed window on the
// right where the item pictures show through (alpha 0 there). 512 x 512, stretched over 800 x 600.
ArgbImage PaintMenuBackground() {
    const uint32_t size = 512;
    ArgbImage image(size, size);
    // The picture window: (486, 175) to (742, 431) on the 800 x 600 screen.
    const float sx = size / 800.0f;
    const float sy = size / 600.0f;
    const float wx0 = 486.0f * sx, wx1 = 742.0f * sx, wy0 = 175.0f * sy, wy1 = 431.0f * sy;
    for (uint32_t y = 0; y < size; ++y) {
        float v = static_cast<float>(y) / (size - 1);
        for (uint32_t x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / (size - 1);
            float fx = static_cast<float>(x);
            float fy = static_cast<float>(y);
            // Sky: deep blue above, orange glow near the horizon.
            float horizon = Smooth(0.35f, 0.85f, v);
            float r = 0.04f + 0.55f * horizon * horizon;
            float g = 0.06f + 0.25f * horizon * horizon;
            float b = 0.16f + 0.10f * horizon;
            float cloud = Smooth(0.55f, 0.8f, Waves(fx * 1.5f, fy * 4.0f)) * (1.0f - horizon) * 0.25f;
            r += cloud * 0.6f;
            g += cloud * 0.6f;
            b += cloud * 0.8f;
            // Hills in silhouette.
            if (static_cast<float>(size) - fy < Ridge(fx)) {
                r = 0.03f;
                g = 0.035f;
                b = 0.05f;
            }
            // The item list's band on the left.
            float band = Smooth(0.48f, 0.40f, u) * Smooth(0.22f, 0.30f, v) * Smooth(0.86f, 0.78f, v);
            r = r * (1.0f - 0.6f * band);
            g = g * (1.0f - 0.6f * band);
            b = b * (1.0f - 0.6f * band) + 0.05f * band;
            float alpha = 1.0f;
            // The frame and the clear window of the item pictures.
            bool inWindow = fx >= wx0 && fx < wx1 && fy >= wy0 && fy < wy1;
            float edge = std::min(std::min(std::fabs(fx - wx0), std::fabs(fx - wx1)),
                                  std::min(std::fabs(fy - wy0), std::fabs(fy - wy1)));
            bool nearFrame = fx >= wx0 - 4 && fx < wx1 + 4 && fy >= wy0 - 4 && fy < wy1 + 4;
            if (nearFrame && edge < 3.0f) {
                r = 0.75f;
                g = 0.8f;
                b = 0.9f;
            } else if (inWindow) {
                alpha = 0.0f;
            }
            image.At(x, y) = Pack(r, g, b, alpha);
        }
    }
    return image;
}

// Soft slanted light shafts, drawn additively and drifting across the screen.
ArgbImage PaintMenuEffect() {
    const uint32_t width = 512;
    const uint32_t height = 512;
    ArgbImage image(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float u = static_cast<float>(x) / width;
            float v = static_cast<float>(y) / height;
            float slant = u + 0.35f * v;
            float shafts = 0.5f + 0.5f * std::sin(slant * 2.0f * kPi * 3.0f);
            shafts = std::pow(shafts, 6.0f);
            float fade = std::sin(u * kPi) * (0.6f + 0.4f * v);
            float light = 0.22f * shafts * fade;
            image.At(x, y) = Pack(light * 0.8f, light * 0.9f, light, 1.0f);
        }
    }
    return image;
}

// A round emblem on a glowing field in the item's hue: rotor blades for the flying items, rings
// for the others; 256 x 256.
ArgbImage PaintMenuItemImage(int menu, int item) {
    const uint32_t size = 256;
    ArgbImage image(size, size);
    float rgb[3];
    Hue(std::fmod(0.55f + 0.13f * static_cast<float>(item) + 0.31f * static_cast<float>(menu - 1), 1.0f),
        rgb);
    int blades = 2 + (item + menu) % 4;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float dx = (static_cast<float>(x) - 128.0f) / 128.0f;
            float dy = (static_cast<float>(y) - 128.0f) / 128.0f;
            float radius = std::hypot(dx, dy);
            float angle = std::atan2(dy, dx);
            float field = 0.25f + 0.35f * (1.0f - std::min(radius, 1.0f));
            float ring = Smooth(0.06f, 0.0f, std::fabs(radius - 0.78f));
            float blade = Smooth(0.75f, 0.95f, std::cos(static_cast<float>(blades) * angle + radius * 1.5f)) *
                          Smooth(0.72f, 0.6f, radius);
            float hub = Smooth(0.14f, 0.1f, radius);
            float shine = std::max({ring, blade * 0.9f, hub});
            float r = rgb[0] * field + shine * (0.5f + 0.5f * rgb[0]);
            float g = rgb[1] * field + shine * (0.5f + 0.5f * rgb[1]);
            float b = rgb[2] * field + shine * (0.5f + 0.5f * rgb[2]);
            float scan = (y % 3 == 0) ? 0.9f : 1.0f;
            image.At(x, y) = Pack(r * scan, g * scan, b * scan, 1.0f);
        }
    }
    return image;
}

ArgbImage PaintScreenBackground(float hue) {
    const uint32_t size = 512;
    ArgbImage image(size, size);
    float rgb[3];
    Hue(hue, rgb);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / (size - 1);
            float v = static_cast<float>(y) / (size - 1);
            float base = 0.08f + 0.10f * (1.0f - v);
            float grid = (x % 32 == 0 || y % 32 == 0) ? 0.05f : 0.0f;
            float glow = 0.18f * std::exp(-6.0f * ((u - 0.3f) * (u - 0.3f) + (v - 0.4f) * (v - 0.4f)));
            // A darker panel behind the widget rows: (120, 150) to (700, 500) on 800 x 600.
            float panel = (u > 0.15f && u < 0.875f && v > 0.25f && v < 0.83f) ? 0.55f : 1.0f;
            float r = (base + grid + glow * rgb[0]) * panel;
            float g = (base + grid + glow * rgb[1]) * panel;
            float b = (base * 1.4f + grid + glow * rgb[2]) * panel;
            image.At(x, y) = Pack(r, g, b, 1.0f);
        }
    }
    return image;
}

bool MakeDemoMenuTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path menu = outDir / "Menu";
    auto write = [&](const std::string& name, const ArgbImage& image) {
        return WriteDemoPicture(menu / name, image, 0, error);
    };
    if (!write("Menu.ZVT", PaintMenuBackground()) || !write("MenuEffect.ZVT", PaintMenuEffect()))
        return false;
    const int itemCounts[2] = {6, 4};
    for (int menuIndex = 1; menuIndex <= 2; ++menuIndex) {
        for (int item = 1; item <= itemCounts[menuIndex - 1]; ++item) {
            char name[64];
            std::snprintf(name, sizeof name, "menuimage_%d_%d.ZVT", menuIndex, item);
            if (!write(name, PaintMenuItemImage(menuIndex, item))) return false;
        }
    }
    return write("Video.ZVT", PaintScreenBackground(0.58f)) &&
           write("Audio.ZVT", PaintScreenBackground(0.08f)) &&
           write("Controls.ZVT", PaintScreenBackground(0.35f));
}

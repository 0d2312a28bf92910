#include "zvgen/DemoGuiTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

uint32_t Pack(float r, float g, float b, float a) {
    auto byte = [](float c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax;
    float dy = by - ay;
    float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Inside the triangle a, b, c (either winding).
bool InTriangle(float px, float py, const float a[2], const float b[2], const float c[2]) {
    auto side = [&](const float* p, const float* q) { return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]); };
    float s0 = side(a, b);
    float s1 = side(b, c);
    float s2 = side(c, a);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

}  // namespace

// A deep blue-grey glass panel: darker towards the bottom where the prompt sits, faint scan lines,
// and a bright rim along the bottom edge that the player sees as the panel slides.
ArgbImage PaintConsolePanel() {
    const uint32_t size = 256;
    ArgbImage image(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        float v = static_cast<float>(y) / (size - 1);
        float scan = (y % 4 == 0) ? 0.92f : 1.0f;
        float rim = Smooth(0.975f, 1.0f, v);
        for (uint32_t x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / (size - 1);
            float glow = 0.06f * std::exp(-8.0f * (u - 0.5f) * (u - 0.5f));
            float r = (0.05f + 0.04f * (1.0f - v) + glow) * scan;
            float g = (0.09f + 0.06f * (1.0f - v) + glow) * scan;
            float b = (0.16f + 0.10f * (1.0f - v) + glow * 1.5f) * scan;
            r += rim * 0.45f;
            g += rim * 0.65f;
            b += rim * 0.80f;
            image.At(x, y) = Pack(r, g, b, 0.86f + 0.14f * rim);
        }
    }
    return image;
}

// An arrow pointer with its tip at the top-left pixel: white with a dark outline, clear around it.
ArgbImage PaintMouseCursor() {
    const uint32_t size = 32;
    ArgbImage image(size, size, 0x00000000u);
    const float tip[2] = {0.5f, 0.5f};
    const float left[2] = {0.5f, 19.0f};
    const float right[2] = {13.5f, 13.5f};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float px = static_cast<float>(x) + 0.5f;
            float py = static_cast<float>(y) + 0.5f;
            // The arrow head and its tail.
            bool head = InTriangle(px, py, tip, left, right);
            bool tail = SegmentDistance(px, py, 5.0f, 12.0f, 10.0f, 22.0f) < 2.0f;
            float edge = std::min({SegmentDistance(px, py, tip[0], tip[1], left[0], left[1]),
                                   SegmentDistance(px, py, tip[0], tip[1], right[0], right[1]),
                                   SegmentDistance(px, py, left[0], left[1], 5.0f, 12.0f),
                                   SegmentDistance(px, py, right[0], right[1], 10.0f, 12.5f)});
            if (head || tail) {
                bool outline = (head && edge < 1.2f) || (tail && !head &&
                               SegmentDistance(px, py, 5.0f, 12.0f, 10.0f, 22.0f) > 1.0f);
                image.At(x, y) = outline ? Pack(0.05f, 0.05f, 0.08f, 1.0f) : Pack(1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
    }
    return image;
}

// A rounded bar that runs from a cool teal on the left to a warm amber on the right, lit from
// above; the slider shows the part of it up to its value.
ArgbImage PaintSliderBar() {
    const uint32_t width = 256;
    const uint32_t height = 16;
    ArgbImage image(width, height, 0x00000000u);
    const float radius = 7.0f;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float px = static_cast<float>(x) + 0.5f;
            float py = static_cast<float>(y) + 0.5f;
            float cx = std::clamp(px, 1.0f + radius, width - 1.0f - radius);
            float d = std::hypot(px - cx, py - height * 0.5f);
            float coverage = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            float u = px / width;
            float light = 1.0f - 0.45f * (py / height);
            float r = (0.10f + 0.85f * u) * light;
            float g = (0.65f - 0.05f * u) * light;
            float b = (0.70f - 0.60f * u) * light;
            float shine = 0.35f * Smooth(0.45f, 0.0f, py / height);
            image.At(x, y) = Pack(r + shine, g + shine, b + shine, coverage);
        }
    }
    return image;
}

bool MakeDemoGuiTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path menu = outDir / "Menu";
    std::error_code ignored;
    std::filesystem::create_directories(menu, ignored);
    struct Picture {
        const char* name;
        ArgbImage image;
    };
    const Picture pictures[] = {
        {"Console.ZVT", PaintConsolePanel()},
        {"Mouse.ZVT", PaintMouseCursor()},
        {"Slider.ZVT", PaintSliderBar()},
    };
    for (const Picture& picture : pictures) {
        std::filesystem::path path = menu / picture.name;
        // A8R8G8B8 without mipmaps: drawn 1:1 or stretched by the sprite renderer.
        if (!WriteZvtImage(SharedName(path.string().c_str()), picture.image, 0, false)) {
            *error = "cannot write " + path.string();
            return false;
        }
        std::printf("zvgen: wrote %s\n", path.string().c_str());
    }
    return true;
}

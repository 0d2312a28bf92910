#include "zvgen/DemoHudTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <system_error>

#include "zvgen/ZvtWriter.h"

namespace {

constexpr uint8_t kArgb = 0;
constexpr float kPi = 3.14159265f;

float Clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

uint32_t Pack(float r, float g, float b, float a) {
    auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

ArgbImage Paint(uint32_t w, uint32_t h, const std::function<uint32_t(float x, float y)>& texel) {
    ArgbImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) image.At(x, y) = texel(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return image;
}

// Distance inside a rounded rectangle of w × h from its nearest edge (negative outside).
float EdgeDistance(float x, float y, float w, float h, float corner) {
    const float dx = std::max(corner - x, x - (w - corner));
    const float dy = std::max(corner - y, y - (h - corner));
    if (dx > 0.0f && dy > 0.0f) return corner - std::sqrt(dx * dx + dy * dy);
    return std::min(std::min(x, w - x), std::min(y, h - y));
}

// A dark glass panel with a light two-pixel rim.
ArgbImage Panel(uint32_t w, uint32_t h) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    return Paint(w, h, [=](float x, float y) {
        const float d = EdgeDistance(x, y, fw, fh, 6.0f);
        if (d < 0.0f) return 0u;
        if (d < 2.0f) return Pack(0.75f, 0.9f, 0.8f, 0.95f);
        const float shade = 0.12f + 0.06f * (1.0f - y / fh);
        return Pack(shade, shade + 0.05f, shade + 0.03f, 0.6f);
    });
}

// A horizontal bar, brightest in its middle row; colour from left (a) to right (b).
ArgbImage Bar(uint32_t w, uint32_t h, const float a[3], const float b[3]) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    return Paint(w, h, [=](float x, float y) {
        if (x < 3.0f || x > fw - 3.0f || y < 3.0f || y > fh - 3.0f) return 0u;
        const float t = x / fw;
        const float glow = 0.7f + 0.3f * (1.0f - std::fabs(y / fh * 2.0f - 1.0f));
        return Pack((a[0] + (b[0] - a[0]) * t) * glow, (a[1] + (b[1] - a[1]) * t) * glow,
                    (a[2] + (b[2] - a[2]) * t) * glow, 0.95f);
    });
}

// A round marker of radius r in the colour, with a dark outline.
ArgbImage Marker(uint32_t size, float r, float g, float b) {
    const float c = static_cast<float>(size) * 0.5f;
    return Paint(size, size, [=](float x, float y) {
        const float d = std::hypot(x - c, y - c);
        if (d > c) return 0u;
        if (d > c - 1.5f) return Pack(0.0f, 0.0f, 0.0f, 0.9f);
        return Pack(r, g, b, 1.0f);
    });
}

}  // namespace

bool MakeDemoHudTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path textures = outDir / "Textures";
    std::error_code code;
    std::filesystem::create_directories(textures, code);

    constexpr uint32_t kRadar = 128;
    constexpr float kCentre = kRadar * 0.5f;
    // The frame: a bright ring, range rings and a cross, clear elsewhere so the map shows through.
    const ArgbImage radar = Paint(kRadar, kRadar, [](float x, float y) {
        const float d = std::hypot(x - kCentre, y - kCentre);
        if (d > kCentre) return 0u;
        if (d > kCentre - 4.0f) return Pack(0.7f, 0.85f, 0.75f, 1.0f);
        const bool ring = std::fabs(d - kCentre * 0.5f) < 0.6f || std::fabs(d - kCentre * 0.25f) < 0.6f;
        const bool cross = std::fabs(x - kCentre) < 0.6f || std::fabs(y - kCentre) < 0.6f;
        if (ring || cross) return Pack(0.3f, 1.0f, 0.4f, 0.45f);
        return 0u;
    });
    // The sweep: a wedge trailing behind the leading edge (straight up), fading over a quarter turn.
    const ArgbImage sweep = Paint(kRadar, kRadar, [](float x, float y) {
        const float dx = x - kCentre;
        const float dy = y - kCentre;
        const float d = std::hypot(dx, dy);
        if (d > kCentre - 4.0f) return 0u;
        // Angle from straight up, counted against the sweep's clockwise turn.
        float angle = std::atan2(-dx, -dy);
        if (angle < 0.0f) angle += 2.0f * kPi;
        const float trail = Clamp01(1.0f - angle / (kPi * 0.5f));
        return Pack(0.3f, 1.0f, 0.4f, 0.5f * trail * trail);
    });
    // The mask: a dark green disc under the frame.
    const ArgbImage mask = Paint(kRadar, kRadar, [](float x, float y) {
        const float d = std::hypot(x - kCentre, y - kCentre);
        if (d > kCentre - 1.0f) return 0u;
        return Pack(0.02f, 0.12f + 0.08f * (1.0f - d / kCentre), 0.05f, 0.7f);
    });
    // The missile view's frame: a rim around the 128 × 128 picture with corner brackets.
    const ArgbImage cam = Paint(128, 128, [](float x, float y) {
        const float edge = std::min(std::min(x, 128.0f - x), std::min(y, 128.0f - y));
        if (edge < 3.0f) return Pack(0.7f, 0.85f, 0.75f, 1.0f);
        const bool bracketX = std::fabs(x - 64.0f) > 44.0f && std::fabs(y - 64.0f) > 44.0f;
        if (edge < 6.0f && bracketX) return Pack(0.3f, 1.0f, 0.4f, 0.9f);
        const bool aim = (std::fabs(x - 64.0f) < 0.6f && std::fabs(y - 64.0f) < 8.0f) ||
                         (std::fabs(y - 64.0f) < 0.6f && std::fabs(x - 64.0f) < 8.0f);
        return aim ? Pack(0.3f, 1.0f, 0.4f, 0.8f) : 0u;
    });
    // The weapon panel: a rocket and a missile drawn left of where their counts go.
    ArgbImage weapons = Panel(112, 112);
    auto drawRocket = [&weapons](float top, float length, float r, float g, float b) {
        for (uint32_t y = static_cast<uint32_t>(top); y < static_cast<uint32_t>(top + 10.0f); ++y)
            for (uint32_t x = 10; x < static_cast<uint32_t>(10.0f + length); ++x) {
                const float fy = static_cast<float>(y) - top - 5.0f;
                const float fx = static_cast<float>(x) - 10.0f;
                const float half = fx > length - 8.0f ? 4.0f * (length - fx) / 8.0f : (fx < 4.0f ? 5.0f : 3.0f);
                if (std::fabs(fy) < half) weapons.At(x, y) = Pack(r * (1.0f - 0.3f * std::fabs(fy) / 4.0f), g, b, 1.0f);
            }
    };
    drawRocket(30.0f, 38.0f, 0.9f, 0.85f, 0.6f);
    drawRocket(91.0f, 40.0f, 0.75f, 0.8f, 0.9f);
    const ArgbImage score = Panel(200, 110);
    const ArgbImage energyHeat = Panel(124, 28);
    const float healthA[3] = {0.8f, 0.1f, 0.1f};
    const float healthB[3] = {0.2f, 0.9f, 0.3f};
    const float heatA[3] = {0.9f, 0.8f, 0.2f};
    const float heatB[3] = {1.0f, 0.25f, 0.05f};
    const ArgbImage health = Bar(60, 28, healthA, healthB);
    const ArgbImage gunHeat = Bar(60, 28, heatA, heatB);
    // The life icon: a small chopper seen from the side.
    const ArgbImage life = Paint(28, 16, [](float x, float y) {
        const bool rotor = y > 1.0f && y < 3.0f && x > 2.0f && x < 26.0f;
        const bool mast = x > 13.0f && x < 15.0f && y >= 3.0f && y < 6.0f;
        const bool body = std::hypot((x - 12.0f) / 8.0f, (y - 10.0f) / 4.5f) < 1.0f;
        const bool tail = x > 18.0f && x < 27.0f && y > 8.0f && y < 10.5f;
        return rotor || mast || body || tail ? Pack(0.85f, 0.95f, 0.85f, 1.0f) : 0u;
    });
    const ArgbImage target = Marker(12, 0.3f, 0.6f, 1.0f);
    const ArgbImage enemy = Marker(10, 1.0f, 0.25f, 0.2f);

    const struct {
        const char* name;
        const ArgbImage& image;
    } files[] = {{"HUD_Radar.ZVT", radar},       {"HUD_RadarSearch.ZVT", sweep}, {"MapMask.ZVT", mask},
                 {"HUD_Cam.ZVT", cam},           {"HUD_Weapons.ZVT", weapons},   {"HUD_Score.ZVT", score},
                 {"HUD_EnergyHeat.ZVT", energyHeat}, {"HUD_Health.ZVT", health}, {"HUD_GunHeat.ZVT", gunHeat},
                 {"HUD_Life.ZVT", life},         {"HUD_Target.ZVT", target},     {"HUD_Enemy.ZVT", enemy}};
    for (const auto& file : files) {
        const std::filesystem::path path = textures / file.name;
        // No mip levels: the HUD draws every texture at its own size.
        if (!WriteZvtImage(SharedName(path.string().c_str()), file.image, kArgb, false)) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    std::printf("zvgen: wrote the HUD textures\n");
    return true;
}

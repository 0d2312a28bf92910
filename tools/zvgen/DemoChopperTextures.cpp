#include "zvgen/DemoChopperTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "zvgen/DemoMeshes.h"
#include "zvgen/ZvtWriter.h"

namespace {

constexpr uint8_t kArgb = 0;
constexpr uint8_t kDxt5 = 10;

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// 1 inside an ellipse centred at (cx, cy) with radii (rx, ry), fading over `soft` at its rim.
float Ellipse(float u, float v, float cx, float cy, float rx, float ry, float soft) {
    const float d = std::sqrt(((u - cx) / rx) * ((u - cx) / rx) + ((v - cy) / ry) * ((v - cy) / ry));
    return 1.0f - Smooth(1.0f - soft, 1.0f + soft, d);
}

uint32_t Argb(float alpha, float grey) {
    const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    const auto g = static_cast<uint32_t>(std::clamp(grey, 0.0f, 1.0f) * 255.0f + 0.5f);
    return (a << 24) | (g << 16) | (g << 8) | g;
}

// The shadow's u runs across the chopper (x), v along it from the tail (v = 0) to the nose (v = 1):
// the decal lays texture v = 1 toward the chopper's front.
float ShadowCover(float u, float v) {
    const float body = Ellipse(u, v, 0.5f, 0.62f, 0.085f, 0.2f, 0.25f);
    const float boom = (1.0f - Smooth(0.018f, 0.03f, std::fabs(u - 0.5f))) * Smooth(0.08f, 0.12f, v) *
                       (1.0f - Smooth(0.5f, 0.55f, v));
    const float tailFin = Ellipse(u, v, 0.5f, 0.1f, 0.07f, 0.025f, 0.3f);
    const float wings = Ellipse(u, v, 0.5f, 0.58f, 0.2f, 0.03f, 0.3f);
    const float disc = Ellipse(u, v, 0.5f, 0.6f, 0.46f, 0.46f, 0.06f);
    const float solid = std::max({body, boom, tailFin, wings});
    return std::max(solid * 0.75f, disc * 0.22f);
}

// The decal shader multiplies the ground by the texture's colour: white leaves the ground as it is,
// so the colour is 1 - cover (the silhouette dark, soft at its rim, white around it). The alpha
// holds the cover itself.
ArgbImage PaintShadow(uint32_t size) {
    ArgbImage image(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            const float cover = ShadowCover(u, v);
            image.At(x, y) = Argb(cover, 1.0f - cover);
        }
    }
    return image;
}

ArgbImage PaintCrosshair(uint32_t size) {
    ArgbImage image(size, size);
    const float half = static_cast<float>(size) * 0.5f;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - half;
            const float dy = static_cast<float>(y) + 0.5f - half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ring = 1.0f - Smooth(0.6f, 1.4f, std::fabs(r - half * 0.55f));
            const bool onAxis = std::fabs(dx) < 1.0f || std::fabs(dy) < 1.0f;
            const float ticks = onAxis && r > half * 0.62f && r < half * 0.95f ? 1.0f : 0.0f;
            const float dot = 1.0f - Smooth(1.0f, 2.0f, r);
            image.At(x, y) = Argb(std::max({ring, ticks, dot}) * 0.9f, 1.0f);
        }
    }
    return image;
}

bool Write(const std::filesystem::path& path, const ArgbImage& image, uint8_t code, std::string* error) {
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (!WriteZvtImage(SharedName(path.string().c_str()), image, code)) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool MakeDemoChopperTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path textures = outDir / "Textures";
    if (!Write(textures / "HeliShadow.ZVT", PaintShadow(128), kDxt5, error)) return false;
    if (!Write(textures / "Cross.ZVT", PaintCrosshair(64), kArgb, error)) return false;
    if (!Write(textures / kDemoFlameTexture, ArgbImage(8, 8, 0xFFFFFFFFu), kArgb, error)) return false;
    std::printf("zvgen: wrote the chopper's shadow, crosshair and muzzle-flame textures\n");
    return true;
}

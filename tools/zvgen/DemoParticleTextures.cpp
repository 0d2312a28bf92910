/*
 * Paints three 64 x 64 particle textures texel by texel and writes them as ZVT files under
 * "Textures". Paint calls one lambda per texel. Each lambda builds its picture from Radius, the
 * distance from the centre, and Noise, smoothed lattice noise, then packs the floats into A8R8G8B8
 * with Pack. MakeDemoParticleTextures paints all three pictures first, then writes them in order
 * and stops at the first file that fails.
 */
#include "zvgen/DemoParticleTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "zvgen/ZvtWriter.h"

namespace {

// Format argument handed to WriteZvtImage for all three textures.
constexpr uint8_t kArgb = 0;
// Side of every texture in texels. Radius and the noise coordinates are divided by it, so changing
// it changes the resolution and keeps the shapes.
constexpr uint32_t kSize = 64;

float Clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

uint32_t Pack(float r, float g, float b, float a) {
    // Clamps, then rounds to the nearest byte: 0.5 gives 128, and values past 1 (fire's alpha of
    // heat * 1.2, for one) saturate at 255.
    auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Smooth value noise over a lattice of the given cells, in [0, 1].
float Noise(float u, float v, int cells, uint32_t seed) {
    // A corner's value depends only on its lattice coordinates and the seed. The same seed repeats
    // the same pattern, and different seeds give unrelated layers.
    auto hash = [seed](int x, int y) {
        uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        // Keeps 16 bits and divides by 65535, so corner values cover 0 to 1 inclusive.
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    // Scales to lattice units, then blends the four corner hashes with smoothstep weights 3t^2 -
    // 2t^3, so the noise is continuous across cell borders. For example, u = 0.5 with 6 cells
    // gives x = 3.0, exactly on a corner, and returns that corner's hash unblended.
    const float x = u * static_cast<float>(cells);
    const float y = v * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = hash(x0, y0) + (hash(x0 + 1, y0) - hash(x0, y0)) * sx;
    const float bottom = hash(x0, y0 + 1) + (hash(x0 + 1, y0 + 1) - hash(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Distance from the centre, 0 there and 1 at the middle of an edge.
float Radius(uint32_t x, uint32_t y) {
    // Maps texel centres onto -1..1 across the image. For x = 63, u = 63.5 / 64 * 2 - 1 ≈ 0.984.
    // Corners reach about 1.41, so every term built on 1 - r clamped is already zero there.
    const float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
    const float v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
    return std::sqrt(u * u + v * v);
}

template <typename Texel>
ArgbImage Paint(Texel texel) {
    ArgbImage image(kSize, kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) image.At(x, y) = texel(x, y);
    return image;
}

}  // namespace

bool MakeDemoParticleTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path textures = outDir / "Textures";
    std::error_code code;
    std::filesystem::create_directories(textures, code);

    // Heat falls linearly from 1 at the centre to 0 at radius 1 and is scaled by a flicker of
    // 0.75..1. At r = 0.2 with full flicker, heat is 0.8 and alpha is 0.96.
    const ArgbImage fire = Paint([](uint32_t x, uint32_t y) {
        const float r = Radius(x, y);
        const float flicker = 0.75f + 0.25f * Noise(x / float(kSize), y / float(kSize), 6, 3);
        const float heat = Clamp01(1.0f - r) * flicker;
        return Pack(1.0f, 0.35f + 0.6f * heat, 0.1f + 0.5f * heat * heat, heat * 1.2f);
    });
    const ArgbImage smoke = Paint([](uint32_t x, uint32_t y) {
        const float u = x / float(kSize);
        const float v = y / float(kSize);
        // The three octave weights sum to 1, so patches stays within 0..1 and grey within
        // 0.35..0.55.
        const float patches = 0.55f * Noise(u, v, 4, 7) + 0.3f * Noise(u, v, 9, 8) + 0.15f * Noise(u, v, 17, 9);
        const float body = Clamp01(1.0f - Radius(x, y));
        // Falls off with the square of the radius. At the centre with patches 0.6, alpha is 1 *
        // 1.3 = 1.3, which clamps to 1.
        const float alpha = Clamp01(body * body * (0.4f + patches) * 1.3f);
        const float grey = 0.35f + 0.2f * patches;
        return Pack(grey, grey, grey * 0.95f, alpha);
    });
    const ArgbImage spark = Paint([](uint32_t x, uint32_t y) {
        const float r = Radius(x, y);
        // The core is full only near the centre and reaches zero at a third of the radius. Beyond
        // that, the squared glow alone gives the alpha, at most 0.8 of it.
        const float core = Clamp01(1.0f - r * 3.0f);
        const float glow = Clamp01(1.0f - r) * Clamp01(1.0f - r);
        return Pack(1.0f, 0.85f + 0.15f * core, 0.5f + 0.5f * core, Clamp01(core + glow * 0.8f));
    });
    // Holds references to the three painted images, which are locals of this function and live
    // past the loop.
    const struct {
        const char* name;
        const ArgbImage& image;
    } files[] = {{"Fire.ZVT", fire}, {"Smoke.ZVT", smoke}, {"Spark.ZVT", spark}};
    for (const auto& file : files) {
        const std::filesystem::path target = textures / file.name;
        // A failed write returns at once. Textures written before it stay on disk, and later ones
        // are not attempted.
        if (!WriteZvtImage(SharedName(target.string().c_str()), file.image, kArgb, true)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    std::printf("zvgen: wrote the particle textures\n");
    return true;
}

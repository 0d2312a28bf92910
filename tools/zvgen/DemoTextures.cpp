#include "zvgen/DemoTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <system_error>

#include "zvgen/ZvtWriter.h"

namespace {

constexpr uint8_t kDxt1 = 8;
constexpr uint8_t kDxt5 = 10;

struct Colour {
    float r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(const Colour& c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float Smooth(float edge0, float edge1, float v) {
    float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

uint32_t Pack(const Colour& c, float alpha = 1.0f) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    return byte(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// A value in [0, 1) for a lattice point: a small integer hash.
float Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

// Smooth value noise that repeats every `period` lattice cells, so textures made from it tile.
float Noise(float x, float y, int32_t period, uint32_t seed) {
    int32_t ix = static_cast<int32_t>(std::floor(x));
    int32_t iy = static_cast<int32_t>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    auto wrap = [period](int32_t v) { return ((v % period) + period) % period; };
    float a = Hash(wrap(ix), wrap(iy), seed);
    float b = Hash(wrap(ix + 1), wrap(iy), seed);
    float c = Hash(wrap(ix), wrap(iy + 1), seed);
    float d = Hash(wrap(ix + 1), wrap(iy + 1), seed);
    float sx = fx * fx * (3.0f - 2.0f * fx);
    float sy = fy * fy * (3.0f - 2.0f * fy);
    return (a + (b - a) * sx) * (1.0f - sy) + (c + (d - c) * sx) * sy;
}

// Octaves of noise over u, v in [0, 1): tiling at every octave, result in about [0, 1].
float Fbm(float u, float v, int32_t cells, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude *
               Noise(u * static_cast<float>(cells), v * static_cast<float>(cells), cells, seed + i * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / total;
}

ArgbImage Paint(uint32_t size,
                const std::function<uint32_t(float u, float v, uint32_t x, uint32_t y)>& texel) {
    ArgbImage image(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            image.At(x, y) = texel(u, v, x, y);
        }
    }
    return image;
}

// Fine grey grain around middle grey (0.38 to 0.62).
float DetailGrain(float u, float v) {
    return 0.38f + 0.24f * Fbm(u, v, 16, 4, 1300);
}

// The ground carries its fine grain in its own texels, multiplied in at twice its brightness (mid
// grey leaves a colour as it is), so one texture read per ground pixel gives the whole look; the
// ground is the largest share of a frame's pixels.
uint32_t TerrainTexel(float u, float v, uint32_t, uint32_t) {
    const Colour grass{0.24f, 0.42f, 0.14f};
    const Colour lush{0.16f, 0.34f, 0.10f};
    const Colour earth{0.46f, 0.37f, 0.22f};
    const Colour rock{0.50f, 0.49f, 0.46f};
    float large = Fbm(u, v, 4, 5, 11);
    float detail = Fbm(u, v, 64, 3, 23);
    float rockiness = Fbm(u, v, 6, 4, 37);
    Colour c = Mix(lush, grass, Smooth(0.3f, 0.7f, Fbm(u, v, 16, 3, 5)));
    c = Mix(c, earth, Smooth(0.55f, 0.68f, large));
    c = Mix(c, rock, Smooth(0.62f, 0.72f, rockiness) * 0.85f);
    return Pack(Scale(c, (0.8f + 0.4f * detail) * 2.0f * DetailGrain(u, v)));
}

// A facade: a wall texture, four floors of four windows, some of them lit.
uint32_t FacadeTexel(float u, float v, const Colour& wall, const Colour& glass, bool brick, uint32_t seed) {
    float grain = Fbm(u, v, 32, 3, seed);
    Colour c = Scale(wall, 0.85f + 0.3f * grain);
    if (brick) {
        // Courses of bricks with mortar lines between them.
        float row = v * 64.0f;
        float shift = (static_cast<int>(row) % 2) ? 0.5f : 0.0f;
        float col = u * 16.0f + shift;
        bool mortar = (row - std::floor(row)) < 0.12f || (col - std::floor(col)) < 0.05f;
        if (mortar) c = Mix(c, Colour{0.75f, 0.72f, 0.66f}, 0.8f);
    } else {
        // Concrete panel seams.
        if (std::fmod(v * 4.0f, 1.0f) < 0.015f || std::fmod(u * 2.0f, 1.0f) < 0.01f) c = Scale(c, 0.7f);
    }
    float cellU = u * 4.0f;
    float cellV = v * 4.0f;
    float fu = cellU - std::floor(cellU);
    float fv = cellV - std::floor(cellV);
    if (fu > 0.18f && fu < 0.82f && fv > 0.22f && fv < 0.78f) {
        bool frame = fu < 0.22f || fu > 0.78f || fv < 0.26f || fv > 0.74f || std::fabs(fu - 0.5f) < 0.02f;
        if (frame) return Pack(Colour{0.18f, 0.18f, 0.2f});
        bool lit = Hash(static_cast<int32_t>(cellU), static_cast<int32_t>(cellV), seed) > 0.72f;
        Colour pane = lit ? Colour{0.95f, 0.85f, 0.55f} : glass;
        // A sky reflection across the upper part of the pane.
        pane = Mix(pane, Colour{0.8f, 0.88f, 0.95f}, lit ? 0.0f : 0.35f * Smooth(0.6f, 0.26f, fv));
        return Pack(pane);
    }
    // Sills under the windows and a little grime running down from them.
    if (fu > 0.16f && fu < 0.84f && fv > 0.78f && fv < 0.82f) return Pack(Scale(wall, 1.15f));
    if (fu > 0.2f && fu < 0.8f && fv > 0.82f) c = Scale(c, 1.0f - 0.25f * (1.0f - fv) * grain);
    return Pack(c);
}

uint32_t RoofTexel(float u, float v, uint32_t, uint32_t) {
    Colour c = Scale(Colour{0.32f, 0.31f, 0.30f}, 0.7f + 0.6f * Fbm(u, v, 128, 2, 71));
    // Two square vents with a dark grille and a parapet along the edges.
    for (float centre : {0.3f, 0.7f}) {
        if (std::fabs(u - centre) < 0.07f && std::fabs(v - centre) < 0.07f) {
            bool slot = std::fmod(v * 200.0f, 1.0f) < 0.4f;
            c = slot ? Colour{0.1f, 0.1f, 0.1f} : Colour{0.55f, 0.56f, 0.58f};
        }
    }
    float edge = std::min({u, v, 1.0f - u, 1.0f - v});
    if (edge < 0.03f) c = Scale(Colour{0.6f, 0.58f, 0.55f}, 0.9f + 0.2f * Fbm(u, v, 32, 2, 5));
    return Pack(c);
}

uint32_t ChopperTexel(float u, float v, const Colour camo[3], uint32_t seed) {
    float a = Fbm(u, v, 4, 4, seed);
    float b = Fbm(u, v, 5, 4, seed + 50);
    Colour c = camo[0];
    if (a > 0.55f) c = camo[1];
    if (b > 0.6f) c = camo[2];
    c = Scale(c, 0.9f + 0.15f * Fbm(u, v, 64, 2, seed + 9));
    // Panel lines every eighth, rivets along them.
    float pu = std::fmod(u * 8.0f, 1.0f);
    float pv = std::fmod(v * 8.0f, 1.0f);
    if (pu < 0.02f || pv < 0.02f) c = Scale(c, 0.55f);
    bool rivetRow = std::fabs(pv - 0.06f) < 0.012f || std::fabs(pu - 0.06f) < 0.012f;
    if (rivetRow && std::fmod((u + v) * 128.0f, 1.0f) < 0.25f) c = Scale(c, 1.35f);
    return Pack(c);
}

// One look of an explosion: how big the fireball grows, how hot it starts and how much smoke it
// leaves, in frames of an animation played at 30 per second.
struct ExplosionLook {
    const char* folder;
    int frames;
    float growth;  // final radius as a fraction of the frame's half size
    Colour fire;
    Colour smoke;
    float smokiness;  // 0 fire only … 1 mostly smoke
    uint32_t seed;
};

uint32_t ExplosionTexel(const ExplosionLook& look, float t, float u, float v) {
    float dx = (u - 0.5f) * 2.0f;
    float dy = (v - 0.5f) * 2.0f;
    float distance = std::sqrt(dx * dx + dy * dy);
    float radius = look.growth * (0.25f + 0.75f * std::sqrt(t));
    // A billowing edge: the radius wobbles with noise that drifts outward over time.
    float billow = Fbm(u + t * 0.15f, v - t * 0.1f, 6, 4, look.seed);
    float edge = radius * (0.75f + 0.5f * billow);
    float inside = Smooth(edge, edge * 0.55f, distance);
    if (inside <= 0.0f) return 0;
    // Hot in the middle early on, cooling to smoke from the outside in as the frames go.
    float heat =
        Clamp01((1.0f - t * (0.8f + look.smokiness)) * (1.2f - distance / std::max(edge, 1e-3f)) * 1.6f);
    Colour white{1.0f, 0.97f, 0.85f};
    Colour fire =
        heat > 0.6f ? Mix(look.fire, white, (heat - 0.6f) / 0.4f) : Mix(look.smoke, look.fire, heat / 0.6f);
    float turbulence = 0.7f + 0.6f * Fbm(u * 2.0f + t, v * 2.0f, 8, 3, look.seed + 7);
    float fade = 1.0f - Smooth(0.6f, 1.0f, t);
    // Smoke is patchy and thinner than flame; the hot core stays bright and solid.
    float body = 0.75f * turbulence + (1.0f - 0.75f * turbulence) * Smooth(0.1f, 0.35f, heat);
    float alpha = Clamp01(inside * fade * body);
    float shade = std::min(1.0f, turbulence + Smooth(0.4f, 0.7f, heat));
    return Pack(Scale(fire, shade), alpha);
}

bool Write(const std::filesystem::path& path, const ArgbImage& image, uint8_t code, std::string* error) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!WriteZvtImage(SharedName(path.string().c_str()), image, code, true)) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool MakeDemoTextures(const std::filesystem::path& outDir, std::string* error) {
    const std::filesystem::path textures = outDir / "Textures";
    int written = 0;
    auto write = [&](const std::filesystem::path& path, const ArgbImage& image, uint8_t code) {
        ++written;
        return Write(path, image, code, error);
    };

    if (!write(textures / "Terrain.ZVT", Paint(1024, TerrainTexel), kDxt1)) return false;

    struct Facade {
        const char* name;
        Colour wall;
        Colour glass;
        bool brick;
    };
    const Facade facades[] = {
        {"Building_Concrete.ZVT", {0.62f, 0.61f, 0.58f}, {0.20f, 0.28f, 0.36f}, false},
        {"Building.ZVT", {0.55f, 0.27f, 0.19f}, {0.16f, 0.22f, 0.28f}, true},
        {"Building_Glass.ZVT", {0.30f, 0.34f, 0.38f}, {0.25f, 0.42f, 0.52f}, false},
    };
    uint32_t seed = 100;
    for (const Facade& f : facades) {
        ++seed;
        auto texel = [&](float u, float v, uint32_t, uint32_t) {
            return FacadeTexel(u, v, f.wall, f.glass, f.brick, seed);
        };
        if (!write(textures / f.name, Paint(256, texel), kDxt1)) return false;
    }
    if (!write(textures / "Roof.ZVT", Paint(256, RoofTexel), kDxt1)) return false;

    const Colour camo[3] = {{0.30f, 0.34f, 0.20f}, {0.20f, 0.24f, 0.14f}, {0.38f, 0.33f, 0.22f}};
    const Colour desert[3] = {{0.72f, 0.62f, 0.44f}, {0.58f, 0.47f, 0.32f}, {0.80f, 0.73f, 0.58f}};
    auto camoTexel = [&](float u, float v, uint32_t, uint32_t) { return ChopperTexel(u, v, camo, 300); };
    auto desertTexel = [&](float u, float v, uint32_t, uint32_t) { return ChopperTexel(u, v, desert, 400); };
    if (!write(textures / "Chopper_Camo.ZVT", Paint(256, camoTexel), kDxt1)) return false;
    if (!write(textures / "Chopper_Desert.ZVT", Paint(256, desertTexel), kDxt1)) return false;

    const ExplosionLook looks[] = {
        {"Explosion1", 24, 0.85f, {1.0f, 0.55f, 0.12f}, {0.22f, 0.19f, 0.17f}, 0.3f, 500},
        {"Explosion2", 24, 0.9f, {1.0f, 0.42f, 0.08f}, {0.16f, 0.15f, 0.14f}, 0.6f, 600},
        {"Building Explosion1", 30, 0.95f, {0.95f, 0.6f, 0.2f}, {0.42f, 0.37f, 0.30f}, 0.8f, 700},
        {"Building Explosion2", 30, 0.95f, {1.0f, 0.5f, 0.15f}, {0.36f, 0.32f, 0.27f}, 0.9f, 800},
        {"Explosion Not Destroyed", 12, 0.6f, {1.0f, 0.75f, 0.3f}, {0.3f, 0.27f, 0.24f}, 0.2f, 900},
    };
    for (const ExplosionLook& look : looks) {
        for (int frame = 0; frame < look.frames; ++frame) {
            float t = (static_cast<float>(frame) + 0.5f) / static_cast<float>(look.frames);
            auto texel = [&](float u, float v, uint32_t, uint32_t) { return ExplosionTexel(look, t, u, v); };
            char name[32];
            std::snprintf(name, sizeof name, "Frame%02d.ZVT", frame);
            if (!write(textures / "FX" / look.folder / name, Paint(128, texel), kDxt5)) return false;
        }
    }
    // The sky dome: deep blue overhead to a pale horizon, with soft clouds.
    auto skyTexel = [](float u, float v, uint32_t, uint32_t) {
        Colour sky = Mix({0.16f, 0.32f, 0.62f}, {0.70f, 0.80f, 0.90f}, Smooth(0.0f, 1.0f, v));
        float cloud = Smooth(0.55f, 0.8f, Fbm(u, v, 4, 5, 1200)) * 0.8f;
        return Pack(Mix(sky, {0.96f, 0.96f, 0.97f}, cloud));
    };
    if (!write(textures / "Sky.ZVT", Paint(512, skyTexel), kDxt1)) return false;
    // The chopper's ground shadow: a soft dark disc.
    auto shadowTexel = [](float u, float v, uint32_t, uint32_t) {
        float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
        return Pack({0.0f, 0.0f, 0.0f}, 0.7f * (1.0f - Smooth(0.5f, 1.0f, r)));
    };
    if (!write(textures / "Shadow.ZVT", Paint(128, shadowTexel), kDxt5)) return false;
    // A reflection of sky over ground for shiny surfaces, brightest at the horizon.
    auto shinyTexel = [](float u, float v, uint32_t, uint32_t) {
        Colour c = v < 0.5f ? Mix({0.30f, 0.45f, 0.70f}, {0.90f, 0.92f, 0.95f}, Smooth(0.0f, 0.5f, v))
                            : Mix({0.55f, 0.52f, 0.45f}, {0.20f, 0.22f, 0.16f}, Smooth(0.5f, 1.0f, v));
        return Pack(c);
    };
    if (!write(textures / "Shiny.ZVT", Paint(128, shinyTexel), kDxt1)) return false;
    // The frame's shared detail texture: the ground's grain on its own.
    auto detailTexel = [](float u, float v, uint32_t, uint32_t) {
        float g = DetailGrain(u, v);
        return Pack({g, g, g});
    };
    if (!write(textures / "Detail.ZVT", Paint(256, detailTexel), kDxt1)) return false;

    std::printf("zvgen: wrote %d textures under %s\n", written, textures.string().c_str());
    return true;
}

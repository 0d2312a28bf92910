// The vertex of the client's immediate effects (particles and decals): a world position, a packed
// colour and one texture coordinate, 24 bytes, with the vertex format that describes it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "render/VertexFormat.h"

struct EffectVertex {
    float x, y, z;
    uint32_t color;  // bytes blue, green, red, alpha
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);
using ParticleVertex = EffectVertex;

inline constexpr std::array<VertexElement, 3> kEffectVertexElements{{
    {0, 0, plat::gpu::kDeclFloat3, plat::gpu::kDeclMethodDefault, plat::gpu::kDeclUsagePosition, 0},
    {0, 12, plat::gpu::kDeclColor, plat::gpu::kDeclMethodDefault, plat::gpu::kDeclUsageColor, 0},
    {0, 16, plat::gpu::kDeclFloat2, plat::gpu::kDeclMethodDefault, plat::gpu::kDeclUsageTexCoord, 0},
}};

// A colour of four 0-to-1 components as the packed vertex colour: each component × 255 truncated.
// Components outside 0 to 1 (a fade that overshot) are held at the ends instead of wrapping.
inline uint32_t PackVertexColor(const float rgba[4]) {
    auto byte = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    return byte(rgba[2]) | byte(rgba[1]) << 8 | byte(rgba[0]) << 16 | byte(rgba[3]) << 24;
}

// Fills quadCount quads of 16-bit indices: quad q (first vertex v = 4q) is the triangles
// (v, v+1, v+2) and (v+1, v+3, v+2).
inline void FillQuadIndices(uint16_t* out, uint32_t quadCount) {
    for (uint32_t q = 0; q < quadCount; ++q) {
        auto v = static_cast<uint16_t>(q * 4);
        out[0] = v;
        out[1] = static_cast<uint16_t>(v + 1);
        out[2] = static_cast<uint16_t>(v + 2);
        out[3] = static_cast<uint16_t>(v + 1);
        out[4] = static_cast<uint16_t>(v + 3);
        out[5] = static_cast<uint16_t>(v + 2);
        out += 6;
    }
}

// A colour as four floats, 1.0 = full.
#pragma once

#include <cstdint>

struct ColorRGBA {
    float r;
    float g;
    float b;
    float a;
};

// The colour as a device colour word: each component × 255, truncated to a byte, packed A, R, G, B.
inline uint32_t PackArgb(const ColorRGBA& color) {
    auto byte = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 0xFFu; };
    return (byte(color.a) << 24) | (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
}

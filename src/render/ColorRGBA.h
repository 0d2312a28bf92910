// A colour as four floats, 1.0 = full.
#pragma once

#include <cstdint>

struct ColorRGBA {
    float r;
    float g;
    float b;
    float a;

    // r, g and b as bytes 0 to 255, a as a float.
    static ColorRGBA FromBytes(int32_t r, int32_t g, int32_t b, float a) {
        return ColorRGBA{r * 0.003921569f, g * 0.003921569f, b * 0.003921569f, a};
    }
    // The component-wise product.
    ColorRGBA Multiply(const ColorRGBA& other) const {
        return ColorRGBA{r * other.r, g * other.g, b * other.b, a * other.a};
    }
};

// The colour as a device colour word: each component × 255, truncated to a byte, packed A, R, G, B.
inline uint32_t PackArgb(const ColorRGBA& color) {
    auto byte = [](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)) & 0xFFu; };
    return (byte(color.a) << 24) | (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
}

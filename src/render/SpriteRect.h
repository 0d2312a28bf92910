// Screen and texel rectangles of the sprite renderer and the bitmap fonts: {x0, y0, x1, y1}, the
// right and bottom edges outside, as floats or integers, and the conversions between them.
#pragma once

#include <cstdint>

struct RectF {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct RectI {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Each edge truncated toward zero.
inline RectI RectFloatToInt(const RectF& r) {
    return RectI{static_cast<int32_t>(r.x0), static_cast<int32_t>(r.y0), static_cast<int32_t>(r.x1),
                 static_cast<int32_t>(r.y1)};
}

inline RectF RectIntToFloat(const RectI& r) {
    return RectF{static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                 static_cast<float>(r.y1)};
}

// A colour as four floats, 1.0 = full.
#pragma once

struct ColorRGBA {
    float r;
    float g;
    float b;
    float a;
};

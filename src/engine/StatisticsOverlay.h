// The statistics overlay: up to seven lines near the top right of the screen, drawn by the engine
// frame after the graphical console, one for each overlay flag the console commands switched on
// ("FPS", "POLY", "VERTEX", "RENDERCALL", "SHADERVAR", "SHADERVARIGNORE", "TEXSWITCH"). The
// counters are the video device's statistics of the frame being drawn, so far.
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"

struct VideoStats;

struct OverlayLine {
    int32_t y;
    SharedName text;
};

// The lines of the flags that are set, from the top: the FPS figure ("%.4f") at y 20, then the
// primitives, vertices, render calls, constant uploads, skipped uploads and texture switches
// ("%d") 20 pixels apart.
std::vector<OverlayLine> StatisticsOverlayLines(uint32_t engineFlags, float fps, const VideoStats& stats);

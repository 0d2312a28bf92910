// The statistics overlay: up to seven lines near the top right of the screen, drawn by the engine
// frame after the graphical console, one for each overlay flag the console commands switched on
// ("FPS", "POLY", "VERTEX", "RENDERCALL", "SHADERVAR", "SHADERVARIGNORE", "TEXSWITCH"). The
// counters are the video device's statistics of the frame being drawn, read as each line is
// drawn, so a line counts the overlay lines drawn above it too.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

class Font;
class Shader;
class SpriteRenderer;
struct VideoStats;

// Line 0 the FPS figure, lines 1 to 6 the primitives, vertices, render calls, constant uploads,
// skipped uploads and texture switches; line i belongs to engine flag bit i + 2.
inline constexpr int kOverlayLineCount = 7;
// The line's row: 20 pixels from the top for the FPS figure, then 20 pixels apart.
inline constexpr int32_t OverlayLineY(int line) { return 20 + 20 * line; }
// The line's text from the figures as they are now: "%.4f" for the FPS figure, "%d" for a counter.
SharedName OverlayLineText(int line, float fps, const VideoStats& stats);

// Draws the lines whose flags are set, in the engine font, each starting 180 pixels left of the
// viewport's right edge, white with a drop shadow, through the shader (the frame passes the alpha
// sprite shader). stats is the device's live record. Nothing without a sprite renderer or a font.
void DrawStatisticsOverlay(SpriteRenderer* sprites, Font* font, Shader* shader, uint32_t engineFlags, float fps,
                           const VideoStats& stats);

// The few drawing calls of the GUI (widgets, screens, the console), all through the engine's
// sprite renderer with the alpha-blended sprite shader. Without a sprite renderer (a build or a
// test with no video device) they draw nothing.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "engine/Widget.h"
#include "render/ColorRGBA.h"

class DepthSurface;
class Font;
class Texture;

// Text with its top-left corner at the point; colour codes in the text select colours.
void GuiDrawText(Font* font, const SharedName& text, GuiPoint at, const ColorRGBA& color, bool shadow);
// Characters [first, first + count) of the text, top-left at the point.
void GuiDrawTextRange(Font* font, const SharedName& text, int32_t first, int32_t count, GuiPoint at,
                      const ColorRGBA& color, bool shadow);
// The source rectangle {x0, y0, x1, y1} in texels at the point, at its own size.
void GuiDrawImage(Texture* texture, const float source[4], GuiPoint at, const ColorRGBA& color);
// The source rectangle stretched over the destination rectangle {left, top, right, bottom}.
void GuiDrawImageStretched(Texture* texture, const float source[4], const float destination[4],
                           const ColorRGBA& color);
// The source rectangle that covers the texture's whole image.
void GuiWholeSource(const Texture* texture, float source[4]);
// The texture's whole image stretched over the back buffer.
void GuiDrawImageFullScreen(Texture* texture, const ColorRGBA& color);
// Makes a screen's private render target: a 1024 x 1024 texture whose used image is the back
// buffer's size, with its depth surface; both stay null without a device.
void GuiCreatePrivateTarget(Texture** target, DepthSurface** depth);
// Deletes both and sets them to null.
void GuiReleasePrivateTarget(Texture** target, DepthSurface** depth);
// Points the device at a screen's private render target and its depth surface and begins a scene;
// false (nothing changed) without a device or a target. GuiEndPrivateTarget ends the scene and
// points the device back at the back buffer.
bool GuiBeginPrivateTarget(Texture* target, DepthSurface* depth);
void GuiEndPrivateTarget();
// The index of the character at which the width runs out, or first + count when the range fits.
int32_t GuiCharIndexAtWidth(Font* font, const SharedName& text, float width, int32_t first, int32_t count);
// The font's point size (0 without a font).
int32_t GuiFontPointSize(Font* font);

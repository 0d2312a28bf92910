/*
 * Implements the GUI drawing helpers on top of the engine's sprite renderer, fonts and video
 * device. Each drawing call fetches the sprite renderer anew and returns without drawing when it,
 * the font or the texture is null; font queries give 0 or a pass-through value without a font. The
 * private-target functions pair up: create once, bracket each drawing into it with begin and end,
 * then release.
 */
#include "engine/GuiDraw.h"

#include <algorithm>

#include "engine/zvEngine.h"
#include "render/DepthSurface.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

SpriteRenderer* Sprites() {
    return Engine().GetSpriteRenderer();
}

// Copies in array order, so callers pass {x0, y0, x1, y1} or {left, top, right, bottom}.
RectF ToRect(const float r[4]) {
    return RectF{r[0], r[1], r[2], r[3]};
}

}  // namespace

void GuiDrawText(Font* font, const SharedName& text, GuiPoint at, const ColorRGBA& color, bool shadow) {
    SpriteRenderer* sprites = Sprites();
    if (sprites == nullptr || font == nullptr) return;
    sprites->DrawTextAligned(text.CStr(), font, kAlignTop | kAlignLeft, static_cast<float>(at.x),
                             static_cast<float>(at.y), 0, color, SpriteRenderer::AlphaShader(), shadow);
}

void GuiDrawTextRange(Font* font, const SharedName& text, int32_t first, int32_t count, GuiPoint at,
                      const ColorRGBA& color, bool shadow) {
    SpriteRenderer* sprites = Sprites();
    // Checked before the unsigned casts, because a negative first would otherwise become a huge
    // index.
    if (sprites == nullptr || font == nullptr || first < 0 || count <= 0) return;
    Range range{static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    sprites->DrawTextRangeAligned(text.CStr(), range, font, kAlignTop | kAlignLeft, static_cast<float>(at.x),
                                  static_cast<float>(at.y), 0, color, SpriteRenderer::AlphaShader(), shadow);
}

void GuiDrawImage(Texture* texture, const float source[4], GuiPoint at, const ColorRGBA& color) {
    SpriteRenderer* sprites = Sprites();
    if (sprites == nullptr || texture == nullptr) return;
    sprites->DrawImage(texture, ToRect(source), static_cast<float>(at.x), static_cast<float>(at.y), color,
                       SpriteRenderer::AlphaShader());
}

void GuiDrawImageStretched(Texture* texture, const float source[4], const float destination[4],
                           const ColorRGBA& color) {
    SpriteRenderer* sprites = Sprites();
    if (sprites == nullptr || texture == nullptr) return;
    sprites->DrawImageStretched(texture, ToRect(source), ToRect(destination), color,
                                SpriteRenderer::AlphaShader());
}

int32_t GuiCharIndexAtWidth(Font* font, const SharedName& text, float width, int32_t first, int32_t count) {
    // With no font or an empty range the answer is the range end: first 5 and count 0 give 5.
    if (font == nullptr || count <= 0) return first + count;
    Range range{static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    return static_cast<int32_t>(font->CharIndexAtWidth(text.CStr(), width, range));
}

int32_t GuiFontPointSize(Font* font) {
    return font != nullptr ? font->PointSize() : 0;
}

float GuiTextWidth(Font* font, const SharedName& text) {
    return font != nullptr ? font->TextWidth(text.CStr()) : 0.0f;
}

int32_t GuiFontHeight(Font* font) {
    if (font == nullptr) return 0;
    // Every glyph of a font is as high as its text line; the capital A stands for them all.
    const RectF& glyph = font->GlyphRect('A');
    return static_cast<int32_t>(glyph.y1 - glyph.y0);
}

// The texture must be non-null. The rectangle uses the image size, not the texture size, so a 1024
// x 1024 private target holding an 800 x 600 image is sampled only in that used corner.
void GuiWholeSource(const Texture* texture, float source[4]) {
    source[0] = 0.0f;
    source[1] = 0.0f;
    source[2] = texture->GetImageWidth();
    source[3] = texture->GetImageHeight();
}

void GuiDrawImageFullScreen(Texture* texture, const ColorRGBA& color) {
    Video* video = Engine().GetVideo();
    if (video == nullptr || texture == nullptr) return;
    float source[4];
    GuiWholeSource(texture, source);
    // The destination is the whole back buffer, for example {0, 0, 1280, 720}, so the image is
    // stretched whatever its own size.
    const float destination[4] = {0.0f, 0.0f, static_cast<float>(video->BackBufferWidth()),
                                  static_cast<float>(video->BackBufferHeight())};
    GuiDrawImageStretched(texture, source, destination, color);
}

void GuiCreatePrivateTarget(Texture** target, DepthSurface** depth) {
    Video* video = Engine().GetVideo();
    // Without a device neither pointer is written, so the caller keeps whatever values it passed
    // in.
    if (video == nullptr) return;
    constexpr int kTargetSize = 1024;
    TextureDesc desc{};
    desc.format = kPixelR8G8B8;
    desc.kind = kTexture2D;
    // A negative back-buffer size is clamped to 0 before the unsigned cast.
    desc.imageWidth = static_cast<uint32_t>(std::max(video->BackBufferWidth(), 0));
    desc.imageHeight = static_cast<uint32_t>(std::max(video->BackBufferHeight(), 0));
    desc.textureWidth = kTargetSize;
    desc.textureHeight = kTargetSize;
    desc.levels = 1;
    desc.dynamic = 0;
    desc.renderTarget = 1;
    desc.autoMipmaps = 0;
    *target = video->CreateTexture(desc);
    const int size[2] = {kTargetSize, kTargetSize};
    *depth = video->CreateDepthSurface(size, kPixelD24S8, true, *target);
}

void GuiReleasePrivateTarget(Texture** target, DepthSurface** depth) {
    // Deleted in reverse order of creation; a second call only deletes null pointers, which does
    // nothing.
    delete *depth;
    *depth = nullptr;
    delete *target;
    *target = nullptr;
}

bool GuiBeginPrivateTarget(Texture* target, DepthSurface* depth) {
    Video* video = Engine().GetVideo();
    if (video == nullptr || target == nullptr) return false;
    video->SetRenderTarget(target);
    video->SetDepthSurface(depth);
    video->BeginScene();
    return true;
}

void GuiEndPrivateTarget() {
    Video* video = Engine().GetVideo();
    if (video == nullptr) return;
    // The scene is ended while the private target is still bound, and only then is the device
    // pointed back at the back buffer.
    video->EndScene();
    video->SetRenderTarget(nullptr);
    video->SetDepthSurface(nullptr);
}

// The sprite renderer: batches of screen quads in the two rings, the quad writers with their
// alignment rules, text with colour codes and shadows, and the one indexed draw per batch.
#include "render/SpriteRenderer.h"

#include <algorithm>
#include <cstring>

#include "render/Font.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

namespace gpu = plat::gpu;

namespace {

// One stream: a float2 position at byte 0, a packed colour at 8 and float2 texture coordinates at
// 12, ending at byte 20. SpriteVertex must keep this field order.
const VertexElement kSpriteElements[] = {
    {0, 0, gpu::kDeclFloat2, 0, gpu::kDeclUsagePosition, 0},
    {0, 8, gpu::kDeclColor, 0, gpu::kDeclUsageColor, 0},
    {0, 12, gpu::kDeclFloat2, 0, gpu::kDeclUsageTexCoord, 0},
};

// The shared sprite shaders, made by the first renderer and kept while it lives (the engine's
// renderer lives until the process ends); a renderer built after their maker is gone makes them anew.
SpriteRenderer* gShaderOwner = nullptr;
Shader* gSolidShader = nullptr;
Shader* gAlphaShader = nullptr;
Shader* gAddShader = nullptr;

// Colours picked by the digit after '^' in text; each is multiplied by the draw colour.
const ColorRGBA kCodeColors[8] = {
    {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1},
};

}  // namespace

Shader* SpriteRenderer::SolidShader() { return gSolidShader; }
Shader* SpriteRenderer::AlphaShader() { return gAlphaShader; }
Shader* SpriteRenderer::AddShader() { return gAddShader; }

SpriteRenderer::SpriteRenderer(Video* video) : video_(video), world_(Matrix4::Identity()) {
    // Ring buffers shared by every batch; Flush advances their cursors and rebases the buffers on
    // them.
    vertices_ = video_->CreateDynamicVertexBuffer(sizeof(SpriteVertex), kRingVertices, true);
    indices_ = video_->CreateDynamicIndexBuffer(kRingIndices, kRingVertices, true);
    format_ = video_->CreateVertexFormat(kSpriteElements);
    // Parameters of this block, set by Flush before every draw.
    worldId_ = Add("World", kParamMatrix, false);
    // Declared as a texture so that compiled programs bind it to their sampler.
    texId_ = Add("Tex0", kParamTexture, false);

    // A 1x1 white texture lets fills take the same textured path, where the vertex colour is
    // multiplied by white.
    const TextureDesc whiteDesc{kPixelR8G8B8, kTexture2D, 1, 1, 1, 1, 1, 0, 0, 0};
    white_ = video_->CreateTexture(whiteDesc);
    if (white_ != nullptr) {
        const uint8_t texel[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        white_->Upload(gpu::Rect{0, 0, 1, 1}, 0, TextureSource{texel, 3}, kPixelR8G8B8);
    }

    // The first renderer creates the three shared shaders and parents them to itself, so they find
    // World and Tex0 through it.
    if (gShaderOwner == nullptr) {
        gShaderOwner = this;
        gSolidShader = video_->CreateShader("zvSprite_Solid.ZVS");
        gAlphaShader = video_->CreateShader("zvSprite_Alpha.ZVS");
        gAddShader = video_->CreateShader("zvSprite_Add.ZVS");
        for (Shader* shader : {gSolidShader, gAlphaShader, gAddShader}) {
            if (shader != nullptr) shader->SetParent(this);
        }
    }
}

SpriteRenderer::~SpriteRenderer() {
    // The owner deletes the shared shaders. Any other renderer hands back to the owner the shaders
    // that Flush parented to it, so no shader keeps a parent that is gone.
    if (gShaderOwner == this) {
        for (Shader** shader : {&gSolidShader, &gAlphaShader, &gAddShader}) {
            delete *shader;
            *shader = nullptr;
        }
        gShaderOwner = nullptr;
    } else {
        for (Shader* shader : {gSolidShader, gAlphaShader, gAddShader}) {
            if (shader != nullptr && shader->Parent() == this) shader->SetParent(gShaderOwner);
        }
    }
    // Inner buffers are deleted before the wrappers that hold them.
    delete vertices_->vertices;
    delete vertices_;
    delete indices_->indices;
    delete indices_;
    delete format_;
    delete white_;
}

bool SpriteRenderer::Begin(uint32_t quads, Texture* texture, Shader* shader) {
    // Resetting first means a failed Begin leaves vertexWrite_ null, so NextQuad drops every later
    // write.
    vertexWrite_ = nullptr;
    indexWrite_ = nullptr;
    quadsWritten_ = 0;
    quadsLocked_ = 0;
    quadsPending_ = 0;
    if (quads == 0 || texture == nullptr || shader == nullptr) return false;
    texture_ = texture->Current();
    if (texture_ == nullptr) return false;
    shader_ = shader;
    // A zero or negative size becomes 1, so SetQuad never divides by zero.
    textureWidth_ = texture_->GetWidth() > 0.0f ? texture_->GetWidth() : 1.0f;
    textureHeight_ = texture_->GetHeight() > 0.0f ? texture_->GetHeight() : 1.0f;
    // Half the viewport, at least 0.5, used for the pixel-to-clip conversion.
    halfWidth_ = std::max(1, video_->ViewportWidth()) * 0.5f;
    halfHeight_ = std::max(1, video_->ViewportHeight()) * 0.5f;
    quadsPending_ = quads;
    // Only the first batch is locked now; NextQuad locks the rest as batches fill.
    return LockBatch(std::min(quads, kMaxBatchQuads));
}

bool SpriteRenderer::LockBatch(uint32_t quads) {
    vertexWrite_ = nullptr;
    indexWrite_ = nullptr;
    quadsWritten_ = 0;
    quadsLocked_ = 0;
    // The index writer stores 16-bit indices, so 32-bit index buffers are refused.
    if (vertices_->vertices == nullptr || indices_->indices == nullptr || !indices_->indices->IsShortIndices()) {
        return false;
    }
    auto* v = static_cast<SpriteVertex*>(DynamicBufferLock(vertices_, 4 * quads));
    if (v == nullptr) return false;
    auto* i = static_cast<uint16_t*>(DynamicBufferLock(indices_, 6 * quads));
    if (i == nullptr) {
        // Unlocking the vertices here means a failed index lock leaves no buffer locked.
        vertices_->vertices->Unlock();
        return false;
    }
    vertexWrite_ = v;
    indexWrite_ = i;
    quadsLocked_ = quads;
    // quadsPending_ counts the quads that were announced but not yet locked.
    quadsPending_ -= quads;
    return true;
}

SpriteVertex* SpriteRenderer::NextQuad() {
    if (vertexWrite_ == nullptr) return nullptr;
    // A full batch is drawn and the next one locked, at most kMaxBatchQuads at a time.
    if (quadsWritten_ == quadsLocked_) {
        if (quadsPending_ == 0) return nullptr;  // more quads than Begin announced
        Flush(quadsWritten_);
        if (!LockBatch(std::min(quadsPending_, kMaxBatchQuads))) return nullptr;
    }
    const uint32_t q = quadsWritten_++;
    // Indices are relative to the batch because Flush rebases both buffers on their cursors. Since
    // 4 * q + 3 must fit in 16 bits, a batch holds at most 16384 quads.
    const auto base = static_cast<uint16_t>(4 * q);
    uint16_t* index = indexWrite_ + 6 * q;
    // Two triangles over corners ordered top-left, bottom-left, bottom-right and top-right: (0, 2,
    // 1) and (0, 3, 2).
    index[0] = base;
    index[1] = static_cast<uint16_t>(base + 2);
    index[2] = static_cast<uint16_t>(base + 1);
    index[3] = base;
    index[4] = static_cast<uint16_t>(base + 3);
    index[5] = static_cast<uint16_t>(base + 2);
    return vertexWrite_ + 4 * q;
}

void SpriteRenderer::SetQuad(SpriteVertex* v, const float px[4], const float py[4], const RectF& uv,
                             uint32_t color) const {
    // Texel edges plus half a texel: a source x0 of 0 on a 256-wide texture gives u0 = 0.5 / 256,
    // about 0.00195.
    const float u0 = (uv.x0 + 0.5f) / textureWidth_;
    const float v0 = (uv.y0 + 0.5f) / textureHeight_;
    const float u1 = (uv.x1 + 0.5f) / textureWidth_;
    const float v1 = (uv.y1 + 0.5f) / textureHeight_;
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v0, v1, v1, v0};
    for (int k = 0; k < 4; ++k) {
        // Converts pixels to clip space with y flipped. On an 800x600 viewport, x 0 and 800 map to
        // -1 and 1, and y 0 maps to 1 at the top.
        v[k].x = px[k] / halfWidth_ - 1.0f;
        v[k].y = 1.0f - py[k] / halfHeight_;
        v[k].color = color;
        v[k].u = us[k];
        v[k].v = vs[k];
    }
}

void SpriteRenderer::AnchorOffset(uint8_t anchors, float& x, float& y) const {
    // Anchors move the reference point by the viewport size; vertical centre wins over bottom, and
    // horizontal centre over right. Bottom and right on an 800x600 viewport add 600 to y and 800
    // to x.
    if (anchors & kAlignVCenter) {
        y += halfHeight_;
    } else if (anchors & kAlignBottom) {
        y += 2.0f * halfHeight_;
    }
    if (anchors & kAlignHCenter) {
        x += halfWidth_;
    } else if (anchors & kAlignRight) {
        x += 2.0f * halfWidth_;
    }
}

void SpriteRenderer::WriteImage(const RectF& source, float x, float y, uint32_t color) {
    SpriteVertex* v = NextQuad();
    if (v == nullptr) return;
    // The quad takes the source size, so texels map one to one to pixels.
    const float w = source.x1 - source.x0;
    const float h = source.y1 - source.y0;
    const float px[4] = {x, x, x + w, x + w};
    const float py[4] = {y, y + h, y + h, y};
    SetQuad(v, px, py, source, color);
}

void SpriteRenderer::WriteStretched(const RectF& source, const RectF& destination, uint32_t color) {
    SpriteVertex* v = NextQuad();
    if (v == nullptr) return;
    const float px[4] = {destination.x0, destination.x0, destination.x1, destination.x1};
    const float py[4] = {destination.y0, destination.y1, destination.y1, destination.y0};
    SetQuad(v, px, py, source, color);
}

void SpriteRenderer::WriteFilled(const RectF& destination, uint32_t color) {
    SpriteVertex* v = NextQuad();
    if (v == nullptr) return;
    const float px[4] = {destination.x0, destination.x0, destination.x1, destination.x1};
    const float py[4] = {destination.y0, destination.y1, destination.y1, destination.y0};
    SetQuad(v, px, py, RectF{}, color);
    // Overwrites the half-texel UVs so every corner samples at (0, 0).
    for (int k = 0; k < 4; ++k) v[k].u = v[k].v = 0.0f;
}

void SpriteRenderer::WriteAligned(const RectF& source, uint8_t align, float x, float y, uint8_t anchors,
                                  uint32_t color) {
    // Centring uses the texture's image size, while bottom and right alignment use the source
    // rectangle's size.
    if (align & kAlignVCenter) {
        y -= texture_->GetImageHeight() * 0.5f;
    } else if (align & kAlignBottom) {
        y -= source.y1 - source.y0;
    }
    if (align & kAlignHCenter) {
        x -= texture_->GetImageWidth() * 0.5f;
    } else if (align & kAlignRight) {
        x -= source.x1 - source.x0;
    }
    AnchorOffset(anchors, x, y);
    WriteImage(source, x, y, color);
}

void SpriteRenderer::WriteTransformed(const RectF& source, uint8_t align, float x, float y, const float matrix[4],
                                      uint8_t anchors, uint32_t color) {
    if (texture_ == nullptr) return;
    const float w = texture_->GetImageWidth();
    const float h = texture_->GetImageHeight();
    if (align & kAlignVCenter) {
        y -= h * 0.5f;
    } else if (align & kAlignBottom) {
        y -= h;
    }
    if (align & kAlignHCenter) {
        x -= w * 0.5f;
    } else if (align & kAlignRight) {
        x -= w;
    }
    AnchorOffset(anchors, x, y);
    SpriteVertex* v = NextQuad();
    if (v == nullptr) return;
    // Corners are placed around the quad's centre, turned by the 2x2 matrix (columns m0, m1 and
    // m2, m3), then moved to (x, y) after alignment and anchors. The matrix {1, 0, 0, 1} gives an
    // upright quad of the image size.
    const float cx[4] = {-w * 0.5f, -w * 0.5f, w * 0.5f, w * 0.5f};
    const float cy[4] = {-h * 0.5f, h * 0.5f, h * 0.5f, -h * 0.5f};
    float px[4];
    float py[4];
    for (int k = 0; k < 4; ++k) {
        px[k] = cx[k] * matrix[0] + cy[k] * matrix[2] + x;
        py[k] = cx[k] * matrix[1] + cy[k] * matrix[3] + y;
    }
    SetQuad(v, px, py, source, color);
}

void SpriteRenderer::Flush(uint32_t quads) {
    if (vertexWrite_ == nullptr) return;
    // Never draws more than was written; the ring cursors advance only by what is drawn.
    quads = std::min(quads, quadsWritten_);
    VertexBuffer* vb = vertices_->vertices;
    IndexBuffer* ib = indices_->indices;
    // Both buffers must be unlocked before the draw uses them.
    vb->Unlock();
    ib->Unlock();
    // Rebasing on the ring cursors makes the batch-relative indices from NextQuad address this
    // batch.
    vb->SetBase(vertices_->cursor);
    ib->SetBase(indices_->cursor);
    indices_->cursor += 6 * quads;
    vertices_->cursor += 4 * quads;
    vertexWrite_ = nullptr;
    indexWrite_ = nullptr;

    SetTexture(texId_, texture_);
    SetMatrix(worldId_, &world_);
    video_->SetVertexBuffer(0, vb);
    video_->SetIndexBuffer(ib);
    video_->SetVertexFormat(format_);
    // The shader finds "Tex0" and "World" here, and the frame's parameters through this block.
    if (shader_->Parent() != this) shader_->SetParent(this);
    video_->SetShader(shader_, 0);
    // An empty batch still sets all the state but draws nothing.
    if (quads > 0) video_->DrawIndexed(Range{0, 6 * quads}, Range{0, 4 * quads}, kPrimTriangleList);
}

void SpriteRenderer::DrawImage(Texture* texture, const RectF& source, float x, float y, const ColorRGBA& color,
                               Shader* shader) {
    // Each one-quad call is a complete batch: Begin, one write, then Flush.
    if (!Begin(1, texture, shader)) return;
    WriteImage(source, x, y, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::DrawImageStretched(Texture* texture, const RectF& source, const RectF& destination,
                                        const ColorRGBA& color, Shader* shader) {
    if (!Begin(1, texture, shader)) return;
    WriteStretched(source, destination, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::FillRect(const RectF& destination, const ColorRGBA& color, Shader* shader) {
    // Fills always use the white texture, whatever shader is given.
    if (!Begin(1, white_, shader)) return;
    WriteFilled(destination, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::DrawImageAligned(Texture* texture, const RectF& source, uint8_t align, float x, float y,
                                      uint8_t anchors, const ColorRGBA& color, Shader* shader) {
    if (!Begin(1, texture, shader)) return;
    WriteAligned(source, align, x, y, anchors, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::FillRectAligned(const RectF& rect, uint8_t anchors, const ColorRGBA& color, Shader* shader) {
    if (!Begin(1, white_, shader)) return;
    RectF moved = rect;
    // Both corners move by the same offset, which keeps the rectangle's size.
    AnchorOffset(anchors, moved.x0, moved.y0);
    AnchorOffset(anchors, moved.x1, moved.y1);
    WriteFilled(moved, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::DrawImageTransformed(Texture* texture, const RectF& source, uint8_t align, float x, float y,
                                          const float matrix[4], uint8_t anchors, const ColorRGBA& color,
                                          Shader* shader) {
    if (!Begin(1, texture, shader)) return;
    WriteTransformed(source, align, x, y, matrix, anchors, PackArgb(color));
    Flush(quadsWritten_);
}

void SpriteRenderer::DrawTextQuads(const char* text, Range range, Font* font, float x, float y, uint8_t anchors,
                                   const ColorRGBA& color, Shader* shader, bool shadow) {
    if (text == nullptr || font == nullptr || range.count == 0) return;
    // This is the worst-case quad count; colour codes use fewer quads, and Flush draws only what
    // was written.
    const uint32_t quads = shadow ? 2 * range.count : range.count;
    if (!Begin(quads, font->GetTexture(), shader)) return;
    // Anchors apply once, to the start point; the glyphs then follow the pen along x.
    AnchorOffset(anchors, x, y);

    // Shadows stay black at half the alpha, whatever the colour codes say.
    const uint32_t shadowColor = PackArgb(ColorRGBA{0.0f, 0.0f, 0.0f, color.a * 0.5f});
    uint32_t glyphColor = PackArgb(color);
    float pen = x;
    const uint32_t end = range.first + range.count;
    for (uint32_t i = range.first; i < end; ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c == 0) break;
        // A '^' followed by a digit 0-7 changes the colour, and "^^" draws one '^'. A '^' with any
        // other character skips both characters, and a '^' at the range's last position is drawn
        // as a glyph. For example, "a^1b" draws 'a' in the draw colour and 'b' in red times the
        // draw colour.
        if (c == '^' && i + 1 < end) {
            const auto next = static_cast<uint8_t>(text[++i]);
            if (next == 0) break;
            if (next >= '0' && next <= '7') glyphColor = PackArgb(kCodeColors[next - '0'].Multiply(color));
            if (next != '^') continue;
        }
        const RectI cell = RectFloatToInt(font->GlyphRect(c));
        const RectF source = RectIntToFloat(cell);
        // The shadow is written first, 5 pixels right and 2 down, so its glyph is drawn over it.
        if (shadow) WriteImage(source, pen + 5.0f, y + 2.0f, shadowColor);
        WriteImage(source, pen, y, glyphColor);
        // The pen advances by the truncated cell width.
        pen += static_cast<float>(cell.x1 - cell.x0);
    }
    Flush(quadsWritten_);
}

void SpriteRenderer::DrawTextRange(const char* text, Range range, Font* font, float x, float y,
                                   const ColorRGBA& color, Shader* shader, bool shadow) {
    DrawTextQuads(text, range, font, x, y, 0, color, shader, shadow);
}

// The flags argument is ignored.
void SpriteRenderer::DrawTextRangeAligned(const char* text, Range range, Font* font, uint8_t /*flags*/, float x,
                                          float y, uint8_t anchors, const ColorRGBA& color, Shader* shader,
                                          bool shadow) {
    DrawTextQuads(text, range, font, x, y, anchors, color, shader, shadow);
}

void SpriteRenderer::DrawText(const char* text, Font* font, float x, float y, const ColorRGBA& color, Shader* shader,
                              bool shadow) {
    if (text == nullptr) return;
    // Covers the whole string up to its terminator.
    DrawTextRange(text, Range{0, static_cast<uint32_t>(std::strlen(text))}, font, x, y, color, shader, shadow);
}

void SpriteRenderer::DrawTextAligned(const char* text, Font* font, uint8_t flags, float x, float y, uint8_t anchors,
                                     const ColorRGBA& color, Shader* shader, bool shadow) {
    if (text == nullptr) return;
    DrawTextRangeAligned(text, Range{0, static_cast<uint32_t>(std::strlen(text))}, font, flags, x, y, anchors, color,
                         shader, shadow);
}

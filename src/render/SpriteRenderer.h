// The sprite renderer: all 2D drawing (menus, widgets, the HUD, the graphical console, the
// statistics overlay). Each draw call batches textured quads in screen pixels into two rings
// (65536 vertices, 65536 indices) and draws them with one indexed draw in render layer 0, with one
// of the shared sprite shaders (opaque, alpha-blended, additive) or a shader the caller gives.
// Text is drawn glyph by glyph from a bitmap font with in-line colour codes ("^0" to "^7") and an
// optional drop shadow. The engine makes it once the video device exists and keeps it for the
// process; nothing stays pending between draw calls.
//
// Alignment flags play two roles. As self-alignment they move the item relative to its position:
// 2 vertical centre, 4 bottom, 16 horizontal centre, 32 right (2 before 4, 16 before 32). As screen
// anchors they add to the position: 2 half the viewport height, 4 all of it, 16 half the viewport
// width, 32 all of it. 1 (top) and 8 (left) move nothing: 9 top-left, 12 bottom-left, 18 centred,
// 33 top-right, 36 bottom-right.
#pragma once

#include <cstdint>

#include "core/Math3D.h"
#include "render/ColorRGBA.h"
#include "render/ParamBlock.h"
#include "render/SpriteRect.h"
#include "render/VideoTypes.h"

class Font;
class Shader;
class Texture;
class VertexFormat;
class Video;
struct DynamicBuffer;

enum SpriteAlign : uint8_t {
    kAlignTop = 1,
    kAlignVCenter = 2,
    kAlignBottom = 4,
    kAlignLeft = 8,
    kAlignHCenter = 16,
    kAlignRight = 32,
};

// One vertex: clip-space position, packed colour A, R, G, B, texture coordinates.
struct SpriteVertex {
    float x;
    float y;
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(SpriteVertex) == 20);

class SpriteRenderer : public ParamBlock {
public:
    static constexpr uint32_t kRingVertices = 65536;
    static constexpr uint32_t kRingIndices = 65536;
    // The most quads one locked batch holds; larger draws go out in several batches.
    static constexpr uint32_t kMaxBatchQuads = kRingIndices / 6;

    explicit SpriteRenderer(Video* video);
    // Deletes the rings, the vertex format and the white texture, and the shared shaders when this
    // renderer made them.
    ~SpriteRenderer() override;

    // The shared sprite shaders "zvSprite_Solid.ZVS", "zvSprite_Alpha.ZVS" and "zvSprite_Add.ZVS",
    // made by the first renderer (again by the next one when that one is deleted); null before.
    static Shader* SolidShader();
    static Shader* AlphaShader();
    static Shader* AddShader();

    // Batch primitives. Begin locks room for n quads (or as many as a batch holds; the writers go
    // on in a new batch when it is full); false when nothing can be drawn.
    bool Begin(uint32_t quads, Texture* texture, Shader* shader);
    // Quad writers, each adding one quad in the colour (packed A, R, G, B).
    void WriteImage(const RectF& source, float x, float y, uint32_t color);
    void WriteStretched(const RectF& source, const RectF& destination, uint32_t color);
    void WriteFilled(const RectF& destination, uint32_t color);
    void WriteAligned(const RectF& source, uint8_t align, float x, float y, uint8_t anchors, uint32_t color);
    // A quad of the texture's image size centred on the position, turned by the 2 × 2 matrix
    // {m0, m1, m2, m3} (x' = x m0 + y m2, y' = x m1 + y m3).
    void WriteTransformed(const RectF& source, uint8_t align, float x, float y, const float matrix[4],
                          uint8_t anchors, uint32_t color);
    // Unlocks the rings and draws the quads written.
    void Flush(uint32_t quads);

    // Draw operations: each one complete batch.
    void DrawImage(Texture* texture, const RectF& source, float x, float y, const ColorRGBA& color, Shader* shader);
    void DrawImageStretched(Texture* texture, const RectF& source, const RectF& destination, const ColorRGBA& color,
                            Shader* shader);
    void FillRect(const RectF& destination, const ColorRGBA& color, Shader* shader);
    void DrawImageAligned(Texture* texture, const RectF& source, uint8_t align, float x, float y, uint8_t anchors,
                          const ColorRGBA& color, Shader* shader);
    void FillRectAligned(const RectF& rect, uint8_t anchors, const ColorRGBA& color, Shader* shader);
    // Self-alignment here uses the texture's image size for all four flags.
    void DrawImageTransformed(Texture* texture, const RectF& source, uint8_t align, float x, float y,
                              const float matrix[4], uint8_t anchors, const ColorRGBA& color, Shader* shader);
    // Text from the character range; a zero byte ends it. The shadow is a black copy at (+5, +2)
    // with half the colour's alpha.
    void DrawTextRange(const char* text, Range range, Font* font, float x, float y, const ColorRGBA& color,
                       Shader* shader, bool shadow);
    // As DrawTextRange with the screen anchors; flags is not used.
    void DrawTextRangeAligned(const char* text, Range range, Font* font, uint8_t flags, float x, float y,
                              uint8_t anchors, const ColorRGBA& color, Shader* shader, bool shadow);
    void DrawText(const char* text, Font* font, float x, float y, const ColorRGBA& color, Shader* shader, bool shadow);
    void DrawTextAligned(const char* text, Font* font, uint8_t flags, float x, float y, uint8_t anchors,
                         const ColorRGBA& color, Shader* shader, bool shadow);

    Video* GetVideo() const { return video_; }
    DynamicBuffer* VertexRing() const { return vertices_; }
    DynamicBuffer* IndexRing() const { return indices_; }
    Texture* WhiteTexture() const { return white_; }

private:
    // The next quad's four vertices, starting a new batch when the locked one is full; null when
    // no batch is open.
    SpriteVertex* NextQuad();
    bool LockBatch(uint32_t quads);
    void SetQuad(SpriteVertex* v, const float px[4], const float py[4], const RectF& uv, uint32_t color) const;
    void AnchorOffset(uint8_t anchors, float& x, float& y) const;
    void DrawTextQuads(const char* text, Range range, Font* font, float x, float y, uint8_t anchors,
                       const ColorRGBA& color, Shader* shader, bool shadow);

    Video* video_;
    DynamicBuffer* vertices_ = nullptr;
    DynamicBuffer* indices_ = nullptr;
    VertexFormat* format_ = nullptr;
    Matrix4 world_;
    Texture* white_ = nullptr;
    int32_t worldId_ = -1;
    int32_t texId_ = -1;

    // The open batch.
    SpriteVertex* vertexWrite_ = nullptr;
    uint16_t* indexWrite_ = nullptr;
    uint32_t quadsWritten_ = 0;
    uint32_t quadsLocked_ = 0;
    uint32_t quadsPending_ = 0;  // quads asked for by Begin and not yet locked
    Texture* texture_ = nullptr;
    Shader* shader_ = nullptr;
    float textureWidth_ = 1.0f;
    float textureHeight_ = 1.0f;
    float halfWidth_ = 1.0f;
    float halfHeight_ = 1.0f;
};

// The sprite renderer on the recording device: the vertices and indices of each quad kind read
// back from the rings, the alignment and anchor flags, text with colour codes, shadows and zero
// bytes, one indexed draw in layer 0 per draw call, and batches larger than the rings split.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SpriteFixtures.h"
#include "VideoFixture.h"
#include "render/IndexBuffer.h"
#include "render/ParamRegistry.h"
#include "render/SpriteRenderer.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;

// A quad read back in screen pixels.
struct ScreenQuad {
    float x[4];
    float y[4];
    float u[4];
    float v[4];
    uint32_t color;
};

class SpriteRendererTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        InitVideo(800, 600);
        renderer_ = std::make_unique<SpriteRenderer>(video.get());
        // A 64 × 32 texture holding a 50 × 20 image.
        texture_ = std::make_unique<zvtest::MemoryTexture>(
            TextureDesc{kPixelA8R8G8B8, kTexture2D, 50, 20, 64, 32, 1, 0, 0, 0});
        font_.SetGlyph('A', {0, 0, 10, 16});
        font_.SetGlyph('B', {14, 0, 21, 16});
        font_.SetGlyph('^', {25, 0, 30, 16});
        device->ClearCalls();
    }

    std::vector<gpu::RecordedCall> Draws() const { return device->CallsOf(gpu::Call::DrawIndexedPrimitive); }

    // Quad q of the last batch, from the vertex ring at its base.
    ScreenQuad Quad(uint32_t q) const {
        VertexBuffer* vb = renderer_->VertexRing()->vertices;
        auto* buffer = dynamic_cast<gpu::RecordingVertexBuffer*>(vb->DeviceBuffer());
        ScreenQuad out{};
        if (buffer == nullptr) return out;
        SpriteVertex vertices[4];
        std::memcpy(vertices, buffer->Bytes().data() + (vb->Base() + 4 * q) * sizeof(SpriteVertex), sizeof vertices);
        for (int k = 0; k < 4; ++k) {
            out.x[k] = (vertices[k].x + 1.0f) * 400.0f;
            out.y[k] = (1.0f - vertices[k].y) * 300.0f;
            out.u[k] = vertices[k].u;
            out.v[k] = vertices[k].v;
        }
        out.color = vertices[0].color;
        for (int k = 1; k < 4; ++k) EXPECT_EQ(vertices[k].color, out.color);
        return out;
    }

    // The top-left and bottom-right corners of quad q (corners in the order TL, BL, BR, TR).
    void ExpectBox(uint32_t q, float x0, float y0, float x1, float y1, const std::string& what) const {
        ScreenQuad quad = Quad(q);
        const float ex[4] = {x0, x0, x1, x1};
        const float ey[4] = {y0, y1, y1, y0};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(quad.x[k], ex[k], 0.02f) << what << " corner " << k;
            EXPECT_NEAR(quad.y[k], ey[k], 0.02f) << what << " corner " << k;
        }
    }

    uint16_t Index(uint32_t i) const {
        IndexBuffer* ib = renderer_->IndexRing()->indices;
        auto* buffer = dynamic_cast<gpu::RecordingIndexBuffer*>(ib->DeviceBuffer());
        uint16_t value = 0;
        if (buffer != nullptr) std::memcpy(&value, buffer->Bytes().data() + (ib->Base() + i) * 2, 2);
        return value;
    }

    zvtest::CountingShader shader_{1};
    std::unique_ptr<SpriteRenderer> renderer_;
    std::unique_ptr<zvtest::MemoryTexture> texture_;
    zvtest::HandFont font_{256, 64};
};

TEST_F(SpriteRendererTest, AnImageIsOneQuadAtTexelSizeDrawnOnceInLayerZero) {
    std::vector<std::string> log;
    zvtest::CountingShader shader(1, &log);
    video->BeginScene();
    renderer_->DrawImage(texture_.get(), RectF{4, 2, 14, 10}, 100, 50, ColorRGBA{1, 0.5f, 0.25f, 1}, &shader);

    ExpectBox(0, 100, 50, 110, 58, "image");
    ScreenQuad quad = Quad(0);
    const float u0 = 4.5f / 64, u1 = 14.5f / 64, v0 = 2.5f / 32, v1 = 10.5f / 32;
    const float eu[4] = {u0, u0, u1, u1};
    const float ev[4] = {v0, v1, v1, v0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(quad.u[k], eu[k]);
        EXPECT_FLOAT_EQ(quad.v[k], ev[k]);
    }
    EXPECT_EQ(quad.color, 0xFFFF7F3Fu);
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Index(i), order[i]);

    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // type, base vertex, min vertex, vertices, start index, primitives
    EXPECT_EQ(draws[0].args[0], static_cast<uint32_t>(gpu::kPtTriangleList));
    EXPECT_EQ(draws[0].args[1], renderer_->VertexRing()->vertices->Base());
    EXPECT_EQ(draws[0].args[3], 4u);
    EXPECT_EQ(draws[0].args[5], 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"Validate 0", "Apply 0 0"}));
    // The shader reads the batch texture and the identity world matrix through the renderer.
    EXPECT_EQ(shader.Parent(), renderer_.get());
    ParamEntry* tex = nullptr;
    ASSERT_TRUE(shader.Find(ParamRegistry::FindId("Tex0"), &tex));
    EXPECT_EQ(tex->GetTexture(), texture_.get());
    EXPECT_EQ(tex->kind, static_cast<uint32_t>(kParamTexture));
    ParamEntry* world = nullptr;
    ASSERT_TRUE(shader.Find(ParamRegistry::FindId("World"), &world));
    const Matrix4 identity = Matrix4::Identity();
    EXPECT_EQ(std::memcmp(world->GetMatrix(), &identity, sizeof(Matrix4)), 0);
}

TEST_F(SpriteRendererTest, SelfAlignmentAndScreenAnchorsMoveTheImage) {
    // Source 10 × 8 of a texture whose image is 50 × 20: centring uses half the image, right and
    // bottom the source rectangle; anchors add half or all of the 800 × 600 viewport.
    struct Case {
        uint8_t align, anchors;
        float x0, y0;
    };
    const Case cases[] = {
        {9, 9, 200, 100},    {18, 9, 175, 90},    {36, 9, 190, 92},    {33, 9, 190, 100},
        {12, 9, 200, 92},    {6, 9, 200, 90},     {48, 9, 175, 100},   {0, 0, 200, 100},
        {9, 18, 600, 400},   {9, 36, 1000, 700},  {9, 6, 200, 400},    {9, 48, 600, 100},
        {36, 36, 990, 692},
    };
    video->BeginScene();
    for (const Case& c : cases) {
        renderer_->DrawImageAligned(texture_.get(), RectF{0, 0, 10, 8}, c.align, 200, 100, c.anchors,
                                    ColorRGBA{1, 1, 1, 1}, &shader_);
        ExpectBox(0, c.x0, c.y0, c.x0 + 10, c.y0 + 8,
                  "align " + std::to_string(c.align) + " anchors " + std::to_string(c.anchors));
    }
    EXPECT_EQ(Draws().size(), std::size(cases));
}

TEST_F(SpriteRendererTest, StretchedFilledAndTransformedQuads) {
    video->BeginScene();
    renderer_->DrawImageStretched(texture_.get(), RectF{0, 0, 50, 20}, RectF{10, 20, 110, 70}, ColorRGBA{1, 1, 1, 1},
                                  &shader_);
    ExpectBox(0, 10, 20, 110, 70, "stretched");
    EXPECT_FLOAT_EQ(Quad(0).u[2], 50.5f / 64);
    EXPECT_FLOAT_EQ(Quad(0).v[2], 20.5f / 32);

    renderer_->FillRect(RectF{5, 6, 7, 9}, ColorRGBA{0, 0, 1, 0.5f}, &shader_);
    ExpectBox(0, 5, 6, 7, 9, "filled");
    EXPECT_EQ(Quad(0).color, 0x7F0000FFu);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Quad(0).u[k] + Quad(0).v[k], 0.0f);
    ParamEntry* tex = nullptr;
    ASSERT_TRUE(renderer_->Find(ParamRegistry::FindId("Tex0"), &tex));
    EXPECT_EQ(tex->GetTexture(), renderer_->WhiteTexture());

    renderer_->FillRectAligned(RectF{-30, -20, 0, 0}, 36, ColorRGBA{1, 0, 0, 1}, &shader_);
    ExpectBox(0, 770, 580, 800, 600, "filled, anchored bottom-right");

    // A quarter turn (cos a, -sin a; sin a, cos a) at a = 90°: (x, y) → (y, -x) around the centre.
    const float turn[4] = {0, -1, 1, 0};
    renderer_->DrawImageTransformed(texture_.get(), RectF{0, 0, 50, 20}, 9, 300, 200, turn, 9, ColorRGBA{1, 1, 1, 1},
                                    &shader_);
    ScreenQuad q = Quad(0);
    const float ex[4] = {300 - 10, 300 + 10, 300 + 10, 300 - 10};  // corners (-25,-10) (-25,10) (25,10) (25,-10)
    const float ey[4] = {200 + 25, 200 + 25, 200 - 25, 200 - 25};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q.x[k], ex[k], 1e-3f) << k;
        EXPECT_NEAR(q.y[k], ey[k], 1e-3f) << k;
    }
    // Self-alignment of the transformed quad uses the image size; anchors follow.
    const float identity[4] = {1, 0, 0, 1};
    renderer_->DrawImageTransformed(texture_.get(), RectF{0, 0, 50, 20}, 36, 300, 200, identity, 18,
                                    ColorRGBA{1, 1, 1, 1}, &shader_);
    // Centre (300 - 50 + 400, 200 - 20 + 300) = (650, 480), the quad 50 × 20 around it.
    ExpectBox(0, 625, 470, 675, 490, "transformed 36");
}

TEST_F(SpriteRendererTest, TextColourCodesPenAndShadow) {
    video->BeginScene();
    // ^1 A ^^ B ^ : a red A, a red caret, a red B and a final red caret.
    renderer_->DrawText("^1A^^B^", &font_, 40, 30, ColorRGBA{1, 1, 1, 1}, &shader_, false);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[5], 8u);  // four quads
    const float pens[4] = {40, 50, 55, 62};
    const float widths[4] = {10, 5, 7, 5};
    for (uint32_t q = 0; q < 4; ++q) {
        ExpectBox(q, pens[q], 30, pens[q] + widths[q], 46, "glyph " + std::to_string(q));
        EXPECT_EQ(Quad(q).color, 0xFFFF0000u) << q;
    }

    // With a shadow: black at (+5, +2) with half the alpha before each glyph; the code colour is
    // multiplied by the caller's colour.
    device->ClearCalls();
    renderer_->DrawText("A^2B", &font_, 40, 30, ColorRGBA{1, 1, 1, 0.5f}, &shader_, true);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[5], 8u);
    ExpectBox(0, 45, 32, 55, 48, "shadow of A");
    EXPECT_EQ(Quad(0).color, 0x3F000000u);
    ExpectBox(1, 40, 30, 50, 46, "A");
    EXPECT_EQ(Quad(1).color, 0x7FFFFFFFu);
    ExpectBox(2, 55, 32, 62, 48, "shadow of B");
    EXPECT_EQ(Quad(3).color, 0x7F00FF00u);

    // A zero byte ends the text; a range picks characters; anchors move every glyph.
    device->ClearCalls();
    const char stops[] = {'A', 'B', 0, 'A', 'B'};
    renderer_->DrawTextRange(stops, Range{0, 5}, &font_, 0, 0, ColorRGBA{1, 1, 1, 1}, &shader_, false);
    renderer_->DrawTextRangeAligned("ABAB", Range{1, 2}, &font_, 0x21, -20, -16, 36, ColorRGBA{1, 1, 1, 1}, &shader_,
                                    false);
    draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[5], 4u);
    EXPECT_EQ(draws[1].args[5], 4u);
    ExpectBox(0, 780, 584, 787, 600, "anchored B");
    ExpectBox(1, 787, 584, 797, 600, "anchored A");

    // Nothing at all for an empty range or a text that starts with its end.
    device->ClearCalls();
    renderer_->DrawTextRange("AB", Range{0, 0}, &font_, 0, 0, ColorRGBA{1, 1, 1, 1}, &shader_, true);
    renderer_->DrawText("", &font_, 0, 0, ColorRGBA{1, 1, 1, 1}, &shader_, true);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(SpriteRendererTest, BatchesLargerThanTheRingsAreSplit) {
    // One batch holds 65536 / 6 = 10922 quads; 12000 glyphs with shadows are 24000 quads.
    const std::string text(12000, 'A');
    video->BeginScene();
    renderer_->DrawText(text.c_str(), &font_, 0, 0, ColorRGBA{1, 1, 1, 1}, &shader_, true);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    const uint32_t quads[3] = {10922, 10922, 2156};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].args[5], 2 * quads[i]) << i;
        EXPECT_EQ(draws[i].args[3], 4 * quads[i]) << i;
        EXPECT_LE(draws[i].args[1] + draws[i].args[3], SpriteRenderer::kRingVertices) << i;
        EXPECT_LE(draws[i].args[4] + 6 * quads[i], SpriteRenderer::kRingIndices) << i;
    }
    // The last quad of the last batch is the last glyph.
    ExpectBox(2155, 119990, 0, 120000, 16, "last glyph");
    EXPECT_EQ(Index(6 * 2155 + 4), 4 * 2155 + 3);
}

}  // namespace

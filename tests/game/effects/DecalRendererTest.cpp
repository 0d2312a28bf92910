/*
 * Checks how the decal renderer turns queued decal requests into indexed draws and how long they
 * last. Each group's decals become one indexed draw over vertices written into the renderer's
 * vertex ring. A group is drawn only if it has decals and its shader has a pass in the layer. One
 * zvUpdate clears the request records and the group index lists. The fixture registers two groups
 * that share an all-layer shader. RenderLayer renders a single layer and returns the recorded
 * DrawIndexedPrimitive arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/effects/EffectVertex.h"
#include "game/effects/zvDecalRenderer.h"
#include "render/VertexBuffer.h"
#include "render/VideoFixture.h"

namespace {

// A shader with one fragment and a pass in every layer.
class AllLayersShader : public zvtest::CountingShader {
public:
    // One fragment; the mask has every bit set, so there is a pass in each layer index a 32-bit
    // mask can name.
    AllLayersShader() : CountingShader(1) {}
    uint32_t GetPassMask() const override { return ~0u; }
};

// Holds arguments 1 to 5 of a recorded DrawIndexedPrimitive in call order. The defaulted == lets
// EXPECT_EQ compare whole draws.
struct Draw {
    uint32_t baseVertex, minVertex, vertexCount, startIndex, primitives;
    bool operator==(const Draw&) const = default;
};

class DecalRendererTest : public zvtest::RecordingVideoTest {
protected:
    DecalRendererTest() {
        InitVideo();
        renderer = std::make_unique<zvDecalRenderer>(video.get());
        shadowGroup.shader = &shader;
        otherGroup.shader = &shader;
        renderer->AddGroup(&shadowGroup);
        renderer->AddGroup(&otherGroup);
    }
    ~DecalRendererTest() override { renderer->Update(); }

    // Builds a unit quad in the xz plane spanning x to x+1 and z 0 to 1. The corner order is
    // (x,0), (x+1,0), (x,1), (x+1,1). The v coordinate runs opposite to z, so the far corners take
    // v = 0.
    static void AddDecal(DecalGroup& group, float x, const float color[4]) {
        DecalRequest request{&group, {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}, {x + 1, 0, 1}},
                             {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, {color[0], color[1], color[2], color[3]}};
        DecalList::Add(&request);
    }

    std::vector<Draw> RenderLayer(uint32_t layer) {
        device->ClearCalls();
        video->BeginScene();
        // No camera is passed, and the layer mask is the single bit of the layer: layer 3 gives
        // mask 8.
        RenderInfo info{nullptr, layer, 1u << layer};
        renderer->HandleMessage(zvRender, &info, sizeof(info), 0);
        video->EndScene();
        std::vector<Draw> draws;
        for (const plat::gpu::RecordedCall& c : device->CallsOf(plat::gpu::Call::DrawIndexedPrimitive))
            draws.push_back({c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
        return draws;
    }

    AllLayersShader shader;
    DecalGroup shadowGroup;
    DecalGroup otherGroup;
    std::unique_ptr<zvDecalRenderer> renderer;
};

const float kWhite[4] = {1, 1, 1, 1};

}  // namespace

TEST_F(DecalRendererTest, TwoDecalsOfOneGroupAreOneDrawAndLiveOneFrame) {
    AddDecal(shadowGroup, 0, kWhite);
    AddDecal(shadowGroup, 5, kWhite);
    // Read before rendering, because the draw's base vertex is expected to be where the ring
    // cursor stood when these decals were written.
    uint32_t base = renderer->VertexRing()->cursor;
    std::vector<Draw> draws = RenderLayer(1);
    ASSERT_EQ(draws.size(), 1u);
    // 12 indices (4 triangles) over 8 vertices from the first.
    EXPECT_EQ(draws[0], (Draw{base, 0, 8, 0, 4}));

    float dt = 0.02f;
    // After this update the request records, the group's indices and the next frame's draws must
    // all be empty.
    renderer->HandleMessage(zvUpdate, &dt, sizeof(dt), 0);
    EXPECT_TRUE(DecalList::Records().empty());
    EXPECT_TRUE(shadowGroup.indices.empty());
    EXPECT_TRUE(RenderLayer(1).empty());
}

TEST_F(DecalRendererTest, GroupsDrawFromTheirOwnStartsInEveryLayerWithPackedColours) {
    const float orange[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    for (int i = 0; i < 3; ++i) AddDecal(shadowGroup, static_cast<float>(i), kWhite);
    AddDecal(otherGroup, 10, orange);
    AddDecal(otherGroup, 11, orange);
    uint32_t base = renderer->VertexRing()->cursor;

    std::vector<Draw> built = RenderLayer(1);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0], (Draw{base, 0, 12, 0, 6}));
    // The second group starts after the first group's 3 decals: minVertex 3 × 4 = 12, startIndex 3
    // × 6 = 18, and 2 decals give 8 vertices and 4 triangles.
    EXPECT_EQ(built[1], (Draw{base, 12, 8, 18, 4}));
    // Another layer draws the vertices built in layer 1 of the same frame.
    EXPECT_EQ(RenderLayer(3), built);

    // The fourth decal (first of the second group) in the ring: bytes blue, green, red, alpha.
    VertexBuffer* buffer = renderer->VertexRing()->vertices;
    // Locks the 5 decals × 4 = 20 vertices written for this frame, starting at base.
    auto* vertices = static_cast<const EffectVertex*>(buffer->Lock({base, 20}, kLockAccessRead));
    ASSERT_NE(vertices, nullptr);
    uint8_t bytes[4];
    // Orange (1, 0.5, 0, 0.25) packs with truncation: 0.5 × 255 = 127.5 becomes 127, and 0.25 ×
    // 255 = 63.75 becomes 63.
    std::memcpy(bytes, &vertices[12].color, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 63);
    EXPECT_EQ(vertices[12].x, 10.0f);
    EXPECT_EQ(vertices[13].x, 11.0f);
    // Vertex 14 is the third corner, (x, 0, 1), which carries v = 0.
    EXPECT_EQ(vertices[14].v, 0.0f);
    EXPECT_EQ(vertices[16].x, 11.0f);
    // Opaque white packs to every bit set.
    EXPECT_EQ(vertices[0].color, 0xFFFFFFFFu);
    buffer->Unlock();
}

TEST_F(DecalRendererTest, GroupWithoutAPassInTheLayerOrWithoutDecalsIsSkipped) {
    zvtest::CountingShader layerZeroOnly(1);  // pass mask 1: layer 0 only
    // This group now has a pass only in layer 0, so it is built but skipped in layer 1.
    otherGroup.shader = &layerZeroOnly;
    AddDecal(otherGroup, 0, kWhite);
    EXPECT_TRUE(RenderLayer(1).empty());  // built, but no pass in layer 1; the shadow group is empty
    std::vector<Draw> draws = RenderLayer(0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexCount, 4u);
}

// The OpenGL device's draw path keeps what it sent to OpenGL between draws (vertex arrays,
// framebuffer attachments, the index ranges of index buffers): these tests change each input
// the kept state depends on and check the next draw follows it.
#include <cstring>

#include "platform/gpu/GlDeviceFixture.h"

namespace {

using namespace plat::gpu;
using zvtest::GlDeviceTest;
using zvtest::ScreenVertex;

// Four pretransformed vertices of a rectangle (triangle strip) in one colour.
void FillRect(ScreenVertex* v, float x0, float y0, float x1, float y1, uint32_t color) {
    v[0] = {x0, y0, 0.5f, 1.0f, color, 0.0f, 0.0f};
    v[1] = {x1, y0, 0.5f, 1.0f, color, 1.0f, 0.0f};
    v[2] = {x0, y1, 0.5f, 1.0f, color, 0.0f, 1.0f};
    v[3] = {x1, y1, 0.5f, 1.0f, color, 1.0f, 1.0f};
}

std::unique_ptr<VertexBuffer> RectBuffer(Device& device, std::initializer_list<uint32_t> colors, float x0,
                                         float width) {
    auto buffer = device.CreateVertexBuffer(static_cast<uint32_t>(colors.size() * 4 * sizeof(ScreenVertex)),
                                            kUsageWriteOnly, kPoolManaged);
    if (!buffer) return nullptr;
    ScreenVertex* v = nullptr;
    if (buffer->Lock(0, 0, reinterpret_cast<void**>(&v), 0) != Result::Ok) return nullptr;
    float x = x0;
    for (uint32_t color : colors) {
        FillRect(v, x, 0, x + width, 8, color);
        v += 4;
        x += width;
    }
    buffer->Unlock();
    return buffer;
}

TEST_F(GlDeviceTest, DrawsFollowEveryChangeOfStreamOffsetDeclarationAndBuffer) {
    // Buffer a: red at x 0..8 then green at x 8..16; buffer b: blue at x 16..24.
    auto a = RectBuffer(*device_, {0xFFFF0000, 0xFF00FF00}, 0, 8);
    auto b = RectBuffer(*device_, {0xFF0000FF}, 16, 8);
    const VertexElement positionOnly[] = {{0, 0, kDeclFloat4, 0, kDeclUsagePositionT, 0}, kDeclEnd};
    auto uncoloured = device_->CreateVertexDeclaration(positionOnly);
    ASSERT_TRUE(a && b && uncoloured);

    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetVertexDeclaration(declaration_.get());
    device_->SetStreamSource(0, a.get(), 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);
    device_->SetStreamSource(0, b.get(), 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);
    // Buffer a again from its second rectangle on, by the stream offset.
    device_->SetStreamSource(0, a.get(), 4 * sizeof(ScreenVertex), sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);
    // A draw from memory in between, then buffer b again one row lower without its colours:
    // white, the diffuse of vertices without one.
    DrawRect(40, 0, 48, 8, 0xFFFFFF00);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(b->Lock(0, 0, reinterpret_cast<void**>(&v), 0), Result::Ok);
    FillRect(v, 16, 10, 24, 18, 0xFF0000FF);
    ASSERT_EQ(b->Unlock(), Result::Ok);
    device_->SetVertexDeclaration(uncoloured.get());
    device_->SetStreamSource(0, b.get(), 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);

    // A new buffer in place of a released one (it may get the same OpenGL name), drawn with the
    // same declaration, offset and stride: magenta.
    device_->SetVertexDeclaration(declaration_.get());
    device_->SetStreamSource(0, a.get(), 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);
    a.reset();
    auto c = RectBuffer(*device_, {0xFFFF00FF}, 24, 8);
    ASSERT_NE(c, nullptr);
    device_->SetStreamSource(0, c.get(), 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(kPtTriangleStrip, 0, 2), Result::Ok);
    ASSERT_EQ(device_->EndScene(), Result::Ok);

    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 12, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(pixels, 20, 4) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(pixels, 44, 4) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(At(pixels, 20, 14) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 28, 4) & 0xFFFFFF, 0xFF00FFu);
}

// Indices over several blocks of the kept ranges, reaching vertices 0..3 of a four-vertex buffer;
// one index rewritten to 4 (past the buffer) must refuse exactly the draws that read it.
TEST_F(GlDeviceTest, IndexedDrawsAreRefusedExactlyWhenTheirIndicesLeaveTheBuffer) {
    constexpr uint32_t kIndices = 300;
    constexpr uint32_t kBad = 130;
    auto vertices = RectBuffer(*device_, {0xFF00FF00}, 0, 8);
    ASSERT_NE(vertices, nullptr);
    for (Format format : {kFmtIndex16, kFmtIndex32}) {
        SCOPED_TRACE(format == kFmtIndex16 ? "16-bit indices" : "32-bit indices");
        uint32_t size = format == kFmtIndex16 ? 2 : 4;
        auto indices = device_->CreateIndexBuffer(kIndices * size, kUsageWriteOnly, format, kPoolManaged);
        ASSERT_NE(indices, nullptr);
        auto write = [&](uint32_t first, uint32_t count, auto valueOf) {
            uint8_t* data = nullptr;
            ASSERT_EQ(indices->Lock(first * size, count * size, reinterpret_cast<void**>(&data), 0),
                      Result::Ok);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t value = valueOf(first + i);
                if (size == 2) {
                    uint16_t narrow = static_cast<uint16_t>(value);
                    std::memcpy(data + i * 2, &narrow, 2);
                } else {
                    std::memcpy(data + i * 4, &value, 4);
                }
            }
            ASSERT_EQ(indices->Unlock(), Result::Ok);
        };
        // Triangles 0,1,2 and 1,2,3 over and over.
        write(0, kIndices, [](uint32_t i) { return (i % 6 < 3) ? i % 6 : i % 6 - 2; });

        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetVertexDeclaration(declaration_.get());
        device_->SetStreamSource(0, vertices.get(), 0, sizeof(ScreenVertex));
        device_->SetIndices(indices.get());
        struct Case {
            uint32_t startIndex;
            uint32_t triangles;
            bool reachesBad;
        };
        const Case cases[] = {
            {0, kIndices / 3, true},  // whole buffer
            {126, 2, true},           // the bad index inside a short draw
            {120, 6, true},           // across the start of its block
            {129, 43, true},          // from inside its block over the next ones
            {128, 22, true},          // its whole block
            {132, 20, false},         // the rest of its block
            {0, 43, false},           // everything before it, ending inside its block
            {192, 36, false},         // later blocks only
        };
        EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, kIndices / 3), Result::Ok);
        write(kBad, 1, [](uint32_t) { return 4u; });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.startIndex);
            EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, c.startIndex, c.triangles),
                      c.reachesBad ? Result::InvalidCall : Result::Ok);
        }
        // While a lock is open the draw answers both for what OpenGL still holds and for what is
        // being written.
        uint8_t* data = nullptr;
        ASSERT_EQ(indices->Lock(kBad * size, size, reinterpret_cast<void**>(&data), 0), Result::Ok);
        std::memset(data, 0, size);
        EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 126, 2), Result::InvalidCall);
        ASSERT_EQ(indices->Unlock(), Result::Ok);
        EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 0, kIndices / 3), Result::Ok);
        ASSERT_EQ(indices->Lock(10 * size, size, reinterpret_cast<void**>(&data), 0), Result::Ok);
        std::memset(data, 0xFF, size);
        EXPECT_EQ(device_->DrawIndexedPrimitive(kPtTriangleList, 0, 0, 4, 6, 2), Result::InvalidCall);
        std::memset(data, 0, size);
        ASSERT_EQ(indices->Unlock(), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        EXPECT_EQ(At(pixels, 4, 4) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(At(pixels, 12, 4) & 0xFFFFFF, 0u);
    }
}

uint32_t CenterAndTop(Device& device, Surface* target, uint32_t* top) {
    auto copy = device.CreateOffscreenPlainSurface(16, 16, kFmtX8R8G8B8, kPoolSystemMem);
    if (!copy || device.GetRenderTargetData(target, copy.get()) != Result::Ok) return 0;
    LockedRect locked{};
    if (copy->LockRect(&locked, nullptr, kLockReadOnly) != Result::Ok) return 0;
    uint32_t center;
    std::memcpy(&center, static_cast<uint8_t*>(locked.bits) + 8 * locked.pitch + 8 * 4, 4);
    std::memcpy(top, locked.bits, 4);
    copy->UnlockRect();
    *top &= 0xFFFFFF;
    return center & 0xFFFFFF;
}

// Switching between render targets and back reaches each one: only changed attachments are sent.
TEST_F(GlDeviceTest, RenderTargetsSwitchedBackAndForthEachGetTheirClears) {
    auto first = device_->CreateTexture(16, 16, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault);
    auto second = device_->CreateTexture(16, 16, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault);
    ASSERT_TRUE(first && second);
    Surface* back = device_->GetRenderTarget(0);
    ASSERT_EQ(device_->SetRenderTarget(0, first->GetSurfaceLevel(0)), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device_->SetRenderTarget(0, second->GetSurfaceLevel(0)), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device_->SetRenderTarget(0, first->GetSurfaceLevel(0)), Result::Ok);
    ASSERT_EQ(device_->SetViewport({0, 0, 16, 4, 0, 1}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF00FF00, 1.0f, 0), Result::Ok);
    // The back buffer and a present in between (the back buffer's texture changes).
    ASSERT_EQ(device_->SetRenderTarget(0, back), Result::Ok);
    ClearTo(0xFFFFFFFF);
    ASSERT_EQ(device_->Present(), Result::Ok);
    ASSERT_EQ(device_->SetRenderTarget(0, second->GetSurfaceLevel(0)), Result::Ok);
    ASSERT_EQ(device_->SetViewport({0, 0, 16, 4, 0, 1}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFFFF00, 1.0f, 0), Result::Ok);

    uint32_t top = 0;
    EXPECT_EQ(CenterAndTop(*device_, first->GetSurfaceLevel(0), &top), 0xFF0000u);
    EXPECT_EQ(top, 0x00FF00u);
    EXPECT_EQ(CenterAndTop(*device_, second->GetSurfaceLevel(0), &top), 0x0000FFu);
    EXPECT_EQ(top, 0xFFFF00u);
}

}  // namespace

// The video device's resources over the recording GPU device: shared vertex formats, buffer
// usages, index sizes, lock bits and the dynamic ring, draw counting, bindings, the depth and
// texture format fallbacks, occlusion queries and software buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "VideoFixture.h"
#include "core/Math3D.h"
#include "render/DepthSurface.h"
#include "render/IndexBuffer.h"
#include "render/OcclusionQuery.h"
#include "render/ParamBlock.h"
#include "render/Texture.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::CountingShader;
using zvtest::LogCapture;
using zvtest::RecordingVideoTest;

// Fixture for the resource tests. SetUp runs InitVideo, so every test starts with a freshly
// initialised video and the recording device it drives. The tests then inspect the calls that
// device recorded.
class VideoResourceTest : public RecordingVideoTest {
protected:
    void SetUp() override { InitVideo(); }
};

// Two elements on stream 0: a float3 position at byte 0 and a float2 texture coordinate at byte
// 12. The coordinate starts at 12 because the position takes 3 × 4 bytes, so one vertex is 20
// bytes.
const VertexElement kTexturedElements[] = {
    {0, 0, gpu::kDeclFloat3, 0, gpu::kDeclUsagePosition, 0},
    {0, 12, gpu::kDeclFloat2, 0, gpu::kDeclUsageTexCoord, 0},
};

// Equal element lists map to one shared record that holds one device declaration. The format
// itself keeps no copy of the elements. The device receives the raw element bytes together with
// their count of 2.
TEST_F(VideoResourceTest, EqualElementListsShareOneDeclaration) {
    LogCapture log;
    VertexFormat* first = video->CreateVertexFormat(kTexturedElements);
    VertexFormat* second = video->CreateVertexFormat(kTexturedElements);
    // Both formats point to the same record, so the second creation neither logs nor calls the
    // device again, as the counts below check.
    EXPECT_EQ(first->Record(), second->Record());
    EXPECT_TRUE(first->elements.empty());
    EXPECT_EQ(log.Count("D3D9Video: VertexFormat created"), 1);
    std::vector<gpu::RecordedCall> created = device->CallsOf(gpu::Call::CreateVertexDeclaration);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].Text(), "CreateVertexDeclaration(2)");
    ASSERT_EQ(created[0].data.size(), sizeof kTexturedElements);
    EXPECT_EQ(std::memcmp(created[0].data.data(), kTexturedElements, sizeof kTexturedElements), 0);

    // One field differs: a declaration of its own.
    VertexElement changed[2] = {kTexturedElements[0], kTexturedElements[1]};
    // Only usageIndex differs, yet that is enough for a separate record. So the match compares
    // whole elements, not just stream, offset and type.
    changed[1].usageIndex = 1;
    VertexFormat* third = video->CreateVertexFormat(changed);
    EXPECT_NE(third->Record(), first->Record());

    // Deleting one of two formats that share a record releases nothing. The declaration is
    // released only when the last sharer is deleted. Because second is the format set on the
    // device, its deletion also clears the device's current declaration.
    delete first;
    video->SetVertexFormat(second);
    // Setting the surviving format makes its shared declaration the device's current one.
    EXPECT_EQ(device->CurrentDeclaration(), second->Record()->declaration.get());
    EXPECT_EQ(device->Count(gpu::Call::ReleaseResource), 0u);
    delete second;
    EXPECT_EQ(device->Count(gpu::Call::ReleaseResource), 1u);
    EXPECT_EQ(device->CurrentDeclaration(), nullptr);
    delete third;

    // A failed declaration is reported at info level and still gives a handle.
    device->failingCalls.insert(gpu::Call::CreateVertexDeclaration);
    // Every earlier format has been deleted by now, so the equal list finds no shared record and
    // asks the device again. With that call set to fail, the failure is logged at info level. The
    // returned format still holds a record, but its declaration is null, and callers must allow
    // for that.
    VertexFormat* failed = video->CreateVertexFormat(kTexturedElements);
    EXPECT_EQ(log.Count("D3D9Video: Failed creating vertexformat"), 1);
    EXPECT_EQ(failed->Record()->declaration, nullptr);
    delete failed;
}

// Write-only usage is always set. A dynamic buffer adds the dynamic bit and goes to the default
// pool, while a static one stays managed. A buffer without hardware processing adds the
// software-processing bit, whatever its pool.
TEST_F(VideoResourceTest, BufferUsageAndPoolFollowDynamicAndHardware) {
    struct BufferCase {
        bool dynamic, hardware;
        uint32_t usage;
        gpu::Pool pool;
    };
    const BufferCase cases[] = {
        {false, true, gpu::kUsageWriteOnly, gpu::kPoolManaged},
        {true, true, gpu::kUsageWriteOnly | gpu::kUsageDynamic, gpu::kPoolDefault},
        {false, false, gpu::kUsageWriteOnly | gpu::kUsageSoftwareProcessing, gpu::kPoolManaged},
        {true, false, gpu::kUsageWriteOnly | gpu::kUsageDynamic | gpu::kUsageSoftwareProcessing,
         gpu::kPoolDefault},
    };
    for (const BufferCase& c : cases) {
        device->ClearCalls();
        // Byte sizes come from the counts. 24-byte vertices × 10 gives 240 bytes. The 30 indices
        // address only 10 vertices, so they fit in 16 bits and take 30 × 2 = 60 bytes.
        VertexBuffer* vertices = video->CreateVertexBuffer(24, 10, c.dynamic, c.hardware);
        IndexBuffer* indices = video->CreateIndexBuffer(30, 10, c.dynamic, c.hardware);
        EXPECT_EQ(device->CallsOf(gpu::Call::CreateVertexBuffer)[0].args,
                  (std::vector<uint32_t>{240, c.usage, c.pool}));
        EXPECT_EQ(device->CallsOf(gpu::Call::CreateIndexBuffer)[0].args,
                  (std::vector<uint32_t>{60, c.usage, gpu::kFmtIndex16, c.pool}));
        delete vertices;
        delete indices;
    }
}

// The index width is picked from the vertex count the buffer must address. 0x10000 vertices use
// indices 0 to 65535 and still fit 16 bits, while 0x10001 vertices need 32 bits. So the same 6
// indices take 12 or 24 bytes.
TEST_F(VideoResourceTest, IndexSizeFollowsTheVertexCount) {
    IndexBuffer* small = video->CreateIndexBuffer(6, 0x10000, false, true);
    IndexBuffer* large = video->CreateIndexBuffer(6, 0x10001, false, true);
    EXPECT_TRUE(small->IsShortIndices());
    EXPECT_FALSE(large->IsShortIndices());
    std::vector<gpu::RecordedCall> created = device->CallsOf(gpu::Call::CreateIndexBuffer);
    EXPECT_EQ(created[0].args[0], 12u);
    EXPECT_EQ(created[0].args[2], static_cast<uint32_t>(gpu::kFmtIndex16));
    EXPECT_EQ(created[1].args[0], 24u);
    EXPECT_EQ(created[1].args[2], static_cast<uint32_t>(gpu::kFmtIndex32));

    // 32-bit values written through ElementAddress land as 16-bit or 32-bit indices.
    for (IndexBuffer* buffer : {small, large}) {
        ASSERT_NE(buffer->Lock(Range{0, 3}, 0), nullptr);
        // ElementAddress hands out 32-bit slots whatever the buffer's width. A 16-bit buffer
        // therefore locks through a 32-bit scratch, which Unlock narrows into the device bytes.
        // 40000 and the next two values still fit in 16 bits.
        for (uint32_t i = 0; i < 3; ++i) *buffer->ElementAddress(i) = 40000 + i;
        buffer->Unlock();
    }
    auto* smallBytes = static_cast<gpu::RecordingIndexBuffer*>(small->DeviceBuffer());
    auto* largeBytes = static_cast<gpu::RecordingIndexBuffer*>(large->DeviceBuffer());
    uint16_t shorts[3];
    uint32_t longs[3];
    std::memcpy(shorts, smallBytes->Bytes().data(), sizeof shorts);
    std::memcpy(longs, largeBytes->Bytes().data(), sizeof longs);
    EXPECT_EQ(shorts[0], 40000);
    EXPECT_EQ(shorts[1], 40001);
    EXPECT_EQ(shorts[2], 40002);
    EXPECT_EQ(longs[2], 40002u);

    // With the read bit the scratch starts with the stored index; without it, written values only.
    ASSERT_NE(small->Lock(Range{1, 2}, kLockAccessRead), nullptr);
    EXPECT_EQ(*small->ElementAddress(0), 40001u);
    *small->ElementAddress(1) += 5;
    small->Unlock();
    std::memcpy(shorts, smallBytes->Bytes().data(), sizeof shorts);
    EXPECT_EQ(shorts[2], 40007);
    // After Unlock there is no scratch, so ElementAddress gives null instead of a stale address.
    EXPECT_EQ(small->ElementAddress(0), nullptr);
    delete small;
    delete large;
}

// Lock turns access bits into device flags. Discard wins when asked together with no-overwrite,
// every write lock adds no-sys-lock, and a read lock sends no flags at all. The element range
// becomes bytes through the 20-byte stride: Range{10, 5} locks 100 bytes starting 200 bytes in,
// and element 2 sits 40 bytes past the returned pointer.
TEST_F(VideoResourceTest, LockTurnsAccessBitsIntoDeviceFlagsAndByteRanges) {
    struct LockCase {
        uint32_t access;
        uint32_t flags;
    };
    const LockCase cases[] = {
        {0, gpu::kLockNoSysLock},
        {kLockAccessDiscard, gpu::kLockDiscard | gpu::kLockNoSysLock},
        {kLockAccessNoOverwrite, gpu::kLockNoOverwrite | gpu::kLockNoSysLock},
        {kLockAccessDiscard | kLockAccessNoOverwrite, gpu::kLockDiscard | gpu::kLockNoSysLock},
        {kLockAccessRead, 0},
    };
    VertexBuffer* buffer = video->CreateVertexBuffer(20, 50, true, true);
    for (const LockCase& c : cases) {
        device->ClearCalls();
        void* locked = buffer->Lock(Range{10, 5}, c.access);
        ASSERT_NE(locked, nullptr);
        EXPECT_EQ(buffer->ElementAddress(2), static_cast<uint8_t*>(locked) + 40);
        buffer->Unlock();
        // The recorded arguments are the byte offset, the byte size and the translated flags.
        EXPECT_EQ(device->CallsOf(gpu::Call::LockBuffer)[0].args, (std::vector<uint32_t>{200, 100, c.flags}));
    }
    // 45 + 10 = 55 runs past the 50 vertices, so the lock is refused with null.
    EXPECT_EQ(buffer->Lock(Range{45, 10}, 0), nullptr);  // past the end
    delete buffer;
}

// The ring locks at its cursor with no-overwrite as long as the request ends before the capacity
// of 100. Once cursor + count reaches 100, it restarts at 0 with discard. After each lock the
// cursor holds the start of the locked span.
TEST_F(VideoResourceTest, DynamicRingRestartsWithDiscardWhenTheRequestReachesTheEnd) {
    DynamicBuffer* ring = video->CreateDynamicVertexBuffer(8, 100, true);
    ASSERT_NE(ring->vertices, nullptr);
    EXPECT_EQ(ring->cursor, 0u);
    struct RingCase {
        uint32_t cursor, count;
        uint32_t lockedAt, flags;
    };
    const RingCase cases[] = {
        {90, 10, 0, gpu::kLockDiscard | gpu::kLockNoSysLock},      // 90 + 10 reaches the end
        {90, 9, 90, gpu::kLockNoOverwrite | gpu::kLockNoSysLock},  // 99 still fits
        {0, 100, 0, gpu::kLockDiscard | gpu::kLockNoSysLock},
        {40, 20, 40, gpu::kLockNoOverwrite | gpu::kLockNoSysLock},
    };
    for (const RingCase& c : cases) {
        device->ClearCalls();
        ring->cursor = c.cursor;
        // The byte range checked below is the span start and the count, each times the 8-byte
        // stride. For the last case that is 40 × 8 = 320 and 20 × 8 = 160.
        ASSERT_NE(DynamicBufferLock(ring, c.count), nullptr);
        ring->vertices->Unlock();
        EXPECT_EQ(ring->cursor, c.lockedAt);
        EXPECT_EQ(device->CallsOf(gpu::Call::LockBuffer)[0].args,
                  (std::vector<uint32_t>{c.lockedAt * 8, c.count * 8, c.flags}));
    }
    // A request larger than the ring cannot be met.
    EXPECT_EQ(DynamicBufferLock(ring, 101), nullptr);

    // The index ring follows the same rule. With 60 entries, 55 + 6 = 61 passes the end, so the
    // lock restarts at 0.
    DynamicBuffer* indices = video->CreateDynamicIndexBuffer(60, 100, true);
    indices->cursor = 55;
    ASSERT_NE(DynamicBufferLock(indices, 6), nullptr);
    indices->indices->Unlock();
    EXPECT_EQ(indices->cursor, 0u);
    // The test deletes each buffer and its ring struct separately, buffer first.
    delete ring->vertices;
    delete ring;
    delete indices->indices;
    delete indices;
}

// Primitive counts follow the type. A triangle list of 7 gives 7 / 3 = 2, and 5 points give 5. A
// line list gives 5 / 2 = 2, a line strip 5 − 1 = 4, and a triangle strip or fan 5 − 2 = 3.
// Unknown types 0 and 9 give 0, as do too few vertices, without wrapping below zero. Vertices are
// counted in every case.
TEST_F(VideoResourceTest, DrawsCountPrimitivesAndRunEveryFragment) {
    struct DrawCase {
        uint32_t type, vertices, primitives;
    };
    const DrawCase cases[] = {
        {kPrimTriangleList, 7, 2},
        {0, 7, 0},
        {9, 7, 0},
        {kPrimPointList, 5, 5},
        {kPrimLineList, 5, 2},
        {kPrimLineStrip, 5, 4},
        {kPrimTriangleStrip, 5, 3},
        {kPrimTriangleFan, 5, 3},
        {kPrimTriangleStrip, 1, 0},
        {kPrimLineStrip, 0, 0},
    };
    std::vector<std::string> shaderLog;
    // The shader has two fragments and is used with 3 at SetShader. Each Draw validates with 3 and
    // applies fragments 0 and 1, drawing once per fragment. So renderCalls is 2 even when no
    // primitive is sent.
    CountingShader shader(2, &shaderLog);
    VertexBuffer* buffer = video->CreateVertexBuffer(16, 64, false, true);
    // The buffer base is added to the range start: base 20 + start 4 gives start vertex 24 in each
    // DrawPrimitive.
    buffer->SetBase(20);
    video->SetVertexBuffer(0, buffer);
    video->SetShader(&shader, 3);
    video->BeginScene();
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " × " + std::to_string(c.vertices));
        video->Stats() = VideoStats{};
        shaderLog.clear();
        device->ClearCalls();
        video->Draw(Range{4, c.vertices}, c.type);
        EXPECT_EQ(video->Stats().vertices, c.vertices);
        EXPECT_EQ(video->Stats().primitives, c.primitives);
        EXPECT_EQ(video->Stats().renderCalls, 2u);
        // Validation comes first, then one apply per fragment in order.
        EXPECT_EQ(shaderLog, (std::vector<std::string>{"Validate 3", "Apply 3 0", "Apply 3 1"}));
        std::vector<std::string> expected;
        // When the primitive count is 0 the device draw is skipped, but validation, both applies
        // and the statistics still happen.
        if (c.primitives > 0) {
            std::string draw =
                "DrawPrimitive(" + std::to_string(c.type) + ", 24, " + std::to_string(c.primitives) + ")";
            expected = {draw, draw};
        }
        EXPECT_EQ(Texts(gpu::Call::DrawPrimitive), expected);
    }

    // A shader without fragments draws nothing but the counts still grow.
    CountingShader empty(0);
    // With zero fragments nothing is applied or drawn. The vertex and primitive counts still grow,
    // so they follow the request, not what reached the device.
    video->SetShader(&empty, 0);
    video->Stats() = VideoStats{};
    device->ClearCalls();
    video->Draw(Range{0, 6}, kPrimTriangleList);
    EXPECT_EQ(video->Stats().vertices, 6u);
    EXPECT_EQ(video->Stats().primitives, 2u);
    EXPECT_EQ(video->Stats().renderCalls, 0u);
    EXPECT_EQ(device->Count(gpu::Call::DrawPrimitive), 0u);
    video->EndScene();
    delete buffer;
}

TEST_F(VideoResourceTest, DrawIndexedAppliesTheBufferBases) {
    CountingShader shader(1);
    VertexBuffer* vertices = video->CreateVertexBuffer(16, 64, false, true);
    IndexBuffer* indices = video->CreateIndexBuffer(96, 64, false, true);
    vertices->SetBase(8);
    indices->SetBase(30);
    video->SetVertexBuffer(0, vertices);
    video->SetIndexBuffer(indices);
    video->SetShader(&shader, 0);
    video->BeginScene();
    device->ClearCalls();
    // The first range is indices and the second is vertices. The start index is the index base 30
    // + 6 = 36, and 12 indices make 4 triangles. The vertex range gives minimum 2 and count 10,
    // the vertex base 8 goes in as the base vertex, and 4 is the triangle-list type.
    video->DrawIndexed(Range{6, 12}, Range{2, 10}, kPrimTriangleList);
    video->EndScene();
    EXPECT_EQ(Texts(gpu::Call::DrawIndexedPrimitive),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 8, 2, 10, 36, 4)"}));
    EXPECT_EQ(video->Stats().vertices, 10u);
    EXPECT_EQ(video->Stats().primitives, 4u);
    delete vertices;
    delete indices;
}

// The video tracks what each stream and the index slot hold, and sends only changes. Binding a to
// stream 0 twice yields one call, and each call carries the buffer's stride.
TEST_F(VideoResourceTest, BindingsSendOnlyChanges) {
    VertexBuffer* a = video->CreateVertexBuffer(16, 8, false, true);
    VertexBuffer* b = video->CreateVertexBuffer(32, 8, false, true);
    IndexBuffer* indices = video->CreateIndexBuffer(6, 8, false, true);
    device->ClearCalls();
    video->SetVertexBuffer(0, a);
    video->SetVertexBuffer(0, a);
    video->SetVertexBuffer(1, b);
    video->SetVertexBuffer(2, a);
    EXPECT_EQ(Texts(gpu::Call::SetStreamSource),
              (std::vector<std::string>{"SetStreamSource(0, 0, 16)", "SetStreamSource(1, 0, 32)",
                                        "SetStreamSource(2, 0, 16)"}));
    // Unbinding a stream unbinds every higher one as well.
    device->ClearCalls();
    // Clearing stream 1 also clears stream 2 above it, in two calls, while stream 0 keeps a.
    // Rebinding b to stream 1 then sends just that one stream.
    video->SetVertexBuffer(1, nullptr);
    EXPECT_EQ(device->StreamBuffer(1), nullptr);
    EXPECT_EQ(device->StreamBuffer(2), nullptr);
    EXPECT_EQ(device->StreamBuffer(0), a->DeviceBuffer());
    EXPECT_EQ(device->Count(gpu::Call::SetStreamSource), 2u);
    video->SetVertexBuffer(1, b);
    EXPECT_EQ(device->Count(gpu::Call::SetStreamSource), 3u);

    video->SetIndexBuffer(indices);
    video->SetIndexBuffer(indices);
    EXPECT_EQ(device->Count(gpu::Call::SetIndices), 1u);
    // A deleted buffer is no longer taken for bound: binding a new one sends it.
    delete a;
    // Deleting a dropped it from the tracked bindings. So c, bound to stream 0, is sent even if it
    // were given a's old address.
    VertexBuffer* c = video->CreateVertexBuffer(16, 8, false, true);
    device->ClearCalls();
    video->SetVertexBuffer(0, c);
    EXPECT_EQ(device->Count(gpu::Call::SetStreamSource), 1u);
    delete b;
    delete c;
    delete indices;
}

// Each depth format falls back in a fixed order: D32 to D24S8; D24S8 to D32, then D16; D16 to
// D24S8, then D32. A candidate must be supported for depth-stencil usage and must match the back
// buffer's colour format. Asking for a colour format yields no depth format at all.
TEST_F(VideoResourceTest, DepthFormatFallsBackAlongItsChain) {
    struct DepthCase {
        const char* name;
        uint32_t asked;
        std::vector<gpu::Format> supported;
        std::vector<gpu::Format> matching;
        gpu::Format chosen;
    };
    const std::vector<gpu::Format> all = {gpu::kFmtD32, gpu::kFmtD24S8, gpu::kFmtD16};
    const DepthCase cases[] = {
        {"D32 available", kPixelD32, all, all, gpu::kFmtD32},
        {"D32 missing", kPixelD32, {gpu::kFmtD24S8, gpu::kFmtD16}, all, gpu::kFmtD24S8},
        {"D24S8 missing", kPixelD24S8, {gpu::kFmtD32, gpu::kFmtD16}, all, gpu::kFmtD32},
        {"D24S8 not matching the colour", kPixelD24S8, all, {gpu::kFmtD16}, gpu::kFmtD16},
        {"D16 missing", kPixelD16, {gpu::kFmtD24S8, gpu::kFmtD32}, all, gpu::kFmtD24S8},
        {"only D32", kPixelD16, {gpu::kFmtD32}, all, gpu::kFmtD32},
        {"none", kPixelD16, {}, all, gpu::kFmtUnknown},
        {"not a depth format", kPixelX8R8G8B8, all, all, gpu::kFmtUnknown},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitVideo();  // empties the format-check cache
        device->formatSupported = [&](uint32_t usage, gpu::ResourceType, gpu::Format f) {
            return (usage & gpu::kUsageDepthStencil) &&
                   std::find(c.supported.begin(), c.supported.end(), f) != c.supported.end();
        };
        device->depthStencilMatches = [&](gpu::Format, gpu::Format f) {
            return std::find(c.matching.begin(), c.matching.end(), f) != c.matching.end();
        };
        const int size[2] = {128, 64};
        LogCapture log;
        // The size and the auto-discard flag passed here reappear in the failure log lines checked
        // below.
        DepthSurface* surface = video->CreateDepthSurface(size, c.asked, true, nullptr);
        EXPECT_EQ(surface->DeviceFormat(), c.chosen);
        // Every depth-stencil match check is made against the A8R8G8B8 colour format.
        for (const gpu::RecordedCall& match : device->CallsOf(gpu::Call::CheckDepthStencilMatch)) {
            EXPECT_EQ(match.args[1],
                      static_cast<uint32_t>(gpu::kFmtA8R8G8B8));  // the back buffer's colour format
        }
        // When no format is chosen, the surface object is still returned, only without a device
        // surface.
        if (c.chosen != gpu::kFmtUnknown) {
            EXPECT_NE(surface->Surface(), nullptr);
            EXPECT_EQ(log.Count("D3D9Video: DepthStencil surface created"), 1);
        } else {
            EXPECT_EQ(surface->Surface(), nullptr);
            EXPECT_EQ(log.Count("D3D9Video: Failed creating DepthStencil surface"), 1);
            EXPECT_EQ(log.Count("D3D9Video: Size = 128, 64"), 1);
            EXPECT_EQ(log.Count("D3D9Video: Format = 0"), 1);
            EXPECT_EQ(log.Count("D3D9Video: AutoDiscard = 1"), 1);
        }
        delete surface;
    }
}

// Texture formats fall back in the table's order: R8G8B8 to X8R8G8B8, then R5G6B5; A8R8G8B8 to
// DXT3 before DXT5, then A4R4G4B4; X8R8G8B8 to R8G8B8 ahead of DXT1; DXT1 to X8R8G8B8; DXT3 to
// DXT5; DXT5 to A8R8G8B8. A fallback with no engine pixel format leaves GetFormat unknown. A8 has
// no fallback, and a depth format is never chosen.
TEST_F(VideoResourceTest, TextureFormatFallsBackAlongItsChain) {
    struct TextureCase {
        const char* name;
        uint32_t asked;
        std::vector<gpu::Format> supported;
        gpu::Format chosen;
        uint32_t engineFormat;
    };
    const TextureCase cases[] = {
        {"R8G8B8 available", kPixelR8G8B8, {gpu::kFmtR8G8B8}, gpu::kFmtR8G8B8, kPixelR8G8B8},
        {"R8G8B8 as X8R8G8B8",
         kPixelR8G8B8,
         {gpu::kFmtX8R8G8B8, gpu::kFmtDxt1},
         gpu::kFmtX8R8G8B8,
         kPixelX8R8G8B8},
        {"R8G8B8 down to R5G6B5", kPixelR8G8B8, {gpu::kFmtR5G6B5}, gpu::kFmtR5G6B5, kPixelUnknown},
        {"A8R8G8B8 as DXT3", kPixelA8R8G8B8, {gpu::kFmtDxt3, gpu::kFmtDxt5}, gpu::kFmtDxt3, kPixelDxt3},
        {"A8R8G8B8 as A4R4G4B4",
         kPixelA8R8G8B8,
         {gpu::kFmtA4R4G4B4, gpu::kFmtDxt1},
         gpu::kFmtA4R4G4B4,
         kPixelUnknown},
        {"X8R8G8B8 as R8G8B8",
         kPixelX8R8G8B8,
         {gpu::kFmtR8G8B8, gpu::kFmtDxt1},
         gpu::kFmtR8G8B8,
         kPixelR8G8B8},
        {"DXT1 uncompressed",
         kPixelDxt1,
         {gpu::kFmtX8R8G8B8, gpu::kFmtR8G8B8},
         gpu::kFmtX8R8G8B8,
         kPixelX8R8G8B8},
        {"DXT3 as DXT5", kPixelDxt3, {gpu::kFmtDxt5, gpu::kFmtA8R8G8B8}, gpu::kFmtDxt5, kPixelDxt5},
        {"DXT5 as A8R8G8B8", kPixelDxt5, {gpu::kFmtA8R8G8B8}, gpu::kFmtA8R8G8B8, kPixelA8R8G8B8},
        {"A8 missing", kPixelA8, {gpu::kFmtA8R8G8B8}, gpu::kFmtUnknown, kPixelUnknown},
        {"R32F", kPixelR32F, {gpu::kFmtR32F}, gpu::kFmtR32F, kPixelR32F},
        {"depth format", kPixelD16, {gpu::kFmtD16}, gpu::kFmtUnknown, kPixelUnknown},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitVideo();
        device->formatSupported = [&](uint32_t, gpu::ResourceType type, gpu::Format f) {
            return type == gpu::kRtypeTexture &&
                   std::find(c.supported.begin(), c.supported.end(), f) != c.supported.end();
        };
        LogCapture log;
        // The fields are, in order: pixel format, type, image width and height, storage width and
        // height, mip levels, then the dynamic, render-target and auto-mip flags, as the usage
        // test below bears out.
        TextureDesc desc{c.asked, kTexture2D, 16, 16, 16, 16, 1, 0, 0, 0};
        Texture* texture = video->CreateTexture(desc);
        // Even when no format is found, the texture object comes back. The device is still asked
        // once, with the unknown format.
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetFormat(), c.engineFormat);
        std::vector<gpu::RecordedCall> created = device->CallsOf(gpu::Call::CreateTexture);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].args[4], static_cast<uint32_t>(c.chosen));
        EXPECT_EQ(log.Count(c.chosen != gpu::kFmtUnknown ? "D3D9Video: Texture created"
                                                         : "D3D9Video: Failed creating texture"),
                  1);
        delete texture;
    }
}

// The dynamic, render-target and auto-mip flags each add their usage bit. Dynamic or render-target
// moves the texture to the default pool, while auto-mips alone keeps it managed. The device gets
// the 32 × 32 storage size and 3 levels, while the image width stays 30.
TEST_F(VideoResourceTest, TextureUsageAndPoolFollowTheDescription) {
    struct UsageCase {
        uint8_t dynamic, renderTarget, autoMips;
        uint32_t usage;
        gpu::Pool pool;
    };
    const UsageCase cases[] = {
        {0, 0, 0, 0, gpu::kPoolManaged},
        {1, 0, 0, gpu::kUsageDynamic, gpu::kPoolDefault},
        {0, 1, 0, gpu::kUsageRenderTarget, gpu::kPoolDefault},
        {1, 1, 1, gpu::kUsageDynamic | gpu::kUsageRenderTarget | gpu::kUsageAutoGenMipMap, gpu::kPoolDefault},
        {0, 0, 1, gpu::kUsageAutoGenMipMap, gpu::kPoolManaged},
    };
    for (const UsageCase& c : cases) {
        device->ClearCalls();
        TextureDesc desc{kPixelA8R8G8B8, kTexture2D,     30,        20, 32, 32, 3,
                         c.dynamic,      c.renderTarget, c.autoMips};
        Texture* texture = video->CreateTexture(desc);
        EXPECT_EQ(device->CallsOf(gpu::Call::CreateTexture)[0].args,
                  (std::vector<uint32_t>{32, 32, 3, c.usage, gpu::kFmtA8R8G8B8, c.pool}));
        EXPECT_EQ(texture->GetImageWidth(), 30.0f);
        EXPECT_EQ(texture->GetHeight(), 32.0f);
        delete texture;
    }
    // A type value of 7 is not accepted, and CreateTexture returns null.
    TextureDesc cube{kPixelA8R8G8B8, 7, 16, 16, 16, 16, 1, 0, 0, 0};
    EXPECT_EQ(video->CreateTexture(cube), nullptr);
}

// The target's image is 24 × 16 inside 32 × 16 storage. Each storage pixel is written with (y <<
// 8) | x, stepping rows by the surface pitch.
TEST_F(VideoResourceTest, RenderTargetsSetTheirViewportAndCanBeCaptured) {
    TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 24, 16, 32, 16, 1, 0, 1, 0};
    Texture* target = video->CreateTexture(desc);
    auto* storage = static_cast<TextureHandle*>(target)->Storage();
    auto* level = static_cast<gpu::RecordingSurface*>(storage->DeviceTexture()->GetSurfaceLevel(0));
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t pixel = (y << 8) | x;
            std::memcpy(level->Bytes().data() + y * level->Pitch() + x * 4, &pixel, 4);
        }
    }
    device->ClearCalls();
    // Binding a texture sends its level-0 surface and sizes the viewport to the image, not to the
    // storage.
    video->SetRenderTarget(target);
    std::vector<gpu::RecordedCall> set = device->CallsOf(gpu::Call::SetRenderTarget);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].object, static_cast<gpu::Surface*>(level));
    EXPECT_EQ(video->ViewportWidth(), 24);
    EXPECT_EQ(video->ViewportHeight(), 16);

    std::vector<uint32_t> pixels;
    // Capture copies only the image area, row by row, giving 24 × 16 pixels. The last pixel, at 15
    // × 24 + 23, holds (15 << 8) | 23, so the pitch and the 8 extra columns are skipped.
    ASSERT_TRUE(video->CaptureRenderTarget(target, pixels));
    ASSERT_EQ(pixels.size(), 24u * 16u);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[15 * 24 + 23], (15u << 8) | 23u);

    // Null restores the back buffer and the 800-wide viewport of the fixture's initial size.
    video->SetRenderTarget(nullptr);
    EXPECT_EQ(device->GetRenderTarget(0), device->GetBackBuffer());
    EXPECT_EQ(video->ViewportWidth(), 800);

    // When the device cannot read the target back, capture returns false.
    device->failingCalls.insert(gpu::Call::GetRenderTargetData);
    EXPECT_FALSE(video->CaptureRenderTarget(target, pixels));
    delete target;
}

// Answers of occlusion queries, in order.
class NotedQuery : public OcclusionQuery {
public:
    // Each answer is appended in arrival order, so the test can see both how many came and which.
    void Occluded(bool occluded) override { answers.push_back(occluded); }
    std::vector<bool> answers;
};

// Attaching sets the owner and creates a device query, and Begin and End issue it with flags 2
// then 1. Answers come only at Present, and none arrives while the device is not ready. Zero
// pixels answer occluded, set countdown to 10 and clear issued. Each later Present lowers the
// countdown without a new answer. 250 pixels answer visible with countdown 100.
TEST_F(VideoResourceTest, OcclusionQueriesAnswerAtPresentAndRest) {
    NotedQuery query;
    video->AttachQuery(&query);
    EXPECT_EQ(query.owner, video.get());
    ASSERT_NE(query.query, nullptr);
    device->ClearCalls();

    video->BeginQuery(&query);
    video->EndQuery(&query);
    EXPECT_EQ(Texts(gpu::Call::IssueQuery), (std::vector<std::string>{"IssueQuery(2)", "IssueQuery(1)"}));
    device->queryReady = false;
    video->Present();
    EXPECT_TRUE(query.answers.empty());

    device->queryReady = true;
    device->queryPixels = 0;
    video->Present();
    EXPECT_EQ(query.answers, (std::vector<bool>{true}));
    EXPECT_EQ(query.countdown, 10);
    EXPECT_EQ(query.issued, 0);
    video->Present();
    EXPECT_EQ(query.countdown, 9);
    EXPECT_EQ(query.answers.size(), 1u);

    device->queryPixels = 250;
    video->BeginQuery(&query);
    video->EndQuery(&query);
    video->Present();
    EXPECT_EQ(query.answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(query.countdown, 100);

    // Detaching succeeds once and clears owner; a second try finds nothing and returns false.
    EXPECT_TRUE(video->DetachQuery(&query));
    EXPECT_FALSE(video->DetachQuery(&query));
    EXPECT_EQ(query.owner, nullptr);

    // A query deleted while attached leaves the device's list.
    auto* dropped = new NotedQuery;
    // The query is deleted after End while still attached. The Present that follows relies on
    // deletion having removed it from the device's list.
    video->AttachQuery(dropped);
    video->EndQuery(dropped);
    delete dropped;
    video->Present();
}

// Known data goes into the hardware buffers so the copy can be checked: vertex i holds 0xA0 + i,
// and the indices are 3, 2, 1.
TEST_F(VideoResourceTest, BoundBuffersBecomeSoftwareOnceWithTheirContents) {
    VertexBuffer* vertices = video->CreateVertexBuffer(4, 4, false, true);
    IndexBuffer* indices = video->CreateIndexBuffer(3, 4, false, true);
    VertexBuffer* software = video->CreateVertexBuffer(4, 4, false, false);
    auto* data = static_cast<uint32_t*>(vertices->Lock(Range{0, 4}, 0));
    for (uint32_t i = 0; i < 4; ++i) data[i] = 0xA0 + i;
    vertices->Unlock();
    indices->Lock(Range{0, 3}, 0);
    for (uint32_t i = 0; i < 3; ++i) *indices->ElementAddress(i) = 3 - i;
    indices->Unlock();
    video->SetVertexBuffer(0, vertices);
    video->SetVertexBuffer(1, software);
    video->SetIndexBuffer(indices);
    device->ClearCalls();

    // Each bound buffer without the software bit is recreated once with it, keeping its byte size:
    // 16 bytes for 4 four-byte vertices and 6 for 3 16-bit indices. The contents are copied, and
    // the new device buffer is rebound to the same slot. The buffer already on stream 1 is left as
    // it is.
    video->MakeBoundBuffersSoftware();
    EXPECT_EQ(Texts(gpu::Call::CreateVertexBuffer),
              (std::vector<std::string>{"CreateVertexBuffer(16, 24, 1)"}));
    EXPECT_EQ(Texts(gpu::Call::CreateIndexBuffer),
              (std::vector<std::string>{"CreateIndexBuffer(6, 24, 101, 1)"}));
    EXPECT_NE(vertices->Usage() & gpu::kUsageSoftwareProcessing, 0u);
    EXPECT_EQ(device->StreamBuffer(0), vertices->DeviceBuffer());
    EXPECT_EQ(device->StreamBuffer(1), software->DeviceBuffer());
    EXPECT_EQ(device->CurrentIndices(), indices->DeviceBuffer());
    auto* copied = static_cast<gpu::RecordingVertexBuffer*>(vertices->DeviceBuffer());
    uint32_t first;
    std::memcpy(&first, copied->Bytes().data() + 12, 4);
    // Byte 12 starts the fourth four-byte vertex, 0xA3. Byte 4 of the indices is the low byte of
    // the third 16-bit index, 1, on a little-endian host.
    EXPECT_EQ(first, 0xA3u);
    auto* copiedIndices = static_cast<gpu::RecordingIndexBuffer*>(indices->DeviceBuffer());
    EXPECT_EQ(copiedIndices->Bytes()[4], 1);

    device->ClearCalls();
    // After the first pass every bound buffer carries the software bit, so a second call creates
    // nothing.
    video->MakeBoundBuffersSoftware();
    EXPECT_EQ(device->Count(gpu::Call::CreateVertexBuffer), 0u);
    EXPECT_EQ(device->Count(gpu::Call::CreateIndexBuffer), 0u);
    delete vertices;
    delete indices;
    delete software;
}

// A device whose shader files all give a shader of one fragment, so the line shader exists.
class LineShaderVideo : public D3D9Video {
public:
    using D3D9Video::D3D9Video;
    // Every shader file yields a one-fragment CountingShader, so Init finds a line shader to
    // create.
    Shader* CreateShader(const SharedName&) override { return new CountingShader(1); }
};

// The test builds its own video over a recording device instead of using the fixture, so the
// overridden CreateShader is in place before Init.
TEST(LineDrawTest, PointsLinesAndTrianglesUseTheLineShaderAndFormat) {
    auto recording = std::make_unique<gpu::RecordingDevice>();
    gpu::RecordingDevice* device = recording.get();
    LineShaderVideo video(std::move(recording));
    zvtest::FakeWindow window;
    const int size[2] = {640, 480};
    video.Init(&window, size);
    ASSERT_NE(video.LineShader(), nullptr);

    // A viewport parent becomes the line shader's parent, so lines see that block's matrices.
    ParamBlock frame;
    const float rect[4] = {0, 0, 640, 480};
    video.SetViewport(&frame, rect, 0.0f, 1.0f);
    EXPECT_EQ(video.LineShader()->Parent(), &frame);
    // A null parent leaves the earlier parent in place.
    video.SetViewport(nullptr, rect, 0.0f, 1.0f);
    EXPECT_EQ(video.LineShader()->Parent(), &frame);

    VertexBuffer* buffer = video.CreateVertexBuffer(16, 4, false, true);
    video.SetVertexBuffer(0, buffer);
    video.BeginScene();
    video.Stats() = VideoStats{};
    device->ClearCalls();
    // Each helper unbinds stream 0, sets the line format's declaration and draws one primitive
    // from user memory with a 16-byte stride: three floats and a packed colour. The types go out
    // as 1, 2 and 4 for point, line and triangle.
    video.DrawPoint(Vec3{1, 2, 3}, ColorRGBA{0, 0, 1, 1});
    video.DrawLine(Vec3{0, 0, 0}, Vec3{4, 5, 6}, ColorRGBA{0, 1, 0, 0.5f});
    video.DrawTriangle(Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, ColorRGBA{1, 0, 0, 1});
    video.EndScene();

    EXPECT_EQ(device->StreamBuffer(0), nullptr);
    EXPECT_EQ(device->CurrentDeclaration(), video.LineFormat()->Record()->declaration.get());
    std::vector<gpu::RecordedCall> draws = device->CallsOf(gpu::Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].Text(), "DrawPrimitiveUP(1, 1, 16)");
    EXPECT_EQ(draws[1].Text(), "DrawPrimitiveUP(2, 1, 16)");
    EXPECT_EQ(draws[2].Text(), "DrawPrimitiveUP(4, 1, 16)");
    struct LineVertex {
        float x, y, z;
        uint32_t color;
    };
    ASSERT_EQ(draws[1].data.size(), 2 * sizeof(LineVertex));
    LineVertex line[2];
    std::memcpy(line, draws[1].data.data(), sizeof line);
    EXPECT_EQ(line[1].x, 4.0f);
    EXPECT_EQ(line[1].z, 6.0f);
    // Colours pack as ARGB bytes. Alpha 0.5 × 255 = 127.5 becomes 0x7F and green 1 becomes 0xFF,
    // giving 0x7F00FF00; full red with full alpha gives 0xFFFF0000.
    EXPECT_EQ(line[0].color, 0x7F00FF00u);
    LineVertex triangle[3];
    ASSERT_EQ(draws[2].data.size(), sizeof triangle);
    std::memcpy(triangle, draws[2].data.data(), sizeof triangle);
    EXPECT_EQ(triangle[2].y, 1.0f);
    EXPECT_EQ(triangle[2].color, 0xFFFF0000u);
    // The helpers leave the frame statistics alone.
    EXPECT_EQ(video.Stats().primitives, 0u);
    // Unlike Draw, the helpers add nothing to the primitive or render-call counts.
    EXPECT_EQ(video.Stats().renderCalls, 0u);
    delete buffer;
}

}  // namespace

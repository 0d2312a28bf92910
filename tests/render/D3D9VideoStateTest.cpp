// The video device's caches and per-frame operations over the recording GPU device: states that
// skip equal values and start unknown after every Init, texture binding, shader-constant uploads,
// format checks, scenes, clearing, the gamma ramp, the viewport and screen capture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "VideoFixture.h"
#include "core/Math3D.h"
#include "render/ParamBlock.h"
#include "render/Texture.h"
#include "render/TextureHandle.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::RecordingVideoTest;

// Every test begins from InitVideo() with its default size, so no cached state, bound texture or
// counter carries over from another test.
class VideoStateTest : public RecordingVideoTest {
protected:
    void SetUp() override { InitVideo(); }
};

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Each case runs one setter through the same sequence, and ClearCalls makes the counts per case.
// Setting 1 twice gives one call and setting 0 twice gives a second. After InitVideo, setting 0
// twice gives one call counted from the reset, although 0 was the last value sent before it.
TEST_F(VideoStateTest, StateCachesSkipEqualValuesAndStartUnknownAfterInit) {
    struct CacheCase {
        const char* name;
        gpu::Call call;
        // The lambdas fix the stage or sampler index and the state key, so only the value changes
        // between calls; the software-processing setter turns any nonzero value into true.
        std::function<void(D3D9Video&, uint32_t)> set;
    };
    const CacheCase cases[] = {
        {"render state", gpu::Call::SetRenderState,
         [](D3D9Video& v, uint32_t x) { v.SetRenderState(gpu::kRsZFunc, x); }},
        {"sampler state", gpu::Call::SetSamplerState,
         [](D3D9Video& v, uint32_t x) { v.SetSamplerState(3, gpu::kSampMinFilter, x); }},
        {"texture-stage state", gpu::Call::SetTextureStageState,
         [](D3D9Video& v, uint32_t x) { v.SetTextureStageState(2, gpu::kTssColorOp, x); }},
        {"software processing", gpu::Call::SetSoftwareVertexProcessing,
         [](D3D9Video& v, uint32_t x) { v.SetSoftwareVertexProcessing(x != 0); }},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->ClearCalls();
        c.set(*video, 1);
        // Equal to the value just sent, so the cache drops it.
        c.set(*video, 1);
        EXPECT_EQ(device->Count(c.call), 1u);
        // A different value passes the cache once; its repeat is dropped again.
        c.set(*video, 0);
        c.set(*video, 0);
        EXPECT_EQ(device->Count(c.call), 2u);
        // A reset makes every cached value unknown: the same value reaches the device again.
        InitVideo(1024, 768);
        // Expecting 1 rather than 2 also shows that the second equal set after the reset is
        // dropped as before.
        c.set(*video, 0);
        c.set(*video, 0);
        EXPECT_EQ(device->Count(c.call), 1u);
    }
}

TEST_F(VideoStateTest, GammaRampRisesFromTheLevel) {
    // Worked through the rule below: level 0.5 gives G = trunc(32767.5) = 32767 and step 32768 /
    // 256 = 128, so entry 255 is 32767 + 32640 = 65407. Level 0 gives step trunc(255.99) = 255 and
    // a last entry of 65025. Level 1 gives step 0, so every entry stays 65535.
    struct GammaCase {
        float level;
        uint16_t first, second, last;
    };
    // G = level × 65535 truncated, step = (65535 − G) / 256, entry i = min(G + i × step, 65535).
    const GammaCase cases[] = {
        {0.0f, 0, 255, 65025},
        {1.0f, 65535, 65535, 65535},
        {0.5f, 32767, 32767 + 128, 32767 + 255 * 128},
        {0.25f, 16383, 16383 + 192, 16383 + 255 * 192},
    };
    for (const GammaCase& c : cases) {
        SCOPED_TRACE(c.level);
        device->ClearCalls();
        video->SetGamma(c.level);
        std::vector<gpu::RecordedCall> calls = device->CallsOf(gpu::Call::SetGammaRamp);
        ASSERT_EQ(calls.size(), 1u);
        // Both recorded arguments are zero; the table itself is read back from the device's
        // current ramp.
        EXPECT_EQ(calls[0].Text(), "SetGammaRamp(0, 0)");
        const gpu::GammaRamp& ramp = device->CurrentGammaRamp();
        EXPECT_EQ(ramp.red[0], c.first);
        EXPECT_EQ(ramp.green[1], c.second);
        EXPECT_EQ(ramp.blue[255], c.last);
        // Checks that two channels hold the same value at a middle index as well as at the checked
        // ends.
        EXPECT_EQ(ramp.red[200], ramp.blue[200]);
    }
}

TEST_F(VideoStateTest, ClearPacksTheColourAndPassesTheFlags) {
    // Arguments are recorded in the order rectangle count, flags, packed ARGB, depth bits and the
    // last integer, as the expectations below list them.
    video->Clear(3, ColorRGBA{1.0f, 0.5f, 0.25f, 0.75f}, 0.5f, 7);
    video->Clear(4, ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    std::vector<gpu::RecordedCall> calls = device->CallsOf(gpu::Call::Clear);
    ASSERT_EQ(calls.size(), 2u);
    // A 0.75 × 255 = 191, R 255, G 127.5 → 127, B 63.75 → 63; the whole target (no rectangles).
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{0, 3, 0xBFFF7F3Fu, FloatBits(0.5f), 7}));
    // An all-zero colour packs to 0, and a depth of 1.0 is passed as its float bits.
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{0, 4, 0u, FloatBits(1.0f), 0}));
    // Full intensity maps to 255 in each byte, with no carry into the next channel.
    EXPECT_EQ(PackArgb(ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}), 0xFFFFFFFFu);
}

TEST_F(VideoStateTest, BeginSceneTurnsCullingOffSelectsTheFillAndClearsTheCounters) {
    // Non-zero counters make BeginScene's reset visible.
    video->Stats().primitives = 12;
    video->Stats().textureSwitches = 3;
    video->BeginScene();
    // Render state 22 is the cull mode, as the direct kRsCullMode call below shows. The first
    // scene sends it and fill state 8 because neither has a known value after Init.
    EXPECT_EQ(Texts(gpu::Call::SetRenderState),
              (std::vector<std::string>{"SetRenderState(22, 1)", "SetRenderState(8, 3)"}));
    EXPECT_EQ(video->Stats().primitives, 0u);
    EXPECT_EQ(video->Stats().textureSwitches, 0u);
    video->EndScene();

    // The cull mode is still cached at 1, so this scene sends only the changed fill value.
    device->ClearCalls();
    video->SetWireframe(1);
    video->BeginScene();
    EXPECT_EQ(Texts(gpu::Call::SetRenderState), (std::vector<std::string>{"SetRenderState(8, 2)"}));
    video->EndScene();

    device->ClearCalls();
    // Setting the cull mode directly leaves 3 in the cache, so BeginScene has to send 1 again
    // before the fill state.
    video->SetRenderState(gpu::kRsCullMode, gpu::kCullCcw);
    video->SetWireframe(0);
    video->BeginScene();
    EXPECT_EQ(
        Texts(gpu::Call::SetRenderState),
        (std::vector<std::string>{"SetRenderState(22, 3)", "SetRenderState(22, 1)", "SetRenderState(8, 3)"}));
}

TEST_F(VideoStateTest, BindTextureCountsSwitchesAndAppliesTheSamplerSettings) {
    TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 100, 64, 128, 64, 1, 0, 0, 0};
    Texture* texture = video->CreateTexture(desc);
    texture->SetAddressU(gpu::kAddressClamp);
    texture->SetMipFilter(0);
    // A bias of 2.0 is expected to reach the device as 0.5, checked below.
    texture->SetLodBias(2.0f);
    device->ClearCalls();

    // Binding the same texture again to the same stage is neither counted nor sent.
    video->BindTexture(1, texture);
    video->BindTexture(1, texture);
    EXPECT_EQ(video->Stats().textureSwitches, 1u);
    std::vector<gpu::RecordedCall> set = device->CallsOf(gpu::Call::SetTexture);
    ASSERT_EQ(set.size(), 1u);
    // The device receives the device texture behind the handle's storage, not the Texture object.
    EXPECT_EQ(set[0].object, static_cast<gpu::BaseTexture*>(
                                 static_cast<TextureHandle*>(texture)->Storage()->DeviceTexture()));
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampAddressU), static_cast<uint32_t>(gpu::kAddressClamp));
    // Settings the texture never changed reach the device with their defaults: wrap, linear
    // filtering and anisotropy 1.
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampAddressV), static_cast<uint32_t>(gpu::kAddressWrap));
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampMinFilter),
              static_cast<uint32_t>(gpu::kFilterLinear));
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampMipFilter), static_cast<uint32_t>(gpu::kFilterNone));
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampMipMapLodBias), FloatBits(0.5f));
    EXPECT_EQ(device->GetSamplerStateValue(1, gpu::kSampMaxAnisotropy), 1u);
    // There are eight sampler-state calls since ClearCalls, more than the six settings checked
    // here.
    EXPECT_EQ(device->Count(gpu::Call::SetSamplerState), 8u);

    // A clone is another texture: binding it counts, but its equal sampler settings send nothing.
    Texture* clone = texture->Clone();
    clone->SetAddressU(gpu::kAddressClamp);
    clone->SetMipFilter(0);
    clone->SetLodBias(2.0f);
    device->ClearCalls();
    video->BindTexture(1, clone);
    // A different object on the same stage is a switch, even though its sampler values match.
    EXPECT_EQ(video->Stats().textureSwitches, 2u);
    EXPECT_EQ(device->Count(gpu::Call::SetSamplerState), 0u);

    // Unbinding counts once as a switch; the second null bind equals what is bound and is dropped.
    video->BindTexture(1, nullptr);
    video->BindTexture(1, nullptr);
    EXPECT_EQ(video->Stats().textureSwitches, 3u);
    EXPECT_EQ(device->GetTextureAt(1), nullptr);

    // Changing the render target unbinds every bound stage, each a switch.
    video->BindTexture(0, texture);
    // Trace of the count: 3 before, then 4 and 5 for these binds, then 6 and 7 when
    // SetRenderTarget unbinds stages 0 and 2. Stage 1 already holds nothing and adds none.
    video->BindTexture(2, clone);
    video->SetRenderTarget(nullptr);
    EXPECT_EQ(video->Stats().textureSwitches, 7u);
    EXPECT_EQ(device->GetTextureAt(0), nullptr);
    EXPECT_EQ(device->GetTextureAt(2), nullptr);
    // The test owns both textures and frees them itself.
    delete clone;
    delete texture;
}

TEST_F(VideoStateTest, ConstantUploadsSkipUnchangedEntriesAndEqualBytes) {
    ParamBlock block;
    int32_t world = block.Add("World", kParamMatrix, false);
    int32_t other = block.Add("OtherMatrix", kParamMatrix, false);
    Matrix4 m = Matrix4::Identity();
    m.m[3][0] = 5.0f;
    block.SetMatrix(world, &m);
    block.SetMatrix(other, &m);
    ParamEntry* worldEntry = nullptr;
    ParamEntry* otherEntry = nullptr;
    ASSERT_TRUE(block.Find(world, &worldEntry));
    ASSERT_TRUE(block.Find(other, &otherEntry));

    // Range is start register 4 and count 4. A matrix fills four registers of four floats, so its
    // 64 bytes land from float 16 on.
    EXPECT_TRUE(video->UploadVertexConstants(Range{4, 4}, worldEntry));
    ASSERT_EQ(Texts(gpu::Call::SetVertexShaderConstantF),
              (std::vector<std::string>{"SetVertexShaderConstantF(4, 4)"}));
    EXPECT_EQ(std::memcmp(device->VertexConstants() + 16, &m, 64), 0);
    EXPECT_EQ(video->Stats().shaderConstants, 1u);

    // Same entry, same change counter: nothing sent, nothing counted.
    EXPECT_FALSE(video->UploadVertexConstants(Range{4, 4}, worldEntry));
    EXPECT_EQ(video->Stats().shaderConstants, 1u);
    // A skip found by the change counter is not counted in shaderConstantsSkipped.
    EXPECT_EQ(video->Stats().shaderConstantsSkipped, 0u);

    // Set again with equal bytes: the counter moved, the bytes did not.
    block.SetMatrix(world, &m);
    EXPECT_FALSE(video->UploadVertexConstants(Range{4, 4}, worldEntry));
    // A skip found by the byte comparison is counted.
    EXPECT_EQ(video->Stats().shaderConstantsSkipped, 1u);
    // Another entry holding equal bytes is skipped by the comparison as well.
    EXPECT_FALSE(video->UploadVertexConstants(Range{4, 4}, otherEntry));
    EXPECT_EQ(video->Stats().shaderConstantsSkipped, 2u);

    m.m[3][1] = 7.0f;
    block.SetMatrix(world, &m);
    EXPECT_TRUE(video->UploadVertexConstants(Range{4, 4}, worldEntry));
    // m[3][1] is float 3 × 4 + 1 = 13 of the matrix, copied as laid out, so it lands at 16 + 13.
    EXPECT_EQ(device->VertexConstants()[16 + 13], 7.0f);
    EXPECT_EQ(video->Stats().shaderConstants, 2u);

    // A float fills only its first four bytes; the rest of the register keeps its contents.
    int32_t scale = block.Add("Scale", kParamInline, false);
    block.SetFloat(scale, 0.25f);
    ParamEntry* scaleEntry = nullptr;
    ASSERT_TRUE(block.Find(scale, &scaleEntry));
    EXPECT_TRUE(video->UploadPixelConstants(Range{0, 1}, scaleEntry));
    EXPECT_EQ(device->PixelConstants()[0], 0.25f);
    // Unchanged since the last upload, so nothing is sent.
    EXPECT_FALSE(video->UploadPixelConstants(Range{0, 1}, scaleEntry));
    // An inline value given a larger size still reads only its own value word.
    block.SetValue(scale, FloatBits(0.5f), 64);
    EXPECT_TRUE(video->UploadPixelConstants(Range{0, 4}, scaleEntry));
    EXPECT_EQ(device->PixelConstants()[0], 0.5f);

    // After Init every register is unknown again.
    InitVideo();
    // The entry is unchanged since its last upload; only Init's reset makes this return true, and
    // the count starts again from the reset.
    EXPECT_TRUE(video->UploadVertexConstants(Range{4, 4}, worldEntry));
    EXPECT_EQ(device->Count(gpu::Call::SetVertexShaderConstantF), 1u);

    // Registers beyond the cache are never sent.
    EXPECT_FALSE(video->UploadPixelConstants(Range{127, 2}, scaleEntry));
    // There is no partial upload of register 127 either: nothing at all is recorded.
    EXPECT_EQ(device->Count(gpu::Call::SetPixelShaderConstantF), 0u);
}

TEST_F(VideoStateTest, FormatChecksAreCachedUntilTheNextInit) {
    EXPECT_EQ(video->CheckFormat(0, gpu::kRtypeTexture, gpu::kFmtDxt1), gpu::Result::Ok);
    // This answer comes from the cache: the two distinct formats account for the two device calls.
    EXPECT_EQ(video->CheckFormat(0, gpu::kRtypeTexture, gpu::kFmtDxt1), gpu::Result::Ok);
    EXPECT_EQ(video->CheckFormat(0, gpu::kRtypeTexture, gpu::kFmtR8G8B8), gpu::Result::NotAvailable);
    ASSERT_EQ(device->Count(gpu::Call::CheckDeviceFormat), 2u);
    // Checked against the adapter's display format.
    EXPECT_EQ(device->CallsOf(gpu::Call::CheckDeviceFormat)[0].args[0],
              static_cast<uint32_t>(gpu::kFmtX8R8G8B8));
    InitVideo();
    EXPECT_EQ(video->CheckFormat(0, gpu::kRtypeTexture, gpu::kFmtDxt1), gpu::Result::Ok);
    // The count restarts at Init, and the earlier answer is not reused.
    EXPECT_EQ(device->Count(gpu::Call::CheckDeviceFormat), 1u);
}

TEST_F(VideoStateTest, ViewportIsTruncatedAndStored) {
    ParamBlock parent;
    // The rect holds left, top, right, bottom. Truncation gives 10 and 20, and 110.9 − 10.7 =
    // 100.2 and 70.5 − 20.2 = 50.3 truncate to 100 and 50; truncating the corners first gives the
    // same.
    const float rect[4] = {10.7f, 20.2f, 110.9f, 70.5f};
    video->SetViewport(&parent, rect, 0.25f, 0.75f);
    EXPECT_EQ(Texts(gpu::Call::SetViewport),
              (std::vector<std::string>{"SetViewport(10, 20, 100, 50, " + std::to_string(FloatBits(0.25f)) +
                                        ", " + std::to_string(FloatBits(0.75f)) + ")"}));
    EXPECT_EQ(video->ViewportWidth(), 100);
    EXPECT_EQ(video->ViewportHeight(), 50);
    // The stored rectangle keeps the floats as given; only the device viewport is truncated.
    EXPECT_EQ(video->ViewportRect()[2], 110.9f);
}

TEST_F(VideoStateTest, CaptureScreenCopiesTheViewportFromTheClientOrigin) {
    // Set before InitVideo so that the video starts in a 64 × 48 mode.
    device->adapterMode = {64, 48, 60, gpu::kFmtX8R8G8B8};
    InitVideo();
    device->frontBufferWidth = 64;
    device->frontBufferHeight = 48;
    device->frontBuffer.resize(64 * 48);
    // Each pixel holds its own x in the low byte and its y in the next, so a captured value names
    // the screen pixel it came from.
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 64; ++x) device->frontBuffer[y * 64 + x] = 0xFF000000u | (y << 8) | x;
    }
    const float rect[4] = {0.0f, 0.0f, 20.0f, 10.0f};
    // A 20 × 10 viewport makes a capture of 200 pixels in rows of 20.
    video->SetViewport(nullptr, rect, 0.0f, 1.0f);

    window.MoveClient(30, 5);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video->CaptureScreen(pixels));
    ASSERT_EQ(pixels.size(), 200u);
    EXPECT_EQ(pixels[0], 0xFF000000u | (5u << 8) | 30u);  // row 0 is the client area's top
    // The last pixel, column 19 of row 9, comes from (30 + 19, 5 + 9) = (49, 14).
    EXPECT_EQ(pixels[9 * 20 + 19], 0xFF000000u | (14u << 8) | 49u);

    // A window partly off the screen: what lies outside is black.
    window.MoveClient(-5, 40);
    ASSERT_TRUE(video->CaptureScreen(pixels));
    ASSERT_EQ(pixels.size(), 200u);
    // Columns 0 to 4 map to x −5 to −1, left of the screen.
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[4], 0u);
    // Column 5 is screen x 0.
    EXPECT_EQ(pixels[5], 0xFF000000u | (40u << 8) | 0u);
    // Row 7 is screen y 47, the last line of the 48-line buffer; row 8 would be y 48, below it.
    EXPECT_EQ(pixels[7 * 20 + 5], 0xFF000000u | (47u << 8) | 0u);
    EXPECT_EQ(pixels[8 * 20 + 5], 0u);

    // With the front-buffer read failing, the capture reports false.
    device->failingCalls.insert(gpu::Call::GetFrontBufferData);
    EXPECT_FALSE(video->CaptureScreen(pixels));
}

}  // namespace

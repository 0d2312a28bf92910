// The recording device's own logic: scripted answers, simulated device loss and reset, the record
// of calls with their arguments, and the Windows rules it enforces (scenes, locks, bindings).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu/RecordingDevice.h"

namespace {

using namespace plat::gpu;

// Only the size changes between calls; the back-buffer format and the automatic D24S8 depth buffer
// stay fixed, so recorded CreateDevice and Reset texts differ only in width and height.
PresentParameters Params(uint32_t width, uint32_t height) {
    PresentParameters p{};
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = kFmtA8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = kFmtD24S8;
    return p;
}

// Each test starts from an 800 × 600 hardware-vertex-processing device whose call record is empty.
class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(device.CreateDevice(nullptr, kCreateHardwareVertexProcessing, Params(800, 600)),
                  Result::Ok);
        // Without this, the CreateDevice call would sit at the front of the record and every Log
        // or Calls index below would be off by one.
        device.ClearCalls();
    }
    RecordingDevice device;
};

TEST(RecordingDeviceCreationTest, ScriptedCreationFailureLeavesNoDevice) {
    RecordingDevice device;
    // createResult scripts what CreateDevice returns; while it fails, the device stays uncreated,
    // so resource creation gives null and scene calls are refused.
    device.createResult = Result::NotAvailable;
    EXPECT_EQ(device.CreateDevice(nullptr, kCreateHardwareVertexProcessing, Params(800, 600)),
              Result::NotAvailable);
    EXPECT_FALSE(device.IsCreated());
    EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged), nullptr);
    EXPECT_EQ(device.BeginScene(), Result::InvalidCall);
    device.createResult = Result::Ok;
    EXPECT_EQ(device.CreateDevice(nullptr, kCreateMixedVertexProcessing, Params(640, 480)), Result::Ok);
    EXPECT_TRUE(device.IsCreated());
    EXPECT_EQ(device.BehaviourFlags(), static_cast<uint32_t>(kCreateMixedVertexProcessing));
    EXPECT_EQ(device.GetBackBuffer()->GetDesc().width, 640u);
    // The record keeps both attempts, and front() is the first, failed one, so it shows 800 × 600
    // rather than the later 640 × 480.
    EXPECT_EQ(device.CallsOf(Call::CreateDevice).front().Text(), "CreateDevice(64, 800, 600, 21, 1, 75, 0)");
}

TEST_F(RecordingDeviceTest, LostDeviceRefusesResetUntilItMayBeReset) {
    // Set before the loss so that, after a successful Reset, the cull mode reading back as
    // counterclockwise shows that Reset restored the default states.
    device.SetRenderState(kRsCullMode, kCullNone);
    device.LoseDevice();
    EXPECT_EQ(device.TestCooperativeLevel(), Result::DeviceLost);
    EXPECT_EQ(device.Present(), Result::DeviceLost);
    // A lost device that has not yet been made resettable refuses Reset with DeviceLost, not with
    // the scripted resetResult.
    EXPECT_EQ(device.Reset(Params(1024, 768)), Result::DeviceLost);

    device.MakeResettable();
    EXPECT_EQ(device.TestCooperativeLevel(), Result::DeviceNotReset);
    // Being resettable does not let Present through; only a successful Reset does.
    EXPECT_EQ(device.Present(), Result::DeviceLost);
    device.resetResult = Result::OutOfVideoMemory;
    // A scripted failure keeps the device in DeviceNotReset, so the next Reset may still succeed.
    EXPECT_EQ(device.Reset(Params(1024, 768)), Result::OutOfVideoMemory);
    EXPECT_EQ(device.TestCooperativeLevel(), Result::DeviceNotReset);

    device.resetResult = Result::Ok;
    EXPECT_EQ(device.Reset(Params(1024, 768)), Result::Ok);
    EXPECT_EQ(device.TestCooperativeLevel(), Result::Ok);
    EXPECT_EQ(device.Present(), Result::Ok);
    EXPECT_EQ(device.GetBackBuffer()->GetDesc().width, 1024u);
    EXPECT_EQ(device.CurrentViewport().height, 768u);
    EXPECT_EQ(device.GetRenderStateValue(kRsCullMode), static_cast<uint32_t>(kCullCcw));

    // A failed reset of a working device leaves it waiting for another reset.
    device.resetResult = Result::DriverInternalError;
    EXPECT_EQ(device.Reset(Params(800, 600)), Result::DriverInternalError);
    EXPECT_EQ(device.TestCooperativeLevel(), Result::DeviceNotReset);

    // Every Reset attempt is recorded whether it was refused or not: three at 1024 × 768 (refused
    // while lost, scripted failure, success), then the failed 800 × 600.
    std::vector<std::string> resets;
    for (const RecordedCall& call : device.CallsOf(Call::Reset)) resets.push_back(call.Text());
    EXPECT_EQ(resets, (std::vector<std::string>{"Reset(1024, 768)", "Reset(1024, 768)", "Reset(1024, 768)",
                                                "Reset(800, 600)"}));
}

// The managed texture is still alive when Reset finally succeeds, so only the default-pool render
// target, the dynamic buffer and the depth surface hold it back.
TEST_F(RecordingDeviceTest, ResetWaitsUntilVideoMemoryIsReleased) {
    auto managed = device.CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    auto target = device.CreateTexture(8, 8, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault);
    auto dynamic = device.CreateVertexBuffer(64, kUsageDynamic | kUsageWriteOnly, kPoolDefault);
    auto depth = device.CreateDepthStencilSurface(8, 8, kFmtD24S8, kMultisampleNone, 0, true);
    device.MakeResettable();
    EXPECT_EQ(device.Reset(Params(800, 600)), Result::InvalidCall);
    target.reset();
    dynamic.reset();
    // Releasing two of the three is not enough; the depth surface alone still blocks Reset.
    EXPECT_EQ(device.Reset(Params(800, 600)), Result::InvalidCall);
    depth.reset();
    EXPECT_EQ(device.Reset(Params(800, 600)), Result::Ok);
    EXPECT_EQ(device.TestCooperativeLevel(), Result::Ok);
}

TEST_F(RecordingDeviceTest, FormatAndValidationAnswersComeFromTheScript) {
    // Without a script, an A8R8G8B8 texture passes, while R8G8B8 textures and a D32 depth surface
    // are refused.
    EXPECT_EQ(device.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, kFmtA8R8G8B8), Result::Ok);
    EXPECT_EQ(device.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, kFmtR8G8B8), Result::NotAvailable);
    EXPECT_EQ(device.CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, kFmtD32),
              Result::NotAvailable);
    // Once set, formatSupported replaces the default answers, so only DXT1 plain textures pass and
    // the cube-texture query fails.
    device.formatSupported = [](uint32_t usage, ResourceType type, Format format) {
        return format == kFmtDxt1 && type == kRtypeTexture;
    };
    EXPECT_EQ(device.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, kFmtDxt1), Result::Ok);
    EXPECT_EQ(device.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeCubeTexture, kFmtDxt1), Result::NotAvailable);
    // back() is the last query, the refused cube-texture one.
    EXPECT_EQ(device.CallsOf(Call::CheckDeviceFormat).back().Text(),
              "CheckDeviceFormat(22, 0, 5, 827611204)");

    // The validator sees the device's state.
    device.validator = [](const RecordingDevice& d) {
        return d.GetRenderStateValue(kRsSrcBlend) == 0x7FFFFFFF ? Result::UnsupportedFactorValue : Result::Ok;
    };
    uint32_t passes = 0;
    EXPECT_EQ(device.ValidateDevice(&passes), Result::Ok);
    device.SetRenderState(kRsSrcBlend, 0x7FFFFFFF);
    EXPECT_EQ(device.ValidateDevice(&passes), Result::UnsupportedFactorValue);
    // passes reads 1 after both calls, the failing one included.
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(device.CallsOf(Call::ValidateDevice).back().result, Result::UnsupportedFactorValue);

    // A call in failingCalls is recorded with InvalidCall, and a creation call then returns null;
    // calls outside the set, such as vertex buffer creation, still succeed.
    device.failingCalls.insert(Call::CreateTexture);
    EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged), nullptr);
    EXPECT_EQ(device.CallsOf(Call::CreateTexture).back().result, Result::InvalidCall);
    EXPECT_NE(device.CreateVertexBuffer(64, 0, kPoolManaged), nullptr);
}

TEST_F(RecordingDeviceTest, CallsAreRecordedWithTheirArgumentsAndKeptAsState) {
    // A level count of 0 asks for the full chain: 64 × 32, 32 × 16, 16 × 8, 8 × 4, 4 × 2, 2 × 1
    // and 1 × 1 make 7 levels.
    auto texture = device.CreateTexture(64, 32, 0, 0, kFmtDxt1, kPoolManaged);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    // Cleared after creation so that Log holds only the six setters below.
    device.ClearCalls();
    device.SetRenderState(kRsZFunc, kCmpLess);
    device.SetSamplerState(3, kSampMipFilter, kFilterLinear);
    device.SetTextureStageState(1, kTssColorOp, kTopAdd);
    device.SetTexture(2, texture.get());
    Matrix world = IdentityMatrix();
    world.m[3][0] = 5.0f;
    device.SetTransform(kTsWorld, world);
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    device.SetVertexShaderConstantF(10, constants, 2);
    // Arguments appear as numbers; the texture entry keeps only the stage, the transform only its
    // state, and the constant call only its start and count, with the data kept apart.
    EXPECT_EQ(device.Log(),
              (std::vector<std::string>{"SetRenderState(23, 2)", "SetSamplerState(3, 7, 2)",
                                        "SetTextureStageState(1, 1, 7)", "SetTexture(2)", "SetTransform(256)",
                                        "SetVertexShaderConstantF(10, 2)"}));
    // Index 3 is the SetTexture call, whose object field points to the bound texture.
    EXPECT_EQ(device.Calls()[3].object, static_cast<BaseTexture*>(texture.get()));
    EXPECT_EQ(device.GetRenderStateValue(kRsZFunc), static_cast<uint32_t>(kCmpLess));
    EXPECT_EQ(device.GetSamplerStateValue(3, kSampMipFilter), static_cast<uint32_t>(kFilterLinear));
    EXPECT_EQ(device.GetTextureStageStateValue(1, kTssColorOp), static_cast<uint32_t>(kTopAdd));
    // Never set, yet stage 1 reads texture-coordinate index 1: each stage starts with its own
    // index as the default.
    EXPECT_EQ(device.GetTextureStageStateValue(1, kTssTexCoordIndex), 1u);
    EXPECT_EQ(device.GetTextureAt(2), texture.get());
    EXPECT_EQ(device.GetTransform(kTsWorld).m[3][0], 5.0f);
    // Each register holds four floats, so index 10 × 4 + 5 is register 11, component y, the sixth
    // of the eight floats written, 6.
    EXPECT_EQ(device.VertexConstants()[10 * 4 + 5], 6.0f);
    Matrix recorded;
    // Index 4 is SetTransform, whose data bytes are a copy of the matrix passed.
    std::memcpy(&recorded, device.Calls()[4].data.data(), sizeof recorded);
    EXPECT_EQ(recorded.m[3][0], 5.0f);

    // A draw from memory keeps a copy of its vertices and unbinds stream 0.
    auto buffer = device.CreateVertexBuffer(64, 0, kPoolManaged);
    // Stream 0 is bound first so that the draw from memory can be seen to unbind it.
    device.SetStreamSource(0, buffer.get(), 0, 12);
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(device.BeginScene(), Result::Ok);
    EXPECT_EQ(device.DrawPrimitiveUP(kPtTriangleList, 1, vertices, 12), Result::Ok);
    // One triangle-list primitive is 3 vertices of 12 bytes, 36 bytes in all.
    EXPECT_EQ(device.CallsOf(Call::DrawPrimitiveUP).back().data.size(), 36u);
    EXPECT_EQ(device.StreamBuffer(0), nullptr);
}

TEST_F(RecordingDeviceTest, ScenesLocksAndVertexProcessingFollowTheWindowsRules) {
    // Drawing is refused outside a scene.
    EXPECT_EQ(device.DrawPrimitive(kPtTriangleList, 0, 1), Result::InvalidCall);
    ASSERT_EQ(device.BeginScene(), Result::Ok);
    EXPECT_EQ(device.BeginScene(), Result::InvalidCall);
    EXPECT_EQ(device.Present(), Result::InvalidCall);
    EXPECT_EQ(device.DrawPrimitive(kPtTriangleList, 0, 1), Result::Ok);
    // Primitive type 0 is outside the valid types and is refused even inside a scene.
    EXPECT_EQ(device.DrawPrimitive(static_cast<PrimitiveType>(0), 0, 1), Result::InvalidCall);
    EXPECT_EQ(device.DrawIndexedPrimitive(kPtTriangleList, 0, 0, 3, 0, 1),
              Result::InvalidCall);  // no indices
    ASSERT_EQ(device.EndScene(), Result::Ok);
    EXPECT_EQ(device.EndScene(), Result::InvalidCall);

    auto buffer = device.CreateIndexBuffer(12, 0, kFmtIndex16, kPoolManaged);
    void* data = nullptr;
    // Offset 8 plus size 8 runs past the 12-byte buffer.
    EXPECT_EQ(buffer->Lock(8, 8, &data, 0), Result::InvalidCall);
    // Size 0 locks from the offset to the end, and the pointer returned points 8 bytes into the
    // buffer's own storage.
    EXPECT_EQ(buffer->Lock(8, 0, &data, kLockDiscard), Result::Ok);
    EXPECT_EQ(data, static_cast<RecordingIndexBuffer*>(buffer.get())->Bytes().data() + 8);
    EXPECT_EQ(device.CallsOf(Call::LockBuffer).back().Text(), "LockBuffer(8, 0, 8192)");

    auto texture = device.CreateTexture(8, 8, 1, 0, kFmtDxt5, kPoolManaged);
    LockedRect locked{};
    // DXT5 locks must cover whole 4 × 4 blocks; a left edge of 2 does not.
    Rect unaligned{2, 0, 6, 4};
    EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), Result::InvalidCall);
    Rect block{4, 4, 8, 8};
    ASSERT_EQ(texture->LockRect(0, &locked, &block, 0), Result::Ok);
    // The rectangle is one block wide, but the pitch is the whole level's row: 8 texels make two
    // blocks of 16 bytes.
    EXPECT_EQ(locked.pitch, 32);  // two blocks of 16 bytes
    // A level that is already locked cannot be locked again until it is unlocked.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::InvalidCall);
    EXPECT_EQ(texture->UnlockRect(0), Result::Ok);
    EXPECT_EQ(texture->UnlockRect(0), Result::InvalidCall);

    // A hardware device keeps hardware processing; a mixed device may switch.
    EXPECT_EQ(device.SetSoftwareVertexProcessing(false), Result::Ok);
    // Switching to software processing is refused on a device created for hardware processing
    // only.
    EXPECT_EQ(device.SetSoftwareVertexProcessing(true), Result::InvalidCall);
    EXPECT_FALSE(device.SoftwareVertexProcessing());
    RecordingDevice mixed;
    ASSERT_EQ(mixed.CreateDevice(nullptr, kCreateMixedVertexProcessing, Params(64, 64)), Result::Ok);
    EXPECT_EQ(mixed.SetSoftwareVertexProcessing(true), Result::Ok);
    EXPECT_TRUE(mixed.SoftwareVertexProcessing());
}

TEST_F(RecordingDeviceTest, DestroyedResourcesAreUnboundAndMayOutliveTheDevice) {
    auto texture = device.CreateTexture(8, 8, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault);
    auto buffer = device.CreateVertexBuffer(64, 0, kPoolManaged);
    device.SetTexture(0, texture.get());
    device.SetStreamSource(1, buffer.get(), 0, 16);
    // Binding a render target resizes the viewport to that target, here 8 wide.
    ASSERT_EQ(device.SetRenderTarget(0, texture->GetSurfaceLevel(0)), Result::Ok);
    EXPECT_EQ(device.CurrentViewport().width, 8u);
    texture.reset();
    buffer.reset();
    EXPECT_EQ(device.GetTextureAt(0), nullptr);
    EXPECT_EQ(device.StreamBuffer(1), nullptr);
    // Releasing the bound target's texture puts the back buffer back as render target 0.
    EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
    EXPECT_EQ(device.Count(Call::ReleaseResource), 3u);  // texture, its level, buffer

    auto survivor = std::make_unique<RecordingDevice>();
    ASSERT_EQ(survivor->CreateDevice(nullptr, 0, Params(16, 16)), Result::Ok);
    auto orphan = survivor->CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    // The texture outlives the device that made it and still locks and unlocks.
    survivor.reset();
    LockedRect locked{};
    EXPECT_EQ(orphan->LockRect(0, &locked, nullptr, 0), Result::Ok);
    EXPECT_EQ(orphan->UnlockRect(0), Result::Ok);
}

TEST_F(RecordingDeviceTest, FrontBufferDataIsTheScriptedPicture) {
    device.frontBuffer = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    device.frontBufferWidth = 2;
    device.frontBufferHeight = 2;
    // The 2 × 2 scripted picture lands in the top-left of the 3 × 3 surface and the rest stays
    // zero: pixels[2] is row 0, column 2, and pixels[3] starts row 1.
    auto screen = device.CreateOffscreenPlainSurface(3, 3, kFmtA8R8G8B8, kPoolSystemMem);
    ASSERT_EQ(device.GetFrontBufferData(screen.get()), Result::Ok);
    auto* surface = static_cast<RecordingSurface*>(screen.get());
    uint32_t pixels[9];
    std::memcpy(pixels, surface->Bytes().data(), sizeof pixels);
    EXPECT_EQ(pixels[0], 0xFF112233u);
    EXPECT_EQ(pixels[1], 0xFF445566u);
    EXPECT_EQ(pixels[2], 0u);
    EXPECT_EQ(pixels[3], 0xFF778899u);
    EXPECT_EQ(pixels[8], 0u);
    auto wrongFormat = device.CreateOffscreenPlainSurface(3, 3, kFmtR5G6B5, kPoolSystemMem);
    // Only an A8R8G8B8 destination is accepted here; R5G6B5 is refused.
    EXPECT_EQ(device.GetFrontBufferData(wrongFormat.get()), Result::InvalidCall);
}

TEST_F(RecordingDeviceTest, IntegerAndBooleanRegistersAreKeptPerStageAndChecked) {
    const int32_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t bools[3] = {1, 0, 1};
    // Registers 14 and 15, the last of the sixteen, are filled with four ints each.
    EXPECT_EQ(device.SetVertexShaderConstantI(14, ints, 2), Result::Ok);
    EXPECT_EQ(device.SetPixelShaderConstantB(13, bools, 3), Result::Ok);
    // Past the sixteen registers, or without data: refused, nothing stored.
    EXPECT_EQ(device.SetPixelShaderConstantI(15, ints, 2), Result::InvalidCall);
    EXPECT_EQ(device.SetVertexShaderConstantB(0, nullptr, 1), Result::InvalidCall);
    // Register 15, component w, holds the last of the eight ints written, 8.
    EXPECT_EQ(device.VertexIntConstants()[15 * 4 + 3], 8);
    EXPECT_EQ(device.PixelBoolConstants()[15], 1);
    // The refused pixel integer call left register 15 at 0.
    EXPECT_EQ(device.PixelIntConstants()[15 * 4], 0);
    EXPECT_EQ(device.VertexBoolConstants()[0], 0);
    // Refused calls are logged as well.
    EXPECT_EQ(device.Log(), (std::vector<std::string>{"SetVertexShaderConstantI(14, 2)", "SetPixelShaderConstantB(13, 3)",
                                                      "SetPixelShaderConstantI(15, 2)", "SetVertexShaderConstantB(0, 1)"}));
}

}  // namespace

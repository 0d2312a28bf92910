// The video device's life over the recording GPU device: creation with the vertex-processing
// choice, the failure that stops the program, the display-mode list, the reset sequence and the
// outcomes of Present.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "VideoFixture.h"
#include "render/DepthSurface.h"
#include "render/IndexBuffer.h"
#include "render/Texture.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::FakeWindow;
using zvtest::LogCapture;
using zvtest::RecordingVideoTest;

using VideoDeviceTest = RecordingVideoTest;

// Each case gives the capabilities and the adapter identifier set on the device, then the expected
// creation flag, video flags and vertex constant register count.
struct ProcessingCase {
    const char* name;
    uint32_t vertexShaderMajor;
    bool hardwareTransform;
    uint32_t vendor;
    uint32_t deviceId;
    uint32_t createFlag;
    uint32_t videoFlags;
    uint32_t constantRegisters;
};

TEST_F(VideoDeviceTest, VertexProcessingIsChosenFromTheCapabilities) {
    const uint32_t hw = D3D9Video::kHardwareVertexProcessing;
    const uint32_t tnl = D3D9Video::kHardwareTransform;
    const uint32_t created = D3D9Video::kDeviceCreated;
    // With vertex shaders and T&L, processing is in hardware and the register count is the
    // device's 96. Without vertex shaders it is mixed or software, with 8192 registers. The two
    // listed vendor and device id pairs are forced to mixed even with vertex shaders, or to
    // software without T&L. The same vendor with another device id keeps hardware.
    const ProcessingCase cases[] = {
        {"vertex shaders", 2, true, 0x8086, 0x1234, gpu::kCreateHardwareVertexProcessing, created | hw | tnl,
         96},
        {"no vertex shaders, hardware T&L", 0, true, 0, 0, gpu::kCreateMixedVertexProcessing, created | tnl,
         8192},
        {"no vertex shaders, no T&L", 0, false, 0, 0, gpu::kCreateSoftwareVertexProcessing, created, 8192},
        {"listed ATI adapter", 2, true, 0x1002, 0x5157, gpu::kCreateMixedVertexProcessing, created | tnl,
         8192},
        {"listed NVIDIA adapter", 2, true, 0x10DE, 0x0187, gpu::kCreateMixedVertexProcessing, created | tnl,
         8192},
        {"listed adapter without T&L", 2, false, 0x10DE, 0x0187, gpu::kCreateSoftwareVertexProcessing,
         created, 8192},
        {"vendor of a listed adapter, other device", 2, true, 0x10DE, 0x0188,
         gpu::kCreateHardwareVertexProcessing, created | hw | tnl, 96},
    };
    for (const ProcessingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = std::make_unique<gpu::RecordingDevice>();
        gpu::RecordingDevice* rec = recording.get();
        rec->caps.vertexShaderVersion = gpu::VertexShaderVersion(c.vertexShaderMajor, 0);
        rec->caps.devCaps =
            c.hardwareTransform ? static_cast<uint32_t>(gpu::kDevCapsHwTransformAndLight) : 0u;
        rec->caps.maxVertexShaderConst = 96;
        rec->identifier.vendorId = c.vendor;
        rec->identifier.deviceId = c.deviceId;
        // The video takes ownership of the recording device; rec stays valid only while v lives.
        D3D9Video v(std::move(recording));
        const int size[2] = {640, 480};
        v.Init(&window, size);
        EXPECT_EQ(rec->BehaviourFlags(), c.createFlag);
        EXPECT_EQ(v.Flags(), c.videoFlags);
        EXPECT_EQ(v.VertexConstantRegisters(), c.constantRegisters);
    }
}

TEST_F(VideoDeviceTest, CreationUsesTheWindowAndReportsTheProfiles) {
    device->caps.pixelShaderVersion = gpu::PixelShaderVersion(3, 0);
    device->caps.vertexShaderVersion = gpu::VertexShaderVersion(1, 1);
    device->identifier = {"mesa.so", "Software rasteriser", 0, 0};
    LogCapture log;
    InitVideo(800, 600);

    EXPECT_TRUE(video->IsDeviceCreated());
    EXPECT_EQ(device->CallsOf(gpu::Call::CreateDevice).size(), 0u);  // forgotten by InitVideo
    // The present parameters come from the Init size and the window: 800 × 600 with alpha, one
    // back buffer, discard swap, windowed because the fixture's window is not fullscreen,
    // automatic D24S8 depth that is discarded, and immediate presentation.
    const gpu::PresentParameters& params = device->CurrentPresentParameters();
    EXPECT_EQ(params.backBufferWidth, 800u);
    EXPECT_EQ(params.backBufferHeight, 600u);
    EXPECT_EQ(params.backBufferFormat, gpu::kFmtA8R8G8B8);
    EXPECT_EQ(params.backBufferCount, 1u);
    EXPECT_EQ(params.swapEffect, static_cast<uint32_t>(gpu::kSwapEffectDiscard));
    EXPECT_TRUE(params.windowed);
    EXPECT_TRUE(params.enableAutoDepthStencil);
    EXPECT_EQ(params.autoDepthStencilFormat, gpu::kFmtD24S8);
    EXPECT_EQ(params.flags, static_cast<uint32_t>(gpu::kPresentFlagDiscardDepthStencil));
    EXPECT_EQ(params.presentationInterval, static_cast<uint32_t>(gpu::kPresentIntervalImmediate));

    // The driver and description strings are passed through from the identifier unchanged.
    EXPECT_STREQ(video->AdapterDriver().CStr(), "mesa.so");
    EXPECT_STREQ(video->AdapterDescription().CStr(), "Software rasteriser");
    EXPECT_STREQ(video->PixelProfile().CStr(), "ps_2_0");  // major capped at 2
    EXPECT_STREQ(video->VertexProfile().CStr(), "vs_1_1");
    EXPECT_EQ(log.Count("D3D9Video: Created renderer."), 1);
    EXPECT_EQ(log.Count("D3D9Video: PixelShaderVersion = ps_2_0"), 1);
    EXPECT_EQ(log.Count("D3D9Video: VertexShaderVersion = vs_1_1"), 1);

    // The viewport starts out the same size as the back buffer.
    EXPECT_EQ(video->BackBufferWidth(), 800);
    EXPECT_EQ(video->BackBufferHeight(), 600);
    EXPECT_EQ(video->ViewportWidth(), 800);
    EXPECT_EQ(video->ViewportHeight(), 600);
    const gpu::Viewport& viewport = device->CurrentViewport();
    EXPECT_EQ(viewport.width, 800u);
    EXPECT_EQ(viewport.height, 600u);
    // The line format: position and packed colour.
    ASSERT_NE(video->LineFormat(), nullptr);
    // There are two elements, and the colour follows 12 bytes of position.
    ASSERT_EQ(video->LineFormat()->Record()->elements.size(), 2u);
    EXPECT_EQ(video->LineFormat()->Record()->elements[1].offset, 12);
    EXPECT_EQ(video->LineFormat()->Record()->elements[1].usage, gpu::kDeclUsageColor);
}

TEST_F(VideoDeviceTest, FullscreenWindowGetsAFullscreenDevice) {
    // A window built as fullscreen gives present parameters with windowed false.
    FakeWindow fullscreen(true);
    const int size[2] = {1024, 768};
    video->Init(&fullscreen, size);
    EXPECT_FALSE(device->CurrentPresentParameters().windowed);
}

TEST_F(VideoDeviceTest, WithoutADeviceNothingIsDrawn) {
    // Creation fails here, so every later call on the video returns without touching the device,
    // and CaptureScreen reports false.
    device->createResult = gpu::Result::NotAvailable;
    LogCapture log;
    InitVideo();
    EXPECT_FALSE(video->IsDeviceCreated());
    EXPECT_EQ(log.Count("D3D9Video: Cannot create renderer."), 1);
    EXPECT_FALSE(log.Contains("Created renderer"));

    video->BeginScene();
    video->Clear(7, ColorRGBA{1, 1, 1, 1}, 1.0f, 0);
    video->EndScene();
    video->Present();
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(video->CaptureScreen(pixels));
    EXPECT_TRUE(device->Calls().empty());
}

TEST_F(VideoDeviceTest, InitWithoutAnyWindowDoesNothing) {
    const int size[2] = {800, 600};
    // With no device yet, a null window stops Init before creation. Once a device exists, Init
    // with a null window resizes it through a reset instead, as the reset tests below show.
    video->Init(nullptr, size);
    EXPECT_FALSE(video->IsDeviceCreated());
    EXPECT_EQ(device->Count(gpu::Call::CreateDevice), 0u);
}

TEST_F(VideoDeviceTest, DisplayModesGetTheirBitsPerPixelFromTheFormat) {
    // bits pairs with this list by index, and each mode's width and height are copied unchanged,
    // so the list's order is kept.
    device->modes = {
        {800, 600, 60, gpu::kFmtX8R8G8B8}, {800, 600, 75, gpu::kFmtX8R8G8B8},
        {1024, 768, 60, gpu::kFmtR8G8B8},  {640, 480, 60, gpu::kFmtR5G6B5},
        {640, 480, 60, gpu::kFmtX1R5G5B5}, {320, 200, 70, static_cast<gpu::Format>(41)},
        {640, 480, 60, gpu::kFmtA8R8G8B8},
    };
    InitVideo();
    // There are seven modes after two Inits, not fourteen, so the second Init replaces the list
    // rather than appending to it.
    InitVideo(1024, 768);  // a second Init lists the modes anew
    const std::vector<DisplayMode>& modes = video->DisplayModes();
    ASSERT_EQ(modes.size(), 7u);
    const int32_t bits[] = {32, 32, 24, 16, 15, 8, 4};
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].bitsPerPixel, bits[i]) << "mode " << i;
        EXPECT_EQ(modes[i].width, static_cast<int32_t>(device->modes[i].width));
        EXPECT_EQ(modes[i].height, static_cast<int32_t>(device->modes[i].height));
    }
}

// Notes the listener calls in the same log as the device calls.
class NotingListener : public ResetListener {
public:
    // The log vector is owned by the caller and must outlive the listener.
    explicit NotingListener(std::vector<std::string>* log) : log_(log) {}
    void OnDeviceLost(Video*) override { log_->push_back("Lost"); }
    void OnDeviceReset(Video*) override { log_->push_back("Reset"); }

private:
    std::vector<std::string>* log_;
};

// The fixture sets up one resource of each kind the reset treats differently, binds a texture,
// both buffers and a format, and registers the listener. It then clears the recorded calls so that
// each test sees only what follows.
class ResetTest : public RecordingVideoTest {
protected:
    void SetUp() override {
        InitVideo();
        dynamicVertices = video->CreateVertexBuffer(16, 100, true, true);
        staticVertices = video->CreateVertexBuffer(16, 100, false, true);
        dynamicIndices = video->CreateIndexBuffer(300, 100, true, true);
        const int depthSize[2] = {256, 256};
        depth = video->CreateDepthSurface(depthSize, kPixelD24S8, false, nullptr);
        // The two descriptions differ only in their ninth field. The first is the render target,
        // which the reset releases and makes again, and the second is the managed texture, which
        // survives.
        TextureDesc target{kPixelA8R8G8B8, kTexture2D, 64, 64, 64, 64, 1, 0, 1, 0};
        renderTarget = video->CreateTexture(target);
        TextureDesc managed{kPixelA8R8G8B8, kTexture2D, 64, 64, 64, 64, 1, 0, 0, 0};
        managedTexture = video->CreateTexture(managed);
        // A nonzero base lets the reset test check that remaking the buffer returns it to 0.
        dynamicVertices->SetBase(40);
        video->BindTexture(0, managedTexture);
        video->SetVertexBuffer(0, dynamicVertices);
        video->SetIndexBuffer(dynamicIndices);
        video->SetVertexFormat(video->LineFormat());
        video->AddResetListener(&listener);
        device->ClearCalls();
    }
    void TearDown() override {
        delete dynamicVertices;
        delete staticVertices;
        delete dynamicIndices;
        delete depth;
        delete renderTarget;
        delete managedTexture;
    }

    std::vector<std::string> notes;
    // notes is declared before listener, so it is already constructed when the listener takes its
    // address.
    NotingListener listener{&notes};
    VertexBuffer* dynamicVertices = nullptr;
    VertexBuffer* staticVertices = nullptr;
    IndexBuffer* dynamicIndices = nullptr;
    DepthSurface* depth = nullptr;
    Texture* renderTarget = nullptr;
    Texture* managedTexture = nullptr;
};

TEST_F(ResetTest, ResetReleasesVideoMemoryAndMakesItAgain) {
    // The listener's lost call must come before anything reaches the device.
    struct OrderListener : ResetListener {
        gpu::RecordingDevice* device;
        // The starting value 99 makes the check fail if OnDeviceLost is never called.
        size_t callsAtLost = 99;
        size_t resetsAtReset = 0;
        void OnDeviceLost(Video*) override { callsAtLost = device->Calls().size(); }
        void OnDeviceReset(Video*) override { resetsAtReset = device->Count(gpu::Call::Reset); }
    } order;
    order.device = device;
    video->AddResetListener(&order);
    // Zeroing the counter shows that the reset's unbinding of stage 0 counts as exactly one
    // texture switch.
    video->Stats().textureSwitches = 0;
    // The device handles taken before the reset are compared afterwards with Released to see which
    // were freed.
    const void* oldVertices = dynamicVertices->DeviceBuffer();
    const void* oldIndices = dynamicIndices->DeviceBuffer();
    const void* oldDepth = depth->Surface();
    const void* oldTarget =
        static_cast<gpu::BaseTexture*>(static_cast<TextureHandle*>(renderTarget)->Storage()->DeviceTexture());
    const void* staticBuffer = staticVertices->DeviceBuffer();
    const void* managed = static_cast<gpu::BaseTexture*>(
        static_cast<TextureHandle*>(managedTexture)->Storage()->DeviceTexture());
    LogCapture log;

    const int size[2] = {1024, 768};
    // On a created device, Init with a null window resizes through a reset.
    video->Init(nullptr, size);

    EXPECT_EQ(notes, (std::vector<std::string>{"Lost", "Reset"}));
    EXPECT_EQ(order.callsAtLost, 1u);  // only the cooperative-level test came first
    EXPECT_EQ(order.resetsAtReset, 1u);
    EXPECT_EQ(log.Count("D3D9Video: Reset failed!"), 0);
    // The recording device refuses Reset while video memory is held, so Ok shows it was released.
    std::vector<gpu::RecordedCall> resets = device->CallsOf(gpu::Call::Reset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].result, gpu::Result::Ok);
    EXPECT_EQ(resets[0].Text(), "Reset(1024, 768)");

    // Unbinding comes first, then the releases, the reset and the new storage.
    std::vector<std::string> names;
    // Call names are kept in recorded order; position gives the index of a name's first
    // occurrence. A name never recorded gets names.size(), so it compares as coming last.
    for (const gpu::RecordedCall& c : device->Calls()) names.push_back(gpu::CallName(c.call));
    auto position = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("SetTexture"), position("ReleaseResource"));
    EXPECT_LT(position("SetStreamSource"), position("ReleaseResource"));
    EXPECT_LT(position("SetIndices"), position("Reset"));
    EXPECT_LT(position("SetVertexDeclaration"), position("Reset"));
    EXPECT_LT(position("ReleaseResource"), position("Reset"));
    EXPECT_LT(position("Reset"), position("CreateVertexBuffer"));
    EXPECT_EQ(video->Stats().textureSwitches, 1u);
    EXPECT_EQ(video->BoundTexture(0), nullptr);

    // Released and made again: the dynamic buffers, the depth surface and the render target; the
    // static buffer and the managed texture survive.
    for (const void* released : {oldVertices, oldIndices, oldDepth, oldTarget})
        EXPECT_TRUE(Released(released));
    EXPECT_FALSE(Released(staticBuffer));
    EXPECT_FALSE(Released(managed));
    EXPECT_EQ(staticVertices->DeviceBuffer(), staticBuffer);
    // Each count is 1: only the dynamic vertex buffer is made again, while the static one keeps
    // its handle.
    EXPECT_EQ(device->Count(gpu::Call::CreateVertexBuffer), 1u);
    EXPECT_EQ(device->Count(gpu::Call::CreateIndexBuffer), 1u);
    EXPECT_EQ(device->Count(gpu::Call::CreateDepthStencilSurface), 1u);
    EXPECT_EQ(device->Count(gpu::Call::CreateTexture), 1u);
    EXPECT_NE(dynamicVertices->DeviceBuffer(), nullptr);
    EXPECT_EQ(dynamicVertices->Base(), 0u);
    EXPECT_NE(depth->Surface(), nullptr);
    EXPECT_EQ(device->CallsOf(gpu::Call::CreateDepthStencilSurface)[0].Text(),
              "CreateDepthStencilSurface(256, 256, 75, 0, 0, 0)");

    EXPECT_EQ(video->BackBufferWidth(), 1024);
    EXPECT_EQ(video->BackBufferHeight(), 768);
    EXPECT_EQ(video->ViewportWidth(), 1024);
    // The first removal finds the listener and returns true. The second finds nothing and returns
    // false.
    EXPECT_TRUE(video->RemoveResetListener(&order));
    EXPECT_FALSE(video->RemoveResetListener(&order));
}

TEST_F(ResetTest, AFailedResetIsLoggedAndRetriedByPresent) {
    // The failed reset is logged once, yet the listener still gets both calls and the stored width
    // becomes 1024.
    device->resetResult = gpu::Result::OutOfVideoMemory;
    LogCapture log;
    const int size[2] = {1024, 768};
    video->Init(nullptr, size);
    EXPECT_EQ(log.Count("D3D9Video: Reset failed!"), 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"Lost", "Reset"}));
    EXPECT_EQ(video->BackBufferWidth(), 1024);

    // The device now waits for a reset: Present tries again with the stored size.
    device->resetResult = gpu::Result::Ok;
    device->ClearCalls();
    video->Present();
    // While a reset is pending, Present resets with the stored 1024 × 768 instead of presenting.
    // Only the next Present reaches the device.
    EXPECT_EQ(device->Count(gpu::Call::Present), 0u);
    ASSERT_EQ(device->CallsOf(gpu::Call::Reset).size(), 1u);
    EXPECT_EQ(device->CallsOf(gpu::Call::Reset)[0].Text(), "Reset(1024, 768)");
    EXPECT_EQ(device->CallsOf(gpu::Call::Reset)[0].result, gpu::Result::Ok);
    device->ClearCalls();
    video->Present();
    EXPECT_EQ(device->Count(gpu::Call::Present), 1u);
    // The successful retry adds no new failure line.
    EXPECT_EQ(log.Count("D3D9Video: Reset failed!"), 1);
}

TEST_F(ResetTest, ResetWaitsWhileTheDeviceIsLostOrTheSizeIsZero) {
    const int zeroWidth[2] = {0, 600};
    // A zero width records no calls and keeps the 800 × 600 set by InitVideo.
    video->Init(nullptr, zeroWidth);
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_EQ(video->BackBufferWidth(), 800);

    device->LoseDevice();
    const int size[2] = {1024, 768};
    // While the device is lost, Init only tests the cooperative level. It neither resets, calls
    // the listeners nor changes the size.
    video->Init(nullptr, size);
    EXPECT_EQ(Texts(gpu::Call::TestCooperativeLevel).size(), 1u);
    EXPECT_EQ(device->Count(gpu::Call::Reset), 0u);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(video->BackBufferWidth(), 800);
}

TEST_F(VideoDeviceTest, PresentShowsTheFrameOrReportsTheLoss) {
    InitVideo();
    LogCapture log;
    video->Present();
    EXPECT_EQ(device->Count(gpu::Call::Present), 1u);

    device->LoseDevice();
    // While lost, each Present logs the loss, skips presenting and does not try to reset.
    video->Present();
    video->Present();
    EXPECT_EQ(device->Count(gpu::Call::Present), 1u);
    EXPECT_EQ(log.Count("D3D9Video: Device is lost"), 2);
    EXPECT_EQ(device->Count(gpu::Call::Reset), 0u);

    device->MakeResettable();
    // Once the device can be reset, Present resets with the current 800 × 600 instead of
    // presenting.
    video->Present();
    EXPECT_EQ(device->Count(gpu::Call::Present), 1u);
    ASSERT_EQ(device->CallsOf(gpu::Call::Reset).size(), 1u);
    EXPECT_EQ(device->CallsOf(gpu::Call::Reset)[0].Text(), "Reset(800, 600)");

    // After the reset, Present reaches the device again and logs no further loss.
    video->Present();
    EXPECT_EQ(device->Count(gpu::Call::Present), 2u);
    EXPECT_EQ(log.Count("D3D9Video: Device is lost"), 2);
}

}  // namespace

// The video device's life: creation on the window with the vertex-processing choice, reset when
// the display mode changes or the device asks for it, presentation with device-loss handling,
// scenes, clearing, gamma, viewport and targets, and screen capture.
#include "render/D3D9Video.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/gpu/PixelFormats.h"
#include "render/DepthSurface.h"
#include "render/IndexBuffer.h"
#include "render/FixedFunctionProgram.h"
#include "render/OcclusionQuery.h"
#include "render/ProgramCache.h"
#include "render/Shader.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"
#include "render/ZvtTextureLoader.h"

namespace gpu = plat::gpu;

namespace {

// Adapters that never get hardware vertex processing: {vendor id, device id}.
constexpr uint32_t kListedAdapters[][2] = {{0x1002, 0x5157}, {0x10DE, 0x0187}};

constexpr uint32_t kFmtP8 = 41;

// Bits per pixel of a display mode's format, as the video options show it.
int32_t BitsPerPixel(gpu::Format format) {
    switch (static_cast<uint32_t>(format)) {
        case gpu::kFmtR8G8B8:
            return 24;
        case gpu::kFmtX8R8G8B8:
            return 32;
        case gpu::kFmtR5G6B5:
            return 16;
        case gpu::kFmtX1R5G5B5:
            return 15;
        case kFmtP8:
            return 8;
        default:
            // Any format not listed here reports 4.
            return 4;
    }
}

// Deletes what is left in a resource list; each resource may try to take itself out of the
// list, which is empty by then.
template <typename T>
void DeleteAll(std::vector<T*>& list) {
    // The list is moved out first, so a resource that removes itself while being deleted finds it
    // already empty; deletion runs from the last added to the first.
    std::vector<T*> left = std::move(list);
    list.clear();
    for (auto it = left.rbegin(); it != left.rend(); ++it) delete *it;
}

}  // namespace

Video* CreateVideo() {
    // The texture loader is added to the factory before the video exists, and the platform device
    // comes from CreateGlDevice.
    TextureFactory().AddLoader(new ZvtTextureLoader);
    return new D3D9Video(gpu::CreateGlDevice());
}

D3D9Video::D3D9Video(std::unique_ptr<gpu::Device> device) : device_(std::move(device)) {
    ResetCaches();
}

D3D9Video::~D3D9Video() {
    // Textures, buffers and the vertex format are unbound while the device still exists, before
    // the objects they point at are deleted below.
    if (IsDeviceCreated()) {
        for (uint32_t stage = 0; stage < kMaxStages; ++stage) BindTexture(stage, nullptr);
        SetVertexBuffer(0, nullptr);
        SetIndexBuffer(nullptr);
        SetVertexFormat(nullptr);
    }
    shader_ = nullptr;
    delete lineFormat_;
    lineFormat_ = nullptr;
    delete lineShader_;
    lineShader_ = nullptr;
    for (OcclusionQuery* query : queries_) {
        // Queries outlive the video: each loses its owner and its device query but is not deleted
        // here.
        query->owner = nullptr;
        query->query.reset();
    }
    queries_.clear();
    // Shaders go first, then the programs made for this video, then buffers and surfaces; the
    // device itself is released last, after every object that used it.
    DeleteAll(shaders_);
    ForgetPrograms(this);
    DeleteAll(vertexBuffers_);
    DeleteAll(indexBuffers_);
    DeleteAll(depthSurfaces_);
    // Storages still held by handles lose their device texture and are freed by their last
    // handle; the others go now.
    std::vector<TextureStorage*> storages = std::move(storages_);
    storages_.clear();
    for (TextureStorage* storage : storages) {
        if (storage->handleCount > 0) {
            storage->Detach();
        } else {
            delete storage;
        }
    }
    DeleteAll(declarations_);
    device_.reset();
}

gpu::PresentParameters D3D9Video::MakePresentParameters(const int size[2]) const {
    gpu::PresentParameters params{};
    // A negative size becomes 0.
    params.backBufferWidth = static_cast<uint32_t>(std::max(0, size[0]));
    params.backBufferHeight = static_cast<uint32_t>(std::max(0, size[1]));
    params.backBufferFormat = gpu::kFmtA8R8G8B8;
    params.backBufferCount = 1;
    params.multiSampleType = gpu::kMultisampleNone;
    params.swapEffect = gpu::kSwapEffectDiscard;
    params.windowed = !window_->IsFullscreen();
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = gpu::kFmtD24S8;
    params.flags = gpu::kPresentFlagDiscardDepthStencil;
    params.fullScreenRefreshRate = 0;
    // Presentation does not wait for the vertical blank.
    params.presentationInterval = gpu::kPresentIntervalImmediate;
    return params;
}

void D3D9Video::Init(Window* window, const int size[2]) {
    // A null window keeps the one given before, which lets Present call Init again after a reset
    // request.
    if (window != nullptr) window_ = window;
    if (window_ == nullptr) return;
    gpu::PresentParameters params = MakePresentParameters(size);
    if (IsDeviceCreated()) {
        // A zero size leaves the device as it is; a lost device cannot be reset yet, and Present
        // tries again once the device reports that it needs a reset.
        if (size[0] == 0 || size[1] == 0) return;
        if (device_->TestCooperativeLevel() == gpu::Result::DeviceLost) return;
        ResetDevice(params, size);
    } else if (!CreateDevice(params, size)) {
        return;
    }
    FinishInit();
}

bool D3D9Video::CreateDevice(const gpu::PresentParameters& params, const int size[2]) {
    device_->GetAdapterCaps(&caps_);
    gpu::AdapterIdentifier identifier{};
    device_->GetAdapterIdentifier(&identifier);
    adapterDriver_ = SharedName(identifier.driver.c_str());
    adapterDescription_ = SharedName(identifier.description.c_str());

    bool listed = false;
    for (const auto& adapter : kListedAdapters) {
        listed |= identifier.vendorId == adapter[0] && identifier.deviceId == adapter[1];
    }
    uint32_t behaviour;
    uint32_t vertexRegisters;
    // Both hardware bits are cleared first, so a second creation never keeps bits left from the
    // first.
    flags_ &= ~(kHardwareVertexProcessing | kHardwareTransform);
    // Adapters without vertex shader support, and the listed ones, get mixed processing when they
    // transform in hardware and software processing otherwise, with the software register count;
    // all others get hardware processing and the register count the adapter reports.
    if (gpu::ShaderVersionMajor(caps_.vertexShaderVersion) == 0 || listed) {
        if (caps_.devCaps & gpu::kDevCapsHwTransformAndLight) {
            behaviour = gpu::kCreateMixedVertexProcessing;
            flags_ |= kHardwareTransform;
        } else {
            behaviour = gpu::kCreateSoftwareVertexProcessing;
        }
        vertexRegisters = kSoftwareVertexConstantRegisters;
    } else {
        behaviour = gpu::kCreateHardwareVertexProcessing;
        flags_ |= kHardwareVertexProcessing | kHardwareTransform;
        vertexRegisters = caps_.maxVertexShaderConst;
    }

    if (!gpu::Succeeded(device_->CreateDevice(window_->Handle(), behaviour, params))) {
        ConsoleHub::Error(EngineLog(), "D3D9Video: Cannot create renderer.");
        return false;
    }
    ConsoleHub::Info(EngineLog(), "D3D9Video: Created renderer.");
    // Caps are read again from the created device, whose values can differ from the adapter's.
    device_->GetDeviceCaps(&caps_);

    // Four floats per register; every record starts with no entry.
    vertexConstants_.values.assign(static_cast<size_t>(vertexRegisters) * 4, 0.0f);
    vertexConstants_.records.assign(vertexRegisters, ConstantRecord{nullptr, 0xFFFFFFFFu});
    pixelConstants_.values.assign(static_cast<size_t>(kPixelConstantRegisters) * 4, 0.0f);
    pixelConstants_.records.assign(kPixelConstantRegisters, ConstantRecord{nullptr, 0xFFFFFFFFu});

    // The major version is capped at 2 while the minor is kept; a device reporting pixel shader
    // version 3.0 gets the profile ps_2_0.
    uint32_t pixelMajor = std::min<uint32_t>(gpu::ShaderVersionMajor(caps_.pixelShaderVersion), 2);
    uint32_t vertexMajor = std::min<uint32_t>(gpu::ShaderVersionMajor(caps_.vertexShaderVersion), 2);
    pixelProfile_ =
        SharedName::Format("ps_%u_%u", pixelMajor, gpu::ShaderVersionMinor(caps_.pixelShaderVersion));
    vertexProfile_ =
        SharedName::Format("vs_%u_%u", vertexMajor, gpu::ShaderVersionMinor(caps_.vertexShaderVersion));
    ConsoleHub::Info(EngineLog(), "D3D9Video: PixelShaderVersion = %s", pixelProfile_.CStr());
    ConsoleHub::Info(EngineLog(), "D3D9Video: VertexShaderVersion = %s", vertexProfile_.CStr());

    backBufferSize_[0] = size[0];
    backBufferSize_[1] = size[1];
    const VertexElement lineElements[] = {
        {0, 0, gpu::kDeclFloat3, gpu::kDeclMethodDefault, gpu::kDeclUsagePosition, 0},
        {0, 12, gpu::kDeclColor, gpu::kDeclMethodDefault, gpu::kDeclUsageColor, 0},
    };
    lineFormat_ = CreateVertexFormat(lineElements);
    lineShader_ = CreateShader("zvLine.ZVS");
    return true;
}

void D3D9Video::ResetDevice(const gpu::PresentParameters& params, const int size[2]) {
    // Listeners are called from a copy, so one may add or remove listeners during its callback.
    std::vector<ResetListener*> listeners = resetListeners_;
    for (ResetListener* listener : listeners) listener->OnDeviceLost(this);
    // Everything bound is let go first and then default-pool memory is released, since a device
    // reset needs all default-pool resources released beforehand.
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        if (boundTextures_[stage] != nullptr) BindTexture(stage, nullptr);
    }
    SetVertexBuffer(0, nullptr);
    SetIndexBuffer(nullptr);
    SetVertexFormat(nullptr);
    SetShader(nullptr, 0);
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    ReleaseDeviceMemory();

    // A failed reset is only logged; memory is recreated and listeners are told anyway.
    if (!gpu::Succeeded(device_->Reset(params))) ConsoleHub::Error(EngineLog(), "D3D9Video: Reset failed!");
    backBufferSize_[0] = size[0];
    backBufferSize_[1] = size[1];

    RecreateDeviceMemory();
    listeners = resetListeners_;
    for (ResetListener* listener : listeners) listener->OnDeviceReset(this);
}

void D3D9Video::ReleaseDeviceMemory() {
    for (TextureStorage* storage : storages_) {
        // Only default-pool textures and buffers are dropped, and the others keep their contents
        // through the reset; every depth surface is released.
        if (storage->Pool() == gpu::kPoolDefault) storage->Release();
    }
    for (VertexBuffer* buffer : vertexBuffers_) {
        if (buffer->Pool() == gpu::kPoolDefault) buffer->ReleaseDeviceBuffer();
    }
    for (IndexBuffer* buffer : indexBuffers_) {
        if (buffer->Pool() == gpu::kPoolDefault) buffer->ReleaseDeviceBuffer();
    }
    for (DepthSurface* surface : depthSurfaces_) surface->Release();
}

void D3D9Video::RecreateDeviceMemory() {
    for (TextureStorage* storage : storages_) {
        if (storage->Pool() == gpu::kPoolDefault) storage->Create();
    }
    for (VertexBuffer* buffer : vertexBuffers_) {
        if (buffer->Pool() == gpu::kPoolDefault) buffer->RecreateDeviceBuffer();
    }
    for (IndexBuffer* buffer : indexBuffers_) {
        if (buffer->Pool() == gpu::kPoolDefault) buffer->RecreateDeviceBuffer();
    }
    for (DepthSurface* surface : depthSurfaces_) surface->Create();
}

void D3D9Video::FinishInit() {
    // The flag is set first so that the SetViewport call below reaches the device.
    flags_ |= kDeviceCreated;
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(backBufferSize_[0]),
                           static_cast<float>(backBufferSize_[1])};
    SetViewport(nullptr, rect, 0.0f, 1.0f);
    // Format checks are cleared because a new or reset device may answer them differently.
    formatChecks_.clear();

    backBuffer_ = device_->GetRenderTarget(0);
    backBufferFormat_ = backBuffer_ != nullptr ? backBuffer_->GetDesc().format : gpu::kFmtUnknown;
    defaultDepth_ = device_->GetDepthStencilSurface();
    defaultDepthFormat_ = defaultDepth_ != nullptr ? defaultDepth_->GetDesc().format : gpu::kFmtUnknown;
    adapterMode_ = gpu::DisplayMode{};
    device_->GetAdapterDisplayMode(&adapterMode_);
    // Render-state caches and fixed-function state start over, since creation or reset leaves the
    // device with its default states.
    ResetCaches();
    ResetFixedFunctionState();

    displayModes_.clear();
    // Only X8R8G8B8 modes are listed; any mode the device fails to describe is skipped.
    uint32_t modes = device_->GetAdapterModeCount(gpu::kFmtX8R8G8B8);
    for (uint32_t i = 0; i < modes; ++i) {
        gpu::DisplayMode mode{};
        if (!gpu::Succeeded(device_->EnumAdapterModes(gpu::kFmtX8R8G8B8, i, &mode))) continue;
        displayModes_.push_back(
            {static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), BitsPerPixel(mode.format)});
    }
}

void D3D9Video::AddResetListener(ResetListener* listener) {
    resetListeners_.push_back(listener);
}

bool D3D9Video::RemoveResetListener(ResetListener* listener) {
    auto found = std::find(resetListeners_.begin(), resetListeners_.end(), listener);
    if (found == resetListeners_.end()) return false;
    resetListeners_.erase(found);
    return true;
}

void D3D9Video::Present() {
    if (!IsDeviceCreated()) return;
    gpu::Result level = device_->TestCooperativeLevel();
    if (level == gpu::Result::Ok) {
        device_->Present();
        // A copy is walked because Occluded may change the query list.
        std::vector<OcclusionQuery*> queries = queries_;
        for (OcclusionQuery* query : queries) {
            // Each present lowers a query's countdown by one, whether or not the query has a
            // result.
            if (query->countdown > 0) --query->countdown;
            if (!query->issued || !query->query) continue;
            uint32_t visible = 0;
            // Flags 0 asks without forcing a flush; a result that is not ready leaves the query
            // issued for the next present.
            if (query->query->GetData(&visible, sizeof visible, 0) != gpu::Result::Ok) continue;
            // An occluded object waits 10 presents before its next test, a visible one 100.
            query->countdown = visible == 0 ? 10 : 100;
            query->issued = 0;
            query->Occluded(visible == 0);
        }
    } else if (level == gpu::Result::DeviceNotReset) {
        const int size[2] = {backBufferSize_[0], backBufferSize_[1]};
        // Init with no window and the current size goes through the reset path.
        Init(nullptr, size);
    } else {
        // A lost device is only logged; each later Present tests it again.
        ConsoleHub::Info(EngineLog(), "D3D9Video: Device is lost");
    }
}

void D3D9Video::BeginScene() {
    if (!IsDeviceCreated()) return;
    SetRenderState(gpu::kRsCullMode, gpu::kCullNone);
    device_->BeginScene();
    // Statistics restart with every scene.
    stats_ = VideoStats{};
    SetRenderState(gpu::kRsFillMode, wireframe_ > 0 ? gpu::kFillWireframe : gpu::kFillSolid);
}

void D3D9Video::Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) {
    if (!IsDeviceCreated()) return;
    device_->Clear(0, nullptr, flags, PackArgb(color), depth, stencil);
}

void D3D9Video::EndScene() {
    if (IsDeviceCreated()) device_->EndScene();
}

void D3D9Video::SetGamma(float level) {
    if (!IsDeviceCreated()) return;
    // Example: level 0.5 gives g 32767 and step (65535 − 32767) / 256 = 128, so entry i is 32767 +
    // 128·i, ending at 65407 for i = 255; level 1 gives a flat 65535, and a level above 1 gives a
    // falling ramp clamped at 0.
    auto g = static_cast<int64_t>(level * 65535.0f);
    int64_t step = (65535 - g) / 256;
    gpu::GammaRamp ramp{};
    for (int64_t i = 0; i < 256; ++i) {
        auto value = static_cast<uint16_t>(std::clamp<int64_t>(g + i * step, 0, 65535));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    device_->SetGammaRamp(0, gpu::kGammaNoCalibration, ramp);
}

void D3D9Video::SetViewport(ParamBlock* parent, const float rect[4], float minZ, float maxZ) {
    // The line shader takes the given block as its parent, so its parameters resolve through that
    // block.
    if (parent != nullptr && lineShader_ != nullptr) lineShader_->SetParent(parent);
    auto left = static_cast<int32_t>(rect[0]);
    auto top = static_cast<int32_t>(rect[1]);
    // rect holds left, top, right and bottom; width and height are the differences, truncated to
    // whole pixels.
    auto width = static_cast<int32_t>(rect[2] - rect[0]);
    auto height = static_cast<int32_t>(rect[3] - rect[1]);
    if (IsDeviceCreated()) {
        device_->SetViewport(gpu::Viewport{static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                                           static_cast<uint32_t>(width), static_cast<uint32_t>(height), minZ,
                                           maxZ});
    }
    // The rectangle and size are stored even without a device; CaptureScreen reads the size.
    std::copy(rect, rect + 4, viewportRect_);
    viewportWidth_ = width;
    viewportHeight_ = height;
}

void D3D9Video::SetRenderTarget(Texture* target) {
    if (!IsDeviceCreated()) return;
    // Every bound texture is unbound first, so none of them is still bound while it may also be
    // the target.
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        if (boundTextures_[stage] != nullptr) BindTexture(stage, nullptr);
    }
    float width = static_cast<float>(backBufferSize_[0]);
    float height = static_cast<float>(backBufferSize_[1]);
    // A null target brings back the back buffer, and the viewport then covers the back buffer's
    // size.
    if (target == nullptr) {
        device_->SetRenderTarget(0, backBuffer_);
    } else {
        // A 2D texture's level 0 or a cube face's level 0; other kinds leave the colour target as it is.
        gpu::Surface* surface = nullptr;
        if (auto* handle = target->kind == kTexture2D ? dynamic_cast<TextureHandle*>(target) : nullptr) {
            plat::gpu::Texture* texture = handle->Storage()->DeviceTexture();
            surface = texture != nullptr ? texture->GetSurfaceLevel(0) : nullptr;
        } else if (auto* face =
                       target->kind == kTextureCubeFace ? dynamic_cast<CubeFace*>(target) : nullptr) {
            surface = face->Surface(0);
        }
        if (surface != nullptr) device_->SetRenderTarget(0, surface);
        // The viewport takes the target's image size even when no surface was found.
        width = target->GetImageWidth();
        height = target->GetImageHeight();
    }
    const float rect[4] = {0.0f, 0.0f, width, height};
    SetViewport(nullptr, rect, 0.0f, 1.0f);
}

void D3D9Video::SetDepthSurface(DepthSurface* surface) {
    if (!IsDeviceCreated()) return;
    // A null surface brings back the device's own depth surface.
    device_->SetDepthStencilSurface(surface != nullptr ? surface->Surface() : defaultDepth_);
}

bool D3D9Video::CaptureScreen(std::vector<uint32_t>& pixels) {
    if (!IsDeviceCreated() || window_ == nullptr) return false;
    // The front buffer is copied at the adapter mode's full size, so the window's position is
    // applied when rows are read.
    std::unique_ptr<gpu::Surface> screen = device_->CreateOffscreenPlainSurface(
        adapterMode_.width, adapterMode_.height, gpu::kFmtA8R8G8B8, gpu::kPoolSystemMem);
    if (!screen || !gpu::Succeeded(device_->GetFrontBufferData(screen.get()))) return false;
    gpu::LockedRect locked{0, nullptr};
    if (!gpu::Succeeded(screen->LockRect(&locked, nullptr, gpu::kLockReadOnly))) return false;

    // Pixels of the viewport's size from the client area's origin; what lies off the screen is black.
    int64_t width = std::max(0, viewportWidth_);
    int64_t height = std::max(0, viewportHeight_);
    int64_t left = window_->ClientLeft();
    int64_t top = window_->ClientTop();
    int64_t screenWidth = adapterMode_.width;
    int64_t screenHeight = adapterMode_.height;
    pixels.assign(static_cast<size_t>(width * height), 0);
    // Example: a client area at screen x −10 with width 100 copies columns 10 to 99 from screen x
    // 0 to 89; on a 1024-wide screen an area at x 1000 copies only its first 24 columns.
    int64_t firstX = std::max<int64_t>(0, -left);
    int64_t lastX = std::min(width, screenWidth - left);
    for (int64_t y = 0; y < height && firstX < lastX; ++y) {
        int64_t sy = top + y;
        // Rows above or below the screen stay black.
        if (sy < 0 || sy >= screenHeight) continue;
        // Rows are pitch bytes apart, which can be more than the width × 4.
        const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + sy * locked.pitch;
        std::memcpy(&pixels[static_cast<size_t>(y * width + firstX)], row + (left + firstX) * 4,
                    static_cast<size_t>(lastX - firstX) * 4);
    }
    screen->UnlockRect();
    return true;
}

bool D3D9Video::CaptureRenderTarget(Texture* texture, std::vector<uint32_t>& pixels) {
    if (!IsDeviceCreated()) return false;
    // Only texture handles can be read; any other texture gives null here and the capture fails.
    auto* handle = dynamic_cast<TextureHandle*>(texture);
    plat::gpu::Texture* deviceTexture = handle != nullptr ? handle->Storage()->DeviceTexture() : nullptr;
    gpu::Surface* level = deviceTexture != nullptr ? deviceTexture->GetSurfaceLevel(0) : nullptr;
    if (level == nullptr) return false;
    gpu::SurfaceDesc desc = level->GetDesc();
    // Only formats of 32-bit pixels fit the pixel array.
    if (gpu::IsBlockCompressed(desc.format) || gpu::FormatElementBytes(desc.format) != 4) return false;
    std::unique_ptr<gpu::Surface> copy =
        device_->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, gpu::kPoolSystemMem);
    if (!copy || !gpu::Succeeded(device_->GetRenderTargetData(level, copy.get()))) return false;
    gpu::LockedRect locked{0, nullptr};
    if (!gpu::Succeeded(copy->LockRect(&locked, nullptr, gpu::kLockReadOnly))) return false;
    // The size is the storage's image size, limited to the surface's, so padding beyond the image
    // is left out.
    size_t width = std::min<size_t>(std::max(0, handle->Storage()->imageWidth), desc.width);
    size_t height = std::min<size_t>(std::max(0, handle->Storage()->imageHeight), desc.height);
    pixels.assign(width * height, 0);
    for (size_t y = 0; y < height && width > 0; ++y) {
        std::memcpy(&pixels[y * width], static_cast<const uint8_t*>(locked.bits) + y * locked.pitch,
                    width * 4);
    }
    copy->UnlockRect();
    return true;
}

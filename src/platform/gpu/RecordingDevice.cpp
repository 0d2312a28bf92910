// The recording GPU device: every call is appended to the record with its arguments; state is
// kept as the calls set it; resources get memory so that locks and uploads can be checked.
#include "platform/gpu/RecordingDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/PixelFormats.h"

namespace plat::gpu {
namespace {

// Reinterprets a float's bit pattern as a 32-bit integer so that float arguments, such as the
// clear depth and the viewport Z range, fit the integer argument list of a recorded call. Going
// through memcpy rather than a pointer cast keeps the read well defined. For example, 1.0f is
// recorded as 0x3F800000.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Copies the object representation of a value, padding bytes included, into a byte vector that
// becomes the data payload of a recorded call. Matrices, materials, lights and gamma ramps go
// through here.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Copies exactly size bytes starting at data, so the caller must make sure that many bytes are
// readable. A size of 0 gives an empty vector.
std::vector<uint8_t> BytesOf(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Default answer for CheckDeviceFormat, installed as formatSupported in the constructor.
// Depth-stencil usage is tested first, so a request that has both the depth-stencil and the
// render-target bits is judged only as depth. Example: (kUsageDepthStencil, kRtypeSurface,
// kFmtD24S8) gives true, while the same format with a texture type gives false.
bool TypicalFormatSupport(uint32_t usage, ResourceType type, Format format) {
    if (usage & kUsageDepthStencil) {
        return type == kRtypeSurface && (format == kFmtD16 || format == kFmtD24S8 || format == kFmtD24X8);
    }
    // With render-target usage, four formats are accepted whatever the resource type is.
    if (usage & kUsageRenderTarget) {
        return format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8 || format == kFmtR5G6B5 || format == kFmtR32F;
    }
    // With neither usage bit, the plain formats below are accepted for any resource type.
    switch (format) {
        case kFmtA8R8G8B8:
        case kFmtX8R8G8B8:
        case kFmtR5G6B5:
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5:
        case kFmtA4R4G4B4:
        case kFmtA8:
        case kFmtL8:
        case kFmtA8L8:
        case kFmtR32F:
            return true;
        case kFmtDxt1:
        case kFmtDxt3:
        case kFmtDxt5:
            // Compressed formats are refused only for volume textures.
            return type != kRtypeVolumeTexture;
        default:
            return false;
    }
}

}  // namespace

// Maps a Call to the name used in log text. A value that matches no case falls out of the switch
// and gives "?".
const char* CallName(Call call) {
    switch (call) {
        case Call::CreateDevice:
            return "CreateDevice";
        case Call::TestCooperativeLevel:
            return "TestCooperativeLevel";
        case Call::Reset:
            return "Reset";
        case Call::Present:
            return "Present";
        case Call::BeginScene:
            return "BeginScene";
        case Call::EndScene:
            return "EndScene";
        case Call::Clear:
            return "Clear";
        case Call::CreateTexture:
            return "CreateTexture";
        case Call::CreateCubeTexture:
            return "CreateCubeTexture";
        case Call::CreateVolumeTexture:
            return "CreateVolumeTexture";
        case Call::CreateVertexBuffer:
            return "CreateVertexBuffer";
        case Call::CreateIndexBuffer:
            return "CreateIndexBuffer";
        case Call::CreateVertexDeclaration:
            return "CreateVertexDeclaration";
        case Call::CreateDepthStencilSurface:
            return "CreateDepthStencilSurface";
        case Call::CreateOffscreenPlainSurface:
            return "CreateOffscreenPlainSurface";
        case Call::CreateVertexShader:
            return "CreateVertexShader";
        case Call::CreatePixelShader:
            return "CreatePixelShader";
        case Call::CreateQuery:
            return "CreateQuery";
        case Call::SetRenderTarget:
            return "SetRenderTarget";
        case Call::SetDepthStencilSurface:
            return "SetDepthStencilSurface";
        case Call::GetRenderTargetData:
            return "GetRenderTargetData";
        case Call::GetFrontBufferData:
            return "GetFrontBufferData";
        case Call::SetViewport:
            return "SetViewport";
        case Call::SetRenderState:
            return "SetRenderState";
        case Call::SetSamplerState:
            return "SetSamplerState";
        case Call::SetTextureStageState:
            return "SetTextureStageState";
        case Call::SetTexture:
            return "SetTexture";
        case Call::SetTransform:
            return "SetTransform";
        case Call::SetMaterial:
            return "SetMaterial";
        case Call::SetLight:
            return "SetLight";
        case Call::LightEnable:
            return "LightEnable";
        case Call::SetSoftwareVertexProcessing:
            return "SetSoftwareVertexProcessing";
        case Call::SetVertexShader:
            return "SetVertexShader";
        case Call::SetPixelShader:
            return "SetPixelShader";
        case Call::SetVertexShaderConstantF:
            return "SetVertexShaderConstantF";
        case Call::SetPixelShaderConstantF:
            return "SetPixelShaderConstantF";
        case Call::SetVertexShaderConstantI:
            return "SetVertexShaderConstantI";
        case Call::SetVertexShaderConstantB:
            return "SetVertexShaderConstantB";
        case Call::SetPixelShaderConstantI:
            return "SetPixelShaderConstantI";
        case Call::SetPixelShaderConstantB:
            return "SetPixelShaderConstantB";
        case Call::SetGammaRamp:
            return "SetGammaRamp";
        case Call::SetStreamSource:
            return "SetStreamSource";
        case Call::SetIndices:
            return "SetIndices";
        case Call::SetVertexDeclaration:
            return "SetVertexDeclaration";
        case Call::DrawPrimitive:
            return "DrawPrimitive";
        case Call::DrawIndexedPrimitive:
            return "DrawIndexedPrimitive";
        case Call::DrawPrimitiveUP:
            return "DrawPrimitiveUP";
        case Call::ValidateDevice:
            return "ValidateDevice";
        case Call::CheckDeviceFormat:
            return "CheckDeviceFormat";
        case Call::CheckDepthStencilMatch:
            return "CheckDepthStencilMatch";
        case Call::LockRect:
            return "LockRect";
        case Call::UnlockRect:
            return "UnlockRect";
        case Call::LockBuffer:
            return "LockBuffer";
        case Call::UnlockBuffer:
            return "UnlockBuffer";
        case Call::IssueQuery:
            return "IssueQuery";
        case Call::ReleaseResource:
            return "ReleaseResource";
    }
    return "?";
}

// Formats a call as Name(a, b, c) with each argument in decimal. The object pointer, the data
// bytes and the result are left out, so two calls that differ only in those give the same text.
// Float arguments show as their bit pattern: a Clear with z = 1.0 shows 1065353216.
std::string RecordedCall::Text() const {
    std::string text = CallName(call);
    text += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(args[i]);
    }
    text += ')';
    return text;
}

// Fills the adapter description, capabilities and display modes with fixed values. It also
// installs the three hooks: formatSupported defaults to typical support, depthStencilMatches to
// always matching, and validator to always Ok.
RecordingDevice::RecordingDevice() {
    caps.devCaps = kDevCapsHwTransformAndLight;
    caps.maxTextureWidth = 4096;
    caps.maxTextureHeight = 4096;
    caps.maxAnisotropy = 16;
    caps.maxTextureBlendStages = 8;
    caps.maxSimultaneousTextures = 8;
    caps.maxActiveLights = 8;
    caps.maxStreams = 16;
    caps.maxStreamStride = 255;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.vertexShaderVersion = VertexShaderVersion(2, 0);
    caps.maxVertexShaderConst = 256;
    caps.pixelShaderVersion = PixelShaderVersion(2, 0);
    identifier = {"recording.dll", "Recording device", 0, 0};
    adapterMode = {1024, 768, 60, kFmtX8R8G8B8};
    modes = {{640, 480, 60, kFmtX8R8G8B8}, {800, 600, 60, kFmtX8R8G8B8}, {1024, 768, 60, kFmtX8R8G8B8}};
    formatSupported = TypicalFormatSupport;
    depthStencilMatches = [](Format, Format) { return true; };
    validator = [](const RecordingDevice&) { return Result::Ok; };
    // Float constant storage: 8192 vertex registers and 256 pixel registers, four floats each,
    // zero-filled. SetConstants writes into these.
    vertexConstants_.assign(8192 * 4, 0.0f);
    pixelConstants_.assign(256 * 4, 0.0f);
    // Sets render, sampler and stage states to their defaults so that the getters return
    // meaningful values even before CreateDevice. The implicit surfaces are built only once
    // created_ is set.
    ResetState();
}

// Every resource still in the registry gets DetachDevice before the set is emptied. Resources
// already removed through Forget are not touched here.
RecordingDevice::~RecordingDevice() {
    for (RecordingResource* resource : resources_) resource->DetachDevice();
    resources_.clear();
}

// The single point where calls are appended to the record. It stores the call, its arguments, the
// object pointer, the data and the result, then returns the result so that setters can end with
// return Record(...). Calls that pass no result use the declared default.
Result RecordingDevice::Record(Call call, std::vector<uint32_t> args, const void* object,
                               std::vector<uint8_t> data, Result result) {
    calls_.push_back({call, std::move(args), object, std::move(data), result});
    return result;
}

// Runs when a resource goes away. It drops the resource from the registry, logs ReleaseResource,
// then clears every binding that points at it, so that getters and later checks never see the
// stale pointer. The render target falls back to the back buffer rather than to null.
void RecordingDevice::Forget(RecordingResource* resource, const void* object) {
    resources_.erase(resource);
    Record(Call::ReleaseResource, {}, object);
    for (BaseTexture*& texture : textures_) {
        if (texture == object) texture = nullptr;
    }
    for (Stream& stream : streams_) {
        if (stream.buffer == object) stream = {};
    }
    if (indices_ == object) indices_ = nullptr;
    if (declaration_ == object) declaration_ = nullptr;
    if (vertexShader_ == object) vertexShader_ = nullptr;
    if (pixelShader_ == object) pixelShader_ = nullptr;
    if (renderTarget_ == object) renderTarget_ = backBuffer_.get();
    if (depthStencil_ == object) depthStencil_ = nullptr;
}

// Simulates device loss. From here on, TestCooperativeLevel reports DeviceLost, Present fails, and
// Reset returns DeviceLost without changing anything until MakeResettable is called.
void RecordingDevice::LoseDevice() {
    cooperative_ = Result::DeviceLost;
}

// Moves to the state in which Reset can succeed. TestCooperativeLevel then reports DeviceNotReset,
// and Present still returns DeviceLost.
void RecordingDevice::MakeResettable() {
    cooperative_ = Result::DeviceNotReset;
}

// Returns copies of every recorded call of one kind, kept in recording order.
std::vector<RecordedCall> RecordingDevice::CallsOf(Call call) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls_) {
        if (c.call == call) out.push_back(c);
    }
    return out;
}

size_t RecordingDevice::Count(Call call) const {
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& c) { return c.call == call; }));
}

// Produces one line of text per recorded call, in call order.
std::vector<std::string> RecordingDevice::Log() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls_) out.push_back(c.Text());
    return out;
}

// Out-of-range state numbers read as 0 instead of indexing past the array. The sampler, stage and
// texture getters below follow the same rule.
uint32_t RecordingDevice::GetRenderStateValue(uint32_t state) const {
    return state < kRenderStateCount ? states_.render[state] : 0;
}

uint32_t RecordingDevice::GetSamplerStateValue(uint32_t sampler, uint32_t type) const {
    return (sampler < kMaxSamplers && type < kSamplerStateCount) ? states_.sampler[sampler][type] : 0;
}

uint32_t RecordingDevice::GetTextureStageStateValue(uint32_t stage, uint32_t type) const {
    return (stage < kMaxTextureStages && type < kTextureStageStateCount) ? states_.stage[stage][type] : 0;
}

BaseTexture* RecordingDevice::GetTextureAt(uint32_t stage) const {
    return stage < kMaxSamplers ? textures_[stage] : nullptr;
}

// transforms_ is a short list of (slot, matrix) pairs. Slots that were never set read as the
// identity matrix, which is also what ResetState restores by clearing the list.
Matrix RecordingDevice::GetTransform(uint32_t state) const {
    for (const auto& [slot, matrix] : transforms_) {
        if (slot == state) return matrix;
    }
    return IdentityMatrix();
}

// Streams past the highest index ever set read as null, because streams_ grows only in
// SetStreamSource.
VertexBuffer* RecordingDevice::StreamBuffer(uint32_t stream) const {
    return stream < streams_.size() ? streams_[stream].buffer : nullptr;
}

void RecordingDevice::ResetState() {
    states_.ResetToDefaults(params_.enableAutoDepthStencil);
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    transforms_.clear();
    material_ = {};
    // Software vertex processing starts on exactly when the device was created with
    // kCreateSoftwareVertexProcessing. A mixed device therefore starts in hardware mode.
    softwareVertexProcessing_ = (behaviourFlags_ & kCreateSoftwareVertexProcessing) != 0;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    declaration_ = nullptr;
    indices_ = nullptr;
    streams_.clear();
    gamma_ = IdentityGammaRamp();
    inScene_ = false;
    // The implicit surfaces exist only after creation. The back buffer is made A8R8G8B8 whatever
    // params_.backBufferFormat holds, and replacing the unique_ptr destroys the previous surfaces,
    // so any pointer to them is no longer usable.
    if (created_) {
        SurfaceDesc back{kFmtA8R8G8B8, kRtypeSurface,           kUsageRenderTarget,
                         kPoolDefault, params_.backBufferWidth, params_.backBufferHeight};
        backBuffer_ = std::make_unique<RecordingSurface>(this, back);
        // The old auto depth surface is dropped even when the new parameters disable it, which
        // leaves depthStencil_ null below.
        autoDepth_.reset();
        if (params_.enableAutoDepthStencil) {
            SurfaceDesc depth{
                params_.autoDepthStencilFormat, kRtypeSurface,           kUsageDepthStencil, kPoolDefault,
                params_.backBufferWidth,        params_.backBufferHeight};
            autoDepth_ = std::make_unique<RecordingSurface>(this, depth);
        }
        // Binds the implicit surfaces, replacing anything set earlier through SetRenderTarget or
        // SetDepthStencilSurface.
        renderTarget_ = backBuffer_.get();
        depthStencil_ = autoDepth_.get();
    }
    // The viewport covers the whole back buffer with Z from 0 to 1. This also runs before
    // creation, using whatever params_ holds at that point.
    viewport_ = {0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
}

// The adapter getters work before CreateDevice, fail only on a null output pointer, and are never
// recorded.
Result RecordingDevice::GetAdapterIdentifier(AdapterIdentifier* out) {
    if (!out) return Result::InvalidCall;
    *out = identifier;
    return Result::Ok;
}

Result RecordingDevice::GetAdapterCaps(DeviceCaps* out) {
    if (!out) return Result::InvalidCall;
    *out = caps;
    return Result::Ok;
}

Result RecordingDevice::GetAdapterDisplayMode(DisplayMode* mode) {
    if (!mode) return Result::InvalidCall;
    *mode = adapterMode;
    return Result::Ok;
}

// Only X8R8G8B8 has modes. With the three default modes, X8R8G8B8 gives 3 and any other format
// gives 0.
uint32_t RecordingDevice::GetAdapterModeCount(Format format) {
    return format == kFmtX8R8G8B8 ? static_cast<uint32_t>(modes.size()) : 0;
}

// Accepts exactly the indices counted by GetAdapterModeCount. Any other format, a past-the-end
// index or a null output gives InvalidCall.
Result RecordingDevice::EnumAdapterModes(Format format, uint32_t index, DisplayMode* mode) {
    if (!mode || format != kFmtX8R8G8B8 || index >= modes.size()) return Result::InvalidCall;
    *mode = modes[index];
    return Result::Ok;
}

// The decision is left to the formatSupported hook. adapterFormat is only recorded and plays no
// part in the answer.
Result RecordingDevice::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                          Format format) {
    Result result = formatSupported(usage, type, format) ? Result::Ok : Result::NotAvailable;
    return Record(Call::CheckDeviceFormat, {adapterFormat, usage, type, format}, nullptr, {}, result);
}

// The decision is left to the depthStencilMatches hook. adapterFormat is only recorded.
Result RecordingDevice::CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                               Format depthStencilFormat) {
    Result result =
        depthStencilMatches(renderTargetFormat, depthStencilFormat) ? Result::Ok : Result::NotAvailable;
    return Record(Call::CheckDepthStencilMatch, {adapterFormat, renderTargetFormat, depthStencilFormat},
                  nullptr, {}, result);
}

// The arguments come from the requested params, so the record shows what was asked for even when
// creation fails.
Result RecordingDevice::CreateDevice(WindowHandle* window, uint32_t behaviourFlags,
                                     const PresentParameters& params) {
    std::vector<uint32_t> args{behaviourFlags,
                               params.backBufferWidth,
                               params.backBufferHeight,
                               params.backBufferFormat,
                               params.enableAutoDepthStencil ? 1u : 0u,
                               params.autoDepthStencilFormat,
                               params.presentationInterval};
    // A second CreateDevice is refused whatever createResult holds. Otherwise createResult
    // decides, so a failure can be simulated, and on failure no device state changes.
    Result result = created_ ? Result::InvalidCall : createResult;
    if (result == Result::Ok) {
        created_ = true;
        behaviourFlags_ = behaviourFlags;
        params_ = params;
        cooperative_ = Result::Ok;
        // Runs after created_ and params_ are set, so the implicit surfaces are built at the
        // requested back-buffer size.
        ResetState();
    }
    return Record(Call::CreateDevice, std::move(args), nullptr, {}, result);
}

// Unlike the adapter getters, the device caps need a created device.
Result RecordingDevice::GetDeviceCaps(DeviceCaps* out) {
    if (!out || !created_) return Result::InvalidCall;
    *out = caps;
    return Result::Ok;
}

// Reports cooperative_ as set by CreateDevice, LoseDevice, MakeResettable and Reset. Each query is
// itself recorded.
Result RecordingDevice::TestCooperativeLevel() {
    return Record(Call::TestCooperativeLevel, {}, nullptr, {}, created_ ? cooperative_ : Result::InvalidCall);
}

// Checks run in this order. A device that was never created gives InvalidCall. A lost device gives
// DeviceLost and nothing changes. Otherwise resetResult decides, and a failure leaves the device
// in DeviceNotReset so that a later Reset can succeed. Only the new width and height are recorded.
Result RecordingDevice::Reset(const PresentParameters& params) {
    std::vector<uint32_t> args{params.backBufferWidth, params.backBufferHeight};
    Result result;
    if (!created_) {
        result = Result::InvalidCall;
    } else if (cooperative_ == Result::DeviceLost) {
        result = Result::DeviceLost;
    } else {
        result = resetResult;
        // A single registered resource whose InVideoMemory returns true is enough to turn an Ok
        // resetResult into InvalidCall.
        if (resetNeedsVideoMemoryReleased) {
            for (const RecordingResource* resource : resources_) {
                if (resource->InVideoMemory()) result = Result::InvalidCall;
            }
        }
        if (result == Result::Ok) {
            params_ = params;
            cooperative_ = Result::Ok;
            // Rebuilds the back buffer and the auto depth surface at the new size, and drops every
            // binding and state set before the reset.
            ResetState();
        } else {
            cooperative_ = Result::DeviceNotReset;
        }
    }
    return Record(Call::Reset, std::move(args), nullptr, {}, result);
}

// Precedence: a device that was never created, or one inside a scene, gives InvalidCall. Otherwise
// the result is Ok only when cooperative_ is Ok, and both DeviceLost and DeviceNotReset map to
// DeviceLost.
Result RecordingDevice::Present() {
    Result result = !created_ || inScene_        ? Result::InvalidCall
                    : cooperative_ == Result::Ok ? Result::Ok
                                                 : Result::DeviceLost;
    return Record(Call::Present, {}, nullptr, {}, result);
}

// A nested BeginScene is refused, and inScene_ stays true.
Result RecordingDevice::BeginScene() {
    Result result = (!created_ || inScene_) ? Result::InvalidCall : Result::Ok;
    if (result == Result::Ok) inScene_ = true;
    return Record(Call::BeginScene, {}, nullptr, {}, result);
}

Result RecordingDevice::EndScene() {
    // An EndScene without a scene gives InvalidCall. Clearing inScene_ unconditionally leaves the
    // flag false either way.
    Result result = inScene_ ? Result::Ok : Result::InvalidCall;
    inScene_ = false;
    return Record(Call::EndScene, {}, nullptr, {}, result);
}

// Only records the call and touches no surface memory. The rectangles are copied into the data
// only when the pointer is non-null and the count is nonzero. The call succeeds on any created
// device, inside or outside a scene, and even when the device is lost.
Result RecordingDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                              uint32_t stencil) {
    std::vector<uint8_t> data;
    if (rects && rectCount) data = BytesOf(rects, sizeof(Rect) * rectCount);
    Result result = created_ ? Result::Ok : Result::InvalidCall;
    return Record(Call::Clear, {rectCount, flags, color, Bits(z), stencil}, nullptr, std::move(data), result);
}

Surface* RecordingDevice::GetBackBuffer() {
    return backBuffer_.get();
}

// Only render target 0 exists; any other index returns null.
Surface* RecordingDevice::GetRenderTarget(uint32_t index) {
    return index == 0 ? renderTarget_ : nullptr;
}

// The target must report render-target usage. On success the viewport is reset to cover the
// target, so a viewport set earlier is lost: a 256 × 256 target gives {0, 0, 256, 256, 0, 1}. A
// refused target is still recorded together with its pointer.
Result RecordingDevice::SetRenderTarget(uint32_t index, Surface* target) {
    Result result = Result::Ok;
    if (!created_ || index != 0 || !target || !(target->GetDesc().usage & kUsageRenderTarget)) {
        result = Result::InvalidCall;
    } else {
        renderTarget_ = target;
        SurfaceDesc desc = target->GetDesc();
        viewport_ = {0, 0, desc.width, desc.height, 0.0f, 1.0f};
    }
    return Record(Call::SetRenderTarget, {index}, target, {}, result);
}

Surface* RecordingDevice::GetDepthStencilSurface() {
    return depthStencil_;
}

// Null unbinds the depth surface, and a non-null surface must have depth-stencil usage. Unlike
// SetRenderTarget, this call leaves the viewport alone.
Result RecordingDevice::SetDepthStencilSurface(Surface* surface) {
    Result result = Result::Ok;
    if (!created_ || (surface && !(surface->GetDesc().usage & kUsageDepthStencil))) {
        result = Result::InvalidCall;
    } else {
        depthStencil_ = surface;
    }
    return Record(Call::SetDepthStencilSurface, {}, surface, {}, result);
}

// Works only between RecordingSurface objects, because dynamic_cast yields null for other Surface
// types and that leads to InvalidCall. InvalidCall is also returned when Fails reports this call.
Result RecordingDevice::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    Result result = Result::InvalidCall;
    auto* source = dynamic_cast<RecordingSurface*>(renderTarget);
    auto* dest = dynamic_cast<RecordingSurface*>(destination);
    if (created_ && !Fails(Call::GetRenderTargetData) && source && dest) {
        SurfaceDesc s = source->GetDesc();
        SurfaceDesc d = dest->GetDesc();
        // Size and format must match exactly and the destination must be in system memory. For
        // example, a 640 × 480 A8R8G8B8 target copies into a 640 × 480 A8R8G8B8 system-memory
        // surface, while a 320 × 240 destination gets InvalidCall.
        if (s.width == d.width && s.height == d.height && s.format == d.format && d.pool == kPoolSystemMem) {
            dest->Bytes() = source->Bytes();
            result = Result::Ok;
        }
    }
    return Record(Call::GetRenderTargetData, {}, renderTarget, {}, result);
}

Result RecordingDevice::GetFrontBufferData(Surface* destination) {
    Result result = Result::InvalidCall;
    auto* dest = dynamic_cast<RecordingSurface*>(destination);
    if (created_ && !Fails(Call::GetFrontBufferData) && dest && dest->GetDesc().format == kFmtA8R8G8B8 &&
        dest->GetDesc().pool == kPoolSystemMem) {
        SurfaceDesc d = dest->GetDesc();
        // The destination is zeroed first, so the parts that the front buffer does not cover read
        // as black with zero alpha.
        std::fill(dest->Bytes().begin(), dest->Bytes().end(), 0);
        // Copies the overlapping top-left region. For an 800 × 600 destination and a 640 × 480
        // front buffer, this gives 480 rows of 640 pixels at 4 bytes each. frontBuffer rows are
        // frontBufferWidth elements apart, while destination rows follow the surface pitch.
        uint32_t w = std::min(d.width, frontBufferWidth);
        uint32_t h = std::min(d.height, frontBufferHeight);
        // The loop stops at the first row that would read past the end of frontBuffer, so a short
        // frontBuffer leaves the remaining rows zeroed.
        for (uint32_t y = 0; y < h && static_cast<size_t>(y) * frontBufferWidth + w <= frontBuffer.size();
             ++y) {
            std::memcpy(dest->Bytes().data() + static_cast<size_t>(y) * dest->Pitch(),
                        frontBuffer.data() + static_cast<size_t>(y) * frontBufferWidth, w * 4);
        }
        result = Result::Ok;
    }
    return Record(Call::GetFrontBufferData, {}, destination, {}, result);
}

// Stored and recorded without any check, even before creation or when the viewport is larger than
// the render target.
Result RecordingDevice::SetViewport(const Viewport& viewport) {
    viewport_ = viewport;
    return Record(Call::SetViewport, {viewport.x, viewport.y, viewport.width, viewport.height,
                                      Bits(viewport.minZ), Bits(viewport.maxZ)});
}

Result RecordingDevice::GetViewport(Viewport* viewport) {
    if (!viewport) return Result::InvalidCall;
    *viewport = viewport_;
    return Result::Ok;
}

Result RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
    // An out-of-range state is recorded with InvalidCall and leaves the stored states unchanged.
    // The sampler and stage setters below follow the same pattern.
    Result result = state < kRenderStateCount ? Result::Ok : Result::InvalidCall;
    if (result == Result::Ok) states_.render[state] = value;
    return Record(Call::SetRenderState, {state, value}, nullptr, {}, result);
}

Result RecordingDevice::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    Result result = (sampler < kMaxSamplers && type < kSamplerStateCount) ? Result::Ok : Result::InvalidCall;
    if (result == Result::Ok) states_.sampler[sampler][type] = value;
    return Record(Call::SetSamplerState, {sampler, type, value}, nullptr, {}, result);
}

Result RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    Result result =
        (stage < kMaxTextureStages && type < kTextureStageStateCount) ? Result::Ok : Result::InvalidCall;
    if (result == Result::Ok) states_.stage[stage][type] = value;
    return Record(Call::SetTextureStageState, {stage, type, value}, nullptr, {}, result);
}

Result RecordingDevice::SetTexture(uint32_t stage, BaseTexture* texture) {
    Result result = stage < kMaxSamplers ? Result::Ok : Result::InvalidCall;
    // The pointer is stored as given, and null unbinds the stage. Forget clears the stage when the
    // texture is released.
    if (result == Result::Ok) textures_[stage] = texture;
    return Record(Call::SetTexture, {stage}, texture, {}, result);
}

Result RecordingDevice::SetTransform(TransformState state, const Matrix& matrix) {
    // Overwrites the entry for an existing slot or appends a new one, so the list holds at most
    // one matrix per state. The full matrix bytes go into the record.
    auto it =
        std::find_if(transforms_.begin(), transforms_.end(), [&](const auto& t) { return t.first == state; });
    if (it != transforms_.end()) {
        it->second = matrix;
    } else {
        transforms_.push_back({state, matrix});
    }
    return Record(Call::SetTransform, {state}, nullptr, BytesOf(matrix));
}

Result RecordingDevice::SetMaterial(const Material& material) {
    material_ = material;
    return Record(Call::SetMaterial, {}, nullptr, BytesOf(material));
}

Result RecordingDevice::SetLight(uint32_t index, const Light& light) {
    // Lights are only recorded. Neither the light nor its enable flag is stored, so no getter
    // reflects them.
    return Record(Call::SetLight, {index}, nullptr, BytesOf(light));
}

Result RecordingDevice::LightEnable(uint32_t index, bool enable) {
    return Record(Call::LightEnable, {index, enable ? 1u : 0u});
}

Result RecordingDevice::SetSoftwareVertexProcessing(bool software) {
    Result result = Result::Ok;
    // Only a mixed device may switch; a software device always processes in software.
    if (!(behaviourFlags_ & kCreateMixedVertexProcessing) && software != softwareVertexProcessing_) {
        result = Result::InvalidCall;
    } else {
        softwareVertexProcessing_ = software;
    }
    return Record(Call::SetSoftwareVertexProcessing, {software ? 1u : 0u}, nullptr, {}, result);
}

Result RecordingDevice::SetVertexShader(VertexShader* shader) {
    // Stored without a check, and null unbinds. The pixel shader, index buffer and declaration
    // setters below behave the same way.
    vertexShader_ = shader;
    return Record(Call::SetVertexShader, {}, shader);
}

Result RecordingDevice::SetPixelShader(PixelShader* shader) {
    pixelShader_ = shader;
    return Record(Call::SetPixelShader, {}, shader);
}

// Shared by both float constant setters. StoreShaderConstants decides whether the range is valid
// and writes the registers. A refused call is recorded without data. On success, vector4fCount ×
// 16 bytes are recorded, so 3 registers give 48 bytes.
Result RecordingDevice::SetConstants(Call call, std::vector<float>& registers, uint32_t startRegister,
                                     const float* data, uint32_t vector4fCount) {
    if (!StoreShaderConstants(registers, startRegister, data, vector4fCount)) {
        return Record(call, {startRegister, vector4fCount}, nullptr, {}, Result::InvalidCall);
    }
    return Record(call, {startRegister, vector4fCount}, nullptr, BytesOf(data, vector4fCount * 16));
}

Result RecordingDevice::SetVertexShaderConstantF(uint32_t startRegister, const float* data,
                                                 uint32_t vector4fCount) {
    return SetConstants(Call::SetVertexShaderConstantF, vertexConstants_, startRegister, data, vector4fCount);
}

Result RecordingDevice::SetPixelShaderConstantF(uint32_t startRegister, const float* data,
                                                uint32_t vector4fCount) {
    return SetConstants(Call::SetPixelShaderConstantF, pixelConstants_, startRegister, data, vector4fCount);
}

// width is the number of ints per register: 4 for integer vectors and 1 for bools. The recorded
// bytes are count × width × 4, so 2 integer vectors give 32 bytes and 5 bools give 20 bytes. A
// refused call is recorded without data.
Result RecordingDevice::SetIntConstants(Call call, std::vector<int32_t>& registers, uint32_t width,
                                        uint32_t startRegister, const int32_t* data, uint32_t count) {
    if (!StoreIntConstants(registers, width, startRegister, data, count)) {
        return Record(call, {startRegister, count}, nullptr, {}, Result::InvalidCall);
    }
    return Record(call, {startRegister, count}, nullptr, BytesOf(data, count * width * 4));
}

Result RecordingDevice::SetVertexShaderConstantI(uint32_t startRegister, const int32_t* data,
                                                 uint32_t vector4iCount) {
    return SetIntConstants(Call::SetVertexShaderConstantI, vertexInts_, 4, startRegister, data, vector4iCount);
}

Result RecordingDevice::SetVertexShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) {
    return SetIntConstants(Call::SetVertexShaderConstantB, vertexBools_, 1, startRegister, data, boolCount);
}

Result RecordingDevice::SetPixelShaderConstantI(uint32_t startRegister, const int32_t* data,
                                                uint32_t vector4iCount) {
    return SetIntConstants(Call::SetPixelShaderConstantI, pixelInts_, 4, startRegister, data, vector4iCount);
}

Result RecordingDevice::SetPixelShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) {
    return SetIntConstants(Call::SetPixelShaderConstantB, pixelBools_, 1, startRegister, data, boolCount);
}

Result RecordingDevice::SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp& ramp) {
    // Only swap chain 0 is accepted, and the Fails hook can force InvalidCall. The ramp bytes are
    // recorded even when the call is refused.
    Result result = (swapChain == 0 && !Fails(Call::SetGammaRamp)) ? Result::Ok : Result::InvalidCall;
    if (result == Result::Ok) gamma_ = ramp;
    return Record(Call::SetGammaRamp, {swapChain, flags}, nullptr, BytesOf(ramp), result);
}

// Reads back the last accepted ramp, or the identity ramp after ResetState. This call is not
// recorded.
Result RecordingDevice::GetGammaRamp(uint32_t swapChain, GammaRamp* ramp) {
    if (swapChain != 0 || !ramp) return Result::InvalidCall;
    *ramp = gamma_;
    return Result::Ok;
}

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetInBytes,
                                        uint32_t stride) {
    // The stream limit comes from caps.maxStreams, 16 by default. streams_ grows to hold the index
    // with empty entries in between, so setting stream 3 first leaves streams 0 to 2 empty.
    Result result = stream < caps.maxStreams ? Result::Ok : Result::InvalidCall;
    if (result == Result::Ok) {
        if (streams_.size() <= stream) streams_.resize(stream + 1);
        streams_[stream] = {buffer, offsetInBytes, stride};
    }
    return Record(Call::SetStreamSource, {stream, offsetInBytes, stride}, buffer, {}, result);
}

Result RecordingDevice::SetIndices(IndexBuffer* buffer) {
    indices_ = buffer;
    return Record(Call::SetIndices, {}, buffer);
}

Result RecordingDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    declaration_ = declaration;
    return Record(Call::SetVertexDeclaration, {}, declaration);
}

Result RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    // Succeeds only inside a scene and when VertexCountForPrimitives gives a nonzero count for
    // this type and primitive count. Bound streams and declarations are not checked.
    Result result =
        (inScene_ && VertexCountForPrimitives(type, primitiveCount) > 0) ? Result::Ok : Result::InvalidCall;
    return Record(Call::DrawPrimitive, {type, startVertex, primitiveCount}, nullptr, {}, result);
}

Result RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                             uint32_t minVertexIndex, uint32_t numVertices,
                                             uint32_t startIndex, uint32_t primitiveCount) {
    // Additionally needs an index buffer to be bound. baseVertexIndex is recorded as its
    // two's-complement bit pattern, so -1 shows as 4294967295.
    Result result = (inScene_ && indices_ && VertexCountForPrimitives(type, primitiveCount) > 0)
                        ? Result::Ok
                        : Result::InvalidCall;
    return Record(Call::DrawIndexedPrimitive,
                  {type, static_cast<uint32_t>(baseVertexIndex), minVertexIndex, numVertices, startIndex,
                   primitiveCount},
                  nullptr, {}, result);
}

Result RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                        uint32_t stride) {
    uint32_t vertices = VertexCountForPrimitives(type, primitiveCount);
    Result result = (inScene_ && vertexData && vertices > 0 && stride > 0) ? Result::Ok : Result::InvalidCall;
    std::vector<uint8_t> data;
    // On success, vertices × stride bytes are copied from vertexData into the record.
    if (result == Result::Ok) data = BytesOf(vertexData, static_cast<size_t>(vertices) * stride);
    // Stream 0 is cleared whether or not the draw succeeded, so a later DrawPrimitive needs stream
    // 0 to be bound again.
    if (!streams_.empty()) streams_[0] = {};
    return Record(Call::DrawPrimitiveUP, {type, primitiveCount, stride}, nullptr, std::move(data), result);
}

Result RecordingDevice::ValidateDevice(uint32_t* numPasses) {
    // The outcome comes from the validator hook. numPasses is set to 1 whenever it is non-null,
    // even when validation fails.
    Result result = validator(*this);
    if (numPasses) *numPasses = 1;
    return Record(Call::ValidateDevice, {}, nullptr, {}, result);
}

}  // namespace plat::gpu

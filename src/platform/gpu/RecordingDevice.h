// The GPU device for tests: records every call that reaches it (so renderer tests can check what
// the device was asked to do), keeps the state those calls set, gives its resources real memory
// for locks, and answers from a script: capabilities, format checks, validation, creation
// failures and device loss.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/GpuDevice.h"

namespace plat::gpu {

// The device and resource calls that are recorded.
enum class Call {
    CreateDevice,
    TestCooperativeLevel,
    Reset,
    Present,
    BeginScene,
    EndScene,
    Clear,
    CreateTexture,
    CreateCubeTexture,
    CreateVolumeTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateVertexDeclaration,
    CreateDepthStencilSurface,
    CreateOffscreenPlainSurface,
    CreateVertexShader,
    CreatePixelShader,
    CreateQuery,
    SetRenderTarget,
    SetDepthStencilSurface,
    GetRenderTargetData,
    GetFrontBufferData,
    SetViewport,
    SetRenderState,
    SetSamplerState,
    SetTextureStageState,
    SetTexture,
    SetTransform,
    SetMaterial,
    SetLight,
    LightEnable,
    SetSoftwareVertexProcessing,
    SetVertexShader,
    SetPixelShader,
    SetVertexShaderConstantF,
    SetPixelShaderConstantF,
    SetVertexShaderConstantI,
    SetVertexShaderConstantB,
    SetPixelShaderConstantI,
    SetPixelShaderConstantB,
    SetGammaRamp,
    SetStreamSource,
    SetIndices,
    SetVertexDeclaration,
    DrawPrimitive,
    DrawIndexedPrimitive,
    DrawPrimitiveUP,
    ValidateDevice,
    CheckDeviceFormat,
    CheckDepthStencilMatch,
    LockRect,  // a surface (object) locked; args: rect left, top, right, bottom (all 0 for whole), flags
    UnlockRect,
    LockBuffer,  // a vertex or index buffer (object); args: offset, size, flags
    UnlockBuffer,
    IssueQuery,
    ReleaseResource,  // a resource (object) destroyed
};
const char* CallName(Call call);

struct RecordedCall {
    Call call;
    std::vector<uint32_t> args;    // integer arguments in call order; floats as their bits
    const void* object = nullptr;  // the resource argument, or the resource the call was made on
    std::vector<uint8_t> data;     // bulk arguments copied: matrices, constants, ramps, vertices
    Result result = Result::Ok;
    // "SetRenderState(22, 3)": the name and the integer arguments.
    std::string Text() const;
};

class RecordingResource;

class RecordingDevice : public Device {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    // Script. Change these before the calls that read them.
    DeviceCaps caps;
    AdapterIdentifier identifier;
    DisplayMode adapterMode;
    std::vector<DisplayMode> modes;  // the modes listed for X8R8G8B8
    // Answers of CheckDeviceFormat; the default supports what typical hardware does (textures in
    // A8R8G8B8, X8R8G8B8, R5G6B5, the 16-bit alpha formats, A8, L8, A8L8, DXT1 to DXT5 and R32F,
    // but not R8G8B8; render targets in A8R8G8B8, X8R8G8B8, R5G6B5 and R32F; depth D16, D24S8,
    // D24X8).
    std::function<bool(uint32_t usage, ResourceType type, Format format)> formatSupported;
    std::function<bool(Format renderTarget, Format depthStencil)> depthStencilMatches;
    // Answer of ValidateDevice, given the device with its current state; the default says Ok.
    std::function<Result(const RecordingDevice&)> validator;
    Result createResult = Result::Ok;
    Result resetResult = Result::Ok;  // the answer of Reset when the device may be reset
    // The Windows rule: Reset fails (InvalidCall) while a resource of the default pool (video
    // memory: default-pool textures and buffers, depth surfaces) is still alive.
    bool resetNeedsVideoMemoryReleased = true;
    std::set<Call> failingCalls;  // resource creations (and SetGammaRamp, GetFrontBufferData...) that fail
    // The picture GetFrontBufferData copies to position (0, 0): A8R8G8B8 pixels, rows from the top.
    std::vector<uint32_t> frontBuffer;
    uint32_t frontBufferWidth = 0;
    uint32_t frontBufferHeight = 0;
    // Answer of occlusion queries: pixels counted and whether the answer is ready.
    uint32_t queryPixels = 0;
    bool queryReady = true;

    // Device loss. Lost: TestCooperativeLevel, Present and Reset answer DeviceLost. Resettable:
    // TestCooperativeLevel and Present answer DeviceNotReset; Reset answers resetResult and on
    // success the device is fine again.
    void LoseDevice();
    void MakeResettable();
    Result CooperativeLevel() const { return cooperative_; }

    // The record.
    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::vector<RecordedCall> CallsOf(Call call) const;
    size_t Count(Call call) const;
    std::vector<std::string> Log() const;  // Text() of every call
    void ClearCalls() { calls_.clear(); }

    // State set by the calls.
    uint32_t GetRenderStateValue(uint32_t state) const;
    uint32_t GetSamplerStateValue(uint32_t sampler, uint32_t type) const;
    uint32_t GetTextureStageStateValue(uint32_t stage, uint32_t type) const;
    BaseTexture* GetTextureAt(uint32_t stage) const;
    Matrix GetTransform(uint32_t state) const;
    const Viewport& CurrentViewport() const { return viewport_; }
    const Material& CurrentMaterial() const { return material_; }
    const GammaRamp& CurrentGammaRamp() const { return gamma_; }
    bool SoftwareVertexProcessing() const { return softwareVertexProcessing_; }
    VertexShader* CurrentVertexShader() const { return vertexShader_; }
    PixelShader* CurrentPixelShader() const { return pixelShader_; }
    VertexDeclaration* CurrentDeclaration() const { return declaration_; }
    IndexBuffer* CurrentIndices() const { return indices_; }
    VertexBuffer* StreamBuffer(uint32_t stream) const;
    const float* VertexConstants() const { return vertexConstants_.data(); }  // 8192 registers
    const float* PixelConstants() const { return pixelConstants_.data(); }    // 256 registers
    // Integer registers (four ints each) and boolean registers of the two stages.
    const int32_t* VertexIntConstants() const { return vertexInts_.data(); }
    const int32_t* VertexBoolConstants() const { return vertexBools_.data(); }
    const int32_t* PixelIntConstants() const { return pixelInts_.data(); }
    const int32_t* PixelBoolConstants() const { return pixelBools_.data(); }
    uint32_t BehaviourFlags() const { return behaviourFlags_; }
    const PresentParameters& CurrentPresentParameters() const { return params_; }

    // Device.
    Result GetAdapterIdentifier(AdapterIdentifier* identifier) override;
    Result GetAdapterCaps(DeviceCaps* caps) override;
    Result GetAdapterDisplayMode(DisplayMode* mode) override;
    uint32_t GetAdapterModeCount(Format format) override;
    Result EnumAdapterModes(Format format, uint32_t index, DisplayMode* mode) override;
    Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format) override;
    Result CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                  Format depthStencilFormat) override;
    Result CreateDevice(WindowHandle* window, uint32_t behaviourFlags,
                        const PresentParameters& params) override;
    bool IsCreated() const override { return created_; }
    Result GetDeviceCaps(DeviceCaps* caps) override;
    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& params) override;
    Result Present() override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) override;
    std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           Format format, Pool pool) override;
    std::unique_ptr<CubeTexture> CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage,
                                                   Format format, Pool pool) override;
    std::unique_ptr<VolumeTexture> CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                                       uint32_t levels, uint32_t usage, Format format,
                                                       Pool pool) override;
    std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool) override;
    std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                                   Pool pool) override;
    std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(
        std::span<const VertexElement> elements) override;
    std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                       uint32_t multiSample, uint32_t multiSampleQuality,
                                                       bool discard) override;
    std::unique_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format,
                                                         Pool pool) override;
    std::unique_ptr<VertexShader> CreateVertexShader(const ShaderCode& code) override;
    std::unique_ptr<PixelShader> CreatePixelShader(const ShaderCode& code) override;
    std::unique_ptr<Query> CreateQuery(QueryType type) override;
    Surface* GetBackBuffer() override;
    Surface* GetRenderTarget(uint32_t index) override;
    Result SetRenderTarget(uint32_t index, Surface* target) override;
    Surface* GetDepthStencilSurface() override;
    Result SetDepthStencilSurface(Surface* surface) override;
    Result GetRenderTargetData(Surface* renderTarget, Surface* destination) override;
    Result GetFrontBufferData(Surface* destination) override;
    Result SetViewport(const Viewport& viewport) override;
    Result GetViewport(Viewport* viewport) override;
    Result SetRenderState(RenderState state, uint32_t value) override;
    Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override;
    Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) override;
    Result SetTexture(uint32_t stage, BaseTexture* texture) override;
    Result SetTransform(TransformState state, const Matrix& matrix) override;
    Result SetMaterial(const Material& material) override;
    Result SetLight(uint32_t index, const Light& light) override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result SetSoftwareVertexProcessing(bool software) override;
    Result SetVertexShader(VertexShader* shader) override;
    Result SetPixelShader(PixelShader* shader) override;
    Result SetVertexShaderConstantF(uint32_t startRegister, const float* data,
                                    uint32_t vector4fCount) override;
    Result SetPixelShaderConstantF(uint32_t startRegister, const float* data,
                                   uint32_t vector4fCount) override;
    Result SetVertexShaderConstantI(uint32_t startRegister, const int32_t* data,
                                    uint32_t vector4iCount) override;
    Result SetVertexShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) override;
    Result SetPixelShaderConstantI(uint32_t startRegister, const int32_t* data,
                                   uint32_t vector4iCount) override;
    Result SetPixelShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) override;
    Result SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp& ramp) override;
    Result GetGammaRamp(uint32_t swapChain, GammaRamp* ramp) override;
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetInBytes,
                           uint32_t stride) override;
    Result SetIndices(IndexBuffer* buffer) override;
    Result SetVertexDeclaration(VertexDeclaration* declaration) override;
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                           uint32_t stride) override;
    Result ValidateDevice(uint32_t* numPasses) override;

    // Used by the recording resources.
    Result Record(Call call, std::vector<uint32_t> args, const void* object = nullptr,
                  std::vector<uint8_t> data = {}, Result result = Result::Ok);
    void Adopt(RecordingResource* resource) { resources_.insert(resource); }
    // A resource is being destroyed: it is unbound wherever it was bound.
    void Forget(RecordingResource* resource, const void* object);

private:
    struct Stream {
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    bool Fails(Call call) const { return failingCalls.count(call) != 0; }
    void ResetState();
    // Shared by the vertex and pixel shader constant calls: stores and records the registers.
    Result SetIntConstants(Call call, std::vector<int32_t>& registers, uint32_t width, uint32_t startRegister,
                           const int32_t* data, uint32_t count);
    Result SetConstants(Call call, std::vector<float>& registers, uint32_t startRegister, const float* data,
                        uint32_t vector4fCount);

    std::vector<RecordedCall> calls_;
    std::set<RecordingResource*> resources_;
    Result cooperative_ = Result::Ok;
    bool created_ = false;
    uint32_t behaviourFlags_ = 0;
    PresentParameters params_{};
    std::unique_ptr<Surface> backBuffer_;
    std::unique_ptr<Surface> autoDepth_;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    bool inScene_ = false;
    Viewport viewport_{};
    DeviceStateTables states_;
    BaseTexture* textures_[kMaxSamplers] = {};
    std::vector<std::pair<uint32_t, Matrix>> transforms_;
    Material material_{};
    GammaRamp gamma_{};
    bool softwareVertexProcessing_ = false;
    VertexShader* vertexShader_ = nullptr;
    PixelShader* pixelShader_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    std::vector<Stream> streams_;
    std::vector<float> vertexConstants_;
    std::vector<float> pixelConstants_;
    std::vector<int32_t> vertexInts_ = std::vector<int32_t>(kIntConstantRegisters * 4, 0);
    std::vector<int32_t> vertexBools_ = std::vector<int32_t>(kBoolConstantRegisters, 0);
    std::vector<int32_t> pixelInts_ = std::vector<int32_t>(kIntConstantRegisters * 4, 0);
    std::vector<int32_t> pixelBools_ = std::vector<int32_t>(kBoolConstantRegisters, 0);
};

// What every recording resource shares: the device it records through (null once the device is
// gone) and the interface pointer the device knows it by.
class RecordingResource {
public:
    RecordingResource(RecordingDevice* device, const void* object);
    virtual ~RecordingResource();
    RecordingResource(const RecordingResource&) = delete;
    RecordingResource& operator=(const RecordingResource&) = delete;
    void DetachDevice() { device_ = nullptr; }
    // Whether the resource lives in video memory (must be released before a Reset).
    bool InVideoMemory() const { return videoMemory_; }
    void SetInVideoMemory(bool videoMemory) { videoMemory_ = videoMemory; }

protected:
    RecordingDevice* device_;
    const void* object_;
    bool videoMemory_ = false;
};

// The recording resources, for tests that look at what was written into them.
class RecordingSurface : public Surface, public RecordingResource {
public:
    RecordingSurface(RecordingDevice* device, const SurfaceDesc& desc);
    SurfaceDesc GetDesc() const override { return desc_; }
    Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
    Result UnlockRect() override;
    // The surface memory: FormatRowCount rows of FormatRowPitch bytes, from the top.
    std::vector<uint8_t>& Bytes() { return bytes_; }
    uint32_t Pitch() const;
    bool IsLocked() const { return locked_; }

private:
    SurfaceDesc desc_;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
};

class RecordingVertexBuffer : public VertexBuffer, public RecordingResource {
public:
    RecordingVertexBuffer(RecordingDevice* device, const VertexBufferDesc& desc);
    VertexBufferDesc GetDesc() const override { return desc_; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    Result Unlock() override;
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    VertexBufferDesc desc_;
    std::vector<uint8_t> bytes_;
};

class RecordingIndexBuffer : public IndexBuffer, public RecordingResource {
public:
    RecordingIndexBuffer(RecordingDevice* device, const IndexBufferDesc& desc);
    IndexBufferDesc GetDesc() const override { return desc_; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    Result Unlock() override;
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    IndexBufferDesc desc_;
    std::vector<uint8_t> bytes_;
};

}  // namespace plat::gpu

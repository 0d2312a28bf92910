// The GPU device stand-in: an interface with the shape of the Windows video device that the
// renderer calls (states, transforms, lights, resources, draws, presentation, device loss), so the
// renderer makes the same calls in the same order with the same numbers. Two implementations:
// the OpenGL device on an SDL window (CreateGlDevice) and the recording device for tests.
//
// One object plays both roles of the Windows API: before CreateDevice it answers the adapter
// questions (capabilities, identifier, display modes, format checks); CreateDevice brings up the
// device on a window; destroying the object releases both.
//
// Resources are owned by whoever creates them (std::unique_ptr) and must not outlive the device
// object's use; a resource that is destroyed while bound is unbound by the device. Surfaces of a
// texture and the back buffer and default depth surface belong to their texture or device.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/GpuTypes.h"
#include "platform/window/WindowHandle.h"

namespace plat::gpu {

class Surface {
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc GetDesc() const = 0;
    // Locks a rectangle (null: the whole surface). Rows run from the top; pitch in bytes (for
    // block-compressed formats, the bytes of one row of 4 × 4 blocks).
    virtual Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    virtual Result UnlockRect() = 0;
};

class BaseTexture {
public:
    virtual ~BaseTexture() = default;
    virtual ResourceType GetType() const = 0;  // kRtypeTexture, kRtypeCubeTexture or kRtypeVolumeTexture
    virtual uint32_t GetLevelCount() const = 0;
};

class Texture : public BaseTexture {
public:
    ResourceType GetType() const override { return kRtypeTexture; }
    virtual Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const = 0;
    // The surface of a mip level, owned by the texture; null for a level that does not exist.
    virtual Surface* GetSurfaceLevel(uint32_t level) = 0;
    Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
};

class CubeTexture : public BaseTexture {
public:
    ResourceType GetType() const override { return kRtypeCubeTexture; }
    virtual Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const = 0;
    // The surface of one face (CubeFace) at a mip level, owned by the texture.
    virtual Surface* GetCubeMapSurface(uint32_t face, uint32_t level) = 0;
    Result LockRect(uint32_t face, uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect(uint32_t face, uint32_t level);
};

struct VolumeDesc {
    Format format;
    uint32_t usage;
    Pool pool;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

class VolumeTexture : public BaseTexture {
public:
    ResourceType GetType() const override { return kRtypeVolumeTexture; }
    virtual Result GetLevelDesc(uint32_t level, VolumeDesc* desc) const = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual VertexBufferDesc GetDesc() const = 0;
    // Locks size bytes from offset (size 0: to the end). kLockDiscard, kLockNoOverwrite and
    // kLockReadOnly are honoured; the pointer stays valid until Unlock.
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual IndexBufferDesc GetDesc() const = 0;
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
};

class VertexDeclaration {
public:
    virtual ~VertexDeclaration() = default;
    // The elements without the end marker.
    virtual const std::vector<VertexElement>& GetElements() const = 0;
};

// Program text for the programmable stages, produced by the shader compiler stand-in: GLSL 1.20.
// The OpenGL device connects it to the device state by these names:
//   vertex stage:  void zvVertexMain()                 (the entry: writes gl_Position in Direct3D's
//                                                      clip space, z from 0 to w, pixel centres on
//                                                      integers; the device's own main calls it and
//                                                      converts, and derives the fog distance)
//                  uniform vec4 zvVertexConstants[N]  (registers of SetVertexShaderConstantF)
//                  uniform ivec4 zvVertexIntConstants[16], uniform bool zvVertexBoolConstants[16]
//                                                     (SetVertexShaderConstantI and B)
//                  built-in attributes gl_Vertex, gl_Normal, gl_Color (COLOR0), gl_SecondaryColor
//                  (COLOR1), gl_MultiTexCoordN (TEXCOORDn); other usages through `attributes`;
//                  outputs through the built-ins gl_FrontColor, gl_FrontSecondaryColor,
//                  gl_TexCoord[n], so either stage links with fixed function.
//   pixel stage:   vec4 zvPixelMain()                 (the entry: returns the colour; the device's
//                                                      main adds fog when it is on)
//                  uniform vec4 zvPixelConstants[N]   (registers of SetPixelShaderConstantF)
//                  uniform ivec4 zvPixelIntConstants[16], uniform bool zvPixelBoolConstants[16]
//                  uniform samplerXX zvSamplerN       (the texture of stage N)
//                  inputs gl_Color, gl_SecondaryColor, gl_TexCoord[n].
struct ShaderCode {
    struct Attribute {
        std::string name;
        uint8_t usage;  // DeclUsage
        uint8_t usageIndex;
    };
    std::string glsl;
    std::vector<Attribute> attributes;
};

class VertexShader {
public:
    virtual ~VertexShader() = default;
};

class PixelShader {
public:
    virtual ~PixelShader() = default;
};

class Query {
public:
    virtual ~Query() = default;
    virtual QueryType GetType() const = 0;
    virtual uint32_t GetDataSize() const = 0;
    virtual Result Issue(uint32_t flags) = 0;  // kIssueBegin or kIssueEnd
    // Ok with the data written, False while the answer is not available yet.
    virtual Result GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Adapter questions (valid before CreateDevice).
    virtual Result GetAdapterIdentifier(AdapterIdentifier* identifier) = 0;
    virtual Result GetAdapterCaps(DeviceCaps* caps) = 0;
    virtual Result GetAdapterDisplayMode(DisplayMode* mode) = 0;
    virtual uint32_t GetAdapterModeCount(Format format) = 0;
    virtual Result EnumAdapterModes(Format format, uint32_t index, DisplayMode* mode) = 0;
    virtual Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                     Format format) = 0;
    virtual Result CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                          Format depthStencilFormat) = 0;

    // Brings up the device on the window (once). behaviourFlags: CreateFlags.
    virtual Result CreateDevice(WindowHandle* window, uint32_t behaviourFlags,
                                const PresentParameters& params) = 0;
    virtual bool IsCreated() const = 0;

    // Device life.
    virtual Result GetDeviceCaps(DeviceCaps* caps) = 0;
    // Ok, DeviceLost (cannot be reset yet) or DeviceNotReset (Reset may be called now).
    virtual Result TestCooperativeLevel() = 0;
    // New back buffer and default depth surface; every state returns to its default.
    virtual Result Reset(const PresentParameters& params) = 0;
    virtual Result Present() = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Clears the rectangles (none: the viewport), always within the viewport; ignores the write
    // masks and the scissor state. color is packed A, R, G, B.
    virtual Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) = 0;

    // Resources.
    virtual std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                   uint32_t usage, Format format, Pool pool) = 0;
    virtual std::unique_ptr<CubeTexture> CreateCubeTexture(uint32_t edgeLength, uint32_t levels,
                                                           uint32_t usage, Format format, Pool pool) = 0;
    virtual std::unique_ptr<VolumeTexture> CreateVolumeTexture(uint32_t width, uint32_t height,
                                                               uint32_t depth, uint32_t levels,
                                                               uint32_t usage, Format format, Pool pool) = 0;
    virtual std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, Pool pool) = 0;
    virtual std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                                           Pool pool) = 0;
    // Elements up to the end marker (or the end of the span).
    virtual std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(
        std::span<const VertexElement> elements) = 0;
    virtual std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                               uint32_t multiSample,
                                                               uint32_t multiSampleQuality, bool discard) = 0;
    virtual std::unique_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                                 Format format, Pool pool) = 0;
    virtual std::unique_ptr<VertexShader> CreateVertexShader(const ShaderCode& code) = 0;
    virtual std::unique_ptr<PixelShader> CreatePixelShader(const ShaderCode& code) = 0;
    // Null when the query type is not supported.
    virtual std::unique_ptr<Query> CreateQuery(QueryType type) = 0;

    // Targets. The back buffer and the default depth surface belong to the device.
    virtual Surface* GetBackBuffer() = 0;
    virtual Surface* GetRenderTarget(uint32_t index) = 0;
    // Also resets the viewport to the whole target.
    virtual Result SetRenderTarget(uint32_t index, Surface* target) = 0;
    virtual Surface* GetDepthStencilSurface() = 0;
    virtual Result SetDepthStencilSurface(Surface* surface) = 0;
    // Copies a render target into a system-memory surface of the same size and format.
    virtual Result GetRenderTargetData(Surface* renderTarget, Surface* destination) = 0;
    // Copies the picture last presented into a system-memory A8R8G8B8 surface, placed at the
    // window's client-area position on the screen; the rest is black. Rows from the top; the
    // gamma ramp is not applied.
    virtual Result GetFrontBufferData(Surface* destination) = 0;

    // State.
    virtual Result SetViewport(const Viewport& viewport) = 0;
    virtual Result GetViewport(Viewport* viewport) = 0;
    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) = 0;
    virtual Result SetTexture(uint32_t stage, BaseTexture* texture) = 0;
    virtual Result SetTransform(TransformState state, const Matrix& matrix) = 0;
    virtual Result SetMaterial(const Material& material) = 0;
    virtual Result SetLight(uint32_t index, const Light& light) = 0;
    virtual Result LightEnable(uint32_t index, bool enable) = 0;
    virtual Result SetSoftwareVertexProcessing(bool software) = 0;
    virtual Result SetVertexShader(VertexShader* shader) = 0;
    virtual Result SetPixelShader(PixelShader* shader) = 0;
    virtual Result SetVertexShaderConstantF(uint32_t startRegister, const float* data,
                                            uint32_t vector4fCount) = 0;
    virtual Result SetPixelShaderConstantF(uint32_t startRegister, const float* data,
                                           uint32_t vector4fCount) = 0;
    // Integer registers (four ints each) and boolean registers (one BOOL each, nonzero true), 16 of
    // each per stage.
    virtual Result SetVertexShaderConstantI(uint32_t startRegister, const int32_t* data,
                                            uint32_t vector4iCount) = 0;
    virtual Result SetVertexShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) = 0;
    virtual Result SetPixelShaderConstantI(uint32_t startRegister, const int32_t* data,
                                           uint32_t vector4iCount) = 0;
    virtual Result SetPixelShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) = 0;
    virtual Result SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp& ramp) = 0;
    virtual Result GetGammaRamp(uint32_t swapChain, GammaRamp* ramp) = 0;

    // Geometry and draws.
    virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetInBytes,
                                   uint32_t stride) = 0;
    virtual Result SetIndices(IndexBuffer* buffer) = 0;
    virtual Result SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                        uint32_t numVertices, uint32_t startIndex,
                                        uint32_t primitiveCount) = 0;
    // Draws from memory through stream 0; afterwards stream 0 is unbound.
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                   uint32_t stride) = 0;
    // Whether the current states can be drawn; numPasses receives 1.
    virtual Result ValidateDevice(uint32_t* numPasses) = 0;
};

// Vertices a draw of primitiveCount primitives of this type consumes; 0 for an unknown type.
uint32_t VertexCountForPrimitives(uint32_t type, uint32_t primitiveCount);

// Copies vector4fCount registers of four floats from data into registers (four floats each),
// starting at startRegister; false, with nothing copied, when data is null or the range does not
// fit.
bool StoreShaderConstants(std::vector<float>& registers, uint32_t startRegister, const float* data,
                          uint32_t vector4fCount);

// Integer and boolean registers of one stage.
inline constexpr uint32_t kIntConstantRegisters = 16;
inline constexpr uint32_t kBoolConstantRegisters = 16;

// Copies count registers of width ints each (4 for integer registers, 1 for boolean ones) from
// data into registers; false, with nothing copied, when data is null or the range does not fit.
bool StoreIntConstants(std::vector<int32_t>& registers, uint32_t width, uint32_t startRegister,
                       const int32_t* data, uint32_t count);

// The OpenGL device for the application window (windows of the window stand-in). Adapter
// questions work at once; CreateDevice makes the OpenGL context on the window.
std::unique_ptr<Device> CreateGlDevice();

}  // namespace plat::gpu

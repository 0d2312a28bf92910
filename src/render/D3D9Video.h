// The video device over the GPU device stand-in: creation and reset with the capability choices,
// caches that keep repeated state changes away from the device (render, sampler and texture-stage
// states, bound textures, shader constants, format checks), scene begin and end, clearing,
// presentation with device-loss handling, gamma, screen capture, and the resources and draws of
// the Video interface. D3D9Video.cpp: init, reset, present, targets and capture;
// D3D9VideoState.cpp: the caches; D3D9VideoResources.cpp: resources and draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuDevice.h"
#include "render/Video.h"

class TextureHandle;
class TextureStorage;
struct ParamEntry;

class D3D9Video : public Video {
public:
    // Flag bits.
    static constexpr uint32_t kDeviceCreated = 1u << 0;
    static constexpr uint32_t kHardwareVertexProcessing = 1u << 2;
    static constexpr uint32_t kHardwareTransform = 1u << 3;  // hardware or mixed vertex processing

    static constexpr uint32_t kMaxStages = 16;
    static constexpr uint32_t kPixelConstantRegisters = 128;
    static constexpr uint32_t kSoftwareVertexConstantRegisters = 8192;
    // The value every cached state holds after Init: unknown, so the next set reaches the device.
    static constexpr uint32_t kUnknown = 0xFDFDFDFDu;

    // device: the adapter and, after Init, the device on the window.
    explicit D3D9Video(std::unique_ptr<plat::gpu::Device> device);
    // Unbinds everything, deletes the resources that are left and releases the device.
    ~D3D9Video() override;

    // Video.
    void Init(Window* window, const int size[2]) override;
    void AddResetListener(ResetListener* listener) override;
    bool RemoveResetListener(ResetListener* listener) override;
    void SetGamma(float level) override;
    Texture* CreateTexture(const TextureDesc& desc) override;
    Shader* CreateShader(const SharedName& fileName) override;
    VertexBuffer* CreateVertexBuffer(uint32_t vertexSize, uint32_t vertexCount, bool dynamic,
                                     bool hardware) override;
    IndexBuffer* CreateIndexBuffer(uint32_t indexCount, uint32_t vertexCount, bool dynamic,
                                   bool hardware) override;
    VertexFormat* CreateVertexFormat(std::span<const VertexElement> elements) override;
    DepthSurface* CreateDepthSurface(const int size[2], uint32_t format, bool discard,
                                     Texture* renderTarget) override;
    void SetRenderTarget(Texture* target) override;
    void SetDepthSurface(DepthSurface* surface) override;
    void SetViewport(ParamBlock* parent, const float rect[4], float minZ, float maxZ) override;
    void SetVertexBuffer(uint32_t stream, VertexBuffer* buffer) override;
    void SetIndexBuffer(IndexBuffer* buffer) override;
    void SetVertexFormat(VertexFormat* format) override;
    void SetShader(Shader* shader, uint32_t layer) override;
    void BeginScene() override;
    void Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) override;
    void EndScene() override;
    void Present() override;
    bool CaptureScreen(std::vector<uint32_t>& pixels) override;
    bool CaptureRenderTarget(Texture* texture, std::vector<uint32_t>& pixels) override;
    void AttachQuery(OcclusionQuery* query) override;
    bool DetachQuery(OcclusionQuery* query) override;
    void BeginQuery(OcclusionQuery* query) override;
    void EndQuery(OcclusionQuery* query) override;
    void DrawIndexed(Range indices, Range vertices, uint32_t type) override;
    void Draw(Range vertices, uint32_t type) override;
    void DrawPoint(const Vec3& point, const ColorRGBA& color) override;
    void DrawLine(const Vec3& from, const Vec3& to, const ColorRGBA& color) override;
    void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const ColorRGBA& color) override;
    bool IsDeviceCreated() const override { return (flags_ & kDeviceCreated) != 0; }

    // For shader objects and programs: states through the caches, sent only when they change.
    void SetRenderState(uint32_t state, uint32_t value);
    void SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    void SetSoftwareVertexProcessing(bool software);
    void SetVertexShader(plat::gpu::VertexShader* shader);
    void SetPixelShader(plat::gpu::PixelShader* shader);
    // Binds the texture's current frame with its sampler settings; null unbinds the stage.
    void BindTexture(uint32_t stage, Texture* texture);
    // Uploads the entry's value into the registers unless the same entry with the same change
    // counter, or equal bytes, are there already; true when it was sent.
    bool UploadVertexConstants(Range registers, const ParamEntry* entry);
    bool UploadPixelConstants(Range registers, const ParamEntry* entry);
    // The device's format check for the adapter format, cached until the next Init.
    plat::gpu::Result CheckFormat(uint32_t usage, uint32_t resourceType, uint32_t format);
    // Gives the bound vertex and index buffers the software-processing usage (once per buffer),
    // for a vertex program that runs in software on a mixed device.
    void MakeBoundBuffersSoftware();

    plat::gpu::Device* GetDevice() const { return device_.get(); }
    // The device once it has been brought up on the window, else null.
    plat::gpu::Device* ActiveDevice() const {
        return device_ && device_->IsCreated() ? device_.get() : nullptr;
    }
    uint32_t Flags() const { return flags_; }
    const plat::gpu::DeviceCaps& Caps() const { return caps_; }
    const SharedName& PixelProfile() const { return pixelProfile_; }
    const SharedName& VertexProfile() const { return vertexProfile_; }
    // Registers of the vertex-constant cache.
    uint32_t VertexConstantRegisters() const {
        return static_cast<uint32_t>(vertexConstants_.records.size());
    }
    const plat::gpu::DisplayMode& AdapterMode() const { return adapterMode_; }
    VertexFormat* LineFormat() const { return lineFormat_; }
    Shader* LineShader() const { return lineShader_; }
    Texture* BoundTexture(uint32_t stage) const {
        return stage < kMaxStages ? boundTextures_[stage] : nullptr;
    }

    // The list of shaders the device deletes if their owners have not; a shader made from a
    // description joins it and leaves it when deleted.
    void AddShader(Shader* shader);
    void RemoveShader(Shader* shader);

private:
    friend class DepthSurface;
    friend class IndexBuffer;
    friend class TextureHandle;
    friend class TextureStorage;
    friend class VertexBuffer;
    friend class VertexFormat;

    struct StreamBinding {
        VertexBuffer* buffer;
        uint32_t offset;
    };
    struct FormatCheck {
        uint32_t usage;
        uint32_t resourceType;
        uint32_t format;
        plat::gpu::Result result;
    };
    struct ConstantRecord {
        const ParamEntry* entry;
        uint32_t changeCounter;
    };
    struct ConstantCache {
        std::vector<float> values;  // four per register
        std::vector<ConstantRecord> records;
    };

    plat::gpu::PresentParameters MakePresentParameters(const int size[2]) const;
    bool CreateDevice(const plat::gpu::PresentParameters& params, const int size[2]);
    void ResetDevice(const plat::gpu::PresentParameters& params, const int size[2]);
    void FinishInit();
    void ResetCaches();
    void ReleaseDeviceMemory();
    void RecreateDeviceMemory();
    bool UploadConstants(ConstantCache& cache, Range registers, const ParamEntry* entry, bool vertex);
    plat::gpu::Format ChooseDepthFormat(uint32_t pixelFormat, plat::gpu::Format colorFormat);
    // Runs every fragment of the shader for the layer, calling draw after each one; counted
    // draws add a render call per fragment.
    template <typename DrawFragment>
    void DrawFragments(Shader* shader, uint32_t layer, bool counted, DrawFragment draw);
    void DrawLineShape(uint32_t type, const Vec3* points, uint32_t count, const ColorRGBA& color);

    // Called by the resources as they go.
    void ReleaseTextureHandle(TextureHandle* handle);
    void RemoveStorage(TextureStorage* storage);
    void RemoveVertexBuffer(VertexBuffer* buffer);
    void RemoveIndexBuffer(IndexBuffer* buffer);
    void RemoveDeclaration(VertexDeclarationRecord* record);
    void RemoveDepthSurface(DepthSurface* surface);

    std::unique_ptr<plat::gpu::Device> device_;
    plat::gpu::Surface* backBuffer_ = nullptr;
    plat::gpu::Format backBufferFormat_ = plat::gpu::kFmtUnknown;
    plat::gpu::Surface* defaultDepth_ = nullptr;
    plat::gpu::Format defaultDepthFormat_ = plat::gpu::kFmtUnknown;
    Window* window_ = nullptr;
    VertexFormat* lineFormat_ = nullptr;
    Shader* lineShader_ = nullptr;
    plat::gpu::DisplayMode adapterMode_{};
    plat::gpu::DeviceCaps caps_{};

    std::vector<StreamBinding> streams_;
    IndexBuffer* boundIndices_ = nullptr;
    plat::gpu::VertexDeclaration* boundDeclaration_ = nullptr;
    Shader* shader_ = nullptr;
    uint32_t layer_ = 0;
    plat::gpu::VertexShader* boundVertexShader_ = nullptr;
    plat::gpu::PixelShader* boundPixelShader_ = nullptr;

    SharedName pixelProfile_;
    SharedName vertexProfile_;
    uint32_t flags_ = 0;

    std::vector<TextureStorage*> storages_;
    std::vector<VertexBuffer*> vertexBuffers_;
    std::vector<IndexBuffer*> indexBuffers_;
    std::vector<VertexDeclarationRecord*> declarations_;
    std::vector<Shader*> shaders_;
    std::vector<DepthSurface*> depthSurfaces_;
    std::vector<OcclusionQuery*> queries_;
    std::vector<ResetListener*> resetListeners_;

    std::vector<FormatCheck> formatChecks_;
    ConstantCache vertexConstants_;
    ConstantCache pixelConstants_;
    Texture* boundTextures_[kMaxStages] = {};
    uint32_t renderStates_[plat::gpu::kRenderStateCount];
    uint32_t samplerStates_[kMaxStages][plat::gpu::kSamplerStateCount];
    uint32_t stageStates_[plat::gpu::kMaxTextureStages][plat::gpu::kTextureStageStateCount];
    uint32_t softwareVertexProcessing_ = kUnknown;
};

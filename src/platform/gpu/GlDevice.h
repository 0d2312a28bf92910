// The OpenGL implementation of the GPU device: an OpenGL 2.1 compatibility context (with the
// extensions Mesa offers) on an SDL window. The back buffer is an offscreen framebuffer, so every
// render target has row 0 at the top; Present copies it to the window with a flipped draw that
// applies the gamma ramp. Fixed-function states, texture stages and lights are mapped to their
// OpenGL counterparts with the Windows defaults and the Windows pixel-centre convention.
// Platform code only: engine code uses GpuDevice.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/gpu/GlResources.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/PictureFit.h"

struct SDL_Window;

namespace plat::gpu {

class GlDevice : public Device {
public:
    // windowOf turns the window handle given to CreateDevice into its SDL window.
    explicit GlDevice(std::function<SDL_Window*(WindowHandle*)> windowOf);
    ~GlDevice() override;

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
    bool IsCreated() const override { return context_ != nullptr; }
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

    // For tests: while keeping is on, every Present also reads back what it drew into the
    // window (after the flip and the gamma ramp). WindowPicture gives the last one, rows from
    // the top, packed A, R, G, B; false when none was kept.
    void KeepWindowPictures(bool keep) { keepWindowPictures_ = keep; }
    // Shows a picture from outside the device (0xAARRGGBB, rows from the top) scaled to fit the
    // window, and presents it.
    bool ShowPicture(const uint32_t* pixels, int width, int height);
    bool WindowPicture(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) const;

    // Used by the resources.
    void Adopt(GlResource* resource) { resources_.insert(resource); }
    void Forget(GlResource* resource, const void* object);
    // Binds a texture for an upload or read-back on a unit no stage setting relies on.
    void BindForEdit(const GlTextureObject* texture);
    void ForgetShaderStage(const GlShaderStage* stage);

private:
    // Rows move down by half a pixel less 1/128 pixel (columns by a whole half): an edge on one of
    // Windows' integer rows then lies just above OpenGL's sample point, so a top edge includes
    // its row and a bottom edge excludes it as on Windows. OpenGL breaks that tie the other way
    // under the upper-left origin, which left row 0 of a full-target rectangle undrawn.
    static constexpr float kRowShift = 0.5f - 1.0f / 128.0f;

    // The texture unit used for uploads and read-backs; stage bindings are restored afterwards.
    static constexpr GLenum kEditUnit = GL_TEXTURE0 + 15;

    struct Stream {
        GlVertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    // A linked program for one pair of stages (null stage: fixed function).
    struct Program {
        GLuint id = 0;
        bool valid = false;
        GLint vertexConstants = -1;
        GLint vertexConstantCount = 0;
        GLint pixelConstants = -1;
        GLint pixelConstantCount = 0;
        GLint positionFixup = -1;
        GLint screenToClip = -1;
        GLint depthMap = -1;
        uint64_t vertexConstantsVersion = 0;
        uint64_t pixelConstantsVersion = 0;
        // Integer and boolean registers of both stages and the fog switch (GlShaders.cpp).
        GLint vertexInts = -1;
        GLint vertexBools = -1;
        GLint pixelInts = -1;
        GLint pixelBools = -1;
        GLint fogMode = -1;
        uint64_t intConstantsVersion = 0;
        std::vector<std::pair<GLuint, ShaderCode::Attribute>> attributes;
    };
    // The vertex arrays last sent to OpenGL: the declaration, the program whose attributes they
    // feed, where the primary colour goes, the coordinate set of each unit, and the buffer,
    // offset and stride of each stream the declaration reads.
    struct ArraySetup {
        const GlDeclaration* declaration = nullptr;
        const Program* program = nullptr;
        uint32_t primaryColor = 0;
        uint32_t texCoordSets[kMaxTextureStages] = {};
        GLuint buffers[16] = {};
        uint32_t offsets[16] = {};
        uint32_t strides[16] = {};
        bool operator==(const ArraySetup&) const = default;
    };
    // Where one element's data comes from for a draw.
    struct ElementSource {
        GLuint buffer = 0;              // buffer object, or 0 for memory
        const uint8_t* base = nullptr;  // offset into the buffer, or memory address
        uint32_t stride = 0;
    };

    // Creation and targets (GlDevice.cpp).
    bool CheckExtensions();
    bool CreateBackBuffer();
    void DestroyBackBuffer();
    // Desktop fullscreen for a device that is not windowed; the picture size tells the event hub
    // how mouse positions map back into the back buffer.
    void ApplyDisplayMode();
    void DrawThroughGammaRamp(GLuint picture, const PictureRect& fit, GLint bottom, bool scaled);
    void KeepWindowPicture(int drawableWidth, int drawableHeight);
    // Lists this device as the one that draws on its window (or takes it off the list).
    void RegisterWindowDevice(bool registered);
    bool CreateFixedObjects();
    void DestroyFixedObjects();
    // Releases the back buffers and the device's own objects, then the context (current on entry).
    void DestroyContext();
    void ApplyFramebuffer();
    // Called before a clear or a draw: keeps the presented picture when it is still only in the
    // back buffer and the back buffer is about to change.
    void KeepFrontPicture();
    bool FramebufferComplete();
    void FinishRenderTarget(GlSurface* target);
    void InvalidateGlState();
    void ResetStateToDefaults();

    // State (GlDeviceState.cpp).
    static uint32_t DirtyOfRenderState(uint32_t state);
    void ApplyState();
    void ApplyRasterState();
    void ApplyDepthStencilState();
    void ApplyBlendState();
    void ApplyFog();
    void ApplyLighting();
    void ApplyTransforms();
    void ApplySamplers();
    void ApplyTextures();
    void ApplyStages();
    void ApplyColorMaterial();
    uint32_t FirstDisabledStage() const;
    Result ValidateStages() const;
    Result ValidateRenderStates() const;

    // Draws (GlDeviceDraw.cpp).
    // Checks the draw, sends the state and binds the program and arrays; the streams must hold
    // vertices firstVertex to firstVertex + vertexCount - 1 (upData: the vertices in memory).
    Result PrepareDraw(uint64_t firstVertex, uint64_t vertexCount, const void* upData, uint32_t upStride);
    // Counts the primitives of a draw sent to OpenGL and flushes once kPrimitivesPerFlush are
    // waiting.
    void DrawSent(uint32_t primitiveCount);
    void BindVertexArrays(const void* upData, uint32_t upStride);
    void DisableVertexArrays();
    bool StreamsHoldVertices(uint64_t firstVertex, uint64_t vertexCount) const;
    ArraySetup ArraySetupForDraw(Program* program) const;
    Program* ProgramFor(GlShaderStage* vertex, GlShaderStage* pixel);
    void ApplyProgram(Program* program);
    GlShaderStage* PretransformedStage();

    // Programs (GlShaders.cpp).
    // The device's own main of a programmable stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER), linked
    // with every program of that stage; null when it does not compile.
    GlShaderStage* MainStage(GLenum stage);
    void LocateProgramExtras(Program* program);
    void ApplyProgramExtras(Program* program);

    std::function<SDL_Window*(WindowHandle*)> windowOf_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    uint32_t behaviourFlags_ = 0;
    PresentParameters params_{};
    DeviceCaps caps_{};
    bool hasS3tc_ = false;
    bool hasAnisotropy_ = false;
    float maxAnisotropy_ = 1.0f;
    std::set<GlResource*> resources_;

    // OpenGL objects of the device.
    std::unique_ptr<GlSurface> backBuffer_;
    std::unique_ptr<GlSurface> autoDepth_;
    GLuint frontTexture_ = 0;
    GLuint drawFbo_ = 0;
    GLuint spareDrawFbo_ = 0;
    GLuint readFbo_ = 0;
    GLuint copyFbo_ = 0;
    GLuint pictureTexture_ = 0;  // the last picture shown from outside (a movie frame)
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    GLuint whiteTexture_ = 0;
    GLuint rampTexture_ = 0;
    GLuint samplers_[kMaxSamplers] = {};
    GLuint presentProgram_ = 0;
    GLuint presentLinearProgram_ = 0;  // for ramps that are straight lines
    GLint linearOffsetLocation_ = -1;
    GLint linearStepLocation_ = -1;
    std::unique_ptr<GlShaderStage> pretransformed_;
    std::unique_ptr<GlShaderStage> vertexMain_;
    std::unique_ptr<GlShaderStage> pixelMain_;
    std::map<std::pair<const GlShaderStage*, const GlShaderStage*>, Program> programs_;
    // The last presented picture: in the back buffer until something draws there again
    // (frontInBack_), or in frontTexture_ (hasFrontPicture_). The back buffer's texture is swapped
    // with frontTexture_ before that first drawing only once a capture has been asked for
    // (capturesAsked_): swapping every frame makes OpenGL alternate between two pictures, which
    // costs more than the clear and the present together take otherwise.
    bool hasFrontPicture_ = false;
    bool frontInBack_ = false;
    bool capturesAsked_ = false;
    bool keepWindowPictures_ = false;
    std::vector<uint32_t> windowPicture_;
    uint32_t windowPictureWidth_ = 0;
    uint32_t windowPictureHeight_ = 0;

    // Device state.
    GlSurface* renderTarget_ = nullptr;
    GlSurface* depthStencil_ = nullptr;
    bool framebufferDirty_ = true;
    bool framebufferComplete_ = false;  // checked whenever the framebuffer is set up again
    // What each drawing framebuffer holds; unknown after anything that may have reused a name.
    struct Attachments {
        GLenum colorTarget = GL_TEXTURE_2D;
        GLuint color = 0;
        GLint colorLevel = 0;
        GLenum depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT;
        GLuint depth = 0;
        bool operator==(const Attachments&) const = default;
    };
    Attachments attached_[2] = {};
    bool attachmentsKnown_[2] = {};
    bool slotComplete_[2] = {};
    uint32_t drawSlot_ = 0;  // the drawing framebuffer last bound: 0 drawFbo_, 1 spareDrawFbo_
    void ForgetAttachments() { attachmentsKnown_[0] = attachmentsKnown_[1] = false; }
    // The arrays of the last draw from buffers stay set up while arraysBound_ holds.
    ArraySetup arraySetup_{};
    bool arraysBound_ = false;
    bool inScene_ = false;
    Viewport viewport_{};
    DeviceStateTables states_;
    BaseTexture* textures_[kMaxSamplers] = {};
    Matrix world_{};
    Matrix view_{};
    Matrix projection_{};
    Material material_{};
    Light lights_[kMaxLights] = {};
    bool lightEnabled_[kMaxLights] = {};
    GammaRamp gamma_{};
    const GammaRamp identityRamp_ = IdentityGammaRamp();
    bool gammaIsIdentity_ = true;
    bool softwareVertexProcessing_ = false;
    Stream streams_[16];
    GlIndexBuffer* indices_ = nullptr;
    GlDeclaration* declaration_ = nullptr;
    GlVertexShader* vertexShader_ = nullptr;
    GlPixelShader* pixelShader_ = nullptr;
    std::vector<float> vertexConstants_;
    std::vector<float> pixelConstants_;
    uint64_t vertexConstantsVersion_ = 1;
    uint64_t pixelConstantsVersion_ = 1;
    std::vector<int32_t> vertexInts_ = std::vector<int32_t>(kIntConstantRegisters * 4, 0);
    std::vector<int32_t> vertexBools_ = std::vector<int32_t>(kBoolConstantRegisters, 0);
    std::vector<int32_t> pixelInts_ = std::vector<int32_t>(kIntConstantRegisters * 4, 0);
    std::vector<int32_t> pixelBools_ = std::vector<int32_t>(kBoolConstantRegisters, 0);
    uint64_t intConstantsVersion_ = 1;

    // What must be sent to OpenGL before the next draw.
    enum Dirty : uint32_t {
        kDirtyRaster = 1u << 0,
        kDirtyDepthStencil = 1u << 1,
        kDirtyBlend = 1u << 2,
        kDirtyFog = 1u << 3,
        kDirtyLighting = 1u << 4,
        kDirtyTransforms = 1u << 5,
        kDirtyTextures = 1u << 6,
        kDirtyStages = 1u << 7,
        kDirtyViewport = 1u << 8,
        kDirtyMaterial = 1u << 9,
        kDirtyView = 1u << 10,  // lights are given in world space and follow the view
        kDirtyAll = 0xFFFFFFFFu,
    };
    uint32_t dirty_ = kDirtyAll;
    uint32_t dirtySamplers_ = 0xFFFFFFFFu;
    uint32_t dirtyTextureUnits_ = 0xFFFFFFFFu;  // texture units to bind again (kDirtyTextures: all)
    uint32_t autoMipUnits_ = 0;                 // units holding an automatically mipmapped texture
    // Colour-material tracking last set (depends on the declaration): GL enum or 0 for none.
    GLenum colorMaterial_ = 0;
    // The vertex colour that feeds the tracked material (0 diffuse, 1 specular).
    uint32_t colorMaterialSource_ = 0;
    bool declarationHasColor_ = false;
    bool declarationHasSpecular_ = false;
    bool drawIsPretransformed_ = false;
    // A software rasteriser starts shading a frame's draws only when they are flushed; handing
    // them over in batches lets it shade the first ones while the rest are still being sent, where
    // otherwise every draw waits for the swap and the drawing threads sit idle until then. The
    // batches are counted in primitives, not draws: each flush has a cost of its own, which a
    // frame of many small draws would pay many times over. The count starts again at every Present.
    static constexpr uint32_t kPrimitivesPerFlush = 2048;
    uint32_t primitivesSinceFlush_ = 0;
};

}  // namespace plat::gpu

// The engine's abstract video device: one per process, made by CreateVideo at start-up,
// initialised on the application window (and again on every display-mode change), handed to
// everything that makes device resources or draws, and driven by the engine frame: BeginScene,
// the draws of the main-loop processes, EndScene and Present.
//
// It owns the texture cache by file name, the list of display modes, the back-buffer size, the
// viewport and the per-frame statistics. D3D9Video is its implementation; the base versions of the
// resource, state and draw operations do nothing and make nothing, so stand-ins for tests need
// only the operations they look at.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/SharedName.h"
#include "render/ColorRGBA.h"
#include "render/VertexFormat.h"
#include "render/VideoTypes.h"

class DepthSurface;
class IndexBuffer;
class OcclusionQuery;
class ParamBlock;
class Shader;
class Texture;
class VertexBuffer;
class Video;
class Window;
struct TextureDesc;
struct Vec3;

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
};

// Counters of the frame being drawn, cleared by BeginScene and shown by the statistics overlay.
struct VideoStats {
    uint32_t shaderConstants;         // constant uploads sent
    uint32_t shaderConstantsSkipped;  // constant uploads skipped because the values were unchanged
    uint32_t renderCalls;             // one per shader fragment drawn
    uint32_t primitives;
    uint32_t vertices;
    uint32_t textureSwitches;
};

// Every texture handed out for one file name; the first is the one that was loaded. The cache
// owns none of them: a texture handle takes itself out when it is deleted.
struct TextureCacheEntry {
    SharedName name;
    std::vector<Texture*> textures;
};

// Told around a device reset: release what lives in device memory, then make it again.
class ResetListener {
public:
    virtual ~ResetListener() = default;
    virtual void OnDeviceLost(Video* video) = 0;
    virtual void OnDeviceReset(Video* video) = 0;
};

// A ring over one dynamic vertex or index buffer (one of the two pointers is set); the cursor
// counts elements. The caller deletes the buffer and the ring.
struct DynamicBuffer {
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    uint32_t cursor = 0;
};

// Locks count elements of the ring: from 0 with discard when cursor + count reaches the end (the
// cursor returns to 0), else at the cursor with no-overwrite. The caller writes, unlocks, draws
// from the cursor and then advances it by count. Null when the buffer cannot be locked.
void* DynamicBufferLock(DynamicBuffer* ring, uint32_t count);

class Video {
public:
    Video() = default;
    // Frees the cache entries (not the textures), the display modes and the adapter names.
    virtual ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // A null window keeps the window given before; size is {width, height}.
    virtual void Init(Window* window, const int size[2]) = 0;
    virtual void AddResetListener(ResetListener* listener) {}
    // Removes the first equal listener; false when it was not listed.
    virtual bool RemoveResetListener(ResetListener* listener) { return false; }
    virtual void SetGamma(float level) {}
    virtual Texture* CreateTexture(const TextureDesc& desc) { return nullptr; }
    virtual Shader* CreateShader(const SharedName& fileName) { return nullptr; }
    // hardware false: the buffer serves software vertex processing.
    virtual VertexBuffer* CreateVertexBuffer(uint32_t vertexSize, uint32_t vertexCount, bool dynamic,
                                             bool hardware) {
        return nullptr;
    }
    // vertexCount decides the index size: 16 bits up to 65536 vertices, else 32.
    virtual IndexBuffer* CreateIndexBuffer(uint32_t indexCount, uint32_t vertexCount, bool dynamic,
                                           bool hardware) {
        return nullptr;
    }
    virtual VertexFormat* CreateVertexFormat(std::span<const VertexElement> elements) { return nullptr; }
    // format: a depth PixelFormat; renderTarget: the colour target it serves, null for the back buffer.
    virtual DepthSurface* CreateDepthSurface(const int size[2], uint32_t format, bool discard,
                                             Texture* renderTarget) {
        return nullptr;
    }
    // A render-target texture (or cube face), or null for the back buffer.
    virtual void SetRenderTarget(Texture* target) {}
    // Null selects the default depth surface.
    virtual void SetDepthSurface(DepthSurface* surface) {}
    // rect: left, top, right, bottom in pixels. A non-null parent gives the line shader its
    // parameters (the matrices of DrawPoint, DrawLine and DrawTriangle).
    virtual void SetViewport(ParamBlock* parent, const float rect[4], float minZ, float maxZ) {}
    // Null unbinds the stream and every higher one.
    virtual void SetVertexBuffer(uint32_t stream, VertexBuffer* buffer) {}
    virtual void SetIndexBuffer(IndexBuffer* buffer) {}
    virtual void SetVertexFormat(VertexFormat* format) {}
    // The shader and render layer of the following draws.
    virtual void SetShader(Shader* shader, uint32_t layer) {}
    virtual void BeginScene() = 0;
    // flags: 1 colour, 2 depth, 4 stencil.
    virtual void Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;
    // The viewport's pixels as A8R8G8B8, rows from the top.
    virtual bool CaptureScreen(std::vector<uint32_t>& pixels) { return false; }
    virtual bool CaptureRenderTarget(Texture* texture, std::vector<uint32_t>& pixels) { return false; }
    virtual void AttachQuery(OcclusionQuery* query) {}
    virtual bool DetachQuery(OcclusionQuery* query) { return false; }
    virtual void BeginQuery(OcclusionQuery* query) {}
    virtual void EndQuery(OcclusionQuery* query) {}
    // Draws with the bound shader, layer, format and buffers (a shader and stream 0 must be bound).
    virtual void DrawIndexed(Range indices, Range vertices, uint32_t type) {}
    virtual void Draw(Range vertices, uint32_t type) {}
    // One point, line or triangle in world space in one colour, with the line shader.
    virtual void DrawPoint(const Vec3& point, const ColorRGBA& color) {}
    virtual void DrawLine(const Vec3& from, const Vec3& to, const ColorRGBA& color) {}
    virtual void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const ColorRGBA& color) {}

    // True once Init has made the device; start-up ends in order instead of drawing without one.
    virtual bool IsDeviceCreated() const = 0;

    // The texture of a file, shared through the cache; a checkerboard when the file is missing or
    // cannot be loaded. The caller deletes what it gets.
    Texture* GetTexture(const SharedName& name);
    // Rings over new dynamic buffers, cursor 0.
    DynamicBuffer* CreateDynamicVertexBuffer(uint32_t vertexSize, uint32_t vertexCount, bool hardware);
    DynamicBuffer* CreateDynamicIndexBuffer(uint32_t indexCount, uint32_t vertexCount, bool hardware);

    const std::vector<TextureCacheEntry>& TextureCache() const { return textureCache_; }
    const SharedName& AdapterDriver() const { return adapterDriver_; }
    const SharedName& AdapterDescription() const { return adapterDescription_; }
    const std::vector<DisplayMode>& DisplayModes() const { return displayModes_; }
    int32_t BackBufferWidth() const { return backBufferSize_[0]; }
    int32_t BackBufferHeight() const { return backBufferSize_[1]; }
    // left, top, right, bottom.
    const float* ViewportRect() const { return viewportRect_; }
    int32_t ViewportWidth() const { return viewportWidth_; }
    int32_t ViewportHeight() const { return viewportHeight_; }
    VideoStats& Stats() { return stats_; }
    const VideoStats& Stats() const { return stats_; }
    // Above zero, BeginScene selects wireframe fill.
    int32_t Wireframe() const { return wireframe_; }
    void SetWireframe(int32_t wireframe) { wireframe_ = wireframe; }

protected:
    // A texture is being deleted: it leaves the cache entry that lists it; an emptied entry goes.
    void ForgetCachedTexture(Texture* texture);

    std::vector<TextureCacheEntry> textureCache_;
    SharedName adapterDriver_;
    SharedName adapterDescription_;
    std::vector<DisplayMode> displayModes_;
    int32_t backBufferSize_[2] = {0, 0};
    float viewportRect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t viewportWidth_ = 0;
    int32_t viewportHeight_ = 0;
    VideoStats stats_{};
    int32_t wireframe_ = 0;
};

// The video device of this build.
Video* CreateVideo();

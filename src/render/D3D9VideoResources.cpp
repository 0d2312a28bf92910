// The video device's resources (textures, vertex formats, vertex and index buffers, depth
// surfaces, occlusion queries) with their bindings, and the draw calls that run every fragment of
// the bound shader for the bound render layer while keeping the frame statistics.
#include <algorithm>
#include <cstdint>

#include "core/Log.h"
#include "core/Math3D.h"
#include "render/D3D9Shader.h"
#include "render/D3D9Video.h"
#include "render/DepthSurface.h"
#include "render/IndexBuffer.h"
#include "render/OcclusionQuery.h"
#include "render/Shader.h"
#include "render/TextureHandle.h"
#include "render/VertexBuffer.h"

namespace gpu = plat::gpu;

namespace {

// Removes only the first matching entry and does nothing when the item is absent, so the Remove
// callbacks below are harmless for an item that was never registered.
template <typename T>
void EraseFrom(std::vector<T*>& list, T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

// Lists depth formats in order of preference: the requested one first, then the fallbacks. For
// kPixelD16 the order is D16, D24S8, D32. Any other pixel format gives an empty span, so
// ChooseDepthFormat tries nothing and returns kFmtUnknown.
std::span<const gpu::Format> DepthFormatCandidates(uint32_t pixelFormat) {
    static constexpr gpu::Format kFromD32[] = {gpu::kFmtD32, gpu::kFmtD24S8, gpu::kFmtD16};
    static constexpr gpu::Format kFromD24S8[] = {gpu::kFmtD24S8, gpu::kFmtD32, gpu::kFmtD16};
    static constexpr gpu::Format kFromD16[] = {gpu::kFmtD16, gpu::kFmtD24S8, gpu::kFmtD32};
    switch (pixelFormat) {
        case kPixelD32:
            return kFromD32;
        case kPixelD24S8:
            return kFromD24S8;
        case kPixelD16:
            return kFromD16;
        default:
            return {};
    }
}

// The vertex of DrawPoint, DrawLine and DrawTriangle.
struct LineVertex {
    // The device only learns this layout as a stride: sizeof(LineVertex) is passed to
    // DrawPrimitiveUP.
    float x, y, z;
    uint32_t color;
};

}  // namespace

// Usage follows the description's flags. Dynamic and render-target textures go to the default
// pool, all others to the managed pool. The format is the first candidate that CheckFormat accepts
// for this usage and resource type; if none passes, it stays kFmtUnknown.
Texture* D3D9Video::CreateTexture(const TextureDesc& desc) {
    static constexpr gpu::ResourceType kResourceTypes[] = {gpu::kRtypeTexture, gpu::kRtypeCubeTexture,
                                                           gpu::kRtypeVolumeTexture};
    // Keeps kind within the three kinds that kResourceTypes and both switches below cover.
    if (desc.kind > kTextureVolume) return nullptr;
    uint32_t usage = 0;
    if (desc.dynamic) usage |= gpu::kUsageDynamic;
    if (desc.renderTarget) usage |= gpu::kUsageRenderTarget;
    if (desc.autoMipmaps) usage |= gpu::kUsageAutoGenMipMap;
    gpu::Pool pool = (desc.dynamic || desc.renderTarget) ? gpu::kPoolDefault : gpu::kPoolManaged;
    gpu::Format format = gpu::kFmtUnknown;
    for (gpu::Format candidate : TextureFormatCandidates(desc.format)) {
        if (gpu::Succeeded(CheckFormat(usage, kResourceTypes[desc.kind], candidate))) {
            format = candidate;
            break;
        }
    }
    // Clamps the unsigned sizes into the signed range the storage takes, so 0x80000000 becomes
    // INT32_MAX instead of a negative size.
    auto size = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
    TextureStorage* storage = nullptr;
    switch (desc.kind) {
        case kTexture2D:
            storage = new TextureStorage(this, kTexture2D, format, usage, pool, size(desc.imageWidth),
                                         size(desc.imageHeight), size(desc.textureWidth),
                                         size(desc.textureHeight), 1, size(desc.levels));
            break;
        // A cube passes imageWidth for all four sizes, so a width of 256 yields a 256 by 256 image
        // and texture whatever the other fields hold.
        case kTextureCube:
            storage = new TextureStorage(this, kTextureCube, format, usage, pool, size(desc.imageWidth),
                                         size(desc.imageWidth), size(desc.imageWidth), size(desc.imageWidth),
                                         1, size(desc.levels));
            break;
        // A volume passes zero in the two texture-size slots. It puts textureWidth in the slot
        // that 2D and cube textures fill with 1.
        default:
            storage =
                new TextureStorage(this, kTextureVolume, format, usage, pool, size(desc.imageWidth),
                                   size(desc.imageHeight), 0, 0, size(desc.textureWidth), size(desc.levels));
            break;
    }
    // The storage is registered only after Create, and every handle made here wraps it.
    // ReleaseTextureHandle deletes it once its handleCount falls to zero.
    storage->Create();
    storages_.push_back(storage);
    switch (desc.kind) {
        case kTexture2D:
            return new TextureHandle(storage);
        case kTextureCube:
            return new CubeTextureHandle(storage);
        default:
            return new VolumeTextureHandle(storage);
    }
}

// Only a shader with a description joins shaders_. One without a description is still returned,
// but it is left out of that list.
Shader* D3D9Video::CreateShader(const SharedName& fileName) {
    auto* shader = new D3D9Shader(this, fileName);
    if (shader->Description() != nullptr) AddShader(shader);
    return shader;
}

void D3D9Video::AddShader(Shader* shader) {
    shaders_.push_back(shader);
}

// Clearing shader_ and lineShader_ stops Draw, DrawIndexed and DrawLineShape from reaching a
// deleted shader. After the line shader goes, line draws return early.
void D3D9Video::RemoveShader(Shader* shader) {
    EraseFrom(shaders_, shader);
    if (shader_ == shader) shader_ = nullptr;
    if (lineShader_ == shader) lineShader_ = nullptr;
}

// Every buffer is write-only. Dynamic adds the dynamic usage and the default pool, else the
// managed pool. hardware false adds the software-processing bit that MakeBoundBuffersSoftware
// tests.
VertexBuffer* D3D9Video::CreateVertexBuffer(uint32_t vertexSize, uint32_t vertexCount, bool dynamic,
                                            bool hardware) {
    uint32_t usage = gpu::kUsageWriteOnly | (dynamic ? gpu::kUsageDynamic : 0u) |
                     (hardware ? 0u : gpu::kUsageSoftwareProcessing);
    auto* buffer = new VertexBuffer(this, vertexSize, vertexCount, usage,
                                    dynamic ? gpu::kPoolDefault : gpu::kPoolManaged);
    vertexBuffers_.push_back(buffer);
    return buffer;
}

IndexBuffer* D3D9Video::CreateIndexBuffer(uint32_t indexCount, uint32_t vertexCount, bool dynamic,
                                          bool hardware) {
    uint32_t usage = gpu::kUsageWriteOnly | (dynamic ? gpu::kUsageDynamic : 0u) |
                     (hardware ? 0u : gpu::kUsageSoftwareProcessing);
    // Short indices are chosen when every vertex can be addressed within
    // IndexBuffer::kShortIndexVertexLimit. A buffer for exactly that many vertices still gets
    // short indices.
    bool shortIndices = vertexCount <= IndexBuffer::kShortIndexVertexLimit;
    auto* buffer = new IndexBuffer(this, indexCount, shortIndices, usage,
                                   dynamic ? gpu::kPoolDefault : gpu::kPoolManaged);
    indexBuffers_.push_back(buffer);
    return buffer;
}

// Formats with equal element lists share one declaration record, and each call returns a new
// VertexFormat on it. The stored elements stay without kDeclEnd, so comparisons match like with
// like. Only the device's copy is terminated.
VertexFormat* D3D9Video::CreateVertexFormat(std::span<const VertexElement> elements) {
    std::vector<VertexElement> list(elements.begin(), elements.end());
    for (VertexDeclarationRecord* record : declarations_) {
        if (SameElements(record->elements, list)) return new VertexFormat(record);
    }
    auto* record = new VertexDeclarationRecord;
    record->owner = this;
    record->elements = list;
    std::vector<VertexElement> terminated = list;
    terminated.push_back(gpu::kDeclEnd);
    // With no active device the record keeps no declaration. It is logged as a failure but still
    // registered and returned.
    if (gpu::Device* device = ActiveDevice())
        record->declaration = device->CreateVertexDeclaration(terminated);
    if (record->declaration) {
        ConsoleHub::Info(EngineLog(), "D3D9Video: VertexFormat created");
    } else {
        ConsoleHub::Info(EngineLog(), "D3D9Video: Failed creating vertexformat");
    }
    declarations_.push_back(record);
    return new VertexFormat(record);
}

// A candidate must pass both the adapter format check as a depth-stencil surface and the
// depth-stencil match against the color format.
gpu::Format D3D9Video::ChooseDepthFormat(uint32_t pixelFormat, gpu::Format colorFormat) {
    for (gpu::Format candidate : DepthFormatCandidates(pixelFormat)) {
        if (gpu::Succeeded(CheckFormat(gpu::kUsageDepthStencil, gpu::kRtypeSurface, candidate)) &&
            gpu::Succeeded(device_->CheckDepthStencilMatch(adapterMode_.format, colorFormat, candidate))) {
            return candidate;
        }
    }
    return gpu::kFmtUnknown;
}

DepthSurface* D3D9Video::CreateDepthSurface(const int size[2], uint32_t format, bool discard,
                                            Texture* renderTarget) {
    // The depth surface is matched against the render target's format when one is given, otherwise
    // against the back buffer's.
    gpu::Format color =
        renderTarget != nullptr ? DeviceFormatOf(renderTarget->GetFormat()) : backBufferFormat_;
    auto* surface = new DepthSurface(this, size[0], size[1], ChooseDepthFormat(format, color), discard);
    surface->Create();
    depthSurfaces_.push_back(surface);
    return surface;
}

// A null buffer unbinds the given stream and every stream above it, then shrinks streams_. With
// three streams bound, SetVertexBuffer(1, nullptr) unbinds streams 1 and 2 and leaves one binding.
// Binding past the end grows the list with empty bindings.
void D3D9Video::SetVertexBuffer(uint32_t stream, VertexBuffer* buffer) {
    if (buffer == nullptr) {
        for (size_t s = stream; s < streams_.size(); ++s) {
            device_->SetStreamSource(static_cast<uint32_t>(s), nullptr, 0, 0);
        }
        if (streams_.size() > stream) streams_.resize(stream);
        return;
    }
    if (streams_.size() <= stream) streams_.resize(stream + 1, StreamBinding{nullptr, 0});
    // Rebinding the same buffer at offset zero skips the device. Callers that must force a rebind
    // clear the entry first.
    if (streams_[stream].buffer == buffer && streams_[stream].offset == 0) return;
    streams_[stream] = StreamBinding{buffer, 0};
    device_->SetStreamSource(stream, buffer->DeviceBuffer(), 0, buffer->VertexSize());
}

void D3D9Video::SetIndexBuffer(IndexBuffer* buffer) {
    // Cached: the device is only told when the buffer changes, including a change to null.
    if (boundIndices_ == buffer) return;
    boundIndices_ = buffer;
    device_->SetIndices(buffer != nullptr ? buffer->DeviceBuffer() : nullptr);
}

void D3D9Video::SetVertexFormat(VertexFormat* format) {
    // The cache holds the device declaration rather than the VertexFormat, so formats sharing a
    // record count as one binding. A null format unbinds.
    gpu::VertexDeclaration* declaration = format != nullptr ? format->Record()->declaration.get() : nullptr;
    if (boundDeclaration_ == declaration) return;
    boundDeclaration_ = declaration;
    device_->SetVertexDeclaration(declaration);
}

// Only records the pair; the next Draw or DrawIndexed applies its fragments.
void D3D9Video::SetShader(Shader* shader, uint32_t layer) {
    shader_ = shader;
    layer_ = layer;
}

// Recreating a buffer replaces its device object, so the cached binding is cleared first. Without
// that, SetVertexBuffer would see the same buffer and skip rebinding the new object. Index buffers
// are handled the same way.
void D3D9Video::MakeBoundBuffersSoftware() {
    for (size_t s = 0; s < streams_.size(); ++s) {
        VertexBuffer* buffer = streams_[s].buffer;
        if (buffer == nullptr || (buffer->usage_ & gpu::kUsageSoftwareProcessing)) continue;
        buffer->usage_ |= gpu::kUsageSoftwareProcessing;
        buffer->RecreateWithContents();
        streams_[s].buffer = nullptr;
        SetVertexBuffer(static_cast<uint32_t>(s), buffer);
    }
    if (IndexBuffer* indices = boundIndices_;
        indices != nullptr && !(indices->usage_ & gpu::kUsageSoftwareProcessing)) {
        indices->usage_ |= gpu::kUsageSoftwareProcessing;
        indices->RecreateWithContents();
        boundIndices_ = nullptr;
        SetIndexBuffer(indices);
    }
}

// The owner is set even for a query already attached, and a duplicate gets no second device query.
// With no active device the query has no device object, so Begin and End reach nothing.
void D3D9Video::AttachQuery(OcclusionQuery* query) {
    query->owner = this;
    if (std::find(queries_.begin(), queries_.end(), query) != queries_.end()) return;
    if (gpu::Device* device = ActiveDevice()) query->query = device->CreateQuery(gpu::kQueryOcclusion);
    queries_.push_back(query);
}

// Resets the query's owner, device object and issued flag even when it was not in the list; false
// reports only that it was not found.
bool D3D9Video::DetachQuery(OcclusionQuery* query) {
    query->owner = nullptr;
    query->query.reset();
    query->issued = 0;
    auto found = std::find(queries_.begin(), queries_.end(), query);
    if (found == queries_.end()) return false;
    queries_.erase(found);
    return true;
}

void D3D9Video::BeginQuery(OcclusionQuery* query) {
    if (query->query) query->query->Issue(gpu::kIssueBegin);
}

// issued becomes 1 whether or not a device query exists.
void D3D9Video::EndQuery(OcclusionQuery* query) {
    query->issued = 1;
    if (query->query) query->query->Issue(gpu::kIssueEnd);
}

// Validates the shader for the layer once, then applies each fragment before its draw. Three
// fragments mean three draws and, when counted, three added render calls.
template <typename DrawFragment>
void D3D9Video::DrawFragments(Shader* shader, uint32_t layer, bool counted, DrawFragment draw) {
    shader->ValidateForLayer(layer);
    int32_t fragments = shader->GetFragmentCount(layer);
    for (int32_t i = 0; i < fragments; ++i) {
        if (counted) ++stats_.renderCalls;
        shader->ApplyFragment(layer, i);
        draw();
    }
}

// Statistics are added before the early return, so draws without a shader or stream 0 still count.
// With vertices.first 10 and a stream base of 100, drawing starts at vertex 110. When there are
// zero primitives, the fragments are still applied but nothing is drawn.
void D3D9Video::Draw(Range vertices, uint32_t type) {
    uint32_t primitives = PrimitiveCount(type, vertices.count);
    stats_.vertices += vertices.count;
    stats_.primitives += primitives;
    if (shader_ == nullptr || streams_.empty() || streams_[0].buffer == nullptr) return;
    uint32_t start = vertices.first + streams_[0].buffer->Base();
    DrawFragments(shader_, layer_, true, [&] {
        if (primitives > 0) device_->DrawPrimitive(static_cast<gpu::PrimitiveType>(type), start, primitives);
    });
}

// The primitive count comes from the index count. Stream 0's base becomes the base vertex, and the
// index buffer's base shifts the first index: a base of 300 with indices.first 6 starts at index
// 306.
void D3D9Video::DrawIndexed(Range indices, Range vertices, uint32_t type) {
    uint32_t primitives = PrimitiveCount(type, indices.count);
    stats_.vertices += vertices.count;
    stats_.primitives += primitives;
    if (shader_ == nullptr || boundIndices_ == nullptr || streams_.empty() || streams_[0].buffer == nullptr)
        return;
    auto baseVertex = static_cast<int32_t>(streams_[0].buffer->Base());
    uint32_t startIndex = boundIndices_->Base() + indices.first;
    DrawFragments(shader_, layer_, true, [&] {
        if (primitives > 0) {
            device_->DrawIndexedPrimitive(static_cast<gpu::PrimitiveType>(type), baseVertex, vertices.first,
                                          vertices.count, startIndex, primitives);
        }
    });
}

// count is at most three, the size of vertices, and exactly one primitive is drawn from user
// memory. Every stream is therefore unbound. shader_ stays set to the line shader afterwards, so
// later draws need SetShader again. These draws add nothing to the statistics.
void D3D9Video::DrawLineShape(uint32_t type, const Vec3* points, uint32_t count, const ColorRGBA& color) {
    LineVertex vertices[3];
    uint32_t packed = PackArgb(color);
    for (uint32_t i = 0; i < count; ++i)
        vertices[i] = LineVertex{points[i].x, points[i].y, points[i].z, packed};
    SetVertexBuffer(0, nullptr);
    SetVertexFormat(lineFormat_);
    SetShader(lineShader_, 0);
    if (lineShader_ == nullptr) return;
    DrawFragments(lineShader_, 0, false, [&] {
        device_->DrawPrimitiveUP(static_cast<gpu::PrimitiveType>(type), 1, vertices, sizeof(LineVertex));
    });
}

void D3D9Video::DrawPoint(const Vec3& point, const ColorRGBA& color) {
    DrawLineShape(gpu::kPtPointList, &point, 1, color);
}

void D3D9Video::DrawLine(const Vec3& from, const Vec3& to, const ColorRGBA& color) {
    const Vec3 points[2] = {from, to};
    DrawLineShape(gpu::kPtLineList, points, 2, color);
}

void D3D9Video::DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const ColorRGBA& color) {
    const Vec3 points[3] = {a, b, c};
    DrawLineShape(gpu::kPtTriangleList, points, 3, color);
}

// Clears every texture stage that holds the handle, then drops one reference to the storage and
// deletes it on the last.
void D3D9Video::ReleaseTextureHandle(TextureHandle* handle) {
    ForgetCachedTexture(handle);
    for (Texture*& bound : boundTextures_) {
        if (bound == handle) bound = nullptr;
    }
    TextureStorage* storage = handle->Storage();
    if (--storage->handleCount == 0) delete storage;
}

void D3D9Video::RemoveStorage(TextureStorage* storage) {
    EraseFrom(storages_, storage);
}

// Only the cached bindings are cleared; the device is not told. The next SetVertexBuffer on that
// stream always reaches the device.
void D3D9Video::RemoveVertexBuffer(VertexBuffer* buffer) {
    EraseFrom(vertexBuffers_, buffer);
    for (StreamBinding& binding : streams_) {
        if (binding.buffer == buffer) binding = StreamBinding{nullptr, 0};
    }
}

void D3D9Video::RemoveIndexBuffer(IndexBuffer* buffer) {
    EraseFrom(indexBuffers_, buffer);
    if (boundIndices_ == buffer) boundIndices_ = nullptr;
}

// The record is deleted here, so no VertexFormat on it may be used afterwards.
void D3D9Video::RemoveDeclaration(VertexDeclarationRecord* record) {
    EraseFrom(declarations_, record);
    if (boundDeclaration_ == record->declaration.get()) boundDeclaration_ = nullptr;
    delete record;
}

void D3D9Video::RemoveDepthSurface(DepthSurface* surface) {
    EraseFrom(depthSurfaces_, surface);
}

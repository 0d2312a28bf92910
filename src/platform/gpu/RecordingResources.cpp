// The recording device's resources: textures with a memory surface per level, buffers with
// memory, declarations, shaders and queries; each records its locks through the device and
// tells the device when it is destroyed.
#include <algorithm>
#include <cstring>

#include "platform/gpu/PixelFormats.h"
#include "platform/gpu/RecordingDevice.h"

namespace plat::gpu {
namespace {

// Copies size bytes starting at data into a new vector; with size above zero, data must point at
// that many readable bytes, which is why the declaration path calls it only for a non-empty
// element list.
std::vector<uint8_t> BytesOf(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// A 2D texture made of one zero-filled RecordingSurface per mip level. The texture registers with
// the device under its BaseTexture pointer, the same pointer CreateTexture records, so its
// records, and its unbinding via Forget when it is destroyed, match what tests bound. Each level
// surface registers separately and records its locks under its own Surface pointer.
class RecordingTexture : public Texture, public RecordingResource {
public:
    RecordingTexture(RecordingDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                     uint32_t usage, Format format, Pool pool)
        : RecordingResource(device, static_cast<BaseTexture*>(this)) {
        // The level count arrives already resolved by CreateTexture, where 0 means a full chain
        // and autogen means 1. Each level's size is MipSize of the base width and height at that
        // level index.
        for (uint32_t level = 0; level < levels; ++level) {
            SurfaceDesc desc{format, kRtypeSurface,         usage,
                             pool,   MipSize(width, level), MipSize(height, level)};
            levels_.push_back(std::make_unique<RecordingSurface>(device, desc));
        }
    }
    uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels_.size()); }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const override {
        // An out-of-range level or a null desc gives InvalidCall; otherwise the description is
        // copied from that level's surface.
        if (level >= levels_.size() || !desc) return Result::InvalidCall;
        *desc = levels_[level]->GetDesc();
        return Result::Ok;
    }
    Surface* GetSurfaceLevel(uint32_t level) override {
        // An out-of-range level gives null rather than an error result.
        return level < levels_.size() ? levels_[level].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<RecordingSurface>> levels_;
};

// A cube texture keeps its six faces' surfaces in one face-major vector: all levels of face 0,
// then all of face 1, and so on. With 3 levels, face 2 level 1 sits at index 2*3+1 = 7.
class RecordingCubeTexture : public CubeTexture, public RecordingResource {
public:
    RecordingCubeTexture(RecordingDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                         Format format, Pool pool)
        : RecordingResource(device, static_cast<BaseTexture*>(this)), levels_(levels) {
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < levels; ++level) {
                SurfaceDesc desc{format, kRtypeSurface,        usage,
                                 pool,   MipSize(edge, level), MipSize(edge, level)};
                faces_.push_back(std::make_unique<RecordingSurface>(device, desc));
            }
        }
    }
    // The count lives in levels_ because faces_ holds six times as many surfaces.
    uint32_t GetLevelCount() const override { return levels_; }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const override {
        if (level >= levels_ || !desc) return Result::InvalidCall;
        *desc = faces_[level]->GetDesc();
        return Result::Ok;
    }
    Surface* GetCubeMapSurface(uint32_t face, uint32_t level) override {
        // An invalid face or level gives null.
        return (face < 6 && level < levels_) ? faces_[face * levels_ + level].get() : nullptr;
    }

private:
    uint32_t levels_;
    std::vector<std::unique_ptr<RecordingSurface>> faces_;
};

// A volume texture has no memory or per-level objects, only the base description and a level
// count. Level sizes are computed when asked for.
class RecordingVolumeTexture : public VolumeTexture, public RecordingResource {
public:
    RecordingVolumeTexture(RecordingDevice* device, const VolumeDesc& desc, uint32_t levels)
        : RecordingResource(device, static_cast<BaseTexture*>(this)), desc_(desc), levels_(levels) {}
    uint32_t GetLevelCount() const override { return levels_; }
    Result GetLevelDesc(uint32_t level, VolumeDesc* desc) const override {
        if (level >= levels_ || !desc) return Result::InvalidCall;
        *desc = desc_;
        // Only the three sizes change per level; format, usage and pool are copied from the base
        // description.
        desc->width = MipSize(desc_.width, level);
        desc->height = MipSize(desc_.height, level);
        desc->depth = MipSize(desc_.depth, level);
        return Result::Ok;
    }

private:
    VolumeDesc desc_;
    uint32_t levels_;
};

// Holds the elements without the end marker, which CreateVertexDeclaration strips.
class RecordingDeclaration : public VertexDeclaration, public RecordingResource {
public:
    RecordingDeclaration(RecordingDevice* device, std::vector<VertexElement> elements)
        : RecordingResource(device, static_cast<VertexDeclaration*>(this)), elements_(std::move(elements)) {}
    const std::vector<VertexElement>& GetElements() const override { return elements_; }

private:
    std::vector<VertexElement> elements_;
};

// Carries no state of its own; tests identify it by the pointer recorded at creation and bound by
// SetVertexShader.
class RecordingVertexShader : public VertexShader, public RecordingResource {
public:
    explicit RecordingVertexShader(RecordingDevice* device)
        : RecordingResource(device, static_cast<VertexShader*>(this)) {}
};

// Like the vertex shader: only the registration and the pointer the device knows it by.
class RecordingPixelShader : public PixelShader, public RecordingResource {
public:
    explicit RecordingPixelShader(RecordingDevice* device)
        : RecordingResource(device, static_cast<PixelShader*>(this)) {}
};

// A query whose answer comes from the device's script fields queryPixels and queryReady at the
// time GetData is called, for both query kinds.
class RecordingQuery : public Query, public RecordingResource {
public:
    RecordingQuery(RecordingDevice* device, QueryType type)
        : RecordingResource(device, static_cast<Query*>(this)), type_(type) {}
    QueryType GetType() const override { return type_; }
    // Four bytes: the size of the uint32_t pixel count that GetData copies.
    uint32_t GetDataSize() const override { return 4; }
    Result Issue(uint32_t flags) override {
        if (!device_) return Result::InvalidCall;
        // Only an issue with the end flag makes data readable; a begin-only issue leaves ended_ as
        // it was. Each issue is recorded, while a detached query returns InvalidCall without a
        // record.
        if (flags & kIssueEnd) ended_ = true;
        return device_->Record(Call::IssueQuery, {flags}, object_);
    }
    Result GetData(void* data, uint32_t size, uint32_t flags) override {
        // GetData needs an earlier end issue and a live device, and it is never recorded.
        if (!device_ || !ended_) return Result::InvalidCall;
        // While queryReady is false the answer is False, so callers keep polling until a test sets
        // it.
        if (!device_->queryReady) return Result::False;
        // The count is copied only into a buffer of at least four bytes; a smaller or null buffer
        // still gets Ok with nothing written.
        if (data && size >= 4) std::memcpy(data, &device_->queryPixels, 4);
        return Result::Ok;
    }

private:
    QueryType type_;
    // Once set it stays set; later issues never clear it.
    bool ended_ = false;
};

}  // namespace

RecordingResource::RecordingResource(RecordingDevice* device, const void* object)
    : device_(device), object_(object) {
    // A resource created with a null device is neither adopted nor reported when destroyed.
    if (device_) device_->Adopt(this);
}

RecordingResource::~RecordingResource() {
    // Skipped after DetachDevice, so a resource may outlive its device.
    if (device_) device_->Forget(this, object_);
}

std::unique_ptr<Texture> RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                        uint32_t usage, Format format, Pool pool) {
    // The arguments are captured before levels is adjusted, so the record shows what the caller
    // passed, not the resolved count.
    std::vector<uint32_t> args{width, height, levels, usage, format, pool};
    // A failure is recorded with a null object and InvalidCall, and nothing is created.
    if (!created_ || Fails(Call::CreateTexture) || width == 0 || height == 0 || format == kFmtUnknown) {
        Record(Call::CreateTexture, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    // Autogen forces a single level whatever count the caller asked for.
    if (usage & kUsageAutoGenMipMap) levels = 1;
    if (levels == 0) levels = FullMipChainLevels(width, height);
    auto texture = std::make_unique<RecordingTexture>(this, width, height, levels, usage, format, pool);
    // Only the texture is flagged; its level surfaces keep the default false. With
    // resetNeedsVideoMemoryReleased, a live default-pool texture makes Reset fail.
    texture->SetInVideoMemory(pool == kPoolDefault);
    // The object is the BaseTexture pointer, matching the texture's own object_, so creation,
    // binding and release records agree.
    Record(Call::CreateTexture, std::move(args), static_cast<BaseTexture*>(texture.get()));
    return texture;
}

std::unique_ptr<CubeTexture> RecordingDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels,
                                                                uint32_t usage, Format format, Pool pool) {
    std::vector<uint32_t> args{edgeLength, levels, usage, format, pool};
    if (!created_ || Fails(Call::CreateCubeTexture) || edgeLength == 0 || format == kFmtUnknown) {
        Record(Call::CreateCubeTexture, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    if (usage & kUsageAutoGenMipMap) levels = 1;
    // The full chain uses the edge for both dimensions.
    if (levels == 0) levels = FullMipChainLevels(edgeLength, edgeLength);
    auto texture = std::make_unique<RecordingCubeTexture>(this, edgeLength, levels, usage, format, pool);
    texture->SetInVideoMemory(pool == kPoolDefault);
    Record(Call::CreateCubeTexture, std::move(args), static_cast<BaseTexture*>(texture.get()));
    return texture;
}

std::unique_ptr<VolumeTexture> RecordingDevice::CreateVolumeTexture(uint32_t width, uint32_t height,
                                                                    uint32_t depth, uint32_t levels,
                                                                    uint32_t usage, Format format,
                                                                    Pool pool) {
    std::vector<uint32_t> args{width, height, depth, levels, usage, format, pool};
    if (!created_ || Fails(Call::CreateVolumeTexture) || width == 0 || height == 0 || depth == 0 ||
        format == kFmtUnknown) {
        Record(Call::CreateVolumeTexture, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    // Unlike the 2D and cube paths, autogen usage does not force one level here; a zero count
    // takes the full chain over all three dimensions.
    if (levels == 0) levels = FullMipChainLevels(width, height, depth);
    auto texture = std::make_unique<RecordingVolumeTexture>(
        this, VolumeDesc{format, usage, pool, width, height, depth}, levels);
    texture->SetInVideoMemory(pool == kPoolDefault);
    Record(Call::CreateVolumeTexture, std::move(args), static_cast<BaseTexture*>(texture.get()));
    return texture;
}

std::unique_ptr<VertexBuffer> RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage,
                                                                  Pool pool) {
    std::vector<uint32_t> args{length, usage, pool};
    // A zero length is rejected; otherwise the buffer gets length zero-filled bytes.
    if (!created_ || Fails(Call::CreateVertexBuffer) || length == 0) {
        Record(Call::CreateVertexBuffer, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    auto buffer = std::make_unique<RecordingVertexBuffer>(this, VertexBufferDesc{length, usage, pool});
    buffer->SetInVideoMemory(pool == kPoolDefault);
    Record(Call::CreateVertexBuffer, std::move(args), static_cast<VertexBuffer*>(buffer.get()));
    return buffer;
}

std::unique_ptr<IndexBuffer> RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage,
                                                                Format format, Pool pool) {
    std::vector<uint32_t> args{length, usage, format, pool};
    // Only the two index formats are accepted; any other format is InvalidCall.
    if (!created_ || Fails(Call::CreateIndexBuffer) || length == 0 ||
        (format != kFmtIndex16 && format != kFmtIndex32)) {
        Record(Call::CreateIndexBuffer, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    auto buffer = std::make_unique<RecordingIndexBuffer>(this, IndexBufferDesc{length, format, usage, pool});
    buffer->SetInVideoMemory(pool == kPoolDefault);
    Record(Call::CreateIndexBuffer, std::move(args), static_cast<IndexBuffer*>(buffer.get()));
    return buffer;
}

std::unique_ptr<VertexDeclaration> RecordingDevice::CreateVertexDeclaration(
    std::span<const VertexElement> elements) {
    std::vector<VertexElement> list;
    // Elements are taken up to, but not including, the first end marker; a span without one is
    // taken whole.
    for (const VertexElement& e : elements) {
        if (IsDeclEnd(e)) break;
        list.push_back(e);
    }
    // The raw element bytes are recorded even when creation fails, so tests can see what was asked
    // for; an empty list records no data.
    std::vector<uint8_t> data =
        list.empty() ? std::vector<uint8_t>{} : BytesOf(list.data(), list.size() * sizeof(VertexElement));
    if (!created_ || Fails(Call::CreateVertexDeclaration)) {
        Record(Call::CreateVertexDeclaration, {static_cast<uint32_t>(list.size())}, nullptr, std::move(data),
               Result::InvalidCall);
        return nullptr;
    }
    // The count is read before list is moved into the declaration.
    uint32_t count = static_cast<uint32_t>(list.size());
    auto declaration = std::make_unique<RecordingDeclaration>(this, std::move(list));
    Record(Call::CreateVertexDeclaration, {count}, static_cast<VertexDeclaration*>(declaration.get()),
           std::move(data));
    return declaration;
}

std::unique_ptr<Surface> RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                                    Format format, uint32_t multiSample,
                                                                    uint32_t multiSampleQuality,
                                                                    bool discard) {
    // discard is recorded as 1 or 0; the multisample values only reach the record.
    std::vector<uint32_t> args{width, height, format, multiSample, multiSampleQuality, discard ? 1u : 0u};
    if (!created_ || Fails(Call::CreateDepthStencilSurface) || width == 0 || height == 0 ||
        !IsDepthFormat(format)) {
        Record(Call::CreateDepthStencilSurface, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    // Depth surfaces always go to the default pool with depth-stencil usage and count as video
    // memory, so a live one blocks Reset under the Windows rule.
    auto surface = std::make_unique<RecordingSurface>(
        this, SurfaceDesc{format, kRtypeSurface, kUsageDepthStencil, kPoolDefault, width, height});
    surface->SetInVideoMemory(true);
    Record(Call::CreateDepthStencilSurface, std::move(args), static_cast<Surface*>(surface.get()));
    return surface;
}

std::unique_ptr<Surface> RecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                                      Format format, Pool pool) {
    std::vector<uint32_t> args{width, height, format, pool};
    // A format with no element size, which FormatElementBytes reports as 0, is rejected, since the
    // surface memory could not be sized.
    if (!created_ || Fails(Call::CreateOffscreenPlainSurface) || width == 0 || height == 0 ||
        FormatElementBytes(format) == 0) {
        Record(Call::CreateOffscreenPlainSurface, std::move(args), nullptr, {}, Result::InvalidCall);
        return nullptr;
    }
    auto surface =
        std::make_unique<RecordingSurface>(this, SurfaceDesc{format, kRtypeSurface, 0, pool, width, height});
    surface->SetInVideoMemory(pool == kPoolDefault);
    Record(Call::CreateOffscreenPlainSurface, std::move(args), static_cast<Surface*>(surface.get()));
    return surface;
}

std::unique_ptr<VertexShader> RecordingDevice::CreateVertexShader(const ShaderCode& code) {
    // The GLSL text is recorded as bulk data with no integer arguments; it is never checked, so
    // only a scripted failure or an uncreated device rejects a shader.
    std::vector<uint8_t> text(code.glsl.begin(), code.glsl.end());
    if (!created_ || Fails(Call::CreateVertexShader)) {
        Record(Call::CreateVertexShader, {}, nullptr, std::move(text), Result::InvalidCall);
        return nullptr;
    }
    auto shader = std::make_unique<RecordingVertexShader>(this);
    Record(Call::CreateVertexShader, {}, static_cast<VertexShader*>(shader.get()), std::move(text));
    return shader;
}

std::unique_ptr<PixelShader> RecordingDevice::CreatePixelShader(const ShaderCode& code) {
    std::vector<uint8_t> text(code.glsl.begin(), code.glsl.end());
    if (!created_ || Fails(Call::CreatePixelShader)) {
        Record(Call::CreatePixelShader, {}, nullptr, std::move(text), Result::InvalidCall);
        return nullptr;
    }
    auto shader = std::make_unique<RecordingPixelShader>(this);
    Record(Call::CreatePixelShader, {}, static_cast<PixelShader*>(shader.get()), std::move(text));
    return shader;
}

std::unique_ptr<Query> RecordingDevice::CreateQuery(QueryType type) {
    // Only occlusion and event queries exist, and refusals answer NotAvailable rather than
    // InvalidCall.
    if (!created_ || Fails(Call::CreateQuery) || (type != kQueryOcclusion && type != kQueryEvent)) {
        Record(Call::CreateQuery, {type}, nullptr, {}, Result::NotAvailable);
        return nullptr;
    }
    auto query = std::make_unique<RecordingQuery>(this, type);
    Record(Call::CreateQuery, {type}, static_cast<Query*>(query.get()));
    return query;
}

RecordingSurface::RecordingSurface(RecordingDevice* device, const SurfaceDesc& desc)
    : RecordingResource(device, static_cast<Surface*>(this)), desc_(desc) {
    // The memory is zero-filled and sized by FormatSurfaceBytes for the format and full size;
    // locks point into it.
    bytes_.assign(FormatSurfaceBytes(desc.format, desc.width, desc.height), 0);
}

uint32_t RecordingSurface::Pitch() const {
    return FormatRowPitch(desc_.format, desc_.width);
}

Result RecordingSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
    // A null rect is recorded as four zeros meaning the whole surface; negative coordinates show
    // up as large unsigned values in the record.
    Rect r = rect ? *rect : Rect{0, 0, 0, 0};
    std::vector<uint32_t> args{static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                               static_cast<uint32_t>(r.right), static_cast<uint32_t>(r.bottom), flags};
    Result result = Result::Ok;
    bool compressed = IsBlockCompressed(desc_.format);
    // Rejected: no output, an existing lock (locks do not nest), a surface with no memory, or any
    // depth-stencil surface.
    if (!locked || locked_ || bytes_.empty() || (desc_.usage & kUsageDepthStencil)) {
        result = Result::InvalidCall;
    } else if (rect && (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
                        static_cast<uint32_t>(r.right) > desc_.width ||
                        static_cast<uint32_t>(r.bottom) > desc_.height ||
                        (compressed && (r.left % 4 != 0 || r.top % 4 != 0)))) {
        // A rect must be non-empty and inside the surface, and for block-compressed formats its
        // left and top must be multiples of 4; right and bottom need no alignment.
        result = Result::InvalidCall;
    } else {
        size_t offset = 0;
        if (rect) {
            // Compressed formats count rows and columns in 4x4 blocks: left 8, top 4 gives one
            // pitch plus two elements. Uncompressed, with pitch 256 and 4-byte pixels, left 3, top
            // 2 gives 2*256 + 3*4 = 524.
            offset = compressed ? static_cast<size_t>(r.top / 4) * Pitch() +
                                      static_cast<size_t>(r.left / 4) * FormatElementBytes(desc_.format)
                                : static_cast<size_t>(r.top) * Pitch() +
                                      static_cast<size_t>(r.left) * FormatElementBytes(desc_.format);
        }
        locked->bits = bytes_.data() + offset;
        // The pitch is always the full row pitch, even for a sub-rect, so callers step whole rows.
        locked->pitch = static_cast<int32_t>(Pitch());
        locked_ = true;
    }
    // The lock is recorded with its result, failures included, but not once the device is
    // detached.
    if (device_) device_->Record(Call::LockRect, std::move(args), object_, {}, result);
    return result;
}

Result RecordingSurface::UnlockRect() {
    // Unlocking a surface that is not locked answers InvalidCall, yet it still clears the flag and
    // is recorded.
    Result result = locked_ ? Result::Ok : Result::InvalidCall;
    locked_ = false;
    if (device_) device_->Record(Call::UnlockRect, {}, object_, {}, result);
    return result;
}

namespace {

// Shared lock rule of both buffer kinds: size 0 means to the end; the range must lie inside.
Result LockRange(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, void** data) {
    // An offset equal to the buffer size passes, giving an empty range at the end.
    if (!data || offset > bytes.size()) return Result::InvalidCall;
    // Size 0 means the rest of the buffer: on 64 bytes with offset 16 it becomes 48.
    if (size == 0) size = static_cast<uint32_t>(bytes.size()) - offset;
    // Compared against the remaining bytes instead of adding offset and size, so a large size
    // cannot wrap past the check.
    if (size > bytes.size() - offset) return Result::InvalidCall;
    *data = bytes.data() + offset;
    return Result::Ok;
}

}  // namespace

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice* device, const VertexBufferDesc& desc)
    : RecordingResource(device, static_cast<VertexBuffer*>(this)), desc_(desc), bytes_(desc.length, 0) {}

// No lock state is kept, so repeated locks succeed, unlike surfaces. The record keeps the caller's
// size, 0 included, not the resolved one.
Result RecordingVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    Result result = LockRange(bytes_, offset, size, data);
    if (device_) device_->Record(Call::LockBuffer, {offset, size, flags}, object_, {}, result);
    return result;
}

Result RecordingVertexBuffer::Unlock() {
    // Always Ok and always recorded while attached, whether or not a lock is open.
    if (device_) device_->Record(Call::UnlockBuffer, {}, object_);
    return Result::Ok;
}

RecordingIndexBuffer::RecordingIndexBuffer(RecordingDevice* device, const IndexBufferDesc& desc)
    : RecordingResource(device, static_cast<IndexBuffer*>(this)), desc_(desc), bytes_(desc.length, 0) {}

// Same rule and record as the vertex buffer lock, on the index buffer's memory.
Result RecordingIndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    Result result = LockRange(bytes_, offset, size, data);
    if (device_) device_->Record(Call::LockBuffer, {offset, size, flags}, object_, {}, result);
    return result;
}

Result RecordingIndexBuffer::Unlock() {
    // Like the vertex buffer: Ok with no lock check.
    if (device_) device_->Record(Call::UnlockBuffer, {}, object_);
    return Result::Ok;
}

}  // namespace plat::gpu

// The OpenGL device's resources. Texture levels are uploaded whole when a lock ends and read back
// when a later lock needs their contents; buffers keep a memory copy that locks hand out.
#include "platform/gpu/GlResources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/GlDevice.h"
#include "platform/gpu/PixelFormats.h"

namespace plat::gpu {
namespace {

// Drains up to 16 pending error flags so that a later glGetError reports only the calls that
// follow. The bound keeps the loop finite.
void ClearGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Accepts only a non-empty rectangle that lies inside the surface. For block-compressed formats it
// also needs a top-left corner on a 4-texel block edge: on a 16x16 DXT level, {4,8,12,16} passes
// and {2,8,12,16} fails. Right and bottom may fall inside a block.
bool ValidLockRect(const Rect& r, const SurfaceDesc& desc) {
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) return false;
    if (static_cast<uint32_t>(r.right) > desc.width || static_cast<uint32_t>(r.bottom) > desc.height)
        return false;
    return !IsBlockCompressed(desc.format) || (r.left % 4 == 0 && r.top % 4 == 0);
}

// Gives the byte offset of a lock rectangle's first texel, or 0 when there is no rectangle. For
// compressed formats each pitch step is one row of 4x4 blocks. Example for a plain format with
// pitch 1024 and 4-byte texels: top 2, left 3 gives 2*1024 + 3*4 = 2060.
size_t LockOffset(const Rect* rect, const SurfaceDesc& desc) {
    if (!rect) return 0;
    uint32_t pitch = FormatRowPitch(desc.format, desc.width);
    if (IsBlockCompressed(desc.format)) {
        return static_cast<size_t>(rect->top / 4) * pitch +
               static_cast<size_t>(rect->left / 4) * FormatElementBytes(desc.format);
    }
    return static_cast<size_t>(rect->top) * pitch +
           static_cast<size_t>(rect->left) * FormatElementBytes(desc.format);
}

// Allocates every level of a texture object (bound by the caller) without data. Sized formats get
// immutable storage (the whole chain in one allocation). The 32-bit formats of sampled textures
// are given unsized with the Windows byte order as the upload's layout, so the driver stores them
// in that order and uploads are plain copies.
bool AllocateLevels(GLenum target, const GlFormat& gl, Format format, uint32_t width, uint32_t height,
                    uint32_t depth, uint32_t levels) {
    // Without this, an error left by earlier calls would make the check at the end fail.
    ClearGlErrors();
    auto levelCount = static_cast<GLsizei>(std::max(1u, levels));
    // GlTextureFormat uses GL_RGBA/GL_RGB only for the unsized 32-bit case. Those cannot go into
    // glTexStorage, so each level and face is specified one at a time with no data.
    bool unsized = gl.internalFormat == GL_RGBA || gl.internalFormat == GL_RGB;
    if (unsized) {
        for (GLsizei level = 0; level < levelCount; ++level) {
            auto w = static_cast<GLsizei>(MipSize(width, static_cast<uint32_t>(level)));
            auto h = static_cast<GLsizei>(MipSize(height, static_cast<uint32_t>(level)));
            if (target == GL_TEXTURE_3D) {
                glTexImage3D(target, level, gl.internalFormat, w, h,
                             static_cast<GLsizei>(MipSize(depth, static_cast<uint32_t>(level))), 0, gl.format,
                             gl.type, nullptr);
                continue;
            }
            // A cube map needs each of its six faces specified at every level. The face targets
            // run in order from GL_TEXTURE_CUBE_MAP_POSITIVE_X.
            int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
            for (int face = 0; face < faces; ++face) {
                GLenum faceTarget =
                    target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
                glTexImage2D(faceTarget, level, gl.internalFormat, w, h, 0, gl.format, gl.type, nullptr);
            }
        }
    } else if (target == GL_TEXTURE_3D) {
        glTexStorage3D(target, levelCount, static_cast<GLenum>(gl.internalFormat),
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                       static_cast<GLsizei>(depth));
    } else {
        glTexStorage2D(target, levelCount, static_cast<GLenum>(gl.internalFormat),
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    }
    // Clamping the level range to what was allocated keeps a texture with fewer levels than a full
    // chain complete for sampling.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (format == kFmtR32F) {
        // Windows samples a one-channel float texture as (r, 1, 1, 1).
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    }
    // Any error raised by the allocation or parameter calls above makes the caller delete the
    // object.
    return glGetError() == GL_NO_ERROR;
}

// Makes the texture object: levels 0 means a full chain; an automatically mipmapped texture
// reports one level but keeps the full chain in OpenGL.
uint32_t SetUpTextureObject(GlDevice* device, GlTextureObject* object, GLenum target, uint32_t width,
                            uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage, Format format,
                            Pool pool) {
    // For an automatically mipmapped texture, only one level is reported and given a surface, but
    // the full chain is still allocated so OpenGL can generate the lower levels. Otherwise the
    // request is clamped to the full chain: asking for 12 levels where the chain has 9 reports 9.
    uint32_t full = FullMipChainLevels(width, height, depth);
    object->target = target;
    object->format = format;
    object->usage = usage;
    object->pool = pool;
    object->autoGenMips = (usage & kUsageAutoGenMipMap) != 0;
    uint32_t reported = object->autoGenMips ? 1 : (levels == 0 ? full : std::min(levels, full));
    object->levels = reported;
    GlFormat gl = GlTextureFormat(format, usage);
    object->gl = gl;
    // With no device, or a format that has no OpenGL mapping, no object is made. The reported
    // count is still returned, so the wrappers build their level surfaces anyway. Locks on those
    // surfaces then fail, because the object id is 0.
    if (!device || gl.internalFormat == 0) return reported;
    glGenTextures(1, &object->id);
    // AllocateLevels works on whatever texture is bound, so the new object must be bound first.
    device->BindForEdit(object);
    if (!AllocateLevels(target, gl, format, width, height, depth, object->autoGenMips ? full : reported)) {
        // On failure the id is cleared, and LockRect and UnlockRect treat a 0 id as a texture that
        // cannot be edited.
        glDeleteTextures(1, &object->id);
        object->id = 0;
        return reported;
    }
    return reported;
}

void DeleteTextureObject(GlDevice* device, GlTextureObject* object) {
    // The id is cleared even when there is no device, so the object is never deleted twice.
    if (device && object->id) glDeleteTextures(1, &object->id);
    object->id = 0;
}

}  // namespace

// The plain 32-bit formats of textures that are not render targets are switched to the unsized,
// byte-ordered layout that AllocateLevels recognises. Render targets keep sized storage. An
// unmapped format returns a zeroed GlFormat, which SetUpTextureObject reads as "no object".
GlFormat GlTextureFormat(Format format, uint32_t usage) {
    GlFormat gl;
    if (!GlFormatOf(format, &gl)) return GlFormat{};
    if (!(usage & kUsageRenderTarget) && (format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8)) {
        gl.internalFormat = format == kFmtA8R8G8B8 ? GL_RGBA : GL_RGB;
        gl.format = GL_BGRA;
        gl.type = GL_UNSIGNED_BYTE;
    }
    return gl;
}

// Fills internal format, upload format, upload type and the compressed flag, in that order for the
// first four fields. Returns false, leaving out untouched, for formats with no mapping, including
// every depth format.
bool GlFormatOf(Format format, GlFormat* out) {
    switch (format) {
        case kFmtA8R8G8B8:
            *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, true};
            return true;
        case kFmtX8R8G8B8:
            *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false, true};
            return true;
        case kFmtR8G8B8:
            *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false, false};
            return true;
        case kFmtA8B8G8R8:
            *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true};
            return true;
        case kFmtX8B8G8R8:
            *out = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, false, true};
            return true;
        case kFmtR5G6B5:
            *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, true};
            return true;
        case kFmtX1R5G5B5:
            *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false};
            return true;
        case kFmtA1R5G5B5:
            *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false};
            return true;
        case kFmtA4R4G4B4:
            *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false};
            return true;
        case kFmtX4R4G4B4:
            *out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false};
            return true;
        case kFmtA8:
            *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, false, false};
            return true;
        case kFmtL8:
            *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, false};
            return true;
        case kFmtA8L8:
            *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false, false};
            return true;
        case kFmtR32F:
            *out = {GL_R32F, GL_RED, GL_FLOAT, false, true};
            return true;
        // Block-compressed levels are held decoded: a software rasteriser decodes S3TC blocks for
        // every texel it filters, which made the ground cost five times a plain texture per pixel.
        case kFmtDxt1:
        case kFmtDxt3:
        case kFmtDxt5:
            *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true, false};
            return true;
        default:
            return false;
    }
}

bool IsDepthSurfaceFormat(Format format) {
    return format == kFmtD16 || format == kFmtD24S8 || format == kFmtD24X8 || format == kFmtD32;
}

// Each resource registers with its device under the interface pointer its subclass passes in, and
// that same pointer is handed back to Forget on destruction. A resource built without a device is
// never registered.
GlResource::GlResource(GlDevice* device, const void* object) : device_(device), object_(object) {
    if (device_) device_->Adopt(this);
}

GlResource::~GlResource() {
    if (device_) device_->Forget(this, object_);
}

GlSurface::GlSurface(GlDevice* device, GlTextureObject* texture, GLenum faceTarget, uint32_t level,
                     const SurfaceDesc& desc)
    : GlResource(device, static_cast<Surface*>(this)),
      kind_(Kind::TextureLevel),
      desc_(desc),
      texture_(texture),
      faceTarget_(faceTarget),
      level_(level) {}

GlSurface::GlSurface(GlDevice* device, Kind kind, const SurfaceDesc& desc)
    : GlResource(device, static_cast<Surface*>(this)), kind_(kind), desc_(desc) {
    // Only system-memory surfaces own a zeroed copy up front. Texture levels get their copy on
    // first lock, and renderbuffers have none.
    if (kind_ == Kind::SystemMemory)
        memory_.assign(FormatSurfaceBytes(desc.format, desc.width, desc.height), 0);
}

GlSurface::~GlSurface() {
    if (device_) {
        // Without a device, no OpenGL call is made here.
        if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
        if (ownedTexture_) DeleteTextureObject(device_, ownedTexture_.get());
    }
}

// Only the four depth formats get storage. Any other format returns false with no renderbuffer
// made. On an OpenGL error the renderbuffer is deleted and its id reset to 0, so the destructor
// does not delete it again.
bool GlSurface::CreateRenderbuffer() {
    GLenum internal = 0;
    switch (desc_.format) {
        case kFmtD16:
            internal = GL_DEPTH_COMPONENT16;
            break;
        case kFmtD24X8:
            internal = GL_DEPTH_COMPONENT24;
            break;
        case kFmtD24S8:
            internal = GL_DEPTH24_STENCIL8;
            break;
        case kFmtD32:
            internal = GL_DEPTH_COMPONENT32;
            break;
        default:
            return false;
    }
    ClearGlErrors();
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, internal, static_cast<GLsizei>(desc_.width),
                          static_cast<GLsizei>(desc_.height));
    // Unbinding leaves the renderbuffer binding at 0 for code that follows.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteRenderbuffers(1, &renderbuffer_);
        renderbuffer_ = 0;
        return false;
    }
    return true;
}

bool GlSurface::HasStencil() const {
    // Only D24S8 has a stencil part; D24X8 leaves its low byte unused.
    return desc_.format == kFmtD24S8;
}

// Only one lock may be open at a time, and it needs a device and, when given, a valid rectangle.
// The pitch returned is always the full surface row, so the caller steps from row to row within
// the rectangle using the whole width.
Result GlSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
    if (!locked || locked_ || !device_) return Result::InvalidCall;
    if (rect && !ValidLockRect(*rect, desc_)) return Result::InvalidCall;
    if (kind_ == Kind::Renderbuffer) return Result::InvalidCall;
    uint8_t* base = memory_.data();
    if (kind_ == Kind::TextureLevel) {
        // Video memory that the application may not touch: render targets and default-pool
        // textures that are not dynamic.
        if (!texture_ || texture_->id == 0) return Result::InvalidCall;
        if ((desc_.usage & kUsageRenderTarget) ||
            (desc_.pool == kPoolDefault && !(desc_.usage & kUsageDynamic))) {
            return Result::InvalidCall;
        }
        // The level's memory copy is made on the first lock (zeroed, as calloc hands out fresh
        // pages) and kept: only locks change a lockable level, so it always holds what the
        // texture holds and no lock has to read the texture back.
        if (!shadow_) {
            shadow_.reset(static_cast<uint8_t*>(
                std::calloc(FormatSurfaceBytes(desc_.format, desc_.width, desc_.height), 1)));
            if (!shadow_) return Result::OutOfVideoMemory;
        }
        base = shadow_.get();
    }
    // bits points at the rectangle's first texel inside the whole-surface copy, not at a copy of
    // just the rectangle.
    locked->bits = base + LockOffset(rect, desc_);
    locked->pitch = static_cast<int32_t>(FormatRowPitch(desc_.format, desc_.width));
    locked_ = true;
    lockFlags_ = flags;
    // A null rectangle locks the whole surface. Recording it here lets UnlockRect upload only what
    // was covered.
    lockRect_ =
        rect ? *rect : Rect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
    return Result::Ok;
}

Result GlSurface::UnlockRect() {
    if (!locked_) return Result::InvalidCall;
    // The lock ends before the upload, so a failed or skipped upload still leaves the surface
    // lockable.
    locked_ = false;
    if (kind_ != Kind::TextureLevel) return Result::Ok;
    // Read-only locks, and levels whose copy was never made or whose texture object is missing,
    // upload nothing.
    if (device_ && texture_ && texture_->id && shadow_ && !(lockFlags_ & kLockReadOnly)) {
        const GlFormat& gl = texture_->gl;
        device_->BindForEdit(texture_);
        // Rows of formats such as 3-byte R8G8B8 need not start on 4-byte boundaries, so unpacking
        // uses byte alignment.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (gl.compressed) {
            // The blocks the lock covered go up decoded (a lock starts on a block).
            const Rect& r = lockRect_;
            // The top edge is rounded down and the bottom up to whole 4-texel blocks, then clamped
            // to the level height. Example: lock {0,4,8,9} on a 16x10 DXT level gives top 4,
            // bottom min(10, 12) = 10, so 8x6 texels are decoded. Each texel becomes 4 RGBA bytes.
            const auto top = static_cast<uint32_t>(r.top) / 4 * 4;
            const auto width = static_cast<uint32_t>(r.right - r.left);
            const auto height = std::min(desc_.height, (static_cast<uint32_t>(r.bottom) + 3) / 4 * 4) - top;
            const Rect blocks{r.left, static_cast<int32_t>(top), r.right, static_cast<int32_t>(top + height)};
            std::vector<uint8_t> decoded(static_cast<size_t>(width) * height * 4);
            ConvertPixels(kFmtA8B8G8R8, decoded.data(), width * 4, desc_.format,
                          shadow_.get() + LockOffset(&blocks, desc_),
                          FormatRowPitch(desc_.format, desc_.width), width, height);
            // The decoded buffer is packed tightly, so the default row length applies.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(faceTarget_, static_cast<GLint>(level_), r.left, static_cast<GLint>(top),
                            static_cast<GLsizei>(width), static_cast<GLsizei>(height), gl.format, gl.type,
                            decoded.data());
        } else {
            // Only the rectangle that was locked changed.
            const Rect& r = lockRect_;
            // The shadow copy is full width. A row length of desc_.width makes OpenGL skip the
            // texels outside the rectangle on each row. It is reset afterwards so later uploads
            // are not affected.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(desc_.width));
            glTexSubImage2D(faceTarget_, static_cast<GLint>(level_), r.left, r.top, r.right - r.left,
                            r.bottom - r.top, gl.format, gl.type, shadow_.get() + LockOffset(&r, desc_));
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        // Only a write to level 0 makes the generated levels stale. The flag is left for the
        // device to act on.
        if (level_ == 0 && texture_->autoGenMips) texture_->mipsDirty = true;
    }
    return Result::Ok;
}

GlTexture::GlTexture(GlDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     Format format, Pool pool)
    : GlResource(device, static_cast<BaseTexture*>(this)) {
    uint32_t reported =
        SetUpTextureObject(device, &glTexture_, GL_TEXTURE_2D, width, height, 1, levels, usage, format, pool);
    // The surfaces point at glTexture_, which belongs to this object, so they must not outlive it.
    for (uint32_t level = 0; level < reported; ++level) {
        SurfaceDesc desc{format, kRtypeSurface, usage, pool, MipSize(width, level), MipSize(height, level)};
        surfaces_.push_back(std::make_unique<GlSurface>(device, &glTexture_, GL_TEXTURE_2D, level, desc));
    }
}

GlTexture::~GlTexture() {
    // The level surfaces are destroyed before the texture object they point at is deleted.
    surfaces_.clear();
    DeleteTextureObject(device_, &glTexture_);
}

Result GlTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
    if (level >= surfaces_.size() || !desc) return Result::InvalidCall;
    *desc = surfaces_[level]->GetDesc();
    return Result::Ok;
}

Surface* GlTexture::GetSurfaceLevel(uint32_t level) {
    return level < surfaces_.size() ? surfaces_[level].get() : nullptr;
}

GlCubeTexture::GlCubeTexture(GlDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                             Pool pool)
    : GlResource(device, static_cast<BaseTexture*>(this)) {
    levels_ = SetUpTextureObject(device, &glTexture_, GL_TEXTURE_CUBE_MAP, edge, edge, 1, levels, usage,
                                 format, pool);
    // Surfaces are stored face by face, with all levels of one face together. With 5 levels, face
    // 2 level 3 sits at index 2*5+3 = 13, as GetCubeMapSurface computes.
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < levels_; ++level) {
            SurfaceDesc desc{format, kRtypeSurface, usage, pool, MipSize(edge, level), MipSize(edge, level)};
            surfaces_.push_back(std::make_unique<GlSurface>(
                device, &glTexture_, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, desc));
        }
    }
}

GlCubeTexture::~GlCubeTexture() {
    surfaces_.clear();
    DeleteTextureObject(device_, &glTexture_);
}

Result GlCubeTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
    // Every face has the same size at a given level, so the description of face 0, positive X,
    // stands for all six.
    if (level >= levels_ || !desc) return Result::InvalidCall;
    *desc = surfaces_[level]->GetDesc();
    return Result::Ok;
}

Surface* GlCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level) {
    return (face < 6 && level < levels_) ? surfaces_[face * levels_ + level].get() : nullptr;
}

GlVolumeTexture::GlVolumeTexture(GlDevice* device, const VolumeDesc& desc, uint32_t levels)
    : GlResource(device, static_cast<BaseTexture*>(this)), desc_(desc) {
    // Volume textures have no per-level surfaces. GetLevelDesc derives each level's size from the
    // base description instead.
    SetUpTextureObject(device, &glTexture_, GL_TEXTURE_3D, desc.width, desc.height, desc.depth, levels,
                       desc.usage, desc.format, desc.pool);
}

GlVolumeTexture::~GlVolumeTexture() {
    DeleteTextureObject(device_, &glTexture_);
}

Result GlVolumeTexture::GetLevelDesc(uint32_t level, VolumeDesc* desc) const {
    // The level count checked is the one SetUpTextureObject reported, so an automatically
    // mipmapped volume answers only for level 0.
    if (level >= glTexture_.levels || !desc) return Result::InvalidCall;
    *desc = desc_;
    desc->width = MipSize(desc_.width, level);
    desc->height = MipSize(desc_.height, level);
    desc->depth = MipSize(desc_.depth, level);
    return Result::Ok;
}

// Tries each of the three texture wrappers in turn and returns nullptr for any other kind of
// texture.
GlTextureObject* GlTextureOf(BaseTexture* texture) {
    if (auto* t = dynamic_cast<GlTexture*>(texture)) return t->Object();
    if (auto* c = dynamic_cast<GlCubeTexture*>(texture)) return c->Object();
    if (auto* v = dynamic_cast<GlVolumeTexture*>(texture)) return v->Object();
    return nullptr;
}

// The memory copy starts zeroed and is uploaded once, so OpenGL and memory agree from the start.
// If OpenGL fails, the id is left at 0: locks still work on memory, and Unlock skips the upload.
GlBuffer::GlBuffer(GLenum target, uint32_t length, uint32_t usage) : target_(target), bytes_(length, 0) {
    ClearGlErrors();
    glGenBuffers(1, &id_);
    glBindBuffer(target_, id_);
    glBufferData(target_, length, bytes_.data(), (usage & kUsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(target_, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &id_);
        id_ = 0;
    }
}

GlBuffer::~GlBuffer() {
    if (id_) glDeleteBuffers(1, &id_);
}

// Drops the id without deleting it, so the destructor makes no OpenGL call.
void GlBuffer::ReleaseGl() {
    id_ = 0;
}

Result GlBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data || offset > bytes_.size()) return Result::InvalidCall;
    // A size of 0 locks from offset to the end. offset equal to the length is allowed and gives an
    // empty lock.
    if (size == 0) size = static_cast<uint32_t>(bytes_.size()) - offset;
    if (size > bytes_.size() - offset) return Result::InvalidCall;
    *data = bytes_.data() + offset;
    if (!(flags & kLockReadOnly)) {
        // An empty range, begin equal to end, is replaced; otherwise the ranges are joined. Locks
        // on bytes 16..32 and then 64..80 leave 16..80 dirty, so one upload covers both, along
        // with the untouched bytes between them.
        if (dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
        if (flags & kLockDiscard) discard_ = true;
    }
    // Locks nest, and only the unlock that balances the first lock uploads.
    ++lockCount_;
    return Result::Ok;
}

Result GlBuffer::Unlock() {
    if (lockCount_ == 0) return Result::InvalidCall;
    if (--lockCount_ > 0) return Result::Ok;
    if (id_ && dirtyEnd_ > dirtyBegin_) {
        glBindBuffer(target_, id_);
        if (discard_) {
            // A fresh store, so a draw still reading the old contents is never waited for; the
            // rest of a discarded buffer is undefined, so only what was written goes up.
            glBufferData(target_, static_cast<GLsizeiptr>(bytes_.size()), nullptr, GL_DYNAMIC_DRAW);
        }
        // Uploads run from the memory copy, so the data reaching OpenGL is whatever the caller
        // left there at unlock time, not at lock time.
        glBufferSubData(target_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, bytes_.data() + dirtyBegin_);
        glBindBuffer(target_, 0);
    }
    // The dirty range and the discard flag are reset even when nothing was uploaded, so the next
    // lock starts fresh.
    dirtyBegin_ = dirtyEnd_ = 0;
    discard_ = false;
    return Result::Ok;
}

GlVertexBuffer::GlVertexBuffer(GlDevice* device, uint32_t length, uint32_t usage, Pool pool)
    : GlResource(device, static_cast<VertexBuffer*>(this)),
      desc_{length, usage, pool},
      buffer_(GL_ARRAY_BUFFER, length, usage) {}

GlVertexBuffer::~GlVertexBuffer() {
    // Without a device, the buffer id is dropped instead of deleted.
    if (!device_) buffer_.ReleaseGl();
}

Result GlVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    return device_ ? buffer_.Lock(offset, size, data, flags) : Result::InvalidCall;
}

Result GlVertexBuffer::Unlock() {
    // Without a device, the id is dropped before unlocking, so the unlock still balances the lock
    // count but uploads nothing.
    if (!device_) buffer_.ReleaseGl();
    return buffer_.Unlock();
}

GlIndexBuffer::GlIndexBuffer(GlDevice* device, uint32_t length, uint32_t usage, Format format, Pool pool)
    : GlResource(device, static_cast<IndexBuffer*>(this)),
      desc_{length, format, usage, pool},
      buffer_(GL_ELEMENT_ARRAY_BUFFER, length, usage) {
    // The buffer is cut into blocks of kRangeBlock indices, rounded up to whole blocks. The lowest
    // and highest index of each block are cached so draws can find their vertex range without
    // reading every index. Zero suits the buffer's zeroed start.
    uint32_t blocks = (IndexCount() + kRangeBlock - 1) / kRangeBlock;
    blockLowest_.assign(blocks, 0);
    blockHighest_.assign(blocks, 0);
}

GlIndexBuffer::~GlIndexBuffer() {
    if (!device_) buffer_.ReleaseGl();
}

Result GlIndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!device_) return Result::InvalidCall;
    Result r = buffer_.Lock(offset, size, data, flags);
    if (r != Result::Ok) return r;
    if (!(flags & kLockReadOnly)) {
        // This range is kept apart from GlBuffer's dirty range, which GlBuffer clears when it
        // uploads. A size of 0 marks up to the end of the buffer.
        uint32_t end = size == 0 ? static_cast<uint32_t>(buffer_.Bytes().size()) : offset + size;
        if (writtenBegin_ == writtenEnd_) {
            writtenBegin_ = offset;
            writtenEnd_ = end;
        } else {
            writtenBegin_ = std::min(writtenBegin_, offset);
            writtenEnd_ = std::max(writtenEnd_, end);
        }
    }
    ++locks_;
    return Result::Ok;
}

Result GlIndexBuffer::Unlock() {
    if (!device_) buffer_.ReleaseGl();
    Result r = buffer_.Unlock();
    // A failed inner unlock is passed on unchanged. Only the last balancing unlock recomputes the
    // block summaries, and only over the bytes that were written.
    if (r != Result::Ok || locks_ == 0 || --locks_ > 0) return r;
    if (writtenEnd_ > writtenBegin_) UpdateBlocks(writtenBegin_, writtenEnd_);
    writtenBegin_ = writtenEnd_ = 0;
    return r;
}

uint32_t GlIndexBuffer::IndexAt(uint32_t i) const {
    // memcpy reads an index whose address may not be aligned. Every format other than kFmtIndex32
    // is read as 16-bit.
    const uint8_t* at = buffer_.Bytes().data() + static_cast<size_t>(i) * IndexSize();
    if (desc_.format == kFmtIndex32) {
        uint32_t index;
        std::memcpy(&index, at, 4);
        return index;
    }
    uint16_t index;
    std::memcpy(&index, at, 2);
    return index;
}

void GlIndexBuffer::UpdateBlocks(uint32_t begin, uint32_t end) {
    uint32_t count = IndexCount();
    // Turns the byte range into blocks. The end block is one past the block holding index
    // end/IndexSize, clamped to the block count. Example with kRangeBlock 256 and 16-bit indices:
    // bytes 600..1200 are indices 300..600, so blocks 1 and 2 are rescanned.
    uint32_t firstBlock = begin / IndexSize() / kRangeBlock;
    uint32_t endBlock = std::min<uint32_t>((end / IndexSize() + kRangeBlock) / kRangeBlock,
                                           static_cast<uint32_t>(blockLowest_.size()));
    for (uint32_t block = firstBlock; block < endBlock; ++block) {
        uint32_t lowest = 0xFFFFFFFFu;
        uint32_t highest = 0;
        // The last block may hold fewer than kRangeBlock indices.
        uint32_t last = std::min(count, (block + 1) * kRangeBlock);
        for (uint32_t i = block * kRangeBlock; i < last; ++i) {
            uint32_t index = IndexAt(i);
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        blockLowest_[block] = lowest;
        blockHighest_[block] = highest;
    }
}

bool GlIndexBuffer::IndexRange(uint32_t first, uint32_t count, uint32_t* lowest, uint32_t* highest) const {
    // The sum is taken in 64 bits so a large first plus count cannot wrap past the check. An empty
    // or overreaching range returns false and leaves the outputs untouched.
    if (count == 0 || static_cast<uint64_t>(first) + count > IndexCount()) return false;
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0;
    auto scan = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            uint32_t index = IndexAt(i);
            low = std::min(low, index);
            high = std::max(high, index);
        }
    };
    uint32_t end = first + count;
    // The range is split into a partly covered head, whole blocks and a partly covered tail. Only
    // the whole blocks use the cache. Example with kRangeBlock 256: first 100, count 700 reads
    // 100..256, then blocks 1 and 2, then 768..800.
    uint32_t wholeBegin = (first + kRangeBlock - 1) / kRangeBlock * kRangeBlock;
    uint32_t wholeEnd = end / kRangeBlock * kRangeBlock;
    if (locks_ > 0) {
        // While locked, OpenGL still holds what the blocks describe and the caller may be writing
        // something else: the draw answers for both.
        for (uint32_t block = first / kRangeBlock; block <= (end - 1) / kRangeBlock; ++block) {
            low = std::min(low, blockLowest_[block]);
            high = std::max(high, blockHighest_[block]);
        }
        scan(first, end);
    } else if (wholeBegin >= wholeEnd) {
        scan(first, end);
    } else {
        scan(first, wholeBegin);
        for (uint32_t block = wholeBegin / kRangeBlock; block < wholeEnd / kRangeBlock; ++block) {
            low = std::min(low, blockLowest_[block]);
            high = std::max(high, blockHighest_[block]);
        }
        scan(wholeEnd, end);
    }
    *lowest = low;
    *highest = high;
    return true;
}

GlDeclaration::GlDeclaration(GlDevice* device, std::vector<VertexElement> elements)
    : GlResource(device, static_cast<VertexDeclaration*>(this)), elements_(std::move(elements)) {}

// Returns the first element that matches both usage and usage index, or nullptr if none does.
const VertexElement* GlDeclaration::Find(uint8_t usage, uint8_t usageIndex) const {
    for (const VertexElement& e : elements_) {
        if (e.usage == usage && e.usageIndex == usageIndex) return &e;
    }
    return nullptr;
}

// A stage that fails to compile keeps the driver's log and ends with id 0. The log length is at
// least 1, so the buffer is never empty.
GlShaderStage::GlShaderStage(GLenum stage, const ShaderCode& code) : code_(code) {
    id_ = glCreateShader(stage);
    const char* text = code_.glsl.c_str();
    glShaderSource(id_, 1, &text, nullptr);
    glCompileShader(id_);
    GLint ok = 0;
    glGetShaderiv(id_, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(id_, GL_INFO_LOG_LENGTH, &length);
        log_.assign(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(id_, length, nullptr, log_.data());
        glDeleteShader(id_);
        id_ = 0;
    }
}

GlShaderStage::~GlShaderStage() {
    if (id_) glDeleteShader(id_);
}

GlVertexShader::GlVertexShader(GlDevice* device, const ShaderCode& code)
    : GlResource(device, static_cast<VertexShader*>(this)), stage_(GL_VERTEX_SHADER, code) {}

GlVertexShader::~GlVertexShader() {
    // With a device, the stage is handed to the device to let go of. Without one, it is released
    // and no OpenGL call is made.
    if (device_) {
        device_->ForgetShaderStage(&stage_);
    } else {
        stage_.ReleaseGl();
    }
}

GlPixelShader::GlPixelShader(GlDevice* device, const ShaderCode& code)
    : GlResource(device, static_cast<PixelShader*>(this)), stage_(GL_FRAGMENT_SHADER, code) {}

GlPixelShader::~GlPixelShader() {
    if (device_) {
        device_->ForgetShaderStage(&stage_);
    } else {
        stage_.ReleaseGl();
    }
}

// The query counts the samples that pass between a begin and an end.
GlQuery::GlQuery(GlDevice* device) : GlResource(device, static_cast<Query*>(this)) {
    glGenQueries(1, &id_);
}

GlQuery::~GlQuery() {
    if (!device_) return;
    // A query still running is ended before it is deleted.
    if (begun_) glEndQuery(GL_SAMPLES_PASSED);
    glDeleteQueries(1, &id_);
}

Result GlQuery::Issue(uint32_t flags) {
    if (!device_) return Result::InvalidCall;
    if (flags & kIssueBegin) {
        // Issuing a begin while already begun ends the earlier count first. OpenGL does not allow
        // a second begin on a target that is already active.
        if (begun_) glEndQuery(GL_SAMPLES_PASSED);
        glBeginQuery(GL_SAMPLES_PASSED, id_);
        begun_ = true;
        ended_ = false;
    }
    if (flags & kIssueEnd) {
        // An end with no begin is rejected and changes no state.
        if (!begun_) return Result::InvalidCall;
        glEndQuery(GL_SAMPLES_PASSED);
        begun_ = false;
        ended_ = true;
    }
    return Result::Ok;
}

Result GlQuery::GetData(void* data, uint32_t size, uint32_t flags) {
    // Results are only read after a completed end.
    if (!device_ || !ended_) return Result::InvalidCall;
    GLuint available = 0;
    glGetQueryObjectuiv(id_, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
        // While the result is not ready, False is returned. The optional flush sends queued
        // commands, so repeated polling can finish.
        if (flags & kGetDataFlush) glFlush();
        return Result::False;
    }
    GLuint pixels = 0;
    glGetQueryObjectuiv(id_, GL_QUERY_RESULT, &pixels);
    // The sample count is copied only when the caller gives at least 4 bytes. A null data pointer
    // just polls for readiness.
    if (data && size >= 4) std::memcpy(data, &pixels, 4);
    return Result::Ok;
}

}  // namespace plat::gpu

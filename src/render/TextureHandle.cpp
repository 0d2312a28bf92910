/*
 * Implements the device-side texture storage and the handle and part objects over it.
 * TextureStorage records size, format, usage and pool, makes the device texture on Create, and
 * builds cube faces or volume slices up front. Those parts and the handles reach the device
 * texture through kind-checked accessors that return null for the wrong kind, so every lock or
 * upload first checks for null. Each handle raises the storage's handleCount. A destroyed handle
 * is passed to the owning video when there is one; otherwise it counts down and deletes the
 * storage at zero.
 */
#include "render/TextureHandle.h"

#include "core/Log.h"
#include "platform/gpu/PixelFormats.h"
#include "render/D3D9Video.h"

namespace gpu = plat::gpu;

namespace {

// Clamps negative sizes to 0 before they reach the device calls, which take unsigned values; for
// example, -3 gives 0.
uint32_t Positive(int32_t v) {
    return v > 0 ? static_cast<uint32_t>(v) : 0u;
}

// kind indexes both tables, so it must be 0 to 2; Create passes 0 for any other kind.
void LogCreation(uint32_t kind, bool made) {
    static const char* const kMade[] = {"D3D9Video: Texture created", "D3D9Video: Cube texture created",
                                        "D3D9Video: Volume texture created"};
    static const char* const kFailed[] = {"D3D9Video: Failed creating texture",
                                          "D3D9Video: Failed creating cube texture",
                                          "D3D9Video: Failed creating volume texture"};
    if (made) {
        ConsoleHub::Info(EngineLog(), "%s", kMade[kind]);
    } else {
        ConsoleHub::Error(EngineLog(), "%s", kFailed[kind]);
    }
}

}  // namespace

float CubeFace::GetImageWidth() const {
    return static_cast<float>(storage_->imageWidth);
}

// A cube face is square, and Create takes the edge length from imageWidth, so the height repeats
// it.
float CubeFace::GetImageHeight() const {
    return static_cast<float>(storage_->imageWidth);
}

uint32_t CubeFace::GetFormat() const {
    return PixelFormatOf(storage_->DeviceFormat());
}

// Null while the storage holds no cube device texture: not yet created, released or detached.
gpu::Surface* CubeFace::Surface(uint32_t level) const {
    gpu::CubeTexture* cube = storage_->DeviceCubeTexture();
    return cube != nullptr ? cube->GetCubeMapSurface(face_, level) : nullptr;
}

TextureBits CubeFace::Lock(const gpu::Rect& rect, uint32_t level) {
    gpu::CubeTexture* cube = storage_->DeviceCubeTexture();
    // On a missing texture or a failed lock the result is {nullptr, 0}, which callers must check
    // before writing.
    gpu::LockedRect locked{0, nullptr};
    if (cube == nullptr || !gpu::Succeeded(cube->LockRect(face_, level, &locked, &rect, 0)))
        return {nullptr, 0};
    return {locked.bits, locked.pitch};
}

void CubeFace::Unlock(uint32_t level) {
    if (gpu::CubeTexture* cube = storage_->DeviceCubeTexture()) cube->UnlockRect(face_, level);
}

float VolumeSlice::GetImageWidth() const {
    return static_cast<float>(storage_->imageWidth);
}

float VolumeSlice::GetImageHeight() const {
    return static_cast<float>(storage_->imageHeight);
}

uint32_t VolumeSlice::GetFormat() const {
    return PixelFormatOf(storage_->DeviceFormat());
}

TextureStorage::TextureStorage(D3D9Video* owner, uint32_t kind, plat::gpu::Format format, uint32_t usage,
                               plat::gpu::Pool pool, int32_t imageWidth, int32_t imageHeight,
                               int32_t textureWidth, int32_t textureHeight, int32_t depth, int32_t levels)
    : imageWidth(imageWidth),
      imageHeight(imageHeight),
      textureWidth(textureWidth),
      textureHeight(textureHeight),
      depth(depth),
      levels(levels),
      kind_(kind),
      format_(format),
      usage_(usage),
      pool_(pool),
      owner_(owner) {
    // Parts are made here, not in Create, so Part returns them even while the device texture is
    // null. A volume gets one slice per depth slice, and none when depth is 0 or less.
    if (kind_ == kTextureCube) {
        for (uint32_t face = 0; face < 6; ++face) parts_.push_back(std::make_unique<CubeFace>(this, face));
    } else if (kind_ == kTextureVolume) {
        for (uint32_t slice = 0; slice < Positive(depth); ++slice)
            parts_.push_back(std::make_unique<VolumeSlice>(this, slice));
    }
}

TextureStorage::~TextureStorage() {
    if (owner_ != nullptr) owner_->RemoveStorage(this);
}

void TextureStorage::Create() {
    // Resetting first means a repeated Create replaces the old texture. A refused or skipped
    // creation (negative levels, non-positive sizes) leaves the texture null.
    gpu::Device* device = owner_ != nullptr ? owner_->ActiveDevice() : nullptr;
    texture_.reset();
    if (device != nullptr && levels >= 0) {
        switch (kind_) {
            case kTexture2D:
                if (textureWidth > 0 && textureHeight > 0)
                    texture_ = device->CreateTexture(Positive(textureWidth), Positive(textureHeight),
                                                     Positive(levels), usage_, format_, pool_);
                break;
            case kTextureCube:
                if (imageWidth > 0)
                    texture_ = device->CreateCubeTexture(Positive(imageWidth), Positive(levels), usage_,
                                                         format_, pool_);
                break;
            case kTextureVolume:
                if (imageWidth > 0 && imageHeight > 0 && depth > 0)
                    texture_ = device->CreateVolumeTexture(Positive(imageWidth), Positive(imageHeight),
                                                           Positive(depth), Positive(levels), usage_, format_,
                                                           pool_);
                break;
            default:
                break;
        }
    }
    // Kinds above 2 log under the 2D messages, and a skipped creation logs as a failure.
    LogCreation(kind_ <= kTextureVolume ? kind_ : 0, texture_ != nullptr);
}

// The static_cast holds only because kind_ chose which creator filled texture_. The kind check
// keeps a cube or volume storage from being read as a 2D texture.
gpu::Texture* TextureStorage::DeviceTexture() const {
    return kind_ == kTexture2D ? static_cast<gpu::Texture*>(texture_.get()) : nullptr;
}

gpu::CubeTexture* TextureStorage::DeviceCubeTexture() const {
    return kind_ == kTextureCube ? static_cast<gpu::CubeTexture*>(texture_.get()) : nullptr;
}

gpu::VolumeTexture* TextureStorage::DeviceVolumeTexture() const {
    return kind_ == kTextureVolume ? static_cast<gpu::VolumeTexture*>(texture_.get()) : nullptr;
}

// The public constructor always makes a 2D-kind handle; the cube and volume handles use the
// protected one with their own kind.
TextureHandle::TextureHandle(TextureStorage* storage) : TextureHandle(storage, kTexture2D) {}

TextureHandle::TextureHandle(TextureStorage* storage, uint32_t kind) : Texture(kind), storage_(storage) {
    // Every handle, clones included, adds one; storage must be non-null here and in the
    // destructor.
    ++storage_->handleCount;
}

TextureHandle::~TextureHandle() {
    // While a video owns the storage, the owner's ReleaseTextureHandle is called and the count is
    // not touched here. Only a detached storage is counted down here: with two handles, the first
    // leaves 1 and the second deletes the storage.
    if (D3D9Video* owner = storage_->Owner()) {
        owner->ReleaseTextureHandle(this);
    } else if (--storage_->handleCount == 0) {
        delete storage_;
    }
}

TextureBits TextureHandle::Lock(const plat::gpu::Rect& rect, uint32_t level) {
    plat::gpu::Texture* texture = storage_->DeviceTexture();
    gpu::LockedRect locked{0, nullptr};
    if (texture == nullptr || !gpu::Succeeded(texture->LockRect(level, &locked, &rect, 0)))
        return {nullptr, 0};
    return {locked.bits, locked.pitch};
}

void TextureHandle::Unlock(uint32_t level) {
    if (plat::gpu::Texture* texture = storage_->DeviceTexture()) texture->UnlockRect(level);
}

void TextureHandle::Upload(const plat::gpu::Rect& rect, uint32_t level, const TextureSource& source,
                           uint32_t sourceFormat) {
    plat::gpu::Texture* texture = storage_->DeviceTexture();
    gpu::Surface* surface = texture != nullptr ? texture->GetSurfaceLevel(level) : nullptr;
    // Without a 2D device texture or source bits the upload does nothing.
    if (surface == nullptr || source.bits == nullptr) return;
    // The engine source format goes through DeviceFormatOf, so a value outside 0 to 10 becomes
    // kFmtUnknown. Triangle filtering scales the block when the rectangle and the level differ in
    // size.
    gpu::LoadSurfaceFromMemory(surface, nullptr, source.bits, DeviceFormatOf(sourceFormat),
                               static_cast<uint32_t>(source.pitch), &rect, gpu::kLoadFilterTriangle, 0);
}

Texture* TextureHandle::Clone() {
    return new TextureHandle(storage_);
}

// Each subclass overrides Clone so the new handle keeps its cube or volume kind; the base Clone
// would make a 2D handle.
Texture* CubeTextureHandle::Clone() {
    return new CubeTextureHandle(storage_);
}

Texture* VolumeTextureHandle::Clone() {
    return new VolumeTextureHandle(storage_);
}

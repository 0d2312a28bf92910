// Textures made by the video device: a storage holds the device texture (2D, cube or volume), and
// handles over it are what users get. Several handles share one storage (the texture cache hands
// out one per request); each keeps its own sampler settings, and the storage goes with its last
// handle. A cube storage owns one face object per face and a volume storage one slice object per
// depth slice: render targets that name part of the texture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuDevice.h"
#include "render/Texture.h"

class D3D9Video;
class TextureStorage;

// One face of a cube texture (kind 3): a render target, and a lockable level of that face.
class CubeFace : public Texture {
public:
    CubeFace(TextureStorage* storage, uint32_t face)
        : Texture(kTextureCubeFace), storage_(storage), face_(face) {}
    float GetImageWidth() const override;
    float GetImageHeight() const override;
    uint32_t GetFormat() const override;
    TextureBits Lock(const plat::gpu::Rect& rect, uint32_t level) override;
    void Unlock(uint32_t level) override;
    // The face's surface at a level, or null.
    plat::gpu::Surface* Surface(uint32_t level) const;
    TextureStorage* Storage() const { return storage_; }
    uint32_t Face() const { return face_; }

private:
    TextureStorage* storage_;
    uint32_t face_;
};

// One depth slice of a volume texture (kind 4).
class VolumeSlice : public Texture {
public:
    VolumeSlice(TextureStorage* storage, uint32_t slice)
        : Texture(kTextureVolumeSlice), storage_(storage), slice_(slice) {}
    float GetImageWidth() const override;
    float GetImageHeight() const override;
    uint32_t GetFormat() const override;
    TextureStorage* Storage() const { return storage_; }
    uint32_t Slice() const { return slice_; }

private:
    TextureStorage* storage_;
    uint32_t slice_;
};

// The device side of a texture, in the device's list of storages.
class TextureStorage {
public:
    // kind: kTexture2D, kTextureCube or kTextureVolume. Cube: textureWidth is the edge length.
    // Volume: imageWidth, imageHeight and depth.
    TextureStorage(D3D9Video* owner, uint32_t kind, plat::gpu::Format format, uint32_t usage,
                   plat::gpu::Pool pool, int32_t imageWidth, int32_t imageHeight, int32_t textureWidth,
                   int32_t textureHeight, int32_t depth, int32_t levels);
    // Leaves the device's list and releases the device texture.
    ~TextureStorage();
    TextureStorage(const TextureStorage&) = delete;
    TextureStorage& operator=(const TextureStorage&) = delete;

    // Makes the device texture (logging the outcome); it stays null when the device refuses.
    void Create();
    // Device lost and reset (video-memory storages only): the texture goes and comes back empty.
    void Release() { texture_.reset(); }
    // The device is going: the texture is released and the storage belongs to its handles alone.
    void Detach() {
        texture_.reset();
        owner_ = nullptr;
    }

    uint32_t Kind() const { return kind_; }
    plat::gpu::BaseTexture* BaseTexture() const { return texture_.get(); }
    // The device texture of a 2D storage; null for the other kinds or when there is none.
    plat::gpu::Texture* DeviceTexture() const;
    plat::gpu::CubeTexture* DeviceCubeTexture() const;
    plat::gpu::VolumeTexture* DeviceVolumeTexture() const;
    plat::gpu::Format DeviceFormat() const { return format_; }
    D3D9Video* Owner() const { return owner_; }
    uint32_t Usage() const { return usage_; }
    plat::gpu::Pool Pool() const { return pool_; }
    // Cube face i (0 to 5) or volume slice i; null outside the range or for other kinds.
    Texture* Part(uint32_t i) const { return i < parts_.size() ? parts_[i].get() : nullptr; }

    uint32_t handleCount = 0;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t textureWidth;
    int32_t textureHeight;
    int32_t depth;
    int32_t levels;

private:
    uint32_t kind_;
    plat::gpu::Format format_;
    uint32_t usage_;
    plat::gpu::Pool pool_;
    std::unique_ptr<plat::gpu::BaseTexture> texture_;
    D3D9Video* owner_;
    std::vector<std::unique_ptr<Texture>> parts_;
};

// A 2D texture handle; the cube and volume handles below change what differs.
class TextureHandle : public Texture {
public:
    // A handle with the default sampler settings; the storage counts it.
    explicit TextureHandle(TextureStorage* storage);
    // Leaves the texture cache; the storage's last handle deletes it.
    ~TextureHandle() override;

    float GetWidth() const override { return static_cast<float>(storage_->textureWidth); }
    float GetHeight() const override { return static_cast<float>(storage_->textureHeight); }
    float GetImageWidth() const override { return static_cast<float>(storage_->imageWidth); }
    float GetImageHeight() const override { return static_cast<float>(storage_->imageHeight); }
    void SetAddressU(uint32_t mode) override { addressU = mode; }
    void SetAddressV(uint32_t mode) override { addressV = mode; }
    void SetAddressW(uint32_t mode) override { addressW = mode; }
    // On above 0 gives linear mip filtering, else none.
    void SetMipFilter(uint8_t on) override {
        mipFilter = on > 0 ? plat::gpu::kFilterLinear : plat::gpu::kFilterNone;
    }
    // Stores the bias less 1.5.
    void SetLodBias(float bias) override { lodBias = bias - 1.5f; }
    uint32_t GetFormat() const override { return PixelFormatOf(storage_->DeviceFormat()); }
    TextureBits Lock(const plat::gpu::Rect& rect, uint32_t level) override;
    void Unlock(uint32_t level) override;
    void Upload(const plat::gpu::Rect& rect, uint32_t level, const TextureSource& source,
                uint32_t sourceFormat) override;
    // A new handle of the same kind on the same storage, with the default sampler settings.
    Texture* Clone() override;

    TextureStorage* Storage() const { return storage_; }

    // Sampler settings applied when the texture is bound.
    uint32_t addressU = plat::gpu::kAddressWrap;
    uint32_t addressV = plat::gpu::kAddressWrap;
    uint32_t addressW = plat::gpu::kAddressWrap;
    uint32_t minFilter = plat::gpu::kFilterLinear;
    uint32_t magFilter = plat::gpu::kFilterLinear;
    uint32_t mipFilter = plat::gpu::kFilterLinear;
    float lodBias = 0.0f;
    uint32_t maxAnisotropy = 1;

protected:
    TextureHandle(TextureStorage* storage, uint32_t kind);

    TextureStorage* storage_;
};

// A cube texture: no texture size, an image size of {edge, edge}; its faces are reached through
// GetFace and are what can be locked or drawn into.
class CubeTextureHandle : public TextureHandle {
public:
    explicit CubeTextureHandle(TextureStorage* storage) : TextureHandle(storage, kTextureCube) {}
    float GetWidth() const override { return 0.0f; }
    float GetHeight() const override { return 0.0f; }
    float GetImageWidth() const override { return 0.0f; }
    float GetImageHeight() const override { return 0.0f; }
    TextureSize GetImageSize() const override {
        return {static_cast<float>(storage_->imageWidth), static_cast<float>(storage_->imageWidth)};
    }
    TextureBits Lock(const plat::gpu::Rect&, uint32_t) override { return {nullptr, 0}; }
    void Unlock(uint32_t) override {}
    void Upload(const plat::gpu::Rect&, uint32_t, const TextureSource&, uint32_t) override {}
    Texture* Clone() override;
    // Face i (0 to 5: +X, −X, +Y, −Y, +Z, −Z); null outside that range.
    Texture* GetFace(uint32_t i) const { return i < 6 ? storage_->Part(i) : nullptr; }
};

// A volume texture: image width and height, no texture size; slices through GetSlice.
class VolumeTextureHandle : public TextureHandle {
public:
    explicit VolumeTextureHandle(TextureStorage* storage) : TextureHandle(storage, kTextureVolume) {}
    float GetWidth() const override { return 0.0f; }
    float GetHeight() const override { return 0.0f; }
    TextureBits Lock(const plat::gpu::Rect&, uint32_t) override { return {nullptr, 0}; }
    void Unlock(uint32_t) override {}
    void Upload(const plat::gpu::Rect&, uint32_t, const TextureSource&, uint32_t) override {}
    Texture* Clone() override;
    int32_t GetDepth() const { return storage_->depth; }
    Texture* GetSlice(uint32_t i) const { return storage_->Part(i); }
};

// Textures made by the video device: a storage holds the device texture, and handles over it are
// what users get. Several handles share one storage (the texture cache hands out one per
// request); each keeps its own sampler settings, and the storage goes with its last handle.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuDevice.h"
#include "render/Texture.h"

class D3D9Video;

// The device side of a 2D texture, in the device's list of storages.
class TextureStorage {
public:
    TextureStorage(D3D9Video* owner, plat::gpu::Format format, uint32_t usage, plat::gpu::Pool pool,
                   int32_t imageWidth, int32_t imageHeight, int32_t textureWidth, int32_t textureHeight,
                   int32_t levels);
    // Leaves the device's list and releases the device texture.
    ~TextureStorage();
    TextureStorage(const TextureStorage&) = delete;
    TextureStorage& operator=(const TextureStorage&) = delete;

    // Makes the device texture (logging the outcome); it stays null when the device refuses.
    void Create();
    // Device lost and reset (video-memory storages only): the texture goes and comes back empty.
    void Release() { texture_.reset(); }

    plat::gpu::Texture* DeviceTexture() const { return texture_.get(); }
    plat::gpu::Format DeviceFormat() const { return format_; }
    D3D9Video* Owner() const { return owner_; }
    uint32_t Usage() const { return usage_; }
    plat::gpu::Pool Pool() const { return pool_; }

    uint32_t handleCount = 0;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t textureWidth;
    int32_t textureHeight;
    int32_t levels;

private:
    plat::gpu::Format format_;
    uint32_t usage_;
    plat::gpu::Pool pool_;
    std::unique_ptr<plat::gpu::Texture> texture_;
    D3D9Video* owner_;
};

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
    // A new handle on the same storage, with the default sampler settings.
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

private:
    TextureStorage* storage_;
};

// The engine's textures: an interface with sizes, sampler settings, level locking and upload, and
// a way to get another reference to the same picture. The engine numbers its own pixel formats 0
// to 10; the video device maps them to device formats, trying substitutes when the device lacks
// one. Texture handles over device storage are in TextureHandle.h.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gpu/GpuTypes.h"

// The engine's pixel formats.
enum PixelFormat : uint32_t {
    kPixelA8R8G8B8 = 0,
    kPixelX8R8G8B8 = 1,
    kPixelR8G8B8 = 2,
    kPixelA8 = 3,
    kPixelDxt1 = 4,
    kPixelDxt3 = 5,
    kPixelDxt5 = 6,
    kPixelR32F = 7,
    kPixelD32 = 8,
    kPixelD24S8 = 9,
    kPixelD16 = 10,
    kPixelUnknown = 11,
};

// The device format of an engine format; 0 for a value outside 0 to 10.
plat::gpu::Format DeviceFormatOf(uint32_t pixelFormat);
// The engine format of a device format; kPixelUnknown for one the engine does not name.
uint32_t PixelFormatOf(plat::gpu::Format format);
// The device formats tried, in order, when a texture of this engine format is made.
std::span<const plat::gpu::Format> TextureFormatCandidates(uint32_t pixelFormat);

enum TextureKind : uint32_t {
    kTexture2D = 0,
    kTextureCube = 1,
    kTextureVolume = 2,
    kTextureCubeFace = 3,  // a render target naming one face of a cube texture
    kTextureVolumeSlice = 4,
};

// What CreateTexture makes. Cube: imageWidth is the edge length. Volume: image width and height,
// textureWidth the depth.
struct TextureDesc {
    uint32_t format;  // PixelFormat
    uint32_t kind;    // kTexture2D, kTextureCube or kTextureVolume
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t textureWidth;
    uint32_t textureHeight;
    uint32_t levels;
    uint8_t dynamic;
    uint8_t renderTarget;
    uint8_t autoMipmaps;
};

// A locked level: its memory and the bytes of one row (of 4 × 4 blocks for compressed formats).
struct TextureBits {
    void* bits;
    int32_t pitch;
};

// A block of pixels to upload.
struct TextureSource {
    const void* bits;
    int32_t pitch;
};

struct TextureSize {
    float width;
    float height;
};

class Texture {
public:
    explicit Texture(uint32_t kind) : kind(kind) {}
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The texture to bind now (an animated texture's current frame).
    virtual Texture* Current() { return this; }
    virtual float GetWidth() const { return 0.0f; }
    virtual float GetHeight() const { return 0.0f; }
    virtual TextureSize GetSize() const { return {GetWidth(), GetHeight()}; }
    virtual float GetImageWidth() const { return 0.0f; }
    virtual float GetImageHeight() const { return 0.0f; }
    virtual TextureSize GetImageSize() const { return {GetImageWidth(), GetImageHeight()}; }
    // Sampler settings the device applies when binding: address modes are device numbers.
    virtual void SetAddressU(uint32_t mode) {}
    virtual void SetAddressV(uint32_t mode) {}
    virtual void SetAddressW(uint32_t mode) {}
    virtual void SetMipFilter(uint8_t on) {}
    virtual void SetLodBias(float bias) {}
    virtual uint32_t GetFormat() const = 0;
    virtual TextureBits Lock(const plat::gpu::Rect& rect, uint32_t level) { return {nullptr, 0}; }
    virtual void Unlock(uint32_t level) {}
    // Fills the whole level from the rectangle of a pixel block in sourceFormat (scaled when the
    // sizes differ).
    virtual void Upload(const plat::gpu::Rect& rect, uint32_t level, const TextureSource& source,
                        uint32_t sourceFormat) {}
    // Another reference to the same picture; the caller deletes it (unless it is this object).
    virtual Texture* Clone() { return this; }

    uint32_t kind;
};

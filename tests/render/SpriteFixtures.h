// Test support for the bitmap fonts and the sprite renderer: a texture kept in memory with its
// own texture and image sizes, a video device that makes such textures (so font rasterising can
// be checked without a GPU), and a font whose glyph rectangles the test sets by hand.
#pragma once

#include <cstring>
#include <vector>

#include "render/Font.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace zvtest {

class MemoryTexture : public Texture {
public:
    explicit MemoryTexture(const TextureDesc& desc) : Texture(kTexture2D), desc(desc) {}
    float GetWidth() const override { return static_cast<float>(desc.textureWidth); }
    float GetHeight() const override { return static_cast<float>(desc.textureHeight); }
    float GetImageWidth() const override { return static_cast<float>(desc.imageWidth); }
    float GetImageHeight() const override { return static_cast<float>(desc.imageHeight); }
    uint32_t GetFormat() const override { return desc.format; }
    void Upload(const plat::gpu::Rect& rect, uint32_t level, const TextureSource& source,
                uint32_t sourceFormat) override {
        uploads++;
        if (sourceFormat != kPixelA8R8G8B8) return;
        const int w = rect.right - rect.left;
        const int h = rect.bottom - rect.top;
        pixels.assign(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * w],
                        static_cast<const uint8_t*>(source.bits) + static_cast<size_t>(y) * source.pitch, 4u * w);
    }
    uint32_t Alpha(int x, int y) const { return pixels[static_cast<size_t>(y) * desc.textureWidth + x] >> 24; }

    TextureDesc desc;
    std::vector<uint32_t> pixels;  // A8R8G8B8 uploads
    int uploads = 0;
};

// A video device that makes memory textures and nothing else.
class TextureOnlyVideo : public Video {
public:
    void Init(Window*, const int*) override {}
    void BeginScene() override {}
    void Clear(uint8_t, const ColorRGBA&, float, uint32_t) override {}
    void EndScene() override {}
    void Present() override {}
    bool IsDeviceCreated() const override { return true; }
    Texture* CreateTexture(const TextureDesc& desc) override { return new MemoryTexture(desc); }
};

// A font whose glyph rectangles are set by the test; the texture is a memory texture.
class HandFont : public Font {
public:
    HandFont(float textureWidth, float textureHeight) {
        texture_ = new MemoryTexture(TextureDesc{kPixelA8R8G8B8, kTexture2D, static_cast<uint32_t>(textureWidth),
                                                 static_cast<uint32_t>(textureHeight),
                                                 static_cast<uint32_t>(textureWidth),
                                                 static_cast<uint32_t>(textureHeight), 1, 0, 0, 0});
    }
    void SetGlyph(uint8_t c, const RectF& rect) { glyphs_[c] = rect; }
};

}  // namespace zvtest

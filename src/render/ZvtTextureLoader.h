// The loader of the engine's .ZVT texture files: a "ZV2" header, a short description and the mip
// levels already in the texel format the device will use, so a load is mostly a copy into locked
// texture memory. Where the device stored the texture in another format, each level is converted
// on upload. Every count in the file is checked against the texture and the file before it is
// used; a file that fails a check gives no texture (the caller shows the checkerboard).
#pragma once

#include <cstdint>

#include "render/TextureLoader.h"

// File format codes and the engine formats they select.
enum ZvtFormatCode : uint8_t {
    kZvtA8R8G8B8 = 0,
    kZvtR8G8B8 = 5,
    kZvtDxt1 = 8,
    kZvtDxt3 = 9,
    kZvtDxt5 = 10,
};

// The engine PixelFormat of a file format code; kPixelUnknown for a code the files do not use.
uint32_t PixelFormatOfZvtCode(uint32_t code);
// The file format code of an engine format; 0xFF when files cannot hold it.
uint32_t ZvtCodeOfPixelFormat(uint32_t pixelFormat);
// Bytes of one mip level of a file in an engine format: rows of texels, or of whole 4 × 4 blocks.
uint64_t ZvtLevelBytes(uint32_t pixelFormat, uint32_t width, uint32_t height);

// True for 1, 2, 4, 8 …; false for 0 and every other value.
bool IsPowerOfTwo(uint32_t v);

class ZvtTextureLoader : public TextureLoader {
public:
    static constexpr int32_t kVersion = 2;
    // The largest texture edge a file may ask for.
    static constexpr int32_t kMaxSize = 8192;

    ZvtTextureLoader();
    Texture* Load(const SharedName& fileName, Video* video) override;
};

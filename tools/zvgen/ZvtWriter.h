// Texture files: the writer of the engine's .ZVT files from A8R8G8B8 pictures, in every format
// the loader reads (A8R8G8B8, R8G8B8, DXT1, DXT3, DXT5), with the whole mip chain made by
// averaging 2 × 2 texels. The DXT compression is the engine's own (platform/gpu/PixelFormats).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/SharedName.h"

// A picture: width × height pixels packed A, R, G, B (0xAARRGGBB), rows from the top.
struct ArgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    ArgbImage() = default;
    ArgbImage(uint32_t w, uint32_t h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& At(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// One stored level: its size and its bytes in the file's format.
struct ZvtLevel {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;
};

struct ZvtContents {
    uint8_t formatCode = 0;  // 0 A8R8G8B8, 5 R8G8B8, 8 DXT1, 9 DXT3, 10 DXT5
    float lodBias = 1.5f;    // as stored: the texture's bias is this less 1.5
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::vector<ZvtLevel> levels;
};

// The next smaller mip level: each texel the average of a 2 × 2 square (edges of odd size repeat).
ArgbImage HalveImage(const ArgbImage& image);
// The contents of a texture of the picture in the format: every mip level down to 1 × 1, or only
// level 0. The image size is the picture's. False for a format code the files do not use.
bool MakeZvtContents(const ArgbImage& image, uint8_t formatCode, bool mipmaps, ZvtContents* out);
// The file's bytes: header, level 0 (byte count, bytes), then each further level (width, height,
// byte count, bytes).
std::vector<uint8_t> EncodeZvt(const ZvtContents& contents);
// Writes the file; false (with a line on stderr) when it cannot be written.
bool WriteZvt(const SharedName& path, const ZvtContents& contents);
// MakeZvtContents and WriteZvt in one.
bool WriteZvtImage(const SharedName& path, const ArgbImage& image, uint8_t formatCode, bool mipmaps = true);
// A picture of the demo data without mip levels: its folder made when missing, the file written
// and named on stdout; false with the reason in error when it cannot be written.
bool WriteDemoPicture(const std::filesystem::path& path, const ArgbImage& image, uint8_t formatCode,
                      std::string* error);

// Facts about pixel formats (sizes, pitches, mip chains) and the surface loader that stands in for
// the utility library's LoadSurfaceFromMemory: converts a block of pixels from one format into a
// surface of another, scaling when the rectangles differ.
#pragma once

#include <cstdint>

#include "platform/gpu/GpuDevice.h"

namespace plat::gpu {

bool IsBlockCompressed(Format format);  // DXT1 to DXT5
bool IsDepthFormat(Format format);
// Bytes per pixel of an uncompressed format; bytes per 4 × 4 block of a compressed one; 0 when
// the format is unknown.
uint32_t FormatElementBytes(Format format);
// Bytes of one row: width × bytes per pixel, or for compressed formats max(1, ⌈width / 4⌉) × 8
// (DXT1) or × 16 (DXT2 to DXT5).
uint32_t FormatRowPitch(Format format, uint32_t width);
// Rows of a surface: the height, or for compressed formats max(1, ⌈height / 4⌉) rows of blocks.
uint32_t FormatRowCount(Format format, uint32_t height);
uint32_t FormatSurfaceBytes(Format format, uint32_t width, uint32_t height);
// Levels of a full mip chain down to 1 × 1 (× 1).
uint32_t FullMipChainLevels(uint32_t width, uint32_t height, uint32_t depth = 1);
inline uint32_t MipSize(uint32_t size, uint32_t level) {
    uint32_t s = level < 32 ? size >> level : 0;
    return s > 0 ? s : 1;
}

// Fills destRect of dest (null: the whole surface) from srcRect of a pixel block in srcFormat
// with the given row pitch. Rectangles of different sizes are scaled (kLoadFilterPoint takes the
// nearest pixel, the other filters average). colorKey (packed A, R, G, B; 0 = none) turns
// matching source pixels into transparent black. Converting into DXT1, DXT3 or DXT5 compresses
// each 4 × 4 block (the destination rectangle must start on a block); DXT2 and DXT4 are not
// written (NotAvailable).
Result LoadSurfaceFromMemory(Surface* dest, const Rect* destRect, const void* src, Format srcFormat,
                             uint32_t srcPitch, const Rect* srcRect, uint32_t filter, uint32_t colorKey);

// Converts width × height pixels between formats at the same size (compressing into or decoding
// out of DXT1, DXT3 and DXT5 as needed); dest rows of destPitch bytes (rows of blocks when
// compressed).
Result ConvertPixels(Format destFormat, void* dest, uint32_t destPitch, Format srcFormat, const void* src,
                     uint32_t srcPitch, uint32_t width, uint32_t height);

}  // namespace plat::gpu

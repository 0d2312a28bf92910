// Engine pixel formats and their device formats, with the substitutes tried when a device lacks one.
#include "render/Texture.h"

#include <array>

namespace gpu = plat::gpu;

namespace {

// kDeviceFormats is indexed by the engine PixelFormat value, so its order must match that enum:
// index 0 is A8R8G8B8, 3 is A8 and 10 is D16. Eleven entries cover 0 to 10, and kPixelUnknown (11)
// falls outside the table.
constexpr std::array<gpu::Format, 11> kDeviceFormats = {
    gpu::kFmtA8R8G8B8, gpu::kFmtX8R8G8B8, gpu::kFmtR8G8B8, gpu::kFmtA8,    gpu::kFmtDxt1, gpu::kFmtDxt3,
    gpu::kFmtDxt5,     gpu::kFmtR32F,     gpu::kFmtD32,    gpu::kFmtD24S8, gpu::kFmtD16,
};

// Each candidate list starts with the exact device format and then gives substitutes in order of
// preference. For example, R8G8B8 falls back to X8R8G8B8, then to the block-compressed formats,
// then to 16-bit R5G6B5.
constexpr gpu::Format kFromR8G8B8[] = {gpu::kFmtR8G8B8, gpu::kFmtX8R8G8B8, gpu::kFmtDxt1,
                                       gpu::kFmtDxt3,   gpu::kFmtDxt5,     gpu::kFmtR5G6B5};
constexpr gpu::Format kFromA8R8G8B8[] = {gpu::kFmtA8R8G8B8, gpu::kFmtDxt3, gpu::kFmtDxt5, gpu::kFmtA4R4G4B4,
                                         gpu::kFmtDxt1};
constexpr gpu::Format kFromX8R8G8B8[] = {gpu::kFmtX8R8G8B8, gpu::kFmtR8G8B8, gpu::kFmtDxt1,
                                         gpu::kFmtDxt3,     gpu::kFmtDxt5,   gpu::kFmtR5G6B5};
// A8 and R32F have no substitutes, so a device that lacks them gets no candidate beyond the exact
// format.
constexpr gpu::Format kFromA8[] = {gpu::kFmtA8};
constexpr gpu::Format kFromR32F[] = {gpu::kFmtR32F};
constexpr gpu::Format kFromDxt1[] = {gpu::kFmtDxt1,     gpu::kFmtDxt3,   gpu::kFmtDxt5,
                                     gpu::kFmtX8R8G8B8, gpu::kFmtR8G8B8, gpu::kFmtR5G6B5};
constexpr gpu::Format kFromDxt3[] = {gpu::kFmtDxt3, gpu::kFmtDxt5, gpu::kFmtA8R8G8B8, gpu::kFmtA4R4G4B4};
constexpr gpu::Format kFromDxt5[] = {gpu::kFmtDxt5, gpu::kFmtDxt3, gpu::kFmtA8R8G8B8, gpu::kFmtA4R4G4B4};

}  // namespace

// A value outside the table gives kFmtUnknown; for example, 11 (kPixelUnknown) does.
gpu::Format DeviceFormatOf(uint32_t pixelFormat) {
    return pixelFormat < kDeviceFormats.size() ? kDeviceFormats[pixelFormat] : gpu::kFmtUnknown;
}

// A linear search where the first match wins. A substitute such as R5G6B5 or A4R4G4B4 is not in
// the table, so a texture made with one reports kPixelUnknown.
uint32_t PixelFormatOf(gpu::Format format) {
    for (uint32_t i = 0; i < kDeviceFormats.size(); ++i) {
        if (kDeviceFormats[i] == format) return i;
    }
    return kPixelUnknown;
}

std::span<const gpu::Format> TextureFormatCandidates(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelR8G8B8:
            return kFromR8G8B8;
        case kPixelA8R8G8B8:
            return kFromA8R8G8B8;
        case kPixelX8R8G8B8:
            return kFromX8R8G8B8;
        case kPixelA8:
            return kFromA8;
        case kPixelR32F:
            return kFromR32F;
        case kPixelDxt1:
            return kFromDxt1;
        case kPixelDxt3:
            return kFromDxt3;
        case kPixelDxt5:
            return kFromDxt5;
        // The depth formats (8 to 10) and unknown values get an empty span, so they have no
        // candidates.
        default:
            return {};
    }
}

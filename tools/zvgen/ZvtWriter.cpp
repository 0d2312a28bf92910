/*
 * Turns A8R8G8B8 pictures into .ZVT texture files. MakeZvtContents maps the format code to a GPU
 * format and converts the picture; when mipmaps are asked for, it also converts each HalveImage
 * result down to 1 × 1. EncodeZvt lays the levels out after a fixed header, WriteZvt and
 * WriteZvtImage put those bytes on disk, and WriteDemoPicture adds folder creation and a stdout
 * line.
 */
#include "zvgen/ZvtWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Stream.h"
#include "platform/gpu/PixelFormats.h"

namespace gpu = plat::gpu;

namespace {

// Codes other than 0, 5, 8, 9 and 10 give kFmtUnknown, which MakeZvtContents rejects.
gpu::Format FormatOfCode(uint8_t code) {
    switch (code) {
        case 0:
            return gpu::kFmtA8R8G8B8;
        case 5:
            return gpu::kFmtR8G8B8;
        case 8:
            return gpu::kFmtDxt1;
        case 9:
            return gpu::kFmtDxt3;
        case 10:
            return gpu::kFmtDxt5;
        default:
            return gpu::kFmtUnknown;
    }
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

ArgbImage HalveImage(const ArgbImage& image) {
    // Each side halves, rounding down, but never below 1: a 5 × 1 picture becomes 2 × 1.
    ArgbImage half(std::max(1u, image.width / 2), std::max(1u, image.height / 2));
    for (uint32_t y = 0; y < half.height; ++y) {
        for (uint32_t x = 0; x < half.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    // Clamping only matters when a side is 1; both samples then come from the same
                    // column or row.
                    uint32_t sx = std::min(image.width - 1, x * 2 + dx);
                    uint32_t sy = std::min(image.height - 1, y * 2 + dy);
                    uint32_t p = image.At(sx, sy);
                    // Each of the four bytes is summed on its own, so one channel never carries
                    // into the next.
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            uint32_t p = 0;
            // This is a rounded average: channel values 1, 2, 2 and 2 sum to 7 and give (7 + 2) /
            // 4 = 2.
            for (int c = 0; c < 4; ++c) p |= ((sum[c] + 2) / 4) << (8 * c);
            half.At(x, y) = p;
        }
    }
    return half;
}

bool MakeZvtContents(const ArgbImage& image, uint8_t formatCode, bool mipmaps, ZvtContents* out) {
    gpu::Format format = FormatOfCode(formatCode);
    // A zero-sized picture has no level to convert, so it is rejected like an unknown format.
    if (format == gpu::kFmtUnknown || image.width == 0 || image.height == 0) return false;
    out->formatCode = formatCode;
    out->imageWidth = static_cast<int32_t>(image.width);
    out->imageHeight = static_cast<int32_t>(image.height);
    out->levels.clear();
    ArgbImage level = image;
    while (true) {
        ZvtLevel stored{static_cast<int32_t>(level.width), static_cast<int32_t>(level.height), {}};
        // Each level's buffer is sized by FormatSurfaceBytes for that level's own dimensions, and
        // the source rows are width × 4 bytes of packed pixels.
        uint32_t pitch = gpu::FormatRowPitch(format, level.width);
        stored.bytes.assign(gpu::FormatSurfaceBytes(format, level.width, level.height), 0);
        if (gpu::ConvertPixels(format, stored.bytes.data(), pitch, gpu::kFmtA8R8G8B8, level.pixels.data(),
                               level.width * 4, level.width, level.height) != gpu::Result::Ok) {
            return false;
        }
        out->levels.push_back(std::move(stored));
        // For example, 8 × 2 gives the levels 8 × 2, 4 × 1, 2 × 1 and 1 × 1, stopping only when
        // both sides reach 1.
        if (!mipmaps || (level.width == 1 && level.height == 1)) break;
        level = HalveImage(level);
    }
    return true;
}

std::vector<uint8_t> EncodeZvt(const ZvtContents& contents) {
    std::vector<uint8_t> out = {'Z', 'V', '2'};
    Put32(out, 2);  // version
    Put32(out, 1);  // frame count
    uint32_t bias;
    // The float's bit pattern is stored as a 32-bit word.
    std::memcpy(&bias, &contents.lodBias, 4);
    Put32(out, bias);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(contents.imageWidth));
    Put32(out, static_cast<uint32_t>(contents.imageHeight));
    Put32(out, 0);
    out.push_back(contents.formatCode);
    Put32(out, static_cast<uint32_t>(contents.levels.size()));
    // Level 0's size goes into the header, so the loop writes width and height only for later
    // levels. With no levels, the image size is written instead.
    int32_t width = contents.levels.empty() ? contents.imageWidth : contents.levels[0].width;
    int32_t height = contents.levels.empty() ? contents.imageHeight : contents.levels[0].height;
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    for (size_t i = 0; i < contents.levels.size(); ++i) {
        const ZvtLevel& level = contents.levels[i];
        if (i > 0) {
            Put32(out, static_cast<uint32_t>(level.width));
            Put32(out, static_cast<uint32_t>(level.height));
        }
        Put32(out, static_cast<uint32_t>(level.bytes.size()));
        out.insert(out.end(), level.bytes.begin(), level.bytes.end());
    }
    return out;
}

bool WriteZvt(const SharedName& path, const ZvtContents& contents) {
    std::vector<uint8_t> bytes = EncodeZvt(contents);
    FileOutputStream out(path);
    if (!out.IsOpen()) {
        std::fprintf(stderr, "zvgen: cannot write %s\n", path.CStr());
        return false;
    }
    out.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    if (!out.Close()) {
        std::fprintf(stderr, "zvgen: writing %s failed\n", path.CStr());
        return false;
    }
    return true;
}

bool WriteZvtImage(const SharedName& path, const ArgbImage& image, uint8_t formatCode, bool mipmaps) {
    ZvtContents contents;
    if (!MakeZvtContents(image, formatCode, mipmaps, &contents)) {
        std::fprintf(stderr, "zvgen: cannot encode %s\n", path.CStr());
        return false;
    }
    return WriteZvt(path, contents);
}

bool WriteDemoPicture(const std::filesystem::path& path, const ArgbImage& image, uint8_t formatCode,
                      std::string* error) {
    std::error_code ignored;
    // A folder that cannot be made is not reported here; the write below then fails and names the
    // path.
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!WriteZvtImage(SharedName(path.string().c_str()), image, formatCode, false)) {
        *error = "cannot write " + path.string();
        return false;
    }
    std::printf("zvgen: wrote %s\n", path.string().c_str());
    return true;
}

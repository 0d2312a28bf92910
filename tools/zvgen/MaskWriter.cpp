/*
 * Produces menu mask pictures. EncodeMenuMask wraps a top-first grid of area values in a TGA
 * header and flips the row order, WriteMenuMask checks the size and saves those bytes, and
 * MakeDemoMasks paints the single-player mask with two rounded panels and writes it through
 * WriteMenuMask.
 */
#include "zvgen/MaskWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/SharedName.h"
#include "core/Stream.h"

std::vector<uint8_t> EncodeMenuMask(int16_t width, int16_t height, const std::vector<uint8_t>& values) {
    // The 18-byte TGA header is all zero except the image type, size and pixel depth. Its zero
    // last byte leaves the origin at the bottom left, which is why the rows are written in reverse
    // below.
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 3;  // uncompressed grey
    // Width and height are stored low byte first.
    bytes[12] = static_cast<uint8_t>(width & 0xFF);
    bytes[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    bytes[14] = static_cast<uint8_t>(height & 0xFF);
    bytes[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    bytes[16] = 8;
    // Rows go from the last value row to the first, so value row 0 ends the file.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = values.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        bytes.insert(bytes.end(), row, row + width);
    }
    return bytes;
}

bool WriteMenuMask(const std::filesystem::path& path, int16_t width, int16_t height,
                   const std::vector<uint8_t>& values, std::string* error) {
    // Rejects a non-positive size or a value count other than width times height, since
    // EncodeMenuMask reads exactly width times height bytes.
    if (width <= 0 || height <= 0 || values.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        *error = "bad mask size for " + path.string();
        return false;
    }
    std::vector<uint8_t> bytes = EncodeMenuMask(width, height, values);
    FileOutputStream file(SharedName(path.string().c_str()));
    file.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    if (!file.Close()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool MakeDemoMasks(const std::filesystem::path& outDir, std::string* error) {
    // The single-player menu's screen: two pilot portraits, each an upright rounded panel; the
    // left one is pilot A (255), the right one pilot B (128).
    const int16_t width = 800;
    const int16_t height = 600;
    std::vector<uint8_t> values(static_cast<size_t>(width) * height, 0);
    const float centres[2] = {kPilotCentreX[0], kPilotCentreX[1]};
    const uint8_t areas[2] = {255, 128};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int pilot = 0; pilot < 2; ++pilot) {
                // This is the distance of the pixel beyond the panel's inner rectangle, and it is
                // zero inside it. Example for the left panel at x 375, y 485: dx and dy are both
                // 15, the distance is about 21.2, which exceeds 20, so that corner pixel stays 0.
                float dx = std::fabs(static_cast<float>(x) - centres[pilot]) - kPilotHalfWidth;
                float dy = std::fabs(static_cast<float>(y) - kPilotCentreY) - kPilotHalfHeight;
                float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
                if (outside <= kPilotCornerRadius) values[static_cast<size_t>(y) * width + x] = areas[pilot];
            }
        }
    }
    std::filesystem::path path = outDir / "Menu" / "SPMask.TGA";
    if (!WriteMenuMask(path, width, height, values, error)) return false;
    std::printf("zvgen: wrote %s\n", path.string().c_str());
    return true;
}

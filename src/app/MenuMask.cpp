/*
 * Turns TGA-style mask files into a byte array stored top row first, and answers lookups in it.
 * LoadMenuMask reads the whole file into memory and passes it to ParseMenuMask, which checks the
 * header fields and the data length before it writes anything. MenuMaskAt then maps a screen pixel
 * to its value and answers 0 for any pixel outside the mask.
 */
#include "app/MenuMask.h"

#include "core/Log.h"
#include "core/Stream.h"

namespace {

// Little-endian and signed, so a stored side above 32767 reads as negative and is refused.
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Masks larger than this are refused: no screen is this big, and the size bounds the allocation.
constexpr int32_t kMaxMaskSide = 8192;

}  // namespace

bool ParseMenuMask(const uint8_t* data, size_t size, std::vector<uint8_t>& mask, int32_t& width) {
    if (data == nullptr || size < static_cast<size_t>(kMaskHeaderSize)) return false;
    // Width and height sit at header offsets 12 and 14, and bits per pixel at 16.
    int32_t w = ReadI16(data + 12);
    int32_t h = ReadI16(data + 14);
    int32_t bits = static_cast<int8_t>(data[16]);
    if (w <= 0 || h <= 0 || w > kMaxMaskSide || h > kMaxMaskSide) return false;
    if (bits < 8 || bits > 32 || bits % 8 != 0) return false;
    size_t bytesPerPixel = static_cast<size_t>(bits / 8);
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The subtraction cannot wrap because the header size was checked first; for example, 640 x
    // 480 at 24 bits needs 921600 bytes after the header.
    if (size - kMaskHeaderSize < pixels * bytesPerPixel) return false;

    const uint8_t* source = data + kMaskHeaderSize;
    mask.assign(pixels, 0);
    for (int32_t y = 0; y < h; ++y) {
        // Rows are flipped: output row y comes from stored row h - 1 - y, so with h = 480, y = 0
        // reads the last stored row.
        const uint8_t* row = source + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * bytesPerPixel;
        uint8_t* target = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) target[x] = row[static_cast<size_t>(x) * bytesPerPixel];
    }
    width = w;
    return true;
}

void LoadMenuMask(std::vector<uint8_t>* mask, int32_t* width, const SharedName& fileName) {
    FileInputStream file(fileName);
    // A negative size means the file could not be opened, which is not logged.
    if (file.Size() < 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    // A short read empties the buffer, so parsing fails and the warning is logged, as it is for an
    // empty file.
    if (!bytes.empty() && file.ReadBytes(bytes.data(), file.Size()) != file.Size()) bytes.clear();
    if (!ParseMenuMask(bytes.data(), bytes.size(), *mask, *width)) {
        ConsoleHub::Warning(EngineLog(), "Menu mask %s is damaged and was not loaded.", fileName.CStr());
    }
}

uint8_t MenuMaskAt(const std::vector<uint8_t>& mask, int32_t width, int32_t x, int32_t y) {
    // A y past the last row is caught by the index check below.
    if (width <= 0 || x < 0 || y < 0 || x >= width) return 0;
    size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    return index < mask.size() ? mask[index] : 0;
}

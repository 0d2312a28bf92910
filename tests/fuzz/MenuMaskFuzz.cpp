// libFuzzer target for the menu-mask reader. The input is taken as a whole mask file: the reader
// must refuse it without touching the mask, or hand back a mask of exactly width x height bytes
// whose rows are the file's rows in reverse order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/MenuMask.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> mask{7, 7, 7};
    int32_t width = -5;
    if (!ParseMenuMask(data, size, mask, width)) {
        Require(width == -5 && mask.size() == 3 && mask[0] == 7);
        return 0;
    }
    int32_t height = static_cast<int16_t>(data[14] | (data[15] << 8));
    size_t bytesPerPixel = static_cast<size_t>(static_cast<int8_t>(data[16]) / 8);
    Require(width > 0 && height > 0);
    Require(mask.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
    // The top-left mask value is the first byte of the file's last row.
    size_t lastRow = kMaskHeaderSize + static_cast<size_t>(height - 1) * static_cast<size_t>(width) * bytesPerPixel;
    Require(mask[0] == data[lastRow]);
    return 0;
}

// The menu-mask reader: pixel sizes of 8, 24 and 32 bits give one byte per pixel from each
// pixel's first byte with the file's last row on top; damaged files and missing files leave the
// mask as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/MenuMask.h"

namespace {

// A TGA file of the size whose pixel (x, y) counted from the file's first row has the first byte
// 10 * y + x and further bytes 0xEE.
std::vector<uint8_t> MaskFile(int16_t width, int16_t height, int8_t bits) {
    std::vector<uint8_t> bytes(kMaskHeaderSize, 0);
    bytes[2] = 3;
    bytes[12] = static_cast<uint8_t>(width & 0xFF);
    bytes[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    bytes[14] = static_cast<uint8_t>(height & 0xFF);
    bytes[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    bytes[16] = static_cast<uint8_t>(bits);
    int bytesPerPixel = bits / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(static_cast<uint8_t>(10 * y + x));
            for (int k = 1; k < bytesPerPixel; ++k) bytes.push_back(0xEE);
        }
    }
    return bytes;
}

TEST(MenuMask, EachPixelSizeGivesTheFirstBytesWithTheLastFileRowOnTop) {
    for (int8_t bits : {int8_t{8}, int8_t{24}, int8_t{32}}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> file = MaskFile(3, 2, bits);
        std::vector<uint8_t> mask;
        int32_t width = 0;
        ASSERT_TRUE(ParseMenuMask(file.data(), file.size(), mask, width));
        EXPECT_EQ(width, 3);
        EXPECT_EQ(mask, (std::vector<uint8_t>{10, 11, 12, 0, 1, 2}));
        EXPECT_EQ(MenuMaskAt(mask, width, 2, 0), 12);
        EXPECT_EQ(MenuMaskAt(mask, width, 0, 1), 0);
        EXPECT_EQ(MenuMaskAt(mask, width, 3, 0), 0);  // right of the mask
        EXPECT_EQ(MenuMaskAt(mask, width, 0, 2), 0);  // below it
    }
}

TEST(MenuMask, DamagedFilesLeaveTheMaskAsItWas) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> shortData = MaskFile(4, 4, 32);
    shortData.pop_back();
    const Case cases[] = {
        {"header cut short", std::vector<uint8_t>(kMaskHeaderSize - 1, 0)},
        {"zero width", MaskFile(0, 4, 8)},
        {"negative height", MaskFile(2, -1, 8)},
        {"bits not whole bytes", MaskFile(2, 2, 12)},
        {"bits of zero", MaskFile(2, 2, 0)},
        {"pixels cut short", shortData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> mask{9, 9};
        int32_t width = 7;
        EXPECT_FALSE(ParseMenuMask(c.file.data(), c.file.size(), mask, width));
        EXPECT_EQ(mask, (std::vector<uint8_t>{9, 9}));
        EXPECT_EQ(width, 7);
    }
}

TEST(MenuMask, LoadReadsTheFileAndAMissingFileChangesNothing) {
    zvtest::TempDir dir;
    std::vector<uint8_t> file = MaskFile(2, 2, 24);
    zvtest::WriteFile(dir / "Mask.TGA", std::string(file.begin(), file.end()));

    std::vector<uint8_t> mask{5};
    int32_t width = 1;
    LoadMenuMask(&mask, &width, SharedName((dir / "Missing.TGA").c_str()));
    EXPECT_EQ(mask, std::vector<uint8_t>{5});
    EXPECT_EQ(width, 1);

    LoadMenuMask(&mask, &width, SharedName((dir / "Mask.TGA").c_str()));
    EXPECT_EQ(mask, (std::vector<uint8_t>{10, 11, 0, 1}));
    EXPECT_EQ(width, 2);
}

}  // namespace

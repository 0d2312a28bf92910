// The .ZVT loader on the recording device: files made by the zvgen writer land in the texture's
// levels byte for byte (or converted when the device stores another format), the description
// sets the sampler settings, and files that are short, wrong or lying are refused with their line
// and become the checkerboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "VideoFixture.h"
#include "core/ResourceFactory.h"
#include "platform/gpu/PixelFormats.h"
#include "render/TextureHandle.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::LogCapture;

// The static's initializer runs once per process, so the loader is added to the factory only on
// the first SetUp, however many tests run in that process.
void RegisterLoader() {
    static bool registered = [] {
        TextureFactory().AddLoader(new ZvtTextureLoader);
        return true;
    }();
    (void)registered;
}

// A picture whose every texel differs: alpha varies too, so a lost channel shows.
ArgbImage Picture(uint32_t width, uint32_t height) {
    // Worked example of the texel formula: at x = 1, y = 2 the texel has alpha 0x80 + 7 + 2 =
    // 0x89, red 20, green 60 and blue (1 + 2) × 9 = 27.
    ArgbImage image(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            image.At(x, y) =
                (0x80u + x * 7 + y) << 24 | (x * 20) << 16 | (y * 30) << 8 | ((x + y) * 9 & 0xFF);
    }
    return image;
}

// Copies the encoded bytes into a string because the shared WriteFile helper takes its contents as
// a string.
std::string Bytes(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ZvtTextureLoaderTest : public zvtest::RecordingVideoTest {
protected:
    // ClearFolders runs before InitVideo, so each test starts with no folders left from an earlier
    // one. RegisterLoader is safe to call on every SetUp because it registers only once.
    void SetUp() override {
        RegisterLoader();
        TextureFactory().ClearFolders();
        InitVideo();
    }

    // Returns the bare name, not the full path, because the tests look textures up by name through
    // GetTexture.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        zvtest::WriteFile(dir / name, Bytes(bytes));
        return name;
    }

    // Reaches one mip level's recording surface through the handle's storage. Returns null when no
    // device texture exists, so callers assert non-null before reading bytes. Both casts assume
    // the texture was made by the recording device.
    static gpu::RecordingSurface* Level(Texture* texture, uint32_t level) {
        gpu::Texture* device = static_cast<TextureHandle*>(texture)->Storage()->DeviceTexture();
        return device != nullptr ? static_cast<gpu::RecordingSurface*>(device->GetSurfaceLevel(level))
                                 : nullptr;
    }

    zvtest::TempDir dir;
};

// Each file format is written with a full mip chain, and every level is compared with its device
// surface. The comparison is byte for byte, except for R8G8B8, which the device widens to four
// bytes per texel.
TEST_F(ZvtTextureLoaderTest, EveryFormatLandsInItsLevels) {
    struct Case {
        uint8_t code;
        uint32_t format;  // what the texture reports: the recording device has no R8G8B8
    };
    const Case cases[] = {{kZvtA8R8G8B8, kPixelA8R8G8B8},
                          {kZvtR8G8B8, kPixelX8R8G8B8},
                          {kZvtDxt1, kPixelDxt1},
                          {kZvtDxt3, kPixelDxt3},
                          {kZvtDxt5, kPixelDxt5}};
    ArgbImage image = Picture(16, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ZvtContents contents;
        ASSERT_TRUE(MakeZvtContents(image, c.code, true, &contents));
        ASSERT_EQ(contents.levels.size(), 5u);  // 16 × 8 down to 1 × 1
        std::string name = Write("Picture" + std::to_string(c.code) + ".ZVT", EncodeZvt(contents));
        Texture* texture = video->GetTexture(SharedName(name.c_str()));
        ASSERT_EQ(texture->GetFormat(), c.format);
        EXPECT_EQ(texture->GetSize().width, 16.0f);
        EXPECT_EQ(texture->GetImageSize().height, 8.0f);
        for (uint32_t level = 0; level < contents.levels.size(); ++level) {
            gpu::RecordingSurface* surface = Level(texture, level);
            ASSERT_NE(surface, nullptr);
            const std::vector<uint8_t>& file = contents.levels[level].bytes;
            if (c.code != kZvtR8G8B8) {
                EXPECT_EQ(surface->Bytes(), file) << "level " << level;
                continue;
            }
            // Converted on upload: the file's B, G, R bytes with an opaque fourth byte.
            ASSERT_EQ(surface->Bytes().size(), file.size() / 3 * 4);
            for (size_t t = 0; t < file.size() / 3; ++t) {
                const uint8_t* texel = &surface->Bytes()[t * 4];
                ASSERT_EQ(std::memcmp(texel, &file[t * 3], 3), 0) << "level " << level << " texel " << t;
                ASSERT_EQ(texel[3], 0xFF);
            }
        }
        // GetTexture's result is deleted at the end of each case, as every test here does.
        delete texture;
    }
}

// When the device lacks the file's format, the texture takes the next format of the fallback list
// that the device has, and every level is converted from the file's bytes on upload. The 20 × 12
// picture's level 1 (10 × 6) has two rows of blocks and a width that ends inside a block, so DXT
// rows must be read at whole-block pitch.
TEST_F(ZvtTextureLoaderTest, SubstitutedFormatsAreConvertedLevelByLevel) {
    struct Case {
        uint8_t code;
        std::vector<gpu::Format> refused;
        gpu::Format stored;
    };
    // Each refused list holds the file's own format and the formats the loader would otherwise
    // pick first. For example, DXT1 with DXT1, DXT3 and DXT5 refused must end up stored as
    // X8R8G8B8.
    const Case cases[] = {
        {kZvtDxt1, {gpu::kFmtDxt1, gpu::kFmtDxt3, gpu::kFmtDxt5}, gpu::kFmtX8R8G8B8},
        {kZvtDxt5, {gpu::kFmtDxt5, gpu::kFmtDxt3}, gpu::kFmtA8R8G8B8},
        {kZvtA8R8G8B8, {gpu::kFmtA8R8G8B8, gpu::kFmtDxt3, gpu::kFmtDxt5}, gpu::kFmtA4R4G4B4},
        {kZvtR8G8B8, {gpu::kFmtR8G8B8, gpu::kFmtX8R8G8B8}, gpu::kFmtDxt1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // The callback is replaced on every case. It answers false for any format in that case's
        // refused list and true for all others. It captures c by reference, which stays valid only
        // through that iteration.
        device->formatSupported = [&c](uint32_t, gpu::ResourceType, gpu::Format format) {
            return std::find(c.refused.begin(), c.refused.end(), format) == c.refused.end();
        };
        InitVideo();  // forgets the earlier format answers
        ZvtContents contents;
        ASSERT_TRUE(MakeZvtContents(Picture(20, 12), c.code, true, &contents));
        ASSERT_EQ(contents.levels.size(), 5u);
        std::string name = Write("Substitute" + std::to_string(c.code) + ".ZVT", EncodeZvt(contents));
        Texture* texture = video->GetTexture(SharedName(name.c_str()));
        ASSERT_EQ(static_cast<TextureHandle*>(texture)->Storage()->DeviceFormat(), c.stored);
        // The device format matching the file's own code, used to decode the file's level bytes.
        // This is the refused format, not the one the texture stores.
        gpu::Format file = DeviceFormatOf(PixelFormatOfZvtCode(c.code));
        for (uint32_t level = 0; level < contents.levels.size(); ++level) {
            const ZvtLevel& stored = contents.levels[level];
            auto w = static_cast<uint32_t>(stored.width);
            auto h = static_cast<uint32_t>(stored.height);
            // The file's level decoded to 32 bits, then put into the stored format.
            std::vector<uint32_t> pixels(w * h);
            // The file side is read at FormatRowPitch of the file's format, not at w × 4. For
            // level 1 (w = 10, h = 6), DXT rows therefore span three whole 4-texel blocks.
            ASSERT_EQ(gpu::ConvertPixels(gpu::kFmtA8R8G8B8, pixels.data(), w * 4, file, stored.bytes.data(),
                                         gpu::FormatRowPitch(file, w), w, h),
                      gpu::Result::Ok);
            // Sized with FormatSurfaceBytes for the stored format, so a DXT1 store of a 10-wide
            // level covers whole blocks.
            std::vector<uint8_t> expected(gpu::FormatSurfaceBytes(c.stored, w, h));
            ASSERT_EQ(gpu::ConvertPixels(c.stored, expected.data(), gpu::FormatRowPitch(c.stored, w),
                                         gpu::kFmtA8R8G8B8, pixels.data(), w * 4, w, h),
                      gpu::Result::Ok);
            gpu::RecordingSurface* surface = Level(texture, level);
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->Bytes(), expected) << "level " << level;
        }
        delete texture;
    }
}

// In the cases, each expected bias is the stored bias minus 1.5 (1.5 → 0, 2.0 → 0.5, 0 → −1.5).
// Only 128 × 64, the one size with both sides powers of two, expects wrap addressing and a linear
// mip filter.
TEST_F(ZvtTextureLoaderTest, DescriptionSetsBiasAddressingAndMipFilter) {
    struct Case {
        uint32_t width, height;
        float storedBias;
        uint32_t address, mipFilter;
        float bias;
    };
    const Case cases[] = {
        {100, 64, 1.5f, gpu::kAddressClamp, gpu::kFilterNone, 0.0f},
        {128, 64, 2.0f, gpu::kAddressWrap, gpu::kFilterLinear, 0.5f},
        {64, 3, 0.0f, gpu::kAddressClamp, gpu::kFilterNone, -1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ZvtContents contents;
        ASSERT_TRUE(MakeZvtContents(Picture(c.width, c.height), kZvtA8R8G8B8, false, &contents));
        contents.lodBias = c.storedBias;
        std::string name = Write("Size" + std::to_string(c.width) + ".ZVT", EncodeZvt(contents));
        auto* texture = static_cast<TextureHandle*>(video->GetTexture(SharedName(name.c_str())));
        EXPECT_EQ(texture->GetWidth(), static_cast<float>(c.width));
        EXPECT_EQ(texture->addressU, c.address);
        EXPECT_EQ(texture->addressV, c.address);
        // W addressing is expected to stay wrap in every case, whatever U and V get.
        EXPECT_EQ(texture->addressW, gpu::kAddressWrap);
        EXPECT_EQ(texture->mipFilter, c.mipFilter);
        EXPECT_FLOAT_EQ(texture->lodBias, c.bias);
        delete texture;
    }
}

// The level list is cleared but the image size is kept at 8 × 8, and the file is still accepted.
// It yields an 8-wide texture, no LockRect call and no captured log line.
TEST_F(ZvtTextureLoaderTest, LevelCountZeroMakesATextureWithNothingLoaded) {
    ZvtContents contents;
    ASSERT_TRUE(MakeZvtContents(Picture(8, 8), kZvtA8R8G8B8, false, &contents));
    contents.levels.clear();
    contents.imageWidth = 8;
    contents.imageHeight = 8;
    std::string name = Write("Empty.ZVT", EncodeZvt(contents));
    LogCapture log(0);
    Texture* texture = video->GetTexture(SharedName(name.c_str()));
    EXPECT_EQ(texture->GetWidth(), 8.0f);  // not the checkerboard
    EXPECT_EQ(device->Count(gpu::Call::LockRect), 0u);
    EXPECT_TRUE(log.Lines().empty());
    delete texture;
}

// Every file below is refused: the name gets the 64 × 64 checkerboard, and the line says why.
TEST_F(ZvtTextureLoaderTest, BadFilesAreRefusedAndBecomeTheCheckerboard) {
    ZvtContents contents;
    ASSERT_TRUE(MakeZvtContents(Picture(8, 4), kZvtA8R8G8B8, true, &contents));
    // good is the valid encoding every case starts from. patched copies it and overwrites four
    // bytes at an offset, in host byte order.
    const std::vector<uint8_t> good = EncodeZvt(contents);
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    // Worked number: 44 + 4 + 128 = 176, since level 0 of 8 × 4 holds 32 texels of 4 bytes each.
    const size_t level1 = 44 + 4 + 8 * 4 * 4;  // level 1's width, after level 0's count and bytes
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;  // a part of the line that explains it; empty: no line at all
    };
    // An 8 × 4 chain has four levels: 8 × 4, 4 × 2, 2 × 1 and 1 × 1. Cutting 100 bytes falls
    // inside level 0, whose data ends at 176. Dropping the last byte leaves level 3 short.
    // Lying.ZVT claims 132 bytes for a 128-byte level.
    std::vector<Case> cases = {
        {"Nine.ZVT", std::vector<uint8_t>(good.begin(), good.begin() + 9), "Nine.ZVT is not a valid texture"},
        {"Magic.ZVT", patched(0, 0x00325658), "Magic.ZVT is not a valid texture"},  // "XV2"
        {"Version.ZVT", patched(3, 3), "Version.ZVT is not a valid texture"},
        {"Frames.ZVT", std::vector<uint8_t>{'Z', 'V', '2', 2, 0, 0, 0, 2, 0, 0, 0},
         "Multiframe texture Frames.ZVT is not supported"},
        {"Header.ZVT", std::vector<uint8_t>(good.begin(), good.begin() + 40),
         "Header.ZVT is not a valid texture"},
        {"Format.ZVT",
         [&] {
             auto b = good;
             b[31] = 7;
             return b;
         }(),
         ""},
        {"Huge.ZVT", patched(36, 0x40000000), "impossible size"},
        {"Negative.ZVT", patched(40, 0xFFFFFFF0u), "impossible size"},
        {"Levels.ZVT", patched(32, 9), "impossible size"},  // an 8 × 4 chain has 4 levels
        {"Short.ZVT", std::vector<uint8_t>(good.begin(), good.begin() + 100), "shorter than its first level"},
        {"Lying.ZVT", patched(44, 8 * 4 * 4 + 4), "level 0"},
        {"Width.ZVT", patched(level1, 5), "level 1"},
        {"Cut.ZVT", std::vector<uint8_t>(good.begin(), good.end() - 1), "level 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        LogCapture log(3);
        Texture* texture = video->GetTexture(SharedName(c.name));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), 64.0f);
        // An empty expected line means the case expects the file's name to appear in no captured
        // line at all.
        if (*c.line != '\0') {
            EXPECT_TRUE(log.Contains(c.line));
        } else {
            EXPECT_FALSE(log.Contains(c.name));
        }
        // Even a refused name is cached, as a single checkerboard texture. Deleting that texture
        // must then empty the cache.
        ASSERT_EQ(video->TextureCache().size(), 1u);
        EXPECT_EQ(video->TextureCache()[0].textures.size(), 1u);  // no null entry left behind
        delete texture;
        EXPECT_TRUE(video->TextureCache().empty());
    }
}

// A texture whose lock hands out rows wider than the file's: the loader copies row by row and
// leaves the padding alone.
class PaddedTexture : public Texture {
public:
    // Extra bytes per locked row. For example, a 4-wide level locks with a pitch of 4 × 4 + 12 =
    // 28 bytes.
    static constexpr int32_t kPad = 12;
    PaddedTexture() : Texture(kTexture2D) {}
    uint32_t GetFormat() const override { return kPixelA8R8G8B8; }
    // Each call refills the level's buffer with the 0xEE marker and returns a pitch of width × 4 +
    // kPad. Any byte the loader writes past a row's texels would therefore overwrite a marker the
    // test checks.
    TextureBits Lock(const gpu::Rect& rect, uint32_t level) override {
        auto width = static_cast<size_t>(rect.right - rect.left);
        auto height = static_cast<size_t>(rect.bottom - rect.top);
        // The level list only ever grows, so locking a higher level first still leaves room for
        // the lower ones.
        levels.resize(std::max<size_t>(levels.size(), level + 1));
        levels[level].assign((width * 4 + kPad) * height, 0xEE);
        return {levels[level].data(), static_cast<int32_t>(width * 4 + kPad)};
    }
    std::vector<std::vector<uint8_t>> levels;
};

// A video whose frame calls do nothing and whose CreateTexture hands out a PaddedTexture. It
// remembers the last one made, so the test can check that the loader returned it.
class PaddedVideo : public Video {
public:
    void Init(Window*, const int[2]) override {}
    void BeginScene() override {}
    void Clear(uint8_t, const ColorRGBA&, float, uint32_t) override {}
    void EndScene() override {}
    void Present() override {}
    bool IsDeviceCreated() const override { return true; }
    Texture* CreateTexture(const TextureDesc&) override { return made = new PaddedTexture; }
    PaddedTexture* made = nullptr;
};

// Loads directly through a ZvtTextureLoader rather than the factory, so PaddedVideo's texture
// receives the locks. A 4 × 2 picture gives three levels: 4 × 2, 2 × 1 and 1 × 1.
TEST(ZvtPitchTest, WiderLockedRowsAreFilledRowByRow) {
    zvtest::TempDir dir;
    ZvtContents contents;
    ASSERT_TRUE(MakeZvtContents(Picture(4, 2), kZvtA8R8G8B8, true, &contents));
    zvtest::WriteFile(dir / "Padded.ZVT", Bytes(EncodeZvt(contents)));
    PaddedVideo video;
    std::unique_ptr<Texture> texture(ZvtTextureLoader().Load(SharedName("Padded.ZVT"), &video));
    ASSERT_EQ(texture.get(), video.made);
    ASSERT_EQ(video.made->levels.size(), 3u);
    for (size_t level = 0; level < 3; ++level) {
        const ZvtLevel& stored = contents.levels[level];
        // The file's bytes per row. At level 0 this is 16 bytes, while the locked rows sit 28
        // bytes apart.
        size_t row = static_cast<size_t>(stored.width) * 4;
        const std::vector<uint8_t>& locked = video.made->levels[level];
        for (size_t y = 0; y < static_cast<size_t>(stored.height); ++y) {
            const uint8_t* line = &locked[y * (row + PaddedTexture::kPad)];
            EXPECT_EQ(std::memcmp(line, &stored.bytes[y * row], row), 0) << "level " << level << " row " << y;
            // The kPad bytes after each row's texels must still hold the 0xEE fill from Lock.
            for (int p = 0; p < PaddedTexture::kPad; ++p) EXPECT_EQ(line[row + p], 0xEE);
        }
    }
}

}  // namespace

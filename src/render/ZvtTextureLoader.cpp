/*
 * Reads .ZVT texture files into device textures and converts between the file's format codes and
 * engine pixel formats. Load checks the header first (magic, version, one frame), then the sizes
 * and level count against the mip chain and the file length, and only then asks the video for a
 * texture. Each level is then checked for its expected size and byte count before LoadLevel copies
 * it. LoadLevel writes either row by row into locked memory or through a buffer that Upload
 * converts. After every LoadLevel the stream must sit at the start of the next level, even when a
 * level could not be written.
 */
#include "render/ZvtTextureLoader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/Log.h"
#include "core/Stream.h"
#include "platform/gpu/PixelFormats.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace gpu = plat::gpu;

namespace {

// Checked after the header reads, together with the stream's failure flag.
constexpr int kHeaderBytes = 44;  // up to and including the level-0 texture height

// Logs the one line shared by a bad magic, a bad version and a header cut short.
bool Refuse(const SharedName& fileName) {
    ConsoleHub::Printf(EngineLog(), "%s is not a valid texture", fileName.CStr());
    return false;
}

// Reads one level's bytes (count already checked) into the texture: straight into locked memory
// when the texture keeps the file's format, else through a buffer converted on upload.
void LoadLevel(FileInputStream& in, Texture* texture, uint32_t level, uint32_t width, uint32_t height,
               uint32_t fileFormat, uint32_t bytes, bool sameFormat) {
    // rowBytes and rows come from the device format of the file format, so they describe how
    // FormatRowPitch and FormatRowCount lay the level out, not simply width and height.
    gpu::Format format = DeviceFormatOf(fileFormat);
    uint32_t rowBytes = gpu::FormatRowPitch(format, width);
    uint32_t rows = gpu::FormatRowCount(format, height);
    gpu::Rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // Converting path: the level's bytes are read whole, and Upload receives rowBytes as the
    // source pitch and the file format to convert from.
    if (!sameFormat) {
        std::vector<uint8_t> buffer(bytes, 0);
        in.ReadBytes(buffer.data(), static_cast<int>(bytes));
        texture->Upload(rect, level, TextureSource{buffer.data(), static_cast<int32_t>(rowBytes)},
                        fileFormat);
        return;
    }
    TextureBits locked = texture->Lock(rect, level);
    // Even when the level cannot be written its bytes are skipped, so the stream stays aligned
    // with the next level's header.
    if (locked.bits == nullptr || locked.pitch < static_cast<int32_t>(rowBytes)) {
        // Nothing to write into, or rows that do not fit: the level stays as it is.
        if (locked.bits != nullptr) texture->Unlock(level);
        in.Skip(static_cast<int>(bytes));
        return;
    }
    auto* bits = static_cast<uint8_t*>(locked.bits);
    // Equal pitches allow one contiguous read. Otherwise each row goes to its own pitch offset:
    // rowBytes 1000 and pitch 1024 put row 2 at byte 2048 and leave 24 bytes at the end of each
    // row untouched.
    if (locked.pitch == static_cast<int32_t>(rowBytes)) {
        in.ReadBytes(bits, static_cast<int>(bytes));
    } else {
        for (uint32_t row = 0; row < rows; ++row)
            in.ReadBytes(bits + static_cast<size_t>(row) * static_cast<uint32_t>(locked.pitch),
                         static_cast<int>(rowBytes));
    }
    texture->Unlock(level);
}

}  // namespace

// A code with no case gives kPixelUnknown, which Load turns into no texture.
uint32_t PixelFormatOfZvtCode(uint32_t code) {
    switch (code) {
        case kZvtA8R8G8B8:
            return kPixelA8R8G8B8;
        case kZvtR8G8B8:
            return kPixelR8G8B8;
        case kZvtDxt1:
            return kPixelDxt1;
        case kZvtDxt3:
            return kPixelDxt3;
        case kZvtDxt5:
            return kPixelDxt5;
        default:
            return kPixelUnknown;
    }
}

// Inverse of PixelFormatOfZvtCode for the five formats the files hold.
uint32_t ZvtCodeOfPixelFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelA8R8G8B8:
            return kZvtA8R8G8B8;
        case kPixelR8G8B8:
            return kZvtR8G8B8;
        case kPixelDxt1:
            return kZvtDxt1;
        case kPixelDxt3:
            return kZvtDxt3;
        case kPixelDxt5:
            return kZvtDxt5;
        default:
            return 0xFF;
    }
}

// The product is formed in 64 bits so a large pitch times row count cannot wrap before it is
// compared with a level's byte count or the file size.
uint64_t ZvtLevelBytes(uint32_t pixelFormat, uint32_t width, uint32_t height) {
    gpu::Format format = DeviceFormatOf(pixelFormat);
    return static_cast<uint64_t>(gpu::FormatRowPitch(format, width)) * gpu::FormatRowCount(format, height);
}

// v & (v - 1) clears the lowest set bit, so it is 0 only when one bit is set: 8 & 7 = 0 gives
// true, and 12 & 11 = 8 gives false. Zero is excluded first because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

ZvtTextureLoader::ZvtTextureLoader() {
    extensions.Resize(1);
    extensions[0] = SharedName(".ZVT");
}

Texture* ZvtTextureLoader::Load(const SharedName& fileName, Video* video) {
    FileInputStream in(fileName);
    // Files under 10 bytes are refused before the magic is read.
    if (in.Size() < 10 || !in.ReadMagic()) {
        Refuse(fileName);
        return nullptr;
    }
    if (in.ReadInt() != kVersion) {
        Refuse(fileName);
        return nullptr;
    }
    // The int after the version is the frame count; only single-frame files load.
    if (in.ReadInt() != 1) {
        ConsoleHub::Error(EngineLog(), "Multiframe texture %s is not supported", fileName.CStr());
        return nullptr;
    }
    // The two 4-byte fields skipped here and after the image height are not used by the loader.
    float lodBias = in.ReadFloat();
    in.Skip(4);
    int32_t imageWidth = in.ReadInt();
    int32_t imageHeight = in.ReadInt();
    in.Skip(4);
    // The format code is one byte. Casting it through uint8_t stops a char with the high bit set
    // from becoming a huge code after sign extension.
    uint32_t format = PixelFormatOfZvtCode(static_cast<uint8_t>(in.ReadChar()));
    if (format == kPixelUnknown) return nullptr;
    int32_t levelCount = in.ReadInt();
    int32_t width = in.ReadInt();
    int32_t height = in.ReadInt();

    // The description must be whole and its sizes possible before the device is asked for anything.
    if (in.Size() < kHeaderBytes || in.Failed()) {
        Refuse(fileName);
        return nullptr;
    }
    // Every value is checked while still signed, before the casts to uint32_t below. A levelCount
    // of 0 passes, and then the texture is created and no level is read.
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize || imageWidth < 0 ||
        imageHeight < 0 || levelCount < 0 ||
        static_cast<uint32_t>(levelCount) >
            gpu::FullMipChainLevels(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        ConsoleHub::Warning(EngineLog(), "ZvtTextureLoader: %s has an impossible size (%d x %d, %d levels)",
                            fileName.CStr(), width, height, levelCount);
        return nullptr;
    }
    // The first level's bytes plus its 4-byte count must fit in what remains, so a visibly short
    // file is refused before the device is asked for a texture.
    if (levelCount > 0 &&
        ZvtLevelBytes(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height)) + 4 >
            static_cast<uint64_t>(in.Remaining())) {
        ConsoleHub::Warning(EngineLog(), "ZvtTextureLoader: %s is shorter than its first level",
                            fileName.CStr());
        return nullptr;
    }

    TextureDesc desc{format,
                     kTexture2D,
                     static_cast<uint32_t>(imageWidth),
                     static_cast<uint32_t>(imageHeight),
                     static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height),
                     static_cast<uint32_t>(levelCount),
                     0,
                     0,
                     0};
    // The unique_ptr deletes the texture on every early return below; the texture reaches the
    // caller only after all levels are loaded.
    std::unique_ptr<Texture> texture(video->CreateTexture(desc));
    if (!texture) return nullptr;
    texture->SetLodBias(lodBias);
    // Textures with a side that is not a power of two get clamped U and V addressing and mip
    // filter 0.
    if (!IsPowerOfTwo(static_cast<uint32_t>(width)) || !IsPowerOfTwo(static_cast<uint32_t>(height))) {
        texture->SetAddressU(gpu::kAddressClamp);
        texture->SetAddressV(gpu::kAddressClamp);
        texture->SetMipFilter(0);
    }

    // When the device chose another format than the file's, every level goes through the
    // converting upload in LoadLevel.
    bool sameFormat = texture->GetFormat() == format;
    for (int32_t level = 0; level < levelCount; ++level) {
        // Each level must be the size the mip chain gives it and hold exactly its bytes.
        uint32_t expectedWidth = gpu::MipSize(static_cast<uint32_t>(width), static_cast<uint32_t>(level));
        uint32_t expectedHeight = gpu::MipSize(static_cast<uint32_t>(height), static_cast<uint32_t>(level));
        int32_t levelWidth = width;
        int32_t levelHeight = height;
        // Level 0 takes the header's width and height; each later level carries its own pair in
        // front of its byte count.
        if (level > 0) {
            levelWidth = in.ReadInt();
            levelHeight = in.ReadInt();
        }
        int32_t bytes = in.ReadInt();
        uint64_t expected = ZvtLevelBytes(format, expectedWidth, expectedHeight);
        // The count must equal the byte size of the expected mip level and fit in the rest of the
        // file. Any mismatch or read failure ends the load, and the texture is dropped along with
        // the levels already written into it.
        if (in.Failed() || levelWidth != static_cast<int32_t>(expectedWidth) ||
            levelHeight != static_cast<int32_t>(expectedHeight) || bytes < 0 ||
            static_cast<uint64_t>(bytes) != expected || bytes > in.Remaining()) {
            ConsoleHub::Warning(
                EngineLog(),
                "ZvtTextureLoader: %s level %d (%d x %d, %d bytes) does not match the texture "
                "(%u x %u, %llu bytes) or the file",
                fileName.CStr(), level, levelWidth, levelHeight, bytes, expectedWidth, expectedHeight,
                static_cast<unsigned long long>(expected));
            return nullptr;
        }
        LoadLevel(in, texture.get(), static_cast<uint32_t>(level), expectedWidth, expectedHeight, format,
                  static_cast<uint32_t>(bytes), sameFormat);
    }
    return texture.release();
}

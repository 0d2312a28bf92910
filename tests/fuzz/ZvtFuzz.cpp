// libFuzzer target for the .ZVT texture loader. The input is taken as a whole .ZVT file and loaded
// into a stand-in video device whose textures hand out locked memory of exactly the level's size
// and read every byte of an upload, so the sanitizer sees any write past a lock or read past an
// upload buffer; the loader must also ask only for levels and rectangles the texture has. The
// last input byte decides whether the device keeps the file's format or substitutes another,
// so both the direct copy and the converting upload are exercised. The magic is checked inside
// the (uninstrumented) stream library where the fuzzer cannot see the comparison, so an input
// that does not start with 'Z' gets the valid first eleven bytes ("ZV2", version 2, one frame)
// put in front of it; inputs starting with 'Z' are taken as they are.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/SharedName.h"
#include "platform/gpu/PixelFormats.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "render/ZvtTextureLoader.h"

namespace {

namespace gpu = plat::gpu;

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

class FuzzTexture : public Texture {
public:
    FuzzTexture(const TextureDesc& desc, uint32_t storedFormat)
        : Texture(kTexture2D), desc_(desc), format_(storedFormat) {}
    uint32_t GetFormat() const override { return format_; }
    TextureBits Lock(const gpu::Rect& rect, uint32_t level) override {
        CheckLevel(rect, level);
        Require(locked_.empty());
        gpu::Format format = DeviceFormatOf(format_);
        auto width = static_cast<uint32_t>(rect.right);
        locked_.assign(gpu::FormatSurfaceBytes(format, width, static_cast<uint32_t>(rect.bottom)), 0);
        return {locked_.data(), static_cast<int32_t>(gpu::FormatRowPitch(format, width))};
    }
    void Unlock(uint32_t) override {
        Require(!locked_.empty());
        for (uint8_t b : locked_) sum_ += b;
        std::vector<uint8_t>().swap(locked_);
    }
    void Upload(const gpu::Rect& rect, uint32_t level, const TextureSource& source,
                uint32_t sourceFormat) override {
        CheckLevel(rect, level);
        Require(sourceFormat == desc_.format);
        gpu::Format format = DeviceFormatOf(sourceFormat);
        uint32_t rows = gpu::FormatRowCount(format, static_cast<uint32_t>(rect.bottom));
        uint32_t rowBytes = gpu::FormatRowPitch(format, static_cast<uint32_t>(rect.right));
        Require(source.pitch >= static_cast<int32_t>(rowBytes));
        const auto* bytes = static_cast<const uint8_t*>(source.bits);
        for (uint32_t row = 0; row < rows; ++row) {
            for (uint32_t i = 0; i < rowBytes; ++i)
                sum_ += bytes[static_cast<size_t>(row) * source.pitch + i];
        }
    }
    uint32_t Sum() const { return sum_; }

private:
    void CheckLevel(const gpu::Rect& rect, uint32_t level) const {
        Require(level < desc_.levels);
        Require(rect.left == 0 && rect.top == 0);
        Require(static_cast<uint32_t>(rect.right) == gpu::MipSize(desc_.textureWidth, level));
        Require(static_cast<uint32_t>(rect.bottom) == gpu::MipSize(desc_.textureHeight, level));
    }

    TextureDesc desc_;
    uint32_t format_;
    std::vector<uint8_t> locked_;
    uint32_t sum_ = 0;
};

class FuzzVideo : public Video {
public:
    void Init(Window*, const int[2]) override {}
    void BeginScene() override {}
    void Clear(uint8_t, const ColorRGBA&, float, uint32_t) override {}
    void EndScene() override {}
    void Present() override {}
    bool IsDeviceCreated() const override { return true; }
    Texture* CreateTexture(const TextureDesc& desc) override {
        Require(desc.kind == kTexture2D && desc.textureWidth > 0 && desc.textureHeight > 0);
        Require(desc.textureWidth <= ZvtTextureLoader::kMaxSize &&
                desc.textureHeight <= ZvtTextureLoader::kMaxSize);
        return new FuzzTexture(desc, substitute ? static_cast<uint32_t>(kPixelX8R8G8B8) : desc.format);
    }
    bool substitute = false;
};

// The file each input is written to (in memory where /dev/shm exists); removed after each load.
const std::string& InputPath() {
    static const std::string path = (access("/dev/shm", W_OK) == 0 ? "/dev/shm/ZvtFuzz-" : "/tmp/ZvtFuzz-") +
                                    std::to_string(getpid()) + ".ZVT";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    static const uint8_t kHead[11] = {'Z', 'V', '2', 2, 0, 0, 0, 1, 0, 0, 0};
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size == 0 || data[0] != 'Z') std::fwrite(kHead, 1, sizeof kHead, file);
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    FuzzVideo video;
    video.substitute = size > 0 && (data[size - 1] & 1) != 0;
    ZvtTextureLoader loader;
    Texture* texture = loader.Load(SharedName(path.c_str()), &video);
    unlink(path.c_str());
    if (texture != nullptr) {
        volatile uint32_t sink = static_cast<FuzzTexture*>(texture)->Sum();
        (void)sink;
        delete texture;
    }
    return 0;
}

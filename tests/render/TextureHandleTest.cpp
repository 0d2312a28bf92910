// Texture handles over shared storage (2D, cube with its faces, volume with its slices), their
// sampler settings as the device receives them, and animated textures: the frame clock, the end
// of the animation, frames from a wildcard and an animation without frames.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "VideoFixture.h"
#include "core/ResourceFactory.h"
#include "render/AnimatedTexture.h"
#include "render/TextureHandle.h"
#include "render/ZvtTextureLoader.h"
#include "zvgen/ZvtWriter.h"

namespace {

namespace gpu = plat::gpu;

class TextureHandleTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override { InitVideo(); }

    // Every kind gets the same description, so the size test can show which of its fields each
    // kind reads. renderTarget is passed through for the cube face test.
    Texture* Make(uint32_t kind, uint32_t format = kPixelA8R8G8B8, uint8_t renderTarget = 0) {
        TextureDesc desc{format, kind, 32, 16, 8, 16, 1, 0, renderTarget, 0};
        return video->CreateTexture(desc);
    }
};

// Each kind is checked in turn. A clone has its own sampler state, starting from the defaults
// rather than the original's clamp. It shares the storage, whose handleCount counts both handles.
// The device texture is released only when the last of the two handles is deleted.
TEST_F(TextureHandleTest, ClonesShareTheStorageUntilTheLastHandleGoes) {
    for (uint32_t kind : {kTexture2D, kTextureCube, kTextureVolume}) {
        SCOPED_TRACE(kind);
        Texture* original = Make(kind);
        ASSERT_NE(original, nullptr);
        auto* handle = static_cast<TextureHandle*>(original);
        handle->addressU = gpu::kAddressClamp;
        auto* clone = static_cast<TextureHandle*>(original->Clone());
        ASSERT_NE(clone, original);
        EXPECT_EQ(clone->kind, kind);
        EXPECT_EQ(clone->Storage(), handle->Storage());
        EXPECT_EQ(clone->addressU, gpu::kAddressWrap);  // a clone starts from the defaults
        EXPECT_EQ(handle->Storage()->handleCount, 2u);
        const void* storage = handle->Storage()->BaseTexture();
        ASSERT_NE(storage, nullptr);
        device->ClearCalls();
        delete original;
        EXPECT_FALSE(Released(storage));
        EXPECT_EQ(clone->GetFormat(), static_cast<uint32_t>(kPixelA8R8G8B8));
        delete clone;
        EXPECT_TRUE(Released(storage));
    }
}

// After the video is reset, the handle still answers its width from its own data. Lock gives no
// bits instead of reaching the device, and both deletes must still complete.
TEST_F(TextureHandleTest, HandlesMayOutliveTheDevice) {
    Texture* texture = Make(kTexture2D);
    Texture* clone = texture->Clone();
    video.reset();  // the device goes first, as at the end of the program
    EXPECT_EQ(texture->GetWidth(), 8.0f);
    EXPECT_EQ(texture->Lock(plat::gpu::Rect{0, 0, 8, 16}, 0).bits, nullptr);
    delete texture;
    delete clone;
}

// A 2D texture answers both its texture size and its image size. A cube answers zero for the four
// single sizes, but GetImageSize gives a square whose side is the image width of 32. A volume
// answers only the image size. The device calls show the cube created with edge 32 and the volume
// as 32 × 16 × 8.
TEST_F(TextureHandleTest, KindsAnswerTheirOwnSizes) {
    // desc: image 32 × 16, texture 8 × 16 (volume: depth 8).
    struct Case {
        uint32_t kind;
        float width, height, imageWidth, imageHeight;
        TextureSize imageSize;
    };
    const Case cases[] = {
        {kTexture2D, 8, 16, 32, 16, {32, 16}},
        {kTextureCube, 0, 0, 0, 0, {32, 32}},
        {kTextureVolume, 0, 0, 32, 16, {32, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Texture> texture(Make(c.kind));
        EXPECT_EQ(texture->GetWidth(), c.width);
        EXPECT_EQ(texture->GetHeight(), c.height);
        EXPECT_EQ(texture->GetImageWidth(), c.imageWidth);
        EXPECT_EQ(texture->GetImageHeight(), c.imageHeight);
        EXPECT_EQ(texture->GetImageSize().width, c.imageSize.width);
        EXPECT_EQ(texture->GetImageSize().height, c.imageSize.height);
    }
    EXPECT_EQ(device->CallsOf(gpu::Call::CreateCubeTexture).at(0).args[0], 32u);
    std::vector<uint32_t> volume = device->CallsOf(gpu::Call::CreateVolumeTexture).at(0).args;
    EXPECT_EQ(volume[0], 32u);
    EXPECT_EQ(volume[1], 16u);
    EXPECT_EQ(volume[2], 8u);

    // A kind value the video does not know creates nothing and gives nullptr.
    std::unique_ptr<Texture> bad(
        video->CreateTexture(TextureDesc{kPixelA8R8G8B8, 3, 4, 4, 4, 4, 1, 0, 0, 0}));
    EXPECT_EQ(bad, nullptr);
}

TEST_F(TextureHandleTest, CubeFacesAreRenderTargetsAndLockTheirOwnSurface) {
    std::unique_ptr<Texture> texture(Make(kTextureCube, kPixelA8R8G8B8, 1));
    auto* cube = static_cast<CubeTextureHandle*>(texture.get());
    // Face index 6 is out of range and gives nullptr, while index 4 returns a face handle with the
    // cube's format and a 32-wide image.
    EXPECT_EQ(cube->GetFace(6), nullptr);
    Texture* face = cube->GetFace(4);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->kind, kTextureCubeFace);
    EXPECT_EQ(face->GetImageSize().width, 32.0f);
    EXPECT_EQ(face->GetFormat(), static_cast<uint32_t>(kPixelA8R8G8B8));

    // Setting a face as the render target hands the device that face's level-0 surface. It also
    // sets the viewport to the 32 × 32 face, replacing the 800 × 600 screen.
    video->SetRenderTarget(face);
    std::vector<gpu::RecordedCall> targets = device->CallsOf(gpu::Call::SetRenderTarget);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].object, static_cast<gpu::Surface*>(static_cast<CubeFace*>(face)->Surface(0)));
    EXPECT_EQ(video->ViewportWidth(), 32);
    EXPECT_EQ(video->ViewportHeight(), 32);
    video->SetRenderTarget(nullptr);

    // A lockable cube (managed pool): face 2 of level 1 is a 16 × 16 surface of its own.
    std::unique_ptr<Texture> managed(
        video->CreateTexture(TextureDesc{kPixelA8R8G8B8, kTextureCube, 32, 0, 0, 0, 2, 0, 0, 0}));
    Texture* side = static_cast<CubeTextureHandle*>(managed.get())->GetFace(2);
    device->ClearCalls();
    // Level 1 of the 32-edge cube is 16 × 16. At 4 bytes per A8R8G8B8 texel its pitch is 16 × 4 =
    // 64. Exactly one LockRect goes to that face's level-1 surface.
    TextureBits bits = side->Lock(gpu::Rect{0, 0, 16, 16}, 1);
    ASSERT_NE(bits.bits, nullptr);
    EXPECT_EQ(bits.pitch, 64);
    side->Unlock(1);
    std::vector<gpu::RecordedCall> locks = device->CallsOf(gpu::Call::LockRect);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].object, static_cast<gpu::Surface*>(static_cast<CubeFace*>(side)->Surface(1)));
    EXPECT_EQ(managed->Lock(gpu::Rect{0, 0, 16, 16}, 0).bits, nullptr);  // the cube itself locks nothing
}

// A volume of depth 8 has slices 0 to 7, so slice 8 gives nullptr. Binding a volume or a cube puts
// the storage's base texture on the device stage, just as for 2D.
TEST_F(TextureHandleTest, VolumeSlicesAndBindingEveryKind) {
    std::unique_ptr<Texture> volume(Make(kTextureVolume));
    auto* handle = static_cast<VolumeTextureHandle*>(volume.get());
    EXPECT_EQ(handle->GetDepth(), 8);
    ASSERT_NE(handle->GetSlice(7), nullptr);
    EXPECT_EQ(handle->GetSlice(7)->kind, kTextureVolumeSlice);
    EXPECT_EQ(handle->GetSlice(8), nullptr);

    std::unique_ptr<Texture> cube(Make(kTextureCube));
    video->BindTexture(0, volume.get());
    video->BindTexture(1, cube.get());
    EXPECT_EQ(device->GetTextureAt(0), handle->Storage()->BaseTexture());
    EXPECT_EQ(device->GetTextureAt(1), static_cast<TextureHandle*>(cube.get())->Storage()->BaseTexture());
    video->BindTexture(0, nullptr);
    video->BindTexture(1, nullptr);
}

// SetMipFilter(0) maps to no filtering and 5 maps to linear. The handle's settings reach the
// sampler of the stage it is bound to, stage 3 here. A bias of 2.0 set on the handle arrives as
// 0.5; the device keeps the float's bits in a uint32_t, hence the memcpy.
TEST_F(TextureHandleTest, SamplerSettingsReachTheDeviceWhenBound) {
    std::unique_ptr<Texture> texture(Make(kTexture2D));
    texture->SetMipFilter(0);
    EXPECT_EQ(static_cast<TextureHandle*>(texture.get())->mipFilter, gpu::kFilterNone);
    texture->SetMipFilter(5);
    EXPECT_EQ(static_cast<TextureHandle*>(texture.get())->mipFilter, gpu::kFilterLinear);
    texture->SetMipFilter(0);
    texture->SetAddressV(gpu::kAddressMirror);
    texture->SetLodBias(2.0f);
    video->BindTexture(3, texture.get());
    EXPECT_EQ(device->GetSamplerStateValue(3, gpu::kSampMipFilter), gpu::kFilterNone);
    EXPECT_EQ(device->GetSamplerStateValue(3, gpu::kSampAddressV), gpu::kAddressMirror);
    float bias = 0;
    uint32_t bits = device->GetSamplerStateValue(3, gpu::kSampMipMapLodBias);
    std::memcpy(&bias, &bits, 4);
    EXPECT_EQ(bias, 0.5f);
    video->BindTexture(3, nullptr);
}

TEST(AnimatedTextureTest, TheClockPicksTheFrameAndEndsAfterTheLast) {
    std::vector<Texture*> frames(10, nullptr);
    struct Step {
        float dt;
        uint32_t frame;
        bool finished;
    };
    // 30 frames per second: 0.35 s is frame 10, clamped to 9 and not finished (10 is not beyond
    // 10); 0.37 s is frame 11, finished.
    const Step steps[] = {{0.0f, 0, false}, {0.1f, 3, false}, {0.25f, 9, false}, {0.02f, 9, true}};
    // The frames may be null because only their count is used by the clock. The steps add up to 0,
    // 0.1, 0.35 and 0.37 s.
    AnimatedTexture animation(frames);
    EXPECT_FLOAT_EQ(animation.Duration(), 10.0f / 30.0f);
    for (const Step& s : steps) {
        animation.Advance(s.dt);
        EXPECT_EQ(animation.CurrentFrame(), s.frame) << "at " << animation.Time();
        EXPECT_EQ(animation.Finished(), s.finished) << "at " << animation.Time();
    }
    animation.Advance(1e30f);  // a clock far beyond any frame count stays on the last frame
    EXPECT_EQ(animation.CurrentFrame(), 9u);
}

// The ZVT loader is registered once per process through the static initialiser. Folders are
// cleared so that no folder left by another suite changes how names resolve.
class FileAnimatedTextureTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override {
        static bool registered = [] {
            TextureFactory().AddLoader(new ZvtTextureLoader);
            return true;
        }();
        (void)registered;
        TextureFactory().ClearFolders();
        InitVideo();
    }
    zvtest::TempDir dir;
};

TEST_F(FileAnimatedTextureTest, FramesComeSortedFromThePatternAndClonesPlayOnTheirOwn) {
    // Frames of different widths, written out of order, so the order and sizes can be seen.
    for (uint32_t width : {16u, 4u, 8u}) {
        std::string name = "FX/Boom/Frame" + std::to_string(100 + width) + ".ZVT";
        std::filesystem::create_directories(dir / "FX/Boom");
        ASSERT_TRUE(WriteZvtImage(SharedName(name.c_str()), ArgbImage(width, 4), kZvtA8R8G8B8, false));
    }
    auto* animation = new FileAnimatedTexture(video.get(), SharedName("FX\\Boom\\*.ZVT"));
    ASSERT_EQ(animation->FrameCount(), 3u);
    EXPECT_FLOAT_EQ(animation->Duration(), 0.1f);
    EXPECT_EQ(animation->GetWidth(), 4.0f);  // Frame104 first
    animation->Advance(0.05f);               // frame 1: Frame108
    EXPECT_EQ(animation->GetWidth(), 8.0f);
    animation->anchorX = 0.25f;

    // A clone restarts at frame 0 but copies anchorX. Binding it binds its current frame, not the
    // animation object.
    auto* clone = static_cast<FileAnimatedTexture*>(animation->Clone());
    ASSERT_NE(clone, animation);
    EXPECT_EQ(clone->CurrentFrame(), 0u);
    EXPECT_EQ(clone->anchorX, 0.25f);
    EXPECT_EQ(clone->GetWidth(), 4.0f);
    video->BindTexture(0, clone);
    EXPECT_EQ(video->BoundTexture(0), clone->Current());
    video->BindTexture(0, nullptr);

    // The frames stay with the clone once the original is gone.
    delete animation;
    // After the original is deleted, 0.09 s × 30 = 2.7 selects frame 2, the 16-wide frame.
    // Deleting the clone then releases every frame, leaving the cache empty.
    clone->Advance(0.09f);
    EXPECT_EQ(clone->GetWidth(), 16.0f);
    delete clone;
    EXPECT_TRUE(video->TextureCache().empty());
}

// A pattern that matches no file still builds an animation. It advances without harm, reports zero
// sizes and an unknown format, and binding its clone leaves stage 0 empty on both the video and
// the device.
TEST_F(FileAnimatedTextureTest, NoMatchingFilesGiveAnAnimationWithoutFrames) {
    auto* animation = new FileAnimatedTexture(video.get(), SharedName("FX\\Nothing*.ZVT"));
    EXPECT_EQ(animation->FrameCount(), 0u);
    animation->Advance(0.5f);
    EXPECT_EQ(animation->Current(), nullptr);
    EXPECT_EQ(animation->GetSize().width, 0.0f);
    EXPECT_EQ(animation->GetImageSize().height, 0.0f);
    EXPECT_EQ(animation->GetFormat(), static_cast<uint32_t>(kPixelUnknown));
    std::unique_ptr<Texture> clone(animation->Clone());
    video->BindTexture(0, clone.get());
    EXPECT_EQ(device->GetTextureAt(0), nullptr);
    EXPECT_EQ(video->BoundTexture(0), nullptr);
    video->BindTexture(0, nullptr);
    delete animation;
}

}  // namespace

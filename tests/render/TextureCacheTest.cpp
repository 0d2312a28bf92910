// The texture cache by file name: handles shared over one storage, entries keyed by the resolved
// name byte for byte, and the checkerboard for missing files, unknown extensions and failed loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "VideoFixture.h"
#include "core/ResourceFactory.h"
#include "render/Texture.h"
#include "render/TextureHandle.h"
#include "render/TextureLoader.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::LogCapture;

// Loads ".TST" files: a 4 × 4 texture, or nothing when the file says "bad".
class TestLoader : public TextureLoader {
public:
    // The constructor claims the single extension ".TST". The tests show a file on disk named
    // "Console.tst" served for the request "Console.TST". They also show "Picture.BMP", which has
    // no loader here, failing to decode.
    TestLoader() {
        extensions.Resize(1);
        extensions[0] = SharedName(".TST");
    }
    // Each name the cache hands over is recorded, so tests can count real loads. A 3-byte file,
    // which is what "bad" writes, returns nullptr as a failed load. Any other file gets a fresh 4
    // × 4 texture.
    Texture* Load(const SharedName& fileName, Video* video) override {
        loaded.emplace_back(fileName.CStr());
        FileInputStream in(fileName.CStr());
        if (in.Size() == 3) return nullptr;
        TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 4, 4, 4, 4, 1, 0, 0, 0};
        return video->CreateTexture(desc);
    }
    std::vector<std::string> loaded;
};

// A function-local static creates and registers the loader once per process, however many tests
// run. Nothing deletes it, so the pointer given to AddLoader stays valid for the whole run.
TestLoader& Loader() {
    static TestLoader* loader = [] {
        auto* made = new TestLoader;
        TextureFactory().AddLoader(made);
        return made;
    }();
    return *loader;
}

class TextureCacheTest : public zvtest::RecordingVideoTest {
protected:
    // The shared factory is reset to the single folder "Textures" before the files are written.
    // This is why the bare name "Console.TST" resolves to the file in that folder. The recorded
    // loads are cleared because the loader outlives every test.
    void SetUp() override {
        Loader().loaded.clear();
        TextureFactory().ClearFolders();
        TextureFactory().AddFolder("Textures");
        zvtest::WriteFile(dir / "Textures/Console.tst", "texture");
        zvtest::WriteFile(dir / "Broken.TST", "bad");
        zvtest::WriteFile(dir / "Picture.BMP", "not a texture");
        InitVideo();
    }
    // The factory is process-wide, so the folder is cleared here rather than left to leak into
    // other test suites.
    void TearDown() override { TextureFactory().ClearFolders(); }

    // Each storage made by the cache shows up as one CreateTexture call on the recording device.
    size_t Storages() const { return device->Count(gpu::Call::CreateTexture); }

    zvtest::TempDir dir;
};

TEST_F(TextureCacheTest, RequestsForOneFileShareOneStorage) {
    Texture* first = video->GetTexture("Console.TST");
    Texture* second = video->GetTexture("Console.TST");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Every request gets its own handle, while the pixels live in one shared storage that was
    // loaded only once.
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<TextureHandle*>(first)->Storage(), static_cast<TextureHandle*>(second)->Storage());
    EXPECT_EQ(Loader().loaded, (std::vector<std::string>{"TEXTURES\\CONSOLE.TST"}));
    ASSERT_EQ(video->TextureCache().size(), 1u);
    EXPECT_STREQ(video->TextureCache()[0].name.CStr(), "TEXTURES\\CONSOLE.TST");
    EXPECT_EQ(video->TextureCache()[0].textures.size(), 2u);

    // Deleting one leaves the other whole; deleting both empties the cache and frees the storage.
    const void* storage =
        static_cast<gpu::BaseTexture*>(static_cast<TextureHandle*>(first)->Storage()->DeviceTexture());
    delete first;
    EXPECT_EQ(second->GetWidth(), 4.0f);
    EXPECT_FALSE(Released(storage));
    delete second;
    EXPECT_TRUE(video->TextureCache().empty());
    EXPECT_TRUE(Released(storage));

    // Once the last handle is gone the entry no longer exists. The same name therefore loads again
    // and creates a second storage.
    Texture* third = video->GetTexture("Console.TST");
    EXPECT_EQ(Loader().loaded.size(), 2u);
    EXPECT_EQ(Storages(), 2u);
    delete third;
}

// The cache key is the resolved name. A name found through the folder comes back upper-cased with
// a backslash, so it equals the upper-case request exactly and shares its entry. The mixed-case
// path differs in its bytes and is loaded a second time.
TEST_F(TextureCacheTest, ResolvedNamesCompareByteForByte) {
    Texture* bare = video->GetTexture("Console.TST");  // found under the folder: upper-cased
    Texture* upper = video->GetTexture("TEXTURES\\CONSOLE.TST");
    Texture* mixed = video->GetTexture("Textures\\Console.TST");
    ASSERT_EQ(video->TextureCache().size(), 2u);
    EXPECT_EQ(static_cast<TextureHandle*>(bare)->Storage(), static_cast<TextureHandle*>(upper)->Storage());
    EXPECT_NE(static_cast<TextureHandle*>(bare)->Storage(), static_cast<TextureHandle*>(mixed)->Storage());
    EXPECT_EQ(Loader().loaded, (std::vector<std::string>{"TEXTURES\\CONSOLE.TST", "Textures\\Console.TST"}));
    delete bare;
    delete upper;
    delete mixed;
    EXPECT_TRUE(video->TextureCache().empty());
}

TEST_F(TextureCacheTest, UnloadableTexturesBecomeTheCheckerboard) {
    struct Case {
        const char* name;
        const char* line;  // the log line that explains it, and how often two requests give it
        int lines;
    };
    const Case cases[] = {
        {"Missing.TST", "TextureFactory: Texture ^1Missing.TST^7 not found!", 2},
        {"Picture.BMP", "TextureFactory: Texture Picture.BMP cannot be decoded!", 1},
        {"Broken.TST", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(0);
        device->ClearCalls();
        Texture* first = video->GetTexture(c.name);
        Texture* second = video->GetTexture(c.name);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // A missing file logs once for each request. The undecodable BMP logs only on the first
        // request. The loader's own failure logs nothing here.
        EXPECT_EQ(log.Count(c.line), c.lines);
        // One checkerboard shared by both handles.
        EXPECT_EQ(static_cast<TextureHandle*>(first)->Storage(),
                  static_cast<TextureHandle*>(second)->Storage());
        EXPECT_EQ(first->GetWidth(), 64.0f);
        EXPECT_EQ(first->GetImageHeight(), 64.0f);
        // ClearCalls ran at the start of each case, so this count shows both handles of the case
        // sharing a single checkerboard storage.
        EXPECT_EQ(Storages(), 1u);
        // Black where x + y is even, white where it is odd, stored as X8R8G8B8 (the recording
        // device has no R8G8B8).
        EXPECT_EQ(first->GetFormat(), static_cast<uint32_t>(kPixelX8R8G8B8));
        TextureBits bits = first->Lock(gpu::Rect{0, 0, 64, 64}, 0);
        ASSERT_NE(bits.bits, nullptr);
        // The top byte of an X8R8G8B8 texel is masked off, so only the colour is compared. For
        // example, (63, 62) sums to an odd 125 and is white, and (63, 63) sums to an even 126 and
        // is black.
        auto texel = [&](int x, int y) {
            return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits.bits) +
                                                      y * bits.pitch + x * 4) &
                   0xFFFFFFu;
        };
        EXPECT_EQ(texel(0, 0), 0u);
        EXPECT_EQ(texel(1, 0), 0xFFFFFFu);
        EXPECT_EQ(texel(63, 62), 0xFFFFFFu);
        EXPECT_EQ(texel(63, 63), 0u);
        first->Unlock(0);
        delete first;
        delete second;
    }
    EXPECT_TRUE(video->TextureCache().empty());
}

// Deleting a handle that is still bound clears the stage both in the video's record and on the
// device.
TEST_F(TextureCacheTest, DeletedHandlesLeaveTheirStage) {
    Texture* texture = video->GetTexture("Console.TST");
    video->BindTexture(0, texture);
    delete texture;
    EXPECT_EQ(video->BoundTexture(0), nullptr);
    EXPECT_EQ(device->GetTextureAt(0), nullptr);
}

}  // namespace

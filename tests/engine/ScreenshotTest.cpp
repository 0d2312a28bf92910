// Screenshots: the numbered names and the first free one, the TGA file (header, size, rows from
// the bottom, pixel bytes) against the captured frame, a failed capture, a shot that cannot be
// written whole, a viewport smaller than the back buffer, PrintScreen in the engine's input step,
// and a frame drawn on the OpenGL device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/EnginePixelVideo.h"
#include "LogCapture.h"
#include "SyscallTrap.h"
#include "TestSupport.h"
#include "engine/EngineFakes.h"
#include "engine/Screenshot.h"
#include "engine/zvEngine.h"
#include "platform/os/Files.h"

namespace {

using zvtest::CallLog;
using zvtest::CapturingVideo;

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Touch(const char* path, const char* content = "x") { std::ofstream(path, std::ios::binary) << content; }

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Checks the file against the captured picture (rows from the top): an 18-byte header of an
// uncompressed 32-bit picture of that size with its origin at the bottom left, then the rows from
// the bottom, each pixel's u32 in little-endian order.
void ExpectTgaOf(const std::vector<uint8_t>& file, const std::vector<uint32_t>& captured, int width, int height) {
    ASSERT_EQ(file.size(), 18u + 4u * static_cast<size_t>(width) * height);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 32, 0};
    EXPECT_TRUE(std::equal(header, header + 18, file.begin()));
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            uint32_t expected = captured[static_cast<size_t>(height - 1 - row) * width + x];
            ASSERT_EQ(U32At(file, 18 + 4 * (static_cast<size_t>(row) * width + x)), expected)
                << "file row " << row << " x " << x;
        }
    }
}

TEST(ScreenshotNameTest, NumbersArePaddedToFourDigits) {
    const struct {
        int n;
        const char* name;
    } cases[] = {{1, "Shot0001.TGA"},   {9, "Shot0009.TGA"},   {10, "Shot0010.TGA"},   {99, "Shot0099.TGA"},
                 {100, "Shot0100.TGA"}, {999, "Shot0999.TGA"}, {1000, "Shot1000.TGA"}, {9999, "Shot9999.TGA"},
                 {10000, "Shot10000.TGA"}};
    for (const auto& c : cases) EXPECT_STREQ(ScreenshotName(c.n).CStr(), c.name) << c.n;
}

TEST(ScreenshotNameTest, TakesTheFirstNumberWithoutAFile) {
    zvtest::TempDir dir;
    EXPECT_STREQ(NextScreenshotName().CStr(), "Shot0001.TGA");
    Touch("Shot0001.TGA");
    Touch("Shot0002.TGA");
    EXPECT_STREQ(NextScreenshotName().CStr(), "Shot0003.TGA");
    for (int n = 3; n <= 9; ++n) Touch(ScreenshotName(n).CStr());
    EXPECT_STREQ(NextScreenshotName().CStr(), "Shot0010.TGA");
    // A gap is filled first.
    std::filesystem::remove("Shot0005.TGA");
    EXPECT_STREQ(NextScreenshotName().CStr(), "Shot0005.TGA");
}

TEST(ScreenshotTest, AnEightHundredBySixHundredShotHoldsTheCapturedFrameFromTheBottomRow) {
    zvtest::TempDir dir;
    CallLog log;
    CapturingVideo video(&log, 800, 600);
    ASSERT_TRUE(SaveScreenshot(&video));
    std::vector<uint8_t> file = ReadAll("Shot0001.TGA");
    EXPECT_EQ(file.size(), 1920018u);
    ExpectTgaOf(file, video.last, 800, 600);
    // The first pixel of the file is the bottom-left pixel of the screen.
    EXPECT_EQ(U32At(file, 18), CapturingVideo::Pixel(0, 599));
}

TEST(ScreenshotTest, NeverOverwritesAnEarlierShot) {
    zvtest::TempDir dir;
    Touch("Shot0001.TGA", "earlier");
    CallLog log;
    CapturingVideo video(&log, 64, 48);
    ASSERT_TRUE(SaveScreenshot(&video));
    ASSERT_TRUE(SaveScreenshot(&video));
    EXPECT_EQ(ReadAll("Shot0001.TGA"), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    ExpectTgaOf(ReadAll("Shot0002.TGA"), video.last, 64, 48);
    ExpectTgaOf(ReadAll("Shot0003.TGA"), video.last, 64, 48);
}

// A name taken by a link that leads nowhere (or loops) is skipped like any taken name: a write
// through the link would make the file it names.
TEST(ScreenshotTest, ALinkThatLeadsNowhereOrLoopsTakesItsName) {
    zvtest::TempDir dir;
    std::filesystem::create_symlink("Elsewhere.TGA", "Shot0001.TGA");
    std::filesystem::create_symlink("Shot0002.TGA", "Shot0002.TGA");
    CallLog log;
    CapturingVideo video(&log, 4, 2);
    zvtest::LogCapture capture(3);
    ASSERT_TRUE(SaveScreenshot(&video));
    ExpectTgaOf(ReadAll("Shot0003.TGA"), video.last, 4, 2);
    EXPECT_FALSE(std::filesystem::exists("Elsewhere.TGA"));
    EXPECT_EQ(std::filesystem::read_symlink("Shot0001.TGA"), "Elsewhere.TGA");
    EXPECT_EQ(std::filesystem::read_symlink("Shot0002.TGA"), "Shot0002.TGA");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   "Screenshot: Shot0001.TGA is a link that leads nowhere; it is skipped",
                                   "Screenshot: Shot0002.TGA is a link that loops back on itself or passes "
                                   "through too many links; it is skipped"}));
}

TEST(ScreenshotTest, AFailedCaptureWritesNoFile) {
    zvtest::TempDir dir;
    CallLog log;
    CapturingVideo video(&log, 64, 48);
    video.fails = true;
    EXPECT_FALSE(SaveScreenshot(&video));
    EXPECT_EQ(video.captures, 1);
    EXPECT_FALSE(std::filesystem::exists("Shot0001.TGA"));
}

// Takes a 64 x 48 shot (12,306 bytes) with every file limited to 4,096 bytes and a write past the
// limit failing as it does in the game, then another once the limit is lifted; 0 when the first is
// logged as not written and leaves nothing under its name, and the second is written.
int ShootPastTheFileSizeLimit() {
    plat::LetWritesPastTheFileSizeLimitFail();
    const rlim_t before = zvtest::LimitFileSizes(4096);
    CallLog log;
    CapturingVideo video(&log, 64, 48);
    std::vector<std::string> lines;
    bool shot = false;
    {
        zvtest::LogCapture capture(3);
        shot = SaveScreenshot(&video);
        lines = capture.Lines();
    }
    const bool left = std::filesystem::exists("Shot0001.TGA");
    zvtest::LimitFileSizes(before);
    const bool again = SaveScreenshot(&video);
    for (const std::string& line : lines) std::fprintf(stderr, "logged: %s\n", line.c_str());
    std::fprintf(stderr, "first shot %d, a file left under its name %d, second shot %d\n", shot, left, again);
    const std::vector<std::string> expected = {"Screenshot: Shot0001.TGA could not be written"};
    return !shot && !left && lines == expected && again ? 0 : 1;
}

// A shot cut short (here by the file-size limit; a full disk does the same) leaves no file under
// its name, so the next PrintScreen, once the cause is gone, writes a whole shot under that name.
TEST(ScreenshotTest, AShotCutShortLeavesNothingUnderItsNameAndTheNextIsWhole) {
    zvtest::TempDir dir;
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(_exit(ShootPastTheFileSizeLimit()), ::testing::ExitedWithCode(0), "");
    CallLog log;
    CapturingVideo video(&log, 64, 48);
    std::vector<uint32_t> captured;
    ASSERT_TRUE(video.CaptureScreen(captured));
    ExpectTgaOf(ReadAll("Shot0001.TGA"), captured, 64, 48);
    EXPECT_FALSE(std::filesystem::exists("Shot0002.TGA"));
}

// Whether a descriptor is the one open on Shot0001.TGA in the working folder.
bool IsTheShot(uint64_t descriptor) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(descriptor));
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash != nullptr && std::strcmp(slash + 1, "Shot0001.TGA") == 0;
}

// A shot whose write fails removes only the file it made: here another program renames a file of
// its own over the shot's name as the shot's first bytes are written, and that write fails.
TEST(ScreenshotTest, AShotThatFailsRemovesOnlyTheFileItMade) {
    if (!zvtest::SyscallsCanBeTrapped()) GTEST_SKIP() << "this system lets no process trap its own system calls";
    zvtest::TempDir dir;
    zvtest::WriteFile(dir / "Theirs.TGA", "another program's picture");
    // Every other write is done as a writev of one piece, which the hook may call.
    auto failsOnTheShot = [](const zvtest::SyscallArgs& args) -> long {
        if (IsTheShot(args[0])) {
            syscall(SYS_renameat, AT_FDCWD, "Theirs.TGA", AT_FDCWD, "Shot0001.TGA");
            return -EFBIG;
        }
        const iovec piece{reinterpret_cast<void*>(args[1]), static_cast<size_t>(args[2])};
        return zvtest::SyscallResult(syscall(SYS_writev, static_cast<int>(args[0]), &piece, 1));
    };
    zvtest::ExpectLinesWithCallsTrapped(
        {{SYS_write, failsOnTheShot}},
        [] {
            CallLog log;
            CapturingVideo video(&log, 64, 48);
            SaveScreenshot(&video);
        },
        {"Screenshot: Shot0001.TGA could not be written"});
    EXPECT_EQ(zvtest::ReadFile("Shot0001.TGA"), "another program's picture");
    EXPECT_FALSE(std::filesystem::exists("Theirs.TGA"));
}

// The capture holds the viewport's pixels: a smaller viewport gives a picture of its own size
// instead of reading past the capture.
TEST(ScreenshotTest, ASmallerViewportGivesAPictureOfTheViewportsSize) {
    zvtest::TempDir dir;
    CallLog log;
    CapturingVideo video(&log, 64, 48);
    video.SetViewportSize(40, 30);
    ASSERT_TRUE(SaveScreenshot(&video));
    ExpectTgaOf(ReadAll("Shot0001.TGA"), video.last, 40, 30);
}

TEST(ScreenshotTest, PrintScreenInTheInputStepSavesAShot) {
    zvtest::TempDir dir;
    CallLog log;
    zvtest::RecordingInput input(&log);
    zvEngine engine;
    auto* video = new CapturingVideo(&log, 32, 16);
    engine.Init(video, new zvtest::RecordingAudio(&log), &input, "English");
    engine.InputStep(0.02f);
    EXPECT_FALSE(std::filesystem::exists("Shot0001.TGA"));
    input.Press(zvEngine::kKeyPrintScreen);
    engine.InputStep(0.02f);
    ExpectTgaOf(ReadAll("Shot0001.TGA"), video->last, 32, 16);
    engine.InputStep(0.02f);  // pressed in one frame only
    EXPECT_EQ(video->captures, 1);
    engine.Shutdown();
    zvtest::RemoveRtfSinks();
}

// A frame drawn on the OpenGL device under a display: red over the top 200 rows, blue below,
// green in a 10 × 10 square at (30, 400). The file holds exactly the presented frame.
TEST(ScreenshotPixelTest, TheFileHoldsThePresentedFrame) {
    constexpr int kWidth = zvtest::kEnginePixelWidth;
    constexpr int kHeight = zvtest::kEnginePixelHeight;
    D3D9Video* device = zvtest::EnginePixelVideo();
    if (device == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
    D3D9Video& video = *device;
    auto viewport = [&video](float l, float t, float r, float b) {
        const float rect[4] = {l, t, r, b};
        video.SetViewport(nullptr, rect, 0.0f, 1.0f);
    };
    video.BeginScene();
    video.Clear(7, ColorRGBA{0, 0, 1, 1}, 1.0f, 0);
    viewport(0, 0, kWidth, 200);
    video.Clear(1, ColorRGBA{1, 0, 0, 1}, 1.0f, 0);
    viewport(30, 400, 40, 410);
    video.Clear(1, ColorRGBA{0, 1, 0, 1}, 1.0f, 0);
    viewport(0, 0, kWidth, kHeight);
    video.EndScene();
    video.Present();

    zvtest::TempDir dir;
    ASSERT_TRUE(SaveScreenshot(&video));
    std::vector<uint8_t> file = ReadAll("Shot0001.TGA");
    ASSERT_EQ(file.size(), 1920018u);
    std::vector<uint32_t> captured;
    ASSERT_TRUE(video.CaptureScreen(captured));
    ExpectTgaOf(file, captured, kWidth, kHeight);
    // Worked out from the clears: file row r is screen row 599 - r.
    auto filePixel = [&file](int x, int screenY) { return U32At(file, 18 + 4 * (static_cast<size_t>(599 - screenY) * 800 + x)); };
    EXPECT_EQ(filePixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(filePixel(799, 199), 0xFFFF0000u);
    EXPECT_EQ(filePixel(0, 200), 0xFF0000FFu);
    EXPECT_EQ(filePixel(799, 599), 0xFF0000FFu);
    EXPECT_EQ(filePixel(30, 400), 0xFF00FF00u);
    EXPECT_EQ(filePixel(39, 409), 0xFF00FF00u);
    EXPECT_EQ(filePixel(40, 409), 0xFF0000FFu);
    // The TGA bytes of a red pixel: blue, green, red, alpha.
    size_t red = 18 + 4 * (static_cast<size_t>(599) * 800);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + red, file.begin() + red + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
}

}  // namespace

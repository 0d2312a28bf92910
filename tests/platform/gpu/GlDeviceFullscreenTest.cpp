// A device that is not windowed makes its window desktop-fullscreen and shows the back buffer
// scaled to fit with its aspect kept, centred between black bars; mouse positions on that window
// reach the device-event queue in back-buffer pixels. Needs a display.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gpu/GlDevice.h"
#include "platform/window/EventHub.h"
#include "platform/window/PictureFit.h"

namespace {

using namespace plat::gpu;

TEST(PictureFit, LargestCentredRectangleOfThePicturesAspect) {
    struct Case {
        int pictureW, pictureH, targetW, targetH;
        plat::PictureRect expected;
    };
    const Case cases[] = {
        {800, 600, 1280, 1024, {0, 32, 1280, 960}},   // taller screen: bars at top and bottom
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}},  // wider screen: bars left and right
        {800, 600, 800, 600, {0, 0, 800, 600}},        // same size
        {800, 600, 1600, 1200, {0, 0, 1600, 1200}},    // same shape
        {640, 480, 1001, 750, {0, 0, 1000, 750}},      // odd widths stay inside
        {800, 600, 0, 0, {0, 0, 0, 0}},
        {0, 600, 1280, 1024, {0, 0, 1280, 1024}},
    };
    for (const Case& c : cases) {
        plat::PictureRect r = plat::FitPicture(c.pictureW, c.pictureH, c.targetW, c.targetH);
        EXPECT_EQ(r.x, c.expected.x) << c.targetW << "x" << c.targetH;
        EXPECT_EQ(r.y, c.expected.y) << c.targetW << "x" << c.targetH;
        EXPECT_EQ(r.width, c.expected.width) << c.targetW << "x" << c.targetH;
        EXPECT_EQ(r.height, c.expected.height) << c.targetW << "x" << c.targetH;
    }
}

class GlFullscreenTest : public ::testing::Test {
protected:
    static constexpr int kBackWidth = 800;
    static constexpr int kBackHeight = 600;

    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
        videoStarted_ = true;
        // Without a display SDL falls back to a driver that draws into memory: there is no screen
        // whose size the picture could be scaled to.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0))
            GTEST_SKIP() << "no screen: only the \"" << driver << "\" video driver";
        SDL_Rect bounds{};
        ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
        screenW_ = bounds.w;
        screenH_ = bounds.h;
        window_ = SDL_CreateWindow("fullscreen test", 0, 0, kBackWidth, kBackHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!window_) GTEST_SKIP() << "no window: " << SDL_GetError();
        SDL_ShowWindow(window_);
        device_ = std::make_unique<GlDevice>([this](plat::WindowHandle*) { return window_; });
        PresentParameters p{};
        p.backBufferWidth = kBackWidth;
        p.backBufferHeight = kBackHeight;
        p.backBufferFormat = kFmtA8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = kSwapEffectDiscard;
        p.windowed = false;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = kFmtD24S8;
        p.presentationInterval = kPresentIntervalImmediate;
        ASSERT_EQ(device_->CreateDevice(reinterpret_cast<plat::WindowHandle*>(window_), kCreateHardwareVertexProcessing, p),
                  Result::Ok);
        Settle();
        // The window system resizes the GL drawable on the next buffer swap.
        ASSERT_EQ(device_->Present(), Result::Ok);
    }

    void TearDown() override {
        device_.reset();
        if (window_) SDL_DestroyWindow(window_);
        plat::ClearDeviceEvents();
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Lets the X server and SDL catch up with the window's new size.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            plat::PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        plat::ClearDeviceEvents();
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GlDevice> device_;
    bool videoStarted_ = false;
    int screenW_ = 0;
    int screenH_ = 0;
};

TEST_F(GlFullscreenTest, ThePictureIsScaledToFitTheScreenBetweenBlackBars) {
    int drawableW = 0;
    int drawableH = 0;
    SDL_GL_GetDrawableSize(window_, &drawableW, &drawableH);
    ASSERT_EQ(drawableW, screenW_);
    ASSERT_EQ(drawableH, screenH_);

    // Top half red, bottom half blue.
    device_->KeepWindowPictures(true);
    ASSERT_EQ(device_->SetViewport({0, 0, kBackWidth, kBackHeight / 2, 0.0f, 1.0f}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device_->SetViewport({0, kBackHeight / 2, kBackWidth, kBackHeight / 2, 0.0f, 1.0f}), Result::Ok);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0), Result::Ok);
    ASSERT_EQ(device_->Present(), Result::Ok);

    std::vector<uint32_t> picture;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(device_->WindowPicture(&picture, &width, &height));
    ASSERT_EQ(static_cast<int>(width), screenW_);
    ASSERT_EQ(static_cast<int>(height), screenH_);
    // The scale is the smaller of the two ratios; the picture sits in the middle.
    int fitW = screenW_ * kBackHeight <= screenH_ * kBackWidth ? screenW_ : screenH_ * kBackWidth / kBackHeight;
    int fitH = fitW * kBackHeight / kBackWidth;
    int left = (screenW_ - fitW) / 2;
    int top = (screenH_ - fitH) / 2;
    auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; };
    int middleX = screenW_ / 2;
    EXPECT_EQ(at(middleX, top + 2), 0xFF0000u);
    EXPECT_EQ(at(middleX, top + fitH / 2 - 2), 0xFF0000u);
    EXPECT_EQ(at(middleX, top + fitH / 2 + 2), 0x0000FFu);
    EXPECT_EQ(at(middleX, top + fitH - 2), 0x0000FFu);
    EXPECT_EQ(at(left + 1, top + 2), 0xFF0000u);
    EXPECT_EQ(at(left + fitW - 2, top + fitH - 2), 0x0000FFu);
    if (top > 0) {
        EXPECT_EQ(at(middleX, top - 1), 0u);
        EXPECT_EQ(at(middleX, top + fitH), 0u);
    }
    if (left > 0) {
        EXPECT_EQ(at(left - 1, screenH_ / 2), 0u);
        EXPECT_EQ(at(left + fitW, screenH_ / 2), 0u);
    }
}

TEST_F(GlFullscreenTest, MousePositionsOnThePictureArriveInBackBufferPixels) {
    int fitW = screenW_ * kBackHeight <= screenH_ * kBackWidth ? screenW_ : screenH_ * kBackWidth / kBackHeight;
    int fitH = fitW * kBackHeight / kBackWidth;
    int left = (screenW_ - fitW) / 2;
    int top = (screenH_ - fitH) / 2;
    struct Case {
        int windowX, windowY;
        int expectedX, expectedY;
    };
    const Case cases[] = {
        {left + fitW / 2, top + fitH / 2, 400, 300},               // the centre
        {left + fitW * 3 / 4, top + fitH / 4, 600, 150},
        {0, 0, 0, 0},                                              // in a bar: clamped to the picture
        {screenW_ - 1, screenH_ - 1, kBackWidth - 1, kBackHeight - 1},
    };
    uint32_t windowId = SDL_GetWindowID(window_);
    for (const Case& c : cases) {
        SDL_Event button{};
        button.type = SDL_MOUSEBUTTONDOWN;
        button.button.windowID = windowId;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.x = c.windowX;
        button.button.y = c.windowY;
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = windowId;
        motion.motion.x = c.windowX;
        motion.motion.y = c.windowY;
        motion.motion.xrel = 7;
        plat::InjectEvent(motion);
        plat::InjectEvent(button);
        SDL_Event event;
        ASSERT_TRUE(plat::PopDeviceEvent(&event));
        EXPECT_EQ(event.motion.x, c.expectedX) << c.windowX << "," << c.windowY;
        EXPECT_EQ(event.motion.y, c.expectedY) << c.windowX << "," << c.windowY;
        EXPECT_EQ(event.motion.xrel, 7);  // movement stays in screen pixels
        ASSERT_TRUE(plat::PopDeviceEvent(&event));
        EXPECT_EQ(event.button.x, c.expectedX) << c.windowX << "," << c.windowY;
        EXPECT_EQ(event.button.y, c.expectedY) << c.windowX << "," << c.windowY;
    }
}

}  // namespace

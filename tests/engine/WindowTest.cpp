// The application window: its rectangle arithmetic, the window procedure's routing, the engine's
// message handlers, and real windows on the test display (skipped without one).
#include "engine/zvWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "engine/EngineFakes.h"
#include "engine/zvEngine.h"
#include "platform/window/EventHub.h"
#include "platform/window/SdlWindowAccess.h"

namespace {

using zvtest::CallLog;

// True only when DISPLAY is set and non-empty; the AppWindow tests skip otherwise, since they open
// real windows.
bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != 0;
}

// The static flag makes the engine's handlers go into the process-wide list once, however many
// tests build an EngineDevices or call this directly.
void EnsureEngineHandlers() {
    static bool added = false;
    if (!added) AddWindowMessageHandlers();
    added = true;
}

// The process-wide engine with recording devices for the scope of a test.
class EngineDevices {
public:
    // Members are built in declaration order, so log already exists when input and video take its
    // address; the handlers are added before Init, and the running flag is set so a close can be
    // seen to clear it.
    EngineDevices() : input(&log), video(new zvtest::RecordingVideo(&log)) {
        EnsureEngineHandlers();
        Engine().Init(video, new zvtest::RecordingAudio(&log), &input, "English");
        Engine().SetEngineFlags(zvEngine::kRunning | zvEngine::kStacking);
    }
    // Every test starts from a fresh engine: this one is shut down and the test's RTF sinks
    // removed when the test ends.
    ~EngineDevices() {
        Engine().Shutdown();
        zvtest::RemoveRtfSinks();
    }

    zvtest::TempDir dir;
    CallLog log;
    zvtest::RecordingInput input;
    zvtest::RecordingVideo* video;
};

// Empties the platform message queue and the pending device events, so later log checks see only
// what the test posts afterwards.
void Drain() {
    plat::Message message;
    while (plat::PeekMessage(&message)) {
    }
    plat::ClearDeviceEvents();
}

// Each case adds 8 in width and 34 in height. Where the outer corner lands differs: in the first
// case it moves 4 left and 17 up, in the second it stays at the origin, in the third the left
// moves 4 (1 to -3) but the top stays at -5.
TEST(WindowRect, AFramedWindowGrowsByItsFrame) {
    struct Case {
        plat::Rect client;
        plat::Rect outer;
    };
    const Case cases[] = {
        {{112, 84, 912, 684}, {108, 67, 916, 701}},
        {{0, 0, 800, 600}, {0, 0, 808, 634}},
        {{1, -5, 801, 595}, {-3, -5, 805, 629}},
    };
    for (const Case& c : cases) {
        plat::Rect outer = zvWindow::FramedRect(c.client);
        EXPECT_EQ(outer.left, c.outer.left);
        EXPECT_EQ(outer.top, c.outer.top);
        EXPECT_EQ(outer.right, c.outer.right);
        EXPECT_EQ(outer.bottom, c.outer.bottom);
    }
}

TEST(WindowProc, TypedCharactersReachTheInputDeviceExceptTheEngineKeys) {
    EngineDevices devices;
    // Of these nine, only 'a', backspace (8) and 0xE9 reach the device; tab, carriage return, line
    // feed, backtick, tilde and escape stay with the engine.
    for (uintptr_t c : {uintptr_t{'a'}, uintptr_t{9}, uintptr_t{13}, uintptr_t{10}, uintptr_t{96}, uintptr_t{126},
                        uintptr_t{27}, uintptr_t{8}, uintptr_t{0xE9}}) {
        // Every character message answers 0, whether or not it is passed on.
        EXPECT_EQ(zvWindow::WindowProc(nullptr, plat::kWmChar, c, 1), 0);
    }
    EXPECT_EQ(devices.input.characters, (std::vector<uint32_t>{'a', 8, 0xE9}));

    // Closing ends the loop.
    EXPECT_TRUE(Engine().IsRunning());
    // A null handle is enough, as the close handler only changes the engine's state.
    zvWindow::WindowProc(nullptr, plat::kWmClose, 0, 0);
    EXPECT_FALSE(Engine().IsRunning());
}

TEST(WindowProc, TheFirstHandlerThatListsTheMessageAnswersIt) {
    EnsureEngineHandlers();
    struct Recording : WindowMessageHandler {
        explicit Recording(uint32_t message, intptr_t answer) : WindowMessageHandler({message}), answer(answer) {}
        intptr_t HandleMessage(zvWindow*, uint32_t, uintptr_t, intptr_t) override {
            ++calls;
            return answer;
        }
        intptr_t answer;
        int calls = 0;
    };
    // Two handlers list the same key message; their different answers, 7 and 9, show which one
    // replied.
    Recording keys(plat::kWmKeyDown, 7), later(plat::kWmKeyDown, 9), characters(plat::kWmChar, 5);
    AddWindowMessageHandler(&keys);
    AddWindowMessageHandler(&later);
    AddWindowMessageHandler(&characters);
    EXPECT_EQ(zvWindow::WindowProc(nullptr, plat::kWmKeyDown, 27, 1), 7);
    // The engine's character handler comes first in the list.
    EXPECT_EQ(zvWindow::WindowProc(nullptr, plat::kWmChar, 9, 1), 0);
    // Only the first key handler ran; the later one was never asked, and the test's character
    // handler is shadowed by the engine's.
    EXPECT_EQ(keys.calls, 1);
    EXPECT_EQ(later.calls, 0);
    EXPECT_EQ(characters.calls, 0);
    EXPECT_TRUE(RemoveWindowMessageHandler(&keys));
    // Removing reports whether the handler was found, so a second removal answers false.
    EXPECT_FALSE(RemoveWindowMessageHandler(&keys));
    EXPECT_EQ(zvWindow::WindowProc(nullptr, plat::kWmKeyDown, 27, 1), 9);
    // These are locals, so they must leave the process-wide list before the test returns.
    RemoveWindowMessageHandler(&later);
    RemoveWindowMessageHandler(&characters);
    // With the test handlers gone, the key-menu system command is answered 0.
    EXPECT_EQ(zvWindow::WindowProc(nullptr, plat::kWmSysCommand, plat::kScKeyMenu, 0), 0);
}

TEST(AppWindow, AWindowedWindowIsFramedAndFollowsItsMovesAndSizes) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    EngineDevices devices;
    // The same client rectangle as the first FramedRect case, hence an outer corner of 108,67 and
    // an 808x634 size.
    zvWindow window("Window test", plat::Rect{112, 84, 912, 684}, false);
    ASSERT_NE(window.Handle(), nullptr) << plat::LastWindowError();
    EXPECT_NE(plat::SdlWindowOf(window.Handle()), nullptr);
    EXPECT_FALSE(window.IsFullscreen());
    plat::Rect outer{0, 0, 0, 0};
    ASSERT_TRUE(plat::GetWindowRect(window.Handle(), &outer));
    EXPECT_EQ(outer.left, 108);
    EXPECT_EQ(outer.top, 67);
    EXPECT_EQ(outer.right - outer.left, 808);
    EXPECT_EQ(outer.bottom - outer.top, 634);
    EXPECT_EQ(window.ClientWidth(), 800);
    EXPECT_EQ(window.ClientHeight(), 600);

    // Showing tells the window its client size and place; the video device did not exist yet.
    window.Show();
    EXPECT_EQ(window.ClientLeft(), 108 + plat::kFrameLeft);
    EXPECT_EQ(window.ClientTop(), 67 + plat::kFrameTop);
    EXPECT_EQ(window.ClientRight(), 108 + plat::kFrameLeft + 800);
    EXPECT_EQ(window.ClientBottom(), 67 + plat::kFrameTop + 600);
    Drain();

    // A move message places the client area (signed words); a size message re-initialises the
    // video device with no window at the client size.
    devices.log.clear();
    // MakeLParam packs -5 as a signed word, read back as -5; the client right is then -5 + 800 =
    // 795.
    plat::PostMessage(window.Handle(), plat::kWmMove, 0, plat::MakeLParam(-5, 20));
    plat::PostMessage(window.Handle(), plat::kWmSize, plat::kSizeRestored, plat::MakeLParam(800, 600));
    window.PumpMessages();
    EXPECT_EQ(window.ClientLeft(), -5);
    EXPECT_EQ(window.ClientTop(), 20);
    EXPECT_EQ(window.ClientRight(), 795);
    EXPECT_EQ(devices.log, (CallLog{"Video.Init null 800x600"}));

    // The close request of the window manager ends the loop.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(plat::SdlWindowOf(window.Handle()));
    plat::InjectEvent(close);
    window.PumpMessages();
    EXPECT_FALSE(Engine().IsRunning());
}

TEST(AppWindow, AFullscreenWindowIsAPopupAtTheTopLeftThatHidesTheCursorAndIgnoresSizes) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    EngineDevices devices;
    // Showing raises the counter and the return is the new count, so subtracting 1 reads the
    // current count; the following hide undoes the change.
    int cursorBefore = plat::ShowCursor(true) - 1;
    plat::ShowCursor(false);
    zvWindow window("Fullscreen test", plat::Rect{0, 0, 800, 600}, true);
    ASSERT_NE(window.Handle(), nullptr) << plat::LastWindowError();
    EXPECT_TRUE(window.IsFullscreen());
    // Creating the fullscreen window lowered the count by one: the cursor is hidden.
    EXPECT_EQ(plat::ShowCursor(true) - 1, cursorBefore - 1);
    plat::ShowCursor(false);
    // Non-zero start values, so a call that left the rectangle untouched fails the zero checks.
    plat::Rect outer{1, 1, 1, 1};
    ASSERT_TRUE(plat::GetWindowRect(window.Handle(), &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    EXPECT_TRUE(SDL_GetWindowFlags(plat::SdlWindowOf(window.Handle())) & SDL_WINDOW_BORDERLESS);

    window.Show();
    Drain();
    devices.log.clear();
    // A size message to a fullscreen window neither re-initialises the video device nor changes
    // the client width.
    plat::PostMessage(window.Handle(), plat::kWmSize, plat::kSizeRestored, plat::MakeLParam(640, 480));
    window.PumpMessages();
    EXPECT_TRUE(devices.log.empty());
    EXPECT_EQ(window.ClientWidth(), 800);
}

}  // namespace

// The event hub: SDL events sorted into window messages and device events, the text conversion
// to Windows-1252 and the virtual-key codes.
#include "platform/window/EventHub.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/window/SdlWindowAccess.h"
#include "platform/window/Windowing.h"

namespace {

// Malformed or unmappable input becomes '?' instead of stopping the conversion, and a plain byte
// after it still comes through.
TEST(EventHubText, Utf8BecomesWindows1252) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    const Case cases[] = {
        {"Chopper 1", "Chopper 1"},
        {"\xC3\xA9\xC3\xBF\xC2\xA0", "\xE9\xFF\xA0"},          // Latin-1 range
        {"\xE2\x82\xAC\xC5\xB8\xE2\x80\x94", "\x80\x9F\x97"},  // the euro sign, Y diaeresis, em dash
        {"\xC2\x81\xC2\x80", "\x81?"},                         // an unused byte keeps its control character
        {"\xE6\x97\xA5\xF0\x9F\x9A\x81", "??"},                // no place in the code page
        {"\x80x", "?x"},                                        // a stray continuation byte
        {"\xC3", "?"},                                          // cut short at the end
        {"\xE2\x82x", "??x"},                                   // cut short before a plain byte
        {"\xC0\xAF\xED\xA0\x80", "??"},                         // overlong form, surrogate
    };
    // The input is streamed into the failure message so a failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(plat::Utf8ToWindows1252(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(plat::Utf8ToWindows1252(nullptr), "");
}

// Letters map to their upper-case ASCII code, digits to themselves, and keypad Enter shares
// Return. The numbers are the Windows virtual-key codes for F12, keypad 9 and the up arrow; an
// unmapped key gives 0.
TEST(EventHubKeys, SdlKeysMapToVirtualKeys) {
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_q), uintptr_t{'Q'});
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_7), uintptr_t{'7'});
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_ESCAPE), plat::kVkEscape);
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_RETURN), plat::kVkReturn);
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_KP_ENTER), plat::kVkReturn);
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_BACKSPACE), plat::kVkBack);
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_F12), uintptr_t{0x7B});
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_KP_9), uintptr_t{0x69});
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_UP), uintptr_t{0x26});
    EXPECT_EQ(plat::VirtualKeyOf(SDLK_VOLUMEUP), uintptr_t{0});
}

TEST(EventHubDevices, DeviceEventsQueueInOrderAndTheOldestAreDroppedWhenFull) {
    // Starts from an empty queue, so events left by earlier tests do not count.
    plat::ClearDeviceEvents();
    for (int i = 0; i < static_cast<int>(plat::kDeviceEventCapacity) + 4; ++i) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.xrel = i;
        plat::InjectEvent(motion);
    }
    EXPECT_EQ(plat::DeviceEventCount(), plat::kDeviceEventCapacity);
    SDL_Event event{};
    ASSERT_TRUE(plat::PopDeviceEvent(&event));
    // Four more events than the capacity were injected with xrel 0, 1, 2 and so on, so 0 to 3 were
    // dropped and the oldest kept is 4.
    EXPECT_EQ(event.motion.xrel, 4);
    plat::ClearDeviceEvents();
    EXPECT_FALSE(plat::PopDeviceEvent(&event));

    // Joystick and focus events are device events, a window move of no known window is nothing.
    SDL_Event button{};
    button.type = SDL_JOYBUTTONDOWN;
    plat::InjectEvent(button);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    plat::InjectEvent(focus);
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.windowID = 0xFFFF;
    plat::InjectEvent(moved);
    // Only the joystick button and the lost focus are queued; the move aimed at an ID no window
    // here has is dropped.
    EXPECT_EQ(plat::DeviceEventCount(), 2u);
    plat::ClearDeviceEvents();
}

// Window messages need a window on the test display.
class EventHubWindowTest : public ::testing::Test {
protected:
    // Answers 0 to every message; the tests read messages from the queue with PeekMessage instead.
    static intptr_t Proc(plat::WindowHandle*, uint32_t, uintptr_t, intptr_t) { return 0; }

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Without a display the window cannot be created, so the fixture skips the test.
        if (display == nullptr || display[0] == 0) GTEST_SKIP() << "no display";
        plat::RegisterWindowClass("EventHubTest", 0, &Proc);
        // The next test expects a 320×240 client area from this window.
        window_ = plat::CreateWindowEx(0, "EventHubTest", "Event hub test", plat::kWsOverlappedWindow, 10, 10, 328,
                                       274);
        ASSERT_NE(window_, nullptr) << plat::LastWindowError();
        plat::ShowWindow(window_, plat::kSwShow);
        plat::Message message;
        // Drains the messages that creating and showing the window produced, then clears the
        // device events, so each test starts from empty queues.
        while (plat::PeekMessage(&message)) {
        }
        plat::ClearDeviceEvents();
        // WindowEvent and Key stamp this ID so their events reach this window.
        id_ = SDL_GetWindowID(plat::SdlWindowOf(window_));
    }

    SDL_Event WindowEvent(uint8_t kind, int data1 = 0, int data2 = 0) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.windowID = id_;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }
    SDL_Event Key(SDL_Keycode key, bool repeat) const {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = id_;
        event.key.keysym.sym = key;
        // The repeat flag shows up later as bit 30 of the key-down message's lParam.
        event.key.repeat = repeat ? 1 : 0;
        return event;
    }
    std::vector<plat::Message> Messages() {
        std::vector<plat::Message> messages;
        plat::Message message;
        while (plat::PeekMessage(&message)) {
            messages.push_back(message);
        }
        return messages;
    }

    plat::WindowHandle* window_ = nullptr;
    uint32_t id_ = 0;
};

TEST_F(EventHubWindowTest, WindowEventsBecomeMessagesOnlyWhenSomethingChanged) {
    plat::Rect client{0, 0, 0, 0};
    ASSERT_TRUE(plat::GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(plat::SdlWindowOf(window_), &x, &y);

    // The first size and the first move equal the window's current state, so they produce no
    // messages; only the 640×480 size and the move to (-3, 40) do.
    plat::InjectEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240));
    plat::InjectEvent(WindowEvent(SDL_WINDOWEVENT_MOVED, x, y));
    plat::InjectEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    plat::InjectEvent(WindowEvent(SDL_WINDOWEVENT_MOVED, -3, 40));
    plat::InjectEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    plat::InjectEvent(quit);

    std::vector<plat::Message> messages = Messages();
    // The close event and SDL_QUIT each give a kWmClose, which with one size and one move makes
    // four messages.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, plat::kWmSize);
    EXPECT_EQ(messages[0].lParam, plat::MakeLParam(640, 480));
    EXPECT_EQ(messages[1].message, plat::kWmMove);
    // The signed word read keeps the negative x of -3.
    EXPECT_EQ(plat::LowWordSigned(messages[1].lParam), -3);
    EXPECT_EQ(plat::HighWordSigned(messages[1].lParam), 40);
    EXPECT_EQ(messages[2].message, plat::kWmClose);
    EXPECT_EQ(messages[3].message, plat::kWmClose);
    for (const plat::Message& message : messages) EXPECT_EQ(message.window, window_);
    EXPECT_EQ(plat::DeviceEventCount(), 0u);
}

TEST_F(EventHubWindowTest, KeysAndTextBecomeKeyDownAndCharacterMessages) {
    plat::InjectEvent(Key(SDLK_ESCAPE, false));
    plat::InjectEvent(Key(SDLK_BACKSPACE, true));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id_;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "a\xC3\xA9");
    plat::InjectEvent(text);
    // Two of the three injected events are also queued for the devices.
    EXPECT_EQ(plat::DeviceEventCount(), 2u);

    plat::Message message;
    ASSERT_TRUE(plat::PeekMessage(&message));
    EXPECT_EQ(message.message, plat::kWmKeyDown);
    EXPECT_EQ(message.wParam, plat::kVkEscape);
    // Bit 30 is clear for a first press and set for a repeat.
    EXPECT_EQ(message.lParam & (1 << 30), 0);
    // Translating the Escape key-down posts a kWmChar with character 27, read next.
    plat::TranslateMessage(message);
    ASSERT_TRUE(plat::PeekMessage(&message));
    EXPECT_EQ(message.message, plat::kWmChar);
    EXPECT_EQ(message.wParam, uintptr_t{27});

    // Backspace is translated into character 8 ahead of the text that was already waiting.
    ASSERT_TRUE(plat::PeekMessage(&message));
    EXPECT_EQ(message.wParam, plat::kVkBack);
    EXPECT_NE(message.lParam & (1 << 30), 0);
    // The character 8 from Backspace is queued ahead of the text's characters, which arrive as one
    // Windows-1252 character each.
    plat::TranslateMessage(message);
    std::vector<uintptr_t> characters;
    for (const plat::Message& m : Messages()) {
        EXPECT_EQ(m.message, plat::kWmChar);
        characters.push_back(m.wParam);
    }
    EXPECT_EQ(characters, (std::vector<uintptr_t>{8, 'a', 0xE9}));
    // Leaves the device queue empty for the next test.
    plat::ClearDeviceEvents();
}

}  // namespace

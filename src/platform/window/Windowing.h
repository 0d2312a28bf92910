// The windowing stand-in: window classes with a window procedure, application windows, the
// thread's window-message queue (peek, translate, dispatch), the desktop rectangle, the
// foreground window and the cursor counter, with the calls and numbers of the Windows facility.
// Windows are SDL windows (always OpenGL-capable, so a GL context can be made on them); the event
// hub (EventHub.h) sorts SDL's events into this message queue and into the device-event queue.
//
// Creation: CreateWindowEx takes the outer rectangle. A popup's client area is that rectangle; an
// overlapped window has a frame of 4 pixels on the left, right and bottom and 30 on top (caption
// and border), so the client area is the outer rectangle less 8 by 34 pixels. A new window is
// hidden; creation sends WM_CREATE to the procedure, and the first ShowWindow activates the window
// and sends WM_SIZE then WM_MOVE to it.
// Later size and move messages are posted only when the client size or position has changed.
#pragma once

#include <cstdint>

#include "platform/window/WindowHandle.h"

namespace plat {

// Window-message ids.
constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmMove = 0x0003;
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmEnterSizeMove = 0x0231;

// WM_SYSCOMMAND command (the low four bits of wParam are not part of it).
constexpr uintptr_t kScKeyMenu = 0xF100;

// WM_SIZE kinds.
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMaximized = 2;

// Window styles and extended styles.
constexpr uint32_t kWsOverlappedWindow = 0x00CF0000u;
constexpr uint32_t kWsPopup = 0x80000000u;
constexpr uint32_t kWsExTopmost = 0x00000008u;

// Class styles.
constexpr uint32_t kCsVRedraw = 0x0001;
constexpr uint32_t kCsHRedraw = 0x0002;
constexpr uint32_t kCsOwnDc = 0x0020;

// ShowWindow commands.
constexpr int kSwShow = 5;
constexpr int kSwMaximize = 3;

// Virtual-key codes of WM_KEYDOWN (letters and digits are their upper-case ASCII codes).
constexpr uintptr_t kVkBack = 0x08;
constexpr uintptr_t kVkTab = 0x09;
constexpr uintptr_t kVkReturn = 0x0D;
constexpr uintptr_t kVkEscape = 0x1B;

// Frame of an overlapped window around its client area.
constexpr int kFrameLeft = 4;
constexpr int kFrameTop = 30;
constexpr int kFrameRight = 4;
constexpr int kFrameBottom = 4;

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// lParam of WM_SIZE and WM_MOVE: the low word and the high word.
constexpr intptr_t MakeLParam(int low, int high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
constexpr int LowWordSigned(intptr_t value) { return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu); }
constexpr int HighWordSigned(intptr_t value) {
    return static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFFu);
}

using WindowProc = intptr_t (*)(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Message {
    WindowHandle* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// false when a class of that name is registered already.
bool RegisterWindowClass(const char* className, uint32_t classStyle, WindowProc proc);
// false when no class of that name is registered.
bool UnregisterWindowClass(const char* className);

// A new hidden window of a registered class; null when the class is unknown or the display
// refuses (LastWindowError tells why).
WindowHandle* CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                             int width, int height);
const char* LastWindowError();
bool ShowWindow(WindowHandle* window, int command);
// {0, 0, client width, client height}.
bool GetClientRect(WindowHandle* window, Rect* rect);
// The outer rectangle on the screen; for the desktop window the whole first display.
bool GetWindowRect(WindowHandle* window, Rect* rect);
WindowHandle* GetDesktopWindow();
// The window that has the keyboard focus, or null.
WindowHandle* GetForegroundWindow();
// The display counter of the cursor: true adds one, false takes one away; the cursor shows while
// the counter is 0 or more. Returns the new counter.
int ShowCursor(bool show);

// Takes the oldest message of the queue, first sorting SDL's waiting events into it when it is
// empty; false when there is none.
bool PeekMessage(Message* message);
// WM_KEYDOWN of Backspace, Tab, Enter and Esc puts the matching WM_CHAR at the front of the queue
// (other characters come from the text-input events).
void TranslateMessage(const Message& message);
// Calls the procedure of the message's window; 0 for a window that is not known.
intptr_t DispatchMessage(const Message& message);
// Calls the window's procedure at once.
intptr_t SendMessage(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Appends a message to the queue.
void PostMessage(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The default processing of the stand-in: nothing, result 0.
intptr_t DefWindowProc(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace plat

// The one event hub of the process: SDL delivers window, keyboard, mouse and joystick events on
// one queue; the hub sorts them.
//
// Into the window-message queue (Windowing.h), for the window the event names:
//   window close request  -> WM_CLOSE (a quit request, SIGINT or SIGTERM, sends it to every window)
//   client size change    -> WM_SIZE  (kSizeRestored, client width and height), only on a change
//   client move           -> WM_MOVE  (client left and top), only on a change
//   key down              -> WM_KEYDOWN (virtual-key code; lParam bit 30 set on a key repeat)
//   typed text (UTF-8)    -> one WM_CHAR per character in Windows-1252
// Into the device-event queue, unchanged and in arrival order: key down and up (repeats
// included), mouse motion, buttons and wheel, every joystick and game-controller event, and the
// window's keyboard focus gained and lost. The input devices read them with PopDeviceEvent. The
// queue keeps the newest kDeviceEventCapacity events; older ones are dropped when nobody reads,
// and DroppedDeviceEvents counts them so that a reader can tell it missed some.
//
// For platform code only (the types are SDL's); engine code never includes this header.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

constexpr size_t kDeviceEventCapacity = 4096;

// Sorts every event SDL has waiting. Does nothing before a window or the desktop was asked for.
void PumpEvents();
// Takes the oldest device event; false when there is none.
bool PopDeviceEvent(SDL_Event* event);
size_t DeviceEventCount();
// Device events dropped for want of room since the process started.
uint64_t DroppedDeviceEvents();
void ClearDeviceEvents();
// Sorts one event as if SDL had delivered it (tests inject events this way).
void InjectEvent(const SDL_Event& event);

// Text as the Windows-1252 code page holds it: characters without a place there become '?',
// and so does every byte of a malformed UTF-8 sequence.
std::string Utf8ToWindows1252(const char* utf8);
// The virtual-key code of an SDL key, 0 for keys without one.
uintptr_t VirtualKeyOf(SDL_Keycode key);

}  // namespace plat

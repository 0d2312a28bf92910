// The input stand-in over SDL: devices, their record buffers and immediate states, fed from the
// event hub's device events.
#include "platform/hid/Hid.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/window/EventHub.h"
#include "platform/window/WindowInternal.h"

namespace plat {

// Per-device state behind an InputDevice8. NewDevice creates it and only the device's destructor
// deletes it. By default a device is non-exclusive and foreground with a zero-record buffer, so
// until SetBufferSize is called every record is dropped and only sets overflow.
struct InputDevice8::Internal {
    WindowHandle* window = nullptr;
    // The kDiscl bits last accepted by SetCooperativeLevel; this file reads only kDisclForeground
    // and kDisclExclusive from them.
    uint32_t cooperation = kDisclNonExclusive | kDisclForeground;
    uint32_t bufferSize = 0;
    bool acquired = false;
    bool lost = false;  // lost the focus while acquired; the next read says so once
    // Set when PushRecord drops a record or after a resync. GetDeviceData reports
    // kDiBufferOverflow once the queue has been drained, then clears it.
    bool overflow = false;
    // Oldest record at the front. It never grows past bufferSize, because PushRecord refuses to
    // add beyond it and SetBufferSize trims it.
    std::deque<DeviceObjectData> records;
    KeyboardState keyboard{};
    MouseState mouse{};
    // Joysticks.
    SDL_Joystick* joystick = nullptr;
    // SDL's instance id of the opened joystick. Deliver compares it with each joystick event's
    // which, so events from other controllers are ignored; it stays -1 until CreateJoystick sets
    // it.
    SDL_JoystickID instance = -1;
    // The output range of ScaleAxis; SetAxisRange keeps rangeMin strictly below rangeMax.
    int32_t rangeMin = -32768;
    int32_t rangeMax = 32767;
    // Button states built from delivered events (0x80 down, 0 up) and copied by GetDeviceState,
    // whereas axes and hats are read from SDL at that moment.
    uint8_t joyButtons[kJoyButtons] = {};
};

namespace {

// The only version Create accepts.
constexpr uint32_t kDirectInputVersion = 0x0800;

// Every live device in creation order, held in a function-local static so it exists at first use.
// NewDevice appends and Release removes, so the event loops only ever visit live devices.
std::vector<InputDevice8*>& Devices() {
    static std::vector<InputDevice8*> devices;
    return devices;
}

// Shared by all devices: each kept record takes the next value, so the order of records can be
// compared across devices.
uint32_t sequence = 0;
// Whether the window holds the keyboard focus, from the last focus event delivered. It starts true
// so foreground devices can be acquired before any focus event arrives.
bool focused = true;
// The hub's dropped-event count at the last check; TakeHubEvents resyncs whenever the hub's count
// differs from it.
uint64_t seenDropped = 0;
// Whether SDL's joystick subsystem started; each Create retries until it succeeds.
bool joystickReady = false;

// SDL scancodes and the scan codes of the PC keyboard (set 1, extended keys + 0x80).
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t scan;
};
// Searched linearly in both directions. SDL keys that are not listed map to 0. Where two SDL keys
// share one scan code, as the backslash entries do, mapping back yields the first of them.
const ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// The engine's mouse button of an SDL button: left, right, middle, then the side buttons.
int EngineMouseButton(uint8_t sdlButton) {
    // SDL numbers buttons from 1, with middle as 2 and right as 3, so those two swap places here.
    // SDL buttons 4 to 8 fill engine slots 3 to 7 of the kMouseButtons, and anything else gives
    // -1, which callers skip.
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

// Foreground devices are the ones LoseFocus stops and Acquire refuses while the window is
// unfocused.
bool IsForeground(const InputDevice8::Internal& d) {
    return (d.cooperation & kDisclForeground) != 0;
}

// A record that does not fit is dropped rather than queued, and the shared sequence advances only
// for records that are kept. With bufferSize 0, every push only sets overflow.
void PushRecord(InputDevice8::Internal& d, uint32_t offset, uint32_t data, uint32_t time) {
    if (d.records.size() >= d.bufferSize) {
        d.overflow = true;
        return;
    }
    d.records.push_back(DeviceObjectData{offset, data, time, ++sequence});
}

int32_t ScaleAxis(const InputDevice8::Internal& d, int16_t value) {
    // SDL's -32768 counts as -32767, so both ends reach the ends of the range.
    double unit = std::max(-1.0, static_cast<double>(value) / 32767.0);
    // Example with the default range: mid is -0.5 and half is 32767.5. Value 0 gives lround(-0.5)
    // = -1, because lround rounds halves away from zero, and 32767 gives 32767. With a range of
    // 0..1000, value 16384 gives about 750.
    double mid = (static_cast<double>(d.rangeMin) + d.rangeMax) * 0.5;
    double half = (static_cast<double>(d.rangeMax) - d.rangeMin) * 0.5;
    return static_cast<int32_t>(std::lround(mid + unit * half));
}

// Converts to hundredths of a degree clockwise from up. Centred and any unlisted combination give
// 0xFFFFFFFF, the centred value of JoystickState.povs.
uint32_t PovAngle(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return 0xFFFFFFFFu;
    }
}

// SDL axes 0 to 7 map in order to X, Y, Z, Rx, Ry, Rz and the two sliders. Higher axes get
// 0xFFFFFFFF, and Deliver then makes no record for them.
uint32_t AxisOffset(uint8_t axis) {
    static const uint32_t offsets[] = {kJoyOffsetX,  kJoyOffsetY,  kJoyOffsetZ,       kJoyOffsetRx,
                                       kJoyOffsetRy, kJoyOffsetRz, kJoyOffsetSlider0, kJoyOffsetSlider1};
    return axis < 8 ? offsets[axis] : 0xFFFFFFFFu;
}

// Runs on the focus-lost event. Only acquired foreground devices stop: their queue and overflow
// are cleared and their keys and buttons read as up, but mouse movement totals are not reset. lost
// makes the next read report kDiErrInputLost once.
void LoseFocus() {
    focused = false;
    for (InputDevice8* device : Devices()) {
        InputDevice8::Internal& d = *device->Inner();
        if (!IsForeground(d) || !d.acquired) continue;
        d.acquired = false;
        d.lost = true;
        d.records.clear();
        d.overflow = false;
        std::memset(&d.keyboard, 0, sizeof d.keyboard);
        std::memset(d.mouse.buttons, 0, sizeof d.mouse.buttons);
        std::memset(d.joyButtons, 0, sizeof d.joyButtons);
    }
}

// Events were lost before anyone read them: every device says so, and the states come from SDL's
// own view of the devices (all up when SDL has none).
void ResyncAfterLoss() {
    // Fetched once for all devices. Without video there is no SDL view, so keys stays null and
    // buttons stays 0, and every key and button reads up.
    const Uint8* keys = SdlVideoReady() ? SDL_GetKeyboardState(nullptr) : nullptr;
    Uint32 buttons = SdlVideoReady() ? SDL_GetMouseState(nullptr, nullptr) : 0;
    for (InputDevice8* device : Devices()) {
        InputDevice8::Internal& d = *device->Inner();
        // Only acquired devices are rebuilt and flagged. Queued records are kept, so the overflow
        // shows once they are drained.
        if (!d.acquired) continue;
        d.overflow = true;
        switch (device->Kind()) {
            case DeviceKind::Keyboard:
                std::memset(&d.keyboard, 0, sizeof d.keyboard);
                if (keys != nullptr) {
                    // Only keys in the table can be marked down; a held SDL key without a scan
                    // code stays up.
                    for (const ScanPair& pair : kScanTable) {
                        if (keys[pair.sdl]) d.keyboard.keys[pair.scan] = 0x80;
                    }
                }
                break;
            case DeviceKind::Mouse:
                // Walks SDL buttons 1 to 8, the span that EngineMouseButton maps. Mouse movement
                // totals are not touched.
                for (int sdl = 1; sdl <= 8; ++sdl) {
                    int b = EngineMouseButton(static_cast<uint8_t>(sdl));
                    if (b >= 0) d.mouse.buttons[b] = (buttons & SDL_BUTTON(sdl)) ? 0x80 : 0;
                }
                break;
            case DeviceKind::Joystick:
                // Reads each button straight from SDL; with no open joystick, every button reads
                // up.
                for (int b = 0; b < kJoyButtons; ++b) {
                    d.joyButtons[b] =
                        (d.joystick != nullptr && SDL_JoystickGetButton(d.joystick, b)) ? 0x80 : 0;
                }
                break;
        }
    }
}

// Focus events change only the shared focus flag. Every other event is offered to each acquired
// device, which takes only its own kind's event types. Two devices of one kind both get the event,
// each as its own record with its own sequence.
void Deliver(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        // Regaining focus reacquires nothing; devices stay stopped until Acquire is called again.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) LoseFocus();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
        return;
    }
    for (InputDevice8* device : Devices()) {
        InputDevice8::Internal& d = *device->Inner();
        if (!d.acquired) continue;
        switch (device->Kind()) {
            case DeviceKind::Keyboard:
                // Repeats are skipped, so the state and the records hold only changes.
                if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.repeat == 0) {
                    uint8_t scan = ScanCodeOfSdl(event.key.keysym.scancode);
                    // Keys outside the table change no state and make no record.
                    if (scan == 0) break;
                    uint8_t data = event.type == SDL_KEYDOWN ? 0x80 : 0;
                    d.keyboard.keys[scan] = data;
                    PushRecord(d, scan, data, event.key.timestamp);
                }
                break;
            case DeviceKind::Mouse:
                if (event.type == SDL_MOUSEMOTION) {
                    // Totals grow until GetDeviceState hands them out and zeroes them. Each
                    // non-zero axis gets its own record, with the signed delta cast to uint32; for
                    // example, -3 becomes 0xFFFFFFFD.
                    d.mouse.x += event.motion.xrel;
                    d.mouse.y += event.motion.yrel;
                    if (event.motion.xrel != 0) {
                        PushRecord(d, kMouseOffsetX, static_cast<uint32_t>(event.motion.xrel),
                                   event.motion.timestamp);
                    }
                    if (event.motion.yrel != 0) {
                        PushRecord(d, kMouseOffsetY, static_cast<uint32_t>(event.motion.yrel),
                                   event.motion.timestamp);
                    }
                } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
                    int b = EngineMouseButton(event.button.button);
                    if (b < 0) break;
                    uint8_t data = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
                    d.mouse.buttons[b] = data;
                    PushRecord(d, kMouseOffsetButton0 + static_cast<uint32_t>(b), data,
                               event.button.timestamp);
                } else if (event.type == SDL_MOUSEWHEEL && event.wheel.y != 0) {
                    // A flipped wheel reports y inverted, so negating restores the unflipped
                    // direction. Example: y = 2 unflipped adds 240 to z and records 240.
                    int32_t notches =
                        event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                    d.mouse.z += notches * kWheelDelta;
                    PushRecord(d, kMouseOffsetZ, static_cast<uint32_t>(notches * kWheelDelta),
                               event.wheel.timestamp);
                }
                break;
            case DeviceKind::Joystick:
                // Axis events produce only records; the immediate axis state is sampled from SDL
                // in GetDeviceState.
                if (event.type == SDL_JOYAXISMOTION && event.jaxis.which == d.instance) {
                    uint32_t offset = AxisOffset(event.jaxis.axis);
                    if (offset != 0xFFFFFFFFu) {
                        PushRecord(d, offset, static_cast<uint32_t>(ScaleAxis(d, event.jaxis.value)),
                                   event.jaxis.timestamp);
                    }
                } else if ((event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) &&
                           event.jbutton.which == d.instance && event.jbutton.button < kJoyButtons) {
                    uint8_t data = event.type == SDL_JOYBUTTONDOWN ? 0x80 : 0;
                    d.joyButtons[event.jbutton.button] = data;
                    PushRecord(d, kJoyOffsetButton0 + event.jbutton.button, data, event.jbutton.timestamp);
                } else if (event.type == SDL_JOYHATMOTION && event.jhat.which == d.instance &&
                           event.jhat.hat < kJoyPovs) {
                    // Each POV slot is 4 bytes, so hat 2 records at offset 32 + 8 = 40.
                    PushRecord(d, kJoyOffsetPov0 + 4u * event.jhat.hat, PovAngle(event.jhat.value),
                               event.jhat.timestamp);
                }
                break;
        }
    }
}

// Hands every waiting device event of the hub to the devices.
void TakeHubEvents() {
    // Checked before popping, so the resync (SDL's current view, plus overflow flags) happens
    // first and the remaining events are applied on top of it.
    if (DroppedDeviceEvents() != seenDropped) {
        seenDropped = DroppedDeviceEvents();
        ResyncAfterLoss();
    }
    // Drains the hub completely on every read or acquire. Events go only to the devices acquired
    // at that moment; anything that arrives while a device is unacquired never reaches it.
    SDL_Event event;
    while (PopDeviceEvent(&event)) Deliver(event);
}

}  // namespace

// The device owns its Internal; the global list keeps a plain pointer until Release.
InputDevice8* DirectInput8::NewDevice(DeviceKind kind) {
    InputDevice8* device = new InputDevice8(kind, new InputDevice8::Internal);
    Devices().push_back(device);
    return device;
}

// *out is cleared first, so a failed call leaves it null.
int32_t DirectInput8::Create(uint32_t version, DirectInput8** out) {
    *out = nullptr;
    if (version != kDirectInputVersion) return kDiErrInvalidParam;
    // A joystick failure does not fail Create; JoystickCount then reports 0.
    if (!joystickReady) joystickReady = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // Drops counted before this object existed do not cause a resync on the first read.
    seenDropped = DroppedDeviceEvents();
    *out = new DirectInput8;
    return kDiOk;
}

// Devices made by this object are not released with it; each lives until its own Release.
void DirectInput8::Release() {
    delete this;
}

InputDevice8* DirectInput8::CreateKeyboard() {
    return NewDevice(DeviceKind::Keyboard);
}

InputDevice8* DirectInput8::CreateMouse() {
    return NewDevice(DeviceKind::Mouse);
}

// SDL_NumJoysticks is negative on error, and max turns that into 0.
int DirectInput8::JoystickCount() const {
    return joystickReady ? std::max(0, SDL_NumJoysticks()) : 0;
}

InputDevice8* DirectInput8::CreateJoystick(int index) {
    if (index < 0 || index >= JoystickCount()) return nullptr;
    // The opened handle belongs to the device and is closed in its destructor; if opening fails,
    // no device is made.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return nullptr;
    InputDevice8* device = NewDevice(DeviceKind::Joystick);
    device->Inner()->joystick = joystick;
    device->Inner()->instance = SDL_JoystickInstanceID(joystick);
    return device;
}

// Reached only through Release, after the device has left the list.
InputDevice8::~InputDevice8() {
    if (inner_->joystick != nullptr) SDL_JoystickClose(inner_->joystick);
    delete inner_;
}

// Unacquire runs first so an exclusive mouse leaves relative mode; its kDiErrNotAcquired on an
// idle device is ignored. Removing the device from the list before delete keeps later deliveries
// off it.
void InputDevice8::Release() {
    Unacquire();
    std::vector<InputDevice8*>& devices = Devices();
    devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    delete this;
}

// Exactly one of exclusive or non-exclusive, and one of foreground or background, must be set;
// other bits such as kDisclNoWinKey are stored as given. Example: 0x05 is accepted, while 0x03 or
// 0x04 alone is rejected.
int32_t InputDevice8::SetCooperativeLevel(WindowHandle* window, uint32_t flags) {
    bool oneSharing = ((flags & kDisclExclusive) != 0) != ((flags & kDisclNonExclusive) != 0);
    bool oneScope = ((flags & kDisclForeground) != 0) != ((flags & kDisclBackground) != 0);
    if (!oneSharing || !oneScope) return kDiErrInvalidParam;
    inner_->window = window;
    inner_->cooperation = flags;
    return kDiOk;
}

// Shrinking drops the newest records and keeps the oldest, without setting overflow. A size of 0
// empties the queue.
int32_t InputDevice8::SetBufferSize(uint32_t records) {
    inner_->bufferSize = records;
    while (inner_->records.size() > records) inner_->records.pop_back();
    return kDiOk;
}

// Affects only later ScaleAxis calls; queued records keep their old scaling. Equal bounds are
// rejected, so half is always positive.
int32_t InputDevice8::SetAxisRange(int32_t minimum, int32_t maximum) {
    if (kind_ != DeviceKind::Joystick || minimum >= maximum) return kDiErrInvalidParam;
    inner_->rangeMin = minimum;
    inner_->rangeMax = maximum;
    return kDiOk;
}

// Joystick counts are clamped to what JoystickState holds (8 axes, kJoyButtons, kJoyPovs), and
// SDL's negative error results become 0.
int32_t InputDevice8::GetCapabilities(DeviceCaps* caps) const {
    switch (kind_) {
        case DeviceKind::Keyboard:
            *caps = DeviceCaps{0, 256, 0};
            break;
        case DeviceKind::Mouse:
            *caps = DeviceCaps{3, kMouseButtons, 0};
            break;
        case DeviceKind::Joystick:
            *caps = DeviceCaps{
                static_cast<uint32_t>(std::clamp(SDL_JoystickNumAxes(inner_->joystick), 0, 8)),
                static_cast<uint32_t>(std::clamp(SDL_JoystickNumButtons(inner_->joystick), 0, kJoyButtons)),
                static_cast<uint32_t>(std::clamp(SDL_JoystickNumHats(inner_->joystick), 0, kJoyPovs))};
            break;
    }
    return kDiOk;
}

// Waiting events are taken before acquired is set, so events from before this call never reach the
// device.
int32_t InputDevice8::Acquire() {
    TakeHubEvents();
    // A foreground device cannot be acquired until a focus-gained event has been delivered.
    if (IsForeground(*inner_) && !focused) return kDiErrOtherAppHasPrio;
    if (inner_->acquired) return kDiOk;
    inner_->acquired = true;
    inner_->lost = false;
    // Only an exclusive mouse enters SDL's relative mode, which hides the cursor and keeps
    // reporting motion deltas at the window edges.
    if (kind_ == DeviceKind::Mouse && (inner_->cooperation & kDisclExclusive) && SdlVideoReady()) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    return kDiOk;
}

// Clears the queue and overflow, but the immediate states and lost are left as they are.
int32_t InputDevice8::Unacquire() {
    if (!inner_->acquired) return kDiErrNotAcquired;
    inner_->acquired = false;
    inner_->records.clear();
    inner_->overflow = false;
    if (kind_ == DeviceKind::Mouse && (inner_->cooperation & kDisclExclusive) && SdlVideoReady()) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    return kDiOk;
}

// Overflow is reported only once the queue is empty. Example: with a buffer of 4 and 6 events, 4
// are queued; reading 3 gives kDiOk, and the next read gives 1 record with kDiBufferOverflow.
int32_t InputDevice8::GetDeviceData(DeviceObjectData* records, uint32_t* count) {
    TakeHubEvents();
    // lost is cleared on the first read of either kind, so kDiErrInputLost is reported exactly
    // once; later reads get kDiErrNotAcquired.
    if (!inner_->acquired) {
        *count = 0;
        if (inner_->lost) {
            inner_->lost = false;
            return kDiErrInputLost;
        }
        return kDiErrNotAcquired;
    }
    uint32_t taken = 0;
    while (taken < *count && !inner_->records.empty()) {
        records[taken++] = inner_->records.front();
        inner_->records.pop_front();
    }
    *count = taken;
    if (inner_->overflow && inner_->records.empty()) {
        inner_->overflow = false;
        return kDiBufferOverflow;
    }
    return kDiOk;
}

int32_t InputDevice8::GetDeviceState(void* state, size_t size) {
    TakeHubEvents();
    // Nothing is written to state unless the device is acquired.
    if (!inner_->acquired) {
        if (inner_->lost) {
            inner_->lost = false;
            return kDiErrInputLost;
        }
        return kDiErrNotAcquired;
    }
    switch (kind_) {
        case DeviceKind::Keyboard:
            if (size != sizeof(KeyboardState)) return kDiErrInvalidParam;
            std::memcpy(state, &inner_->keyboard, sizeof(KeyboardState));
            return kDiOk;
        case DeviceKind::Mouse:
            if (size != sizeof(MouseState)) return kDiErrInvalidParam;
            std::memcpy(state, &inner_->mouse, sizeof(MouseState));
            // Reading consumes the movement: two reads in a row give the motion once, then zeros.
            inner_->mouse.x = inner_->mouse.y = inner_->mouse.z = 0;
            return kDiOk;
        case DeviceKind::Joystick: {
            if (size != sizeof(JoystickState)) return kDiErrInvalidParam;
            JoystickState joy{};
            SDL_Joystick* j = inner_->joystick;
            // Axes SDL lacks read as the range's centre, which is -1 with the default range per
            // ScaleAxis's rounding.
            int32_t centre = ScaleAxis(*inner_, 0);
            int32_t* axes[] = {&joy.x,  &joy.y,  &joy.z,          &joy.rx,
                               &joy.ry, &joy.rz, &joy.sliders[0], &joy.sliders[1]};
            // Axes and hats are sampled now, while buttons come from delivered events.
            int axisCount = SDL_JoystickNumAxes(j);
            for (int a = 0; a < 8; ++a)
                *axes[a] = a < axisCount ? ScaleAxis(*inner_, SDL_JoystickGetAxis(j, a)) : centre;
            int hats = SDL_JoystickNumHats(j);
            for (int h = 0; h < kJoyPovs; ++h)
                joy.povs[h] = h < hats ? PovAngle(SDL_JoystickGetHat(j, h)) : 0xFFFFFFFFu;
            std::memcpy(joy.buttons, inner_->joyButtons, sizeof joy.buttons);
            std::memcpy(state, &joy, sizeof joy);
            return kDiOk;
        }
    }
    // Not reached for the three kinds.
    return kDiErrInvalidParam;
}

// For a joystick, asks SDL to refresh the state that GetDeviceState samples; other kinds only
// check acquisition.
int32_t InputDevice8::Poll() {
    if (!inner_->acquired) return kDiErrNotAcquired;
    if (kind_ == DeviceKind::Joystick) SDL_JoystickUpdate();
    return kDiOk;
}

// name is cleared first, so every failure or missing name leaves "". SDL's UTF-8 name is converted
// to Windows-1252 text.
int32_t InputDevice8::GetKeyName(uint32_t scanCode, std::string* name) const {
    name->clear();
    if (kind_ != DeviceKind::Keyboard || scanCode > 255) return kDiErrInvalidParam;
    // SdlScancodeOf gives 0 for unknown scan codes, and 0 here means no name.
    int sdl = SdlScancodeOf(static_cast<uint8_t>(scanCode));
    if (sdl != 0) *name = Utf8ToWindows1252(SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl)));
    return kDiOk;
}

// Linear search; 0 for SDL keys that are not listed.
uint8_t ScanCodeOfSdl(int sdlScancode) {
    for (const ScanPair& pair : kScanTable) {
        if (pair.sdl == sdlScancode) return pair.scan;
    }
    return 0;
}

int SdlScancodeOf(uint8_t scanCode) {
    // 0 is not in the table; answering at once keeps 0 meaning none in both directions.
    if (scanCode == 0) return 0;
    for (const ScanPair& pair : kScanTable) {
        if (pair.scan == scanCode) return pair.sdl;
    }
    return 0;
}

void GetCursorPos(int32_t* x, int32_t* y) {
    // Both coordinates stay 0 when SDL video is not ready.
    int gx = 0;
    int gy = 0;
    if (SdlVideoReady()) {
        // Over a window SDL's own position follows every motion, warps included; its global
        // position is refreshed only by the pointer's raw motion.
        if (SDL_Window* over = SDL_GetMouseFocus()) {
            int wx = 0;
            int wy = 0;
            SDL_GetWindowPosition(over, &wx, &wy);
            // Adds the window-relative position to the window's top-left. Example: a window at
            // (100, 50) with the pointer at (10, 20) gives (110, 70).
            SDL_GetMouseState(&gx, &gy);
            gx += wx;
            gy += wy;
        } else {
            SDL_GetGlobalMouseState(&gx, &gy);
        }
    }
    *x = gx;
    *y = gy;
}

}  // namespace plat

// The input stand-in: buffered keyboard, mouse and game controllers in the shape of DirectInput 8,
// fed by the event hub's device events (SDL key, mouse, joystick and focus events).
//
// A device is created from the input object, given a cooperative level, a data format (implied
// by its kind) and a buffer size, then acquired. Every read first takes the hub's waiting device
// events and hands each one to every acquired device of its kind: the device's immediate state
// follows every event, and its record buffer keeps at most the buffer size of records; a record
// that does not fit is dropped and the next read reports kDiBufferOverflow. Key repeats are not
// records (the devices report changes only).
//
// Foreground devices stop when the window loses the keyboard focus: the next read reports
// kDiErrInputLost (immediate state cleared), later reads kDiErrNotAcquired, and Acquire fails
// with kDiErrOtherAppHasPrio until the focus comes back. Joystick axes are scaled from SDL's
// +-32767 to the range set with SetAxisRange; the mouse wheel reports 120 per notch.
//
// Engine code uses only this header; SDL stays inside the stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/WindowHandle.h"

namespace plat {

// Results.
constexpr int32_t kDiOk = 0;
constexpr int32_t kDiBufferOverflow = 1;
constexpr int32_t kDiErrOtherAppHasPrio = static_cast<int32_t>(0x80070005u);
constexpr int32_t kDiErrNotAcquired = static_cast<int32_t>(0x8007000Cu);
constexpr int32_t kDiErrInputLost = static_cast<int32_t>(0x8007001Eu);
constexpr int32_t kDiErrInvalidParam = static_cast<int32_t>(0x80070057u);

// Cooperative levels.
constexpr uint32_t kDisclExclusive = 0x01;
constexpr uint32_t kDisclNonExclusive = 0x02;
constexpr uint32_t kDisclForeground = 0x04;
constexpr uint32_t kDisclBackground = 0x08;
constexpr uint32_t kDisclNoWinKey = 0x10;

// Record offsets of the mouse (extended mouse format, 8 buttons).
constexpr uint32_t kMouseOffsetX = 0;
constexpr uint32_t kMouseOffsetY = 4;
constexpr uint32_t kMouseOffsetZ = 8;
constexpr uint32_t kMouseOffsetButton0 = 12;
constexpr int kMouseButtons = 8;
// The wheel's movement of one notch.
constexpr int32_t kWheelDelta = 120;

// Record offsets of a joystick (extended joystick format).
constexpr uint32_t kJoyOffsetX = 0;
constexpr uint32_t kJoyOffsetY = 4;
constexpr uint32_t kJoyOffsetZ = 8;
constexpr uint32_t kJoyOffsetRx = 12;
constexpr uint32_t kJoyOffsetRy = 16;
constexpr uint32_t kJoyOffsetRz = 20;
constexpr uint32_t kJoyOffsetSlider0 = 24;
constexpr uint32_t kJoyOffsetSlider1 = 28;
constexpr uint32_t kJoyOffsetPov0 = 32;
constexpr uint32_t kJoyOffsetButton0 = 48;
constexpr int kJoyButtons = 128;
constexpr int kJoyPovs = 4;

// One buffered record: the object that changed and its new value (a button's bit 7 is set while
// it is down; an axis record holds the axis value, a mouse axis its relative movement).
struct DeviceObjectData {
    uint32_t offset;
    uint32_t data;
    uint32_t timeStamp;  // milliseconds
    uint32_t sequence;
};

struct KeyboardState {
    uint8_t keys[256];  // bit 7 set while down, by scan code
};

struct MouseState {
    int32_t x, y, z;  // movement since the previous state read
    uint8_t buttons[kMouseButtons];
};

struct JoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t povs[kJoyPovs];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
    uint8_t buttons[kJoyButtons];
};

struct DeviceCaps {
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
};

enum class DeviceKind { Keyboard, Mouse, Joystick };

class InputDevice8;

// The input object: makes the devices. One per user; devices live until Released.
class DirectInput8 {
public:
    // The input object; null and an error result when the version is not 0x0800.
    static int32_t Create(uint32_t version, DirectInput8** out);
    void Release();

    InputDevice8* CreateKeyboard();
    InputDevice8* CreateMouse();
    // The attached game controllers, in the order SDL lists them.
    int JoystickCount() const;
    // A device for the joystick at that place of the list; null when there is none.
    InputDevice8* CreateJoystick(int index);

private:
    DirectInput8() = default;
    ~DirectInput8() = default;
    static InputDevice8* NewDevice(DeviceKind kind);
};

class InputDevice8 {
public:
    DeviceKind Kind() const { return kind_; }

    int32_t SetCooperativeLevel(WindowHandle* window, uint32_t flags);
    int32_t SetBufferSize(uint32_t records);
    // The range every axis of a joystick reports in.
    int32_t SetAxisRange(int32_t minimum, int32_t maximum);
    int32_t GetCapabilities(DeviceCaps* caps) const;
    int32_t Acquire();
    int32_t Unacquire();
    // Takes up to *count records, oldest first; *count becomes the number taken.
    int32_t GetDeviceData(DeviceObjectData* records, uint32_t* count);
    // The immediate state: KeyboardState, MouseState or JoystickState, by kind; size must match.
    int32_t GetDeviceState(void* state, size_t size);
    int32_t Poll();
    // The keyboard's name of a scan code ("" when the key has none).
    int32_t GetKeyName(uint32_t scanCode, std::string* name) const;
    void Release();

    // The device's own parts; only the stand-in touches them.
    struct Internal;
    Internal* Inner() { return inner_; }

private:
    friend class DirectInput8;
    InputDevice8(DeviceKind kind, Internal* inner) : kind_(kind), inner_(inner) {}
    ~InputDevice8();

    DeviceKind kind_;
    Internal* inner_;
};

// The DirectInput scan code of an SDL scancode, 0 for keys without one; and back (0 = none).
uint8_t ScanCodeOfSdl(int sdlScancode);
int SdlScancodeOf(uint8_t scanCode);

// The cursor position on the screen.
void GetCursorPos(int32_t* x, int32_t* y);

}  // namespace plat

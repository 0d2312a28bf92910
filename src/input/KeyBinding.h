// Key bindings: the nine control actions of the chopper, each bound to two alternative key codes,
// and the extended key codes a binding may hold on top of the device's keys and mouse buttons:
//   264 to 269   mouse-axis halves: axis (code - 264) / 2 (x, y, wheel), odd = positive half
//   from 1024    joystick inputs: joystick code / 1024 - 1, sub-code code % 1024; sub-codes 0 to 5
//                are halves of the axes x, y, z in the same way; other sub-codes are no input
//   263, 270 to 1023 and negative codes other than -1 are no input.
// The tests read the process's input device (ActiveInput); without one nothing is pressed.
#pragma once

#include "core/SharedName.h"
#include "input/Input.h"

constexpr KeyCode kFirstMouseAxisCode = 264;
constexpr KeyCode kLastMouseAxisCode = 269;
constexpr KeyCode kJoystickCodeBase = 1024;
constexpr int kJoystickAxisHalves = 6;

// Scan codes of the confirm keys.
constexpr KeyCode kKeyEnter = 28;
constexpr KeyCode kKeySpace = 57;
constexpr KeyCode kKeyPadEnter = 156;

// The code of a mouse-axis half (axis 0 x, 1 y, 2 wheel) and of a joystick axis half.
constexpr KeyCode MouseAxisCode(int axis, bool positive) {
    return kFirstMouseAxisCode + axis * 2 + (positive ? 1 : 0);
}
constexpr KeyCode JoystickAxisCode(int joystick, int axis, bool positive) {
    return (joystick + 1) * kJoystickCodeBase + axis * 2 + (positive ? 1 : 0);
}

// Whether the key or mouse button was pressed this frame; false for -1, axis halves of the mouse
// that the device does not know and every joystick code (axes cannot fire weapons).
bool WasControlCodePressed(KeyCode code);
// The code's analogue value in [0, 1]: 1 while a key or button is down; a mouse-axis half the
// frame's movement x 0.1 on its side, at most 1; a joystick axis half the axis on its side.
float GetControlCodeValue(KeyCode code);
// The value reaches 0.5.
bool IsControlCodeDown(KeyCode code);
// A press this frame of joystick button 0 (any joystick), keypad Enter, Enter or Space.
bool IsConfirmPressed();

struct KeyBinding {
    KeyCode key1;
    SharedName name1;
    KeyCode key2;
    SharedName name2;

    KeyBinding();

    // Either key is down / was pressed this frame.
    bool IsDown() const;
    bool WasPressed() const;
    // The key of a column (0 first, 1 second).
    KeyCode Key(int column) const { return column == 0 ? key1 : key2; }
    // Puts a code in a column, named by the input device (-1 stays "None" without one).
    void SetKey(int column, KeyCode code);
};

// The name of a code as the process's input device gives it ("None" without a device).
SharedName ControlCodeName(KeyCode code);

// The extended key codes of the bindings and the binding tests.
#include "input/KeyBinding.h"

#include <algorithm>

namespace {
// Mouse deltas are scaled by 0.1: a move of 5 units on a half gives 0.5, the down threshold, and
// 10 or more gives 1.
constexpr float kMouseAxisScale = 0.1f;

// The side of a value a half asks for: the positive half gives v above 0, the negative -v below 0.
float Half(float v, bool positive) {
    // For example, -0.3 read as the negative half gives 0.3, and as the positive half gives 0.
    if (positive) return v > 0.0f ? v : 0.0f;
    return v < 0.0f ? -v : 0.0f;
}
}  // namespace

bool WasControlCodePressed(KeyCode code) {
    Input* input = ActiveInput();
    // Joystick codes are refused here. Codes 263 to 1023 reach the device; DI8Input answers false
    // for any code above 262.
    if (input == nullptr || code < 0 || code >= kJoystickCodeBase) return false;
    return input->WasPressed(code);
}

float GetControlCodeValue(KeyCode code) {
    Input* input = ActiveInput();
    if (input == nullptr || code < 0) return 0.0f;
    // Keys and mouse buttons are digital: 0 or 1.
    if (code <= kLastDeviceCode) return input->IsDown(code) ? 1.0f : 0.0f;
    if (code >= kFirstMouseAxisCode && code <= kLastMouseAxisCode) {
        // For example, 267 gives half 3, axis 3/2 = 1 (y), and odd means the positive half.
        int half = code - kFirstMouseAxisCode;
        float m = std::clamp(input->GetMouseMovement()[half / 2] * kMouseAxisScale, -1.0f, 1.0f);
        return Half(m, (half & 1) != 0);
    }
    if (code >= kJoystickCodeBase) {
        // For example, 2051 gives joystick 2051/1024 - 1 = 1 and sub-code 3, the positive half of
        // axis y.
        uint32_t joystick = static_cast<uint32_t>(code / kJoystickCodeBase - 1);
        int sub = code % kJoystickCodeBase;
        // Sub-codes 6 and above, and joysticks that are not attached, read 0.
        if (joystick >= input->GetJoystickCount() || sub >= kJoystickAxisHalves) return 0.0f;
        return Half(input->GetJoystickAxes(joystick)[sub / 2], (sub & 1) != 0);
    }
    return 0.0f;
}

bool IsControlCodeDown(KeyCode code) {
    // A key reads as down at 1, but an axis half must be deflected at least halfway.
    return GetControlCodeValue(code) >= 0.5f;
}

bool IsConfirmPressed() {
    Input* input = ActiveInput();
    if (input == nullptr) return false;
    for (uint32_t j = 0; j < input->GetJoystickCount(); ++j) {
        if (input->JoystickButtonPressed(j, 0)) return true;
    }
    return input->WasPressed(kKeyPadEnter) || input->WasPressed(kKeyEnter) || input->WasPressed(kKeySpace);
}

SharedName ControlCodeName(KeyCode code) {
    SharedName name("None");
    if (Input* input = ActiveInput()) input->GetKeyName(name, code);
    return name;
}

// Both columns start unbound.
KeyBinding::KeyBinding() : key1(kNoKey), name1("None"), key2(kNoKey), name2("None") {}

bool KeyBinding::IsDown() const {
    return IsControlCodeDown(key1) || IsControlCodeDown(key2);
}

bool KeyBinding::WasPressed() const {
    return WasControlCodePressed(key1) || WasControlCodePressed(key2);
}

void KeyBinding::SetKey(int column, KeyCode code) {
    if (column == 0) {
        key1 = code;
        // The name is refreshed with the code, so it always describes the column's current key.
        name1 = ControlCodeName(code);
    } else {
        key2 = code;
        name2 = ControlCodeName(code);
    }
}

// The input device over the DirectInput-shaped stand-in (platform/hid): the keyboard, the mouse
// and every attached game controller, read once per frame from their buffered records.
//
// Keys and mouse buttons keep a state byte each; this frame's records answer the pressed and
// released tests; the last pressed key (and mouse button) with its hold timer drives key repeat.
// The mouse adds up its movement per frame and moves a cursor inside the window's client area.
// Joystick axes pass through a curve (dead zone 0.05, square root, full beyond 0.95).
//
// When a device's buffer overflowed, the states are taken from the device's immediate state after
// the records, so a release that did not fit in the buffer never leaves a key down; a device that
// lost the focus releases every key and button it held.
#pragma once

#include <cstdint>
#include <vector>

#include "input/Input.h"

namespace plat {
class DirectInput8;
class InputDevice8;
struct DeviceObjectData;
}  // namespace plat

class DI8Input : public Input {
public:
    static constexpr uint32_t kKeyboardBuffer = 32;
    static constexpr uint32_t kMouseBuffer = 64;
    static constexpr uint32_t kJoystickBuffer = 32;
    static constexpr int32_t kAxisRange = 1000;

    DI8Input();
    ~DI8Input() override;

    void Init(Window* window, bool exclusiveMouse) override;
    void Update(float frameTime) override;
    bool WasReleased(KeyCode code) override;
    bool IsDown(KeyCode code) override;
    bool WasPressed(KeyCode code) override;
    bool KeyRepeat(KeyCode code, float firstDelay, float interval) override;
    bool IsHeld(KeyCode code, float seconds) override;
    void GetKeyName(SharedName& name, KeyCode code) override;
    void AddTextTarget(TextTarget* target) override;
    void RemoveTextTarget(TextTarget* target) override;
    const float* GetMouseMovement() override { return mouseMovement_; }
    const int32_t* GetCursorPosition() override { return cursor_; }
    bool MouseButtonPressed(uint32_t button) override;
    bool MouseButtonDown(uint32_t button) override;
    bool MouseButtonReleased(uint32_t button) override;
    uint32_t GetJoystickCount() override { return static_cast<uint32_t>(joysticks_.size()); }
    const float* GetJoystickAxes(uint32_t joystick) override;
    bool JoystickButtonReleased(uint32_t joystick, uint32_t button) override;
    bool JoystickButtonDown(uint32_t joystick, uint32_t button) override;
    bool JoystickButtonPressed(uint32_t joystick, uint32_t button) override;
    // Backspace (8) removes the last character of the newest target; others are appended.
    void OnCharacter(uint32_t character) override;

    // A raw joystick axis (-1000 ... 1000) through the dead zone and the curve.
    static float AxisCurve(int32_t raw);

private:
    struct DeviceEvent {
        uint32_t offset;
        uint32_t data;
    };
    struct Joystick {
        plat::InputDevice8* device = nullptr;
        float axes[3] = {0.0f, 0.0f, 0.0f};
        uint8_t buttons[128] = {};
        DeviceEvent events[kJoystickBuffer] = {};
        uint32_t eventCount = 0;
    };

    void ReleaseDevices();
    void ReadKeyboard(float frameTime);
    void ReadMouse(float frameTime);
    void UpdateCursor();
    void ReadJoystick(Joystick& joystick);
    // The state byte, last pressed code and hold timer that a code uses; false outside 0 to 262.
    bool Locate(KeyCode code, uint8_t** state, KeyCode** last, float** timer);
    bool HasEvent(KeyCode code, bool press) const;

    plat::DirectInput8* directInput_ = nullptr;
    plat::InputDevice8* keyboard_ = nullptr;
    uint8_t keys_[256] = {};
    KeyCode lastKey_ = kNoKey;
    float keyTimer_ = 0.0f;
    DeviceEvent keyEvents_[kKeyboardBuffer] = {};
    uint32_t keyEventCount_ = 0;
    std::vector<TextTarget*> textTargets_;
    plat::InputDevice8* mouse_ = nullptr;
    float mouseMovement_[3] = {0.0f, 0.0f, 0.0f};
    uint8_t mouseButtons_[8] = {};
    KeyCode lastMouseButton_ = kNoKey;
    float mouseTimer_ = 0.0f;
    DeviceEvent mouseEvents_[kMouseBuffer] = {};
    uint32_t mouseEventCount_ = 0;
    int32_t cursor_[2] = {0, 0};
    std::vector<Joystick> joysticks_;
    Window* window_ = nullptr;
    bool systemCursorHidden_ = false;
    TextTable fallbackTexts_;
};

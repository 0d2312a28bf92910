// The engine's abstract input device: keyboard, mouse and game controllers, read once per frame
// at the start of the engine's input step and queried by key code. Typed characters reach it
// from the window's character messages and go to the newest text target.
//
// The base class answers as a device with nothing attached (nothing pressed, no movement, no
// joysticks), so stand-ins need to provide only what they use; DI8Input implements everything.
#pragma once

#include <cstdint>

#include "core/Language.h"
#include "core/SharedName.h"

class Window;

// Keyboard scan codes 0 to 254, mouse buttons 255 to 262 (button = code - 255), -1 none.
using KeyCode = int32_t;

constexpr KeyCode kNoKey = -1;
constexpr KeyCode kFirstMouseButtonCode = 255;
constexpr KeyCode kLastDeviceCode = 262;

// Language keys of the key names: no key, "key %d" for unnamed keys, mouse buttons 0 to 7.
constexpr int32_t kTextNoKey = 32768;
constexpr int32_t kTextKeyNumber = 32769;
constexpr int32_t kTextMouseButton0 = 32770;

// A line of typed text owned by its user (the console's command line, a name entry).
struct TextTarget {
    SharedName text;
    int32_t cursor = 0;
};

class Input {
public:
    virtual ~Input() = default;

    virtual void Init(Window* window, bool exclusiveMouse) = 0;
    virtual void Update(float frameTime) = 0;
    // True when this frame's events hold a release of the key or mouse button.
    virtual bool WasReleased(KeyCode code) { return false; }
    virtual bool IsDown(KeyCode code) { return false; }
    // True when this frame's events hold a press of the key or mouse button.
    virtual bool WasPressed(KeyCode code) = 0;
    // True on the press, then once after firstDelay seconds held and every interval after that.
    virtual bool KeyRepeat(KeyCode code, float firstDelay, float interval) { return false; }
    // True on the press, then while the key stays down as the last pressed one for seconds.
    virtual bool IsHeld(KeyCode code, float seconds) { return false; }
    virtual void GetKeyName(SharedName& name, KeyCode code) { name = SharedName("None"); }
    // The newest target receives the typed characters.
    virtual void AddTextTarget(TextTarget* target) {}
    virtual void RemoveTextTarget(TextTarget* target) {}
    // This frame's movement: x, y, wheel (a forward turn is negative).
    virtual const float* GetMouseMovement() { return kNoMovement; }
    // The cursor in window pixels: x, y.
    virtual const int32_t* GetCursorPosition() { return kNoCursor; }
    virtual bool MouseButtonPressed(uint32_t button) { return false; }
    virtual bool MouseButtonDown(uint32_t button) { return false; }
    virtual bool MouseButtonReleased(uint32_t button) { return false; }
    virtual uint32_t GetJoystickCount() { return 0; }
    // The joystick's axes x, y, z in [-1, 1] (all 0 for a joystick that is not there).
    virtual const float* GetJoystickAxes(uint32_t joystick) { return kNoMovement; }
    virtual bool JoystickButtonReleased(uint32_t joystick, uint32_t button) { return false; }
    virtual bool JoystickButtonDown(uint32_t joystick, uint32_t button) { return false; }
    virtual bool JoystickButtonPressed(uint32_t joystick, uint32_t button) { return false; }
    // A typed character (Windows-1252) for the current text target.
    virtual void OnCharacter(uint32_t character) = 0;

    // The texts of the key names (the engine's language table).
    void SetLanguage(const Language& language) { language_ = language; }

protected:
    static constexpr float kNoMovement[3] = {0.0f, 0.0f, 0.0f};
    static constexpr int32_t kNoCursor[2] = {0, 0};
    Language language_;
};

// The input device of this build.
Input* CreateInputDevice();

// The process's input device, which the key bindings and the menus' confirm test read; set by
// the engine when it takes its devices.
Input* ActiveInput();
void SetActiveInput(Input* input);

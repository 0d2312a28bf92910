// The engine's abstract input device: keyboard, mouse and game controllers, read once per frame
// at the start of the engine's input step and queried by key code. Typed characters reach it
// from the window's character messages.
#pragma once

#include <cstdint>

class Window;

// Keyboard scan codes 0 to 254, mouse buttons 255 to 262, -1 none.
using KeyCode = int32_t;

class Input {
public:
    virtual ~Input() = default;

    virtual void Init(Window* window, bool exclusiveMouse) = 0;
    virtual void Update(float frameTime) = 0;
    // True when this frame's events hold a press of the key or mouse button.
    virtual bool WasPressed(KeyCode code) = 0;
    // A typed character (Windows-1252) for the current text target.
    virtual void OnCharacter(uint32_t character) = 0;
};

// The input device of this build.
Input* CreateInputDevice();

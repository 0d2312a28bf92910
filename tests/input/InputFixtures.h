// Test support for the input device: a DI8Input over the input stand-in with events injected
// through the event hub, a language table holding the key-name texts, and helpers that press,
// release and move as SDL would report it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/Language.h"
#include "input/DI8Input.h"
#include "platform/window/EventHub.h"

namespace zvtest {

inline void InjectKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    plat::InjectEvent(event);
}

inline void InjectMotion(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    plat::InjectEvent(event);
}

inline void InjectButton(uint8_t sdlButton, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = sdlButton;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    plat::InjectEvent(event);
}

inline void InjectWheel(int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    plat::InjectEvent(event);
}

inline void InjectFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    plat::InjectEvent(event);
}

// Hands SDL's own waiting events (the virtual joysticks' button and axis events) to the hub.
inline void ForwardSdlEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) plat::InjectEvent(event);
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ClearDeviceEvents();
        texts_[kTextNoKey] = "None";
        texts_[kTextKeyNumber] = "Key";
        for (int b = 0; b < 8; ++b) texts_[kTextMouseButton0 + b] = SharedName::Format("Mouse %d", b + 1);
        input.SetLanguage(Language(&texts_));
        input.Init(nullptr, false);
        input.Update(0.1f);
        SetActiveInput(&input);
    }
    void TearDown() override {
        SetActiveInput(nullptr);
        InjectFocus(true);
        input.Update(0.0f);
        plat::ClearDeviceEvents();
    }

    // One frame of the given length.
    void Frame(float seconds = 0.02f) { input.Update(seconds); }
    void Tap(SDL_Scancode scancode) {
        InjectKey(scancode, true);
        InjectKey(scancode, false);
    }

    DI8Input input;

private:
    TextTable texts_;
};

}  // namespace zvtest

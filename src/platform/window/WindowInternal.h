// Shared between the windowing stand-in and the event hub: the window record and the lookups the
// hub needs. Not for use outside src/platform/window.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/window/Windowing.h"

namespace plat {

struct WindowHandle {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Rect frame{0, 0, 0, 0};  // widths of the frame on each side
    bool desktop = false;
    bool shown = false;
    // Client size and position as last told to the procedure.
    int clientX = 0;
    int clientY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
};

// Starts SDL's video (and, when present, joystick and game-controller) subsystems once; false
// when there is no display.
bool EnsureSdlVideo();
bool SdlVideoReady();
WindowHandle* FindWindowBySdlId(uint32_t sdlId);
// Every live application window, in creation order.
const std::vector<WindowHandle*>& AllWindows();

}  // namespace plat

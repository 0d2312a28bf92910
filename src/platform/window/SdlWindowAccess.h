// For other platform stand-ins only (the GPU device creates its OpenGL context on the window):
// the SDL window behind a platform window. Engine code never includes this header.
#pragma once

#include "platform/window/WindowHandle.h"

struct SDL_Window;

namespace plat {
SDL_Window* SdlWindowOf(WindowHandle* window);
}  // namespace plat

// Showing a picture that does not come from the device's own drawing (a movie's frames) in a
// window that has an OpenGL device: scaled to fit with its aspect kept, centred between black
// bars, and presented at once. For other platform stand-ins (the movie player).
#pragma once

#include <cstdint>

struct SDL_Window;

namespace plat::gpu {

// pixels: width x height values 0xAARRGGBB, rows from the top. False when no device draws on
// that window.
bool ShowPictureOnWindow(SDL_Window* window, const uint32_t* pixels, int width, int height);

}  // namespace plat::gpu

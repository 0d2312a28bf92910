// Where a fixed-size picture (the GPU device's back buffer) lands in a window that is larger or
// shaped differently, as on a desktop-fullscreen window: scaled to fit with its aspect kept and
// centred, with bars where the shapes differ. The GPU stand-in registers the picture size of a
// fullscreen window; the event hub maps mouse positions on that window back into picture pixels,
// so the engine sees the back-buffer size and nothing else.
#pragma once

struct SDL_Window;

namespace plat {

struct PictureRect {
    int x;
    int y;
    int width;
    int height;
};

// The largest rectangle of the picture's aspect inside the target, centred; the whole target
// when either size is not positive.
PictureRect FitPicture(int pictureWidth, int pictureHeight, int targetWidth, int targetHeight);

// The picture size shown on a window (0 x 0: the picture fills the window, nothing is mapped).
void SetWindowPictureSize(SDL_Window* window, int width, int height);
void ForgetWindowPicture(SDL_Window* window);

// A position in the window's pixels, in the picture's pixels (clamped to the picture) when a
// picture size is registered for that window; false and unchanged otherwise.
bool MapWindowToPicture(SDL_Window* window, int* x, int* y);

}  // namespace plat

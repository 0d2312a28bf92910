/*
 * Fits a fixed-size picture into a window by aspect-preserving letterboxing, and keeps a
 * process-wide map from each SDL window to the picture size registered for it.
 * SetWindowPictureSize and ForgetWindowPicture fill and empty that map. MapWindowToPicture looks
 * the window up, refits the picture to the window's current size on every call and turns a window
 * position into picture pixels, so the mapping follows resizes without registering again.
 */
#include "platform/window/PictureFit.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace plat {
namespace {

struct PictureSize {
    int width;
    int height;
};

std::map<SDL_Window*, PictureSize>& Pictures() {
    static std::map<SDL_Window*, PictureSize> pictures;
    return pictures;
}

}  // namespace

PictureRect FitPicture(int pictureWidth, int pictureHeight, int targetWidth, int targetHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) {
        return PictureRect{0, 0, std::max(targetWidth, 0), std::max(targetHeight, 0)};
    }
    // Compare targetWidth / targetHeight with pictureWidth / pictureHeight without rounding.
    int64_t wideness = static_cast<int64_t>(targetWidth) * pictureHeight - static_cast<int64_t>(targetHeight) * pictureWidth;
    int width = targetWidth;
    int height = targetHeight;
    // A positive wideness means the target is wider than the picture, so the height fills and the
    // bars go left and right. For example 640 x 480 in 1920 x 1080 gives 230400, width 1080 * 640
    // / 480 = 1440 and x (1920 - 1440) / 2 = 240. Equal shapes keep the whole target.
    if (wideness > 0) {
        width = static_cast<int>(static_cast<int64_t>(targetHeight) * pictureWidth / pictureHeight);
    } else if (wideness < 0) {
        height = static_cast<int>(static_cast<int64_t>(targetWidth) * pictureHeight / pictureWidth);
    }
    return PictureRect{(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

void SetWindowPictureSize(SDL_Window* window, int width, int height) {
    if (window == nullptr) return;
    if (width <= 0 || height <= 0) {
        Pictures().erase(window);
        return;
    }
    Pictures()[window] = PictureSize{width, height};
}

void ForgetWindowPicture(SDL_Window* window) { Pictures().erase(window); }

bool MapWindowToPicture(SDL_Window* window, int* x, int* y) {
    auto found = Pictures().find(window);
    if (found == Pictures().end()) return false;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const PictureSize& picture = found->second;
    PictureRect fit = FitPicture(picture.width, picture.height, windowWidth, windowHeight);
    if (fit.width <= 0 || fit.height <= 0) return false;
    // Undoes the fit: with the example above, a mouse at x 960 maps to (960 - 240) * 640 / 1440 =
    // 320. Positions on the bars fall outside the picture and are clamped to its first or last
    // pixel.
    int64_t px = static_cast<int64_t>(*x - fit.x) * picture.width / fit.width;
    int64_t py = static_cast<int64_t>(*y - fit.y) * picture.height / fit.height;
    *x = static_cast<int>(std::clamp<int64_t>(px, 0, picture.width - 1));
    *y = static_cast<int>(std::clamp<int64_t>(py, 0, picture.height - 1));
    return true;
}

}  // namespace plat

// Pictures from outside the device (movie frames) shown in the device's window, and the lookup of
// the device that draws on a window.
#include <SDL2/SDL.h>

#include <map>

#include "platform/gpu/GlDevice.h"
#include "platform/gpu/WindowPicture.h"

namespace plat::gpu {
namespace {

// Built on first use and shared by every device; each window maps to at most one device, the last
// one registered on it.
std::map<SDL_Window*, GlDevice*>& DevicesByWindow() {
    static std::map<SDL_Window*, GlDevice*> devices;
    return devices;
}

}  // namespace

// Registering replaces whatever device the window had. Unregistering removes the entry only if it
// still names this device, so a later device on the same window keeps its entry. It also frees the
// picture texture and zeroes its size, so the next ShowPicture allocates anew.
void GlDevice::RegisterWindowDevice(bool registered) {
    if (!window_) return;
    if (registered) {
        DevicesByWindow()[window_] = this;
    } else {
        auto found = DevicesByWindow().find(window_);
        if (found != DevicesByWindow().end() && found->second == this) DevicesByWindow().erase(found);
        if (pictureTexture_) glDeleteTextures(1, &pictureTexture_);
        pictureTexture_ = 0;
        pictureWidth_ = pictureHeight_ = 0;
    }
}

bool GlDevice::ShowPicture(const uint32_t* pixels, int width, int height) {
    if (!context_ || !pixels || width <= 0 || height <= 0) return false;
    glActiveTexture(kEditUnit);
    if (!pictureTexture_) {
        glGenTextures(1, &pictureTexture_);
        glBindTexture(GL_TEXTURE_2D, pictureTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else {
        glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A new size needs fresh storage; the same size only overwrites, so a stream of 640x480 frames
    // allocates once.
    if (width != pictureWidth_ || height != pictureHeight_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        pictureWidth_ = width;
        pictureHeight_ = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    }
    dirty_ |= kDirtyTextures;

    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    PictureRect fit = FitPicture(width, height, drawableWidth, drawableHeight);
    // OpenGL rows count from the bottom: with a drawable 600 high and a fit at y 50, height 500,
    // bottom is 600 - 550 = 50.
    GLint bottom = drawableHeight - (fit.y + fit.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Row 0 of the texture is the picture's top; the window's first row is its bottom.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureTexture_, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Destination Y runs from bottom + height down to bottom, which flips the picture vertically
    // while scaling it into the fit.
    glBlitFramebuffer(0, 0, width, height, fit.x, bottom + fit.height, fit.x + fit.width, bottom, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (keepWindowPictures_) KeepWindowPicture(drawableWidth, drawableHeight);
    SDL_GL_SwapWindow(window_);
    // The default framebuffer, scissor and colour mask were changed here, so the next draw must
    // send them again.
    framebufferDirty_ = true;
    dirty_ |= kDirtyRaster;
    return true;
}

bool ShowPictureOnWindow(SDL_Window* window, const uint32_t* pixels, int width, int height) {
    auto found = DevicesByWindow().find(window);
    return found != DevicesByWindow().end() && found->second->ShowPicture(pixels, width, height);
}

}  // namespace plat::gpu

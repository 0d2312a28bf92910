// The engine's abstract video device: one per process, made by CreateVideo at start-up,
// initialised on the application window (and again on every display-mode change), and driven by
// the engine frame: BeginScene, the draws of the main-loop processes, EndScene and Present.
#pragma once

#include <cstdint>

#include "render/ColorRGBA.h"

class Window;

class Video {
public:
    virtual ~Video() = default;

    // A null window keeps the window given before; size is {width, height}.
    virtual void Init(Window* window, const int size[2]) = 0;
    virtual void BeginScene() = 0;
    // flags: 1 colour, 2 depth, 4 stencil.
    virtual void Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;

    // True once Init has made the device; start-up ends in order instead of drawing without one.
    virtual bool IsDeviceCreated() const = 0;
};

// The video device of this build.
Video* CreateVideo();

// The application window as the rest of the program sees it: shown once, its messages pumped once
// per frame, and its system window, fullscreen flag and client area read by the devices (the
// video device draws into it, the input device places the cursor in its client area).
#pragma once

#include <cstdint>

#include "platform/window/WindowHandle.h"

class Window {
public:
    virtual ~Window() = default;

    virtual void Show() = 0;
    // Dispatches every waiting window message; returns when the queue is empty.
    virtual void PumpMessages() = 0;

    plat::WindowHandle* Handle() const { return handle_; }
    bool IsFullscreen() const { return fullscreen_ != 0; }
    int32_t ClientWidth() const { return clientWidth_; }
    int32_t ClientHeight() const { return clientHeight_; }
    // The client area's position on the screen, kept by the move message.
    int32_t ClientLeft() const { return clientLeft_; }
    int32_t ClientTop() const { return clientTop_; }
    int32_t ClientRight() const { return clientRight_; }
    int32_t ClientBottom() const { return clientBottom_; }

protected:
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t clientLeft_ = 0;
    int32_t clientTop_ = 0;
    int32_t clientRight_ = 0;
    int32_t clientBottom_ = 0;
    uint8_t fullscreen_ = 0;
    plat::WindowHandle* handle_ = nullptr;
};

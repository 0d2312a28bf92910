// The application window: a framed window centred on the desktop, or a topmost popup for
// fullscreen. Its window procedure hands each message to the first window-message handler of the
// process-wide list that lists it; the engine adds four (typed character, size, move, close).
// The procedure finds the zvWindow it serves through the current-window slot, which is set under
// the window lock while the window is created, shown and pumped.
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"
#include "core/Window.h"
#include "platform/window/Windowing.h"

class zvWindow;

class WindowMessageHandler {
public:
    explicit WindowMessageHandler(std::vector<uint32_t> messages) : messages(std::move(messages)) {}
    virtual ~WindowMessageHandler() = default;

    virtual intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    bool Handles(uint32_t message) const;

    std::vector<uint32_t> messages;
};

// The handler list, in the order added.
const std::vector<WindowMessageHandler*>& WindowMessageHandlers();
void AddWindowMessageHandler(WindowMessageHandler* handler);
bool RemoveWindowMessageHandler(WindowMessageHandler* handler);
// Creates and appends the engine's handlers: character, size, move, close. They are never freed.
void AddWindowMessageHandlers();

// The window class name of the application windows.
const SharedName& ApplicationName();

class zvWindow : public Window {
public:
    zvWindow(const SharedName& title, const plat::Rect& rect, bool fullscreen);
    ~zvWindow() override;

    void Show() override;
    void PumpMessages() override;

    // Registers the window class when no window uses it yet; counts one more user.
    static void EnsureClass();
    // The rectangle of a framed window around a client rectangle.
    static plat::Rect FramedRect(const plat::Rect& rect);
    static intptr_t WindowProc(plat::WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The client size from the system window.
    void ReadClientSize();
    // The client area's screen position; right and bottom follow from the client size.
    void SetClientPosition(int32_t left, int32_t top);
};

zvWindow* CreateAppWindow(const SharedName& title, const plat::Rect& rect, bool fullscreen);

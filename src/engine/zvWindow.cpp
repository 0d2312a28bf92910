/*
 * Creates the application's platform window and routes its messages to a process-wide list of
 * message handlers. Handlers register through AddWindowMessageHandler, and the static WindowProc
 * gives each message to the first handler that lists it; messages no handler claims get a few
 * fixed answers or DefWindowProc. WindowProc has no pointer to its zvWindow, so it reads the
 * current-window slot. CurrentWindowScope fills that slot under the window lock around
 * CreateWindowEx, Show and PumpMessages. The window class is registered by the first zvWindow
 * constructed and unregistered when the last one is destroyed.
 */
#include "engine/zvWindow.h"

#include <algorithm>

#include "core/Log.h"
#include "core/Threading.h"
#include "engine/zvEngine.h"
#include "input/Input.h"
#include "render/Video.h"

namespace {

// A function-local static, so the list is constructed on first call whatever order static
// initialisation runs in. The list holds raw pointers and never deletes them.
std::vector<WindowMessageHandler*>& Handlers() {
    static std::vector<WindowMessageHandler*> handlers;
    return handlers;
}

// Count of zvWindow objects constructed and not yet destroyed. EnsureClass registers the class
// when it goes from 0 to 1, and the destructor unregisters it when it returns to 0.
int classUsers = 0;

// Null outside a CurrentWindowScope. Messages dispatched at any other time reach handlers with a
// null window, which is why the size and move handlers test for it.
zvWindow*& CurrentWindow() {
    static zvWindow* current = nullptr;
    return current;
}

// Sets the current-window slot for the scope, under the window lock.
class CurrentWindowScope {
public:
    // The lock is taken in the member initialiser, before the slot is written. The member is
    // destroyed only after the destructor body has cleared the slot, so both writes happen under
    // the lock.
    explicit CurrentWindowScope(zvWindow* window) : lock_(WindowLock()) { CurrentWindow() = window; }
    ~CurrentWindowScope() { CurrentWindow() = nullptr; }

private:
    CriticalSectionScope lock_;
};

// Typed characters go to the input device's text target, except the ones the engine's keys use
// (tab, enter, line feed, the grave and tilde of the console key, Esc).
class CharacterHandler : public WindowMessageHandler {
public:
    CharacterHandler() : WindowMessageHandler({plat::kWmChar}) {}
    intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (wParam) {
            case 9:
            case 13:
            case 10:
            case 96:
            case 126:
            case 27:
                return 0;
            default:
                break;
        }
        // Without an input device the character is dropped. Either way the message returns 0 and
        // never reaches DefWindowProc.
        if (Input* input = Engine().GetInput()) input->OnCharacter(static_cast<uint32_t>(wParam));
        return 0;
    }
};

// A framed window follows its client size, and the video device with it.
class SizeHandler : public WindowMessageHandler {
public:
    SizeHandler() : WindowMessageHandler({plat::kWmSize}) {}
    intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // Fullscreen windows ignore size messages. A framed window rereads its client size and
        // re-initialises the video device with that width and height and a null first argument.
        if (window == nullptr || window->IsFullscreen()) return 0;
        window->ReadClientSize();
        if (Video* video = Engine().GetVideo()) {
            const int size[2] = {window->ClientWidth(), window->ClientHeight()};
            video->Init(nullptr, size);
        }
        return 0;
    }
};

class MoveHandler : public WindowMessageHandler {
public:
    MoveHandler() : WindowMessageHandler({plat::kWmMove}) {}
    intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // The signed low and high words of lParam become the client's left and top.
        // SetClientPosition derives right and bottom from the stored client size, so those are
        // only as current as the last ReadClientSize.
        if (window != nullptr) window->SetClientPosition(plat::LowWordSigned(lParam), plat::HighWordSigned(lParam));
        return 0;
    }
};

// Closing the window ends the main loop after the frame; the window itself stays.
class CloseHandler : public WindowMessageHandler {
public:
    CloseHandler() : WindowMessageHandler({plat::kWmClose}) {}
    intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // Returning here skips DefWindowProc for the close message. The engine is stopped and the
        // system window is left untouched.
        Engine().Stop();
        return 0;
    }
};

}  // namespace

bool WindowMessageHandler::Handles(uint32_t message) const {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

const std::vector<WindowMessageHandler*>& WindowMessageHandlers() { return Handlers(); }

// No duplicate check. The list does not take ownership, and its order decides which handler wins
// when two list the same message.
void AddWindowMessageHandler(WindowMessageHandler* handler) { Handlers().push_back(handler); }

// Removes only the first occurrence and returns false when the handler is absent. The handler is
// not deleted, so the caller still owns it.
bool RemoveWindowMessageHandler(WindowMessageHandler* handler) {
    std::vector<WindowMessageHandler*>& handlers = Handlers();
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found == handlers.end()) return false;
    handlers.erase(found);
    return true;
}

// The four handlers list different messages, so their order does not affect which one answers.
void AddWindowMessageHandlers() {
    AddWindowMessageHandler(new CharacterHandler);
    AddWindowMessageHandler(new SizeHandler);
    AddWindowMessageHandler(new MoveHandler);
    AddWindowMessageHandler(new CloseHandler);
}

const SharedName& ApplicationName() {
    static const SharedName name("zvEngine Application");
    return name;
}

// Order matters here. The class must exist before CreateWindowEx. The scope must be open during
// creation so messages sent before CreateWindowEx returns find this window, and WindowProc stores
// the handle then if handle_ is still null. The client size is read only once the handle is known.
zvWindow::zvWindow(const SharedName& title, const plat::Rect& rect, bool fullscreen) {
    fullscreen_ = fullscreen ? 1 : 0;
    EnsureClass();

    // Fullscreen uses the rectangle as given. A framed window grows it so the requested rectangle
    // is the client area.
    plat::Rect outer = fullscreen ? rect : FramedRect(rect);
    uint32_t exStyle = fullscreen ? plat::kWsExTopmost : 0;
    uint32_t style = fullscreen ? plat::kWsPopup : plat::kWsOverlappedWindow;
    {
        CurrentWindowScope scope(this);
        // Width and height are the outer rectangle's right minus left and bottom minus top.
        plat::WindowHandle* created = plat::CreateWindowEx(exStyle, ApplicationName().CStr(), title.CStr(), style,
                                                           outer.left, outer.top, outer.right - outer.left,
                                                           outer.bottom - outer.top);
        handle_ = created;
    }
    ReadClientSize();
    if (fullscreen) plat::ShowCursor(false);
}

zvWindow::~zvWindow() {
    // Only the destruction that brings the count to zero unregisters the class.
    if (--classUsers == 0) plat::UnregisterWindowClass(ApplicationName().CStr());
}

void zvWindow::EnsureClass() {
    if (classUsers == 0) {
        // Only the first user registers. The class gets its own device context, redraws on
        // horizontal and vertical resize, and uses WindowProc. The log line is therefore written
        // once per registration.
        plat::RegisterWindowClass(ApplicationName().CStr(), plat::kCsOwnDc | plat::kCsHRedraw | plat::kCsVRedraw,
                                  &zvWindow::WindowProc);
        ConsoleHub::Info(EngineLog(), "zvWindow: Windowing system inited");
    }
    ++classUsers;
}

// Example: client {100, 100, 740, 580} gives {96, 83, 744, 597}, 8 wider and 34 taller around the
// same centre. A left or top below 1 is kept, and the whole growth goes to right or bottom, so {0,
// 0, 640, 480} gives {0, 0, 648, 514}.
plat::Rect zvWindow::FramedRect(const plat::Rect& rect) {
    plat::Rect outer = rect;
    if (outer.left >= 1) {
        outer.left -= 4;
        outer.right += 4;
    } else {
        outer.right += 8;
    }
    if (outer.top >= 1) {
        outer.top -= 17;
        outer.bottom += 17;
    } else {
        outer.bottom += 34;
    }
    return outer;
}

void zvWindow::Show() {
    CurrentWindowScope scope(this);
    // Runs under the scope, so size and activation messages sent while showing find this window.
    // Fullscreen windows are shown maximised.
    plat::ShowWindow(handle_, fullscreen_ ? plat::kSwMaximize : plat::kSwShow);
}

void zvWindow::PumpMessages() {
    CurrentWindowScope scope(this);
    plat::Message message;
    // Drains every pending message without waiting, then returns. Each message is translated and
    // then dispatched to WindowProc while the scope holds the slot.
    while (plat::PeekMessage(&message)) {
        plat::TranslateMessage(message);
        plat::DispatchMessage(message);
    }
}

intptr_t zvWindow::WindowProc(plat::WindowHandle* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    zvWindow* window = CurrentWindow();
    if (window != nullptr && window->handle_ == nullptr) window->handle_ = hwnd;
    for (WindowMessageHandler* handler : Handlers()) {
        // The first handler listing the message answers alone: later handlers and DefWindowProc
        // are skipped.
        if (handler->Handles(message)) return handler->HandleMessage(window, message, wParam, lParam);
    }
    // Without a claiming handler, these messages are answered with 0 and get no default
    // processing.
    switch (message) {
        case plat::kWmQuit:
        case plat::kWmDestroy:
        case plat::kWmSize:
        case plat::kWmActivate:
        case plat::kWmEnterSizeMove:
            return 0;
        // The low four bits of wParam are masked off before the comparison. Every other system
        // command falls through to DefWindowProc.
        case plat::kWmSysCommand:
            // Alt and F10 do not open the system menu.
            if ((wParam & 0xFFF0) == plat::kScKeyMenu) return 0;
            break;
        default:
            break;
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

void zvWindow::ReadClientSize() {
    plat::Rect client{0, 0, 0, 0};
    // On failure the stored size stays as it was.
    if (!plat::GetClientRect(handle_, &client)) return;
    // Right and bottom of the client rectangle are stored as width and height.
    clientWidth_ = client.right;
    clientHeight_ = client.bottom;
}

void zvWindow::SetClientPosition(int32_t left, int32_t top) {
    clientLeft_ = left;
    clientTop_ = top;
    // Example: with a 640 by 480 client, a move to (100, 50) gives right 740 and bottom 530.
    clientRight_ = left + clientWidth_;
    clientBottom_ = top + clientHeight_;
}

zvWindow* CreateAppWindow(const SharedName& title, const plat::Rect& rect, bool fullscreen) {
    // The caller owns the window. Deleting it gives back its count on the window class.
    return new zvWindow(title, rect, fullscreen);
}

// Windows, window classes and the message queue on SDL.
#include "platform/window/Windowing.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "platform/window/EventHub.h"
#include "platform/window/SdlWindowAccess.h"
#include "platform/window/WindowInternal.h"

namespace plat {
namespace {

// The procedure is copied into each window at creation, so unregistering a class later leaves its
// existing windows working.
struct WindowClass {
    uint32_t style;
    WindowProc proc;
};

std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

// Live windows in creation order. IsLive, FindWindowBySdlId and the hub's AllWindows all scan this
// list, and the desktop handle is never in it.
std::vector<WindowHandle*>& Windows() {
    static std::vector<WindowHandle*> windows;
    return windows;
}

// The thread's message queue: PostMessage appends, TranslateMessage may push to the front and
// PeekMessage takes from the front.
std::deque<Message>& Queue() {
    static std::deque<Message> queue;
    return queue;
}

std::string& LastError() {
    static std::string error;
    return error;
}

// One handle that stands for the desktop. It has no SDL window and is not in Windows(), so IsLive
// rejects it and only GetWindowRect treats it specially.
WindowHandle& Desktop() {
    static WindowHandle desktop = [] {
        WindowHandle handle;
        handle.desktop = true;
        return handle;
    }();
    return desktop;
}

// Starts at 0, so the cursor shows until ShowCursor(false) has been called more often than
// ShowCursor(true).
int cursorCount = 0;

bool IsInvisibleDriver(const char* driver) {
    return driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

bool VideoDriverRequested() {
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    // An empty variable counts as no request.
    return requested != nullptr && requested[0] != '\0';
}

void ApplyCursor() {
    // Before video starts the counter is only stored; EnsureSdlVideo applies it once SDL is up.
    if (SdlVideoReady()) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

bool IsLive(const WindowHandle* window) {
    const std::vector<WindowHandle*>& windows = Windows();
    // Public calls check handles this way, so a handle not in the list, such as null or the
    // desktop, makes them fail or return 0 instead of reaching SDL.
    return window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Reads the client size and position from SDL.
void ReadClientArea(WindowHandle* window, int* x, int* y, int* width, int* height) {
    SDL_GetWindowPosition(window->sdl, x, y);
    SDL_GetWindowSize(window->sdl, width, height);
}

}  // namespace

bool SdlVideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool EnsureSdlVideo() {
    if (SdlVideoReady()) return true;
    // A close request of a window is that window's WM_CLOSE, not the end of the program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LastError() = std::string("No display: ") + SDL_GetError() +
                      "; set DISPLAY or start from a desktop session";
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; a game nobody can see would
    // run for ever, so those drivers are taken only when SDL_VIDEODRIVER asks for them.
    if (IsInvisibleDriver(SDL_GetCurrentVideoDriver()) && !VideoDriverRequested()) {
        LastError() = std::string("No display: only the invisible \"") + SDL_GetCurrentVideoDriver() +
                      "\" video driver is available; set DISPLAY or start from a desktop session";
        // Shutting the subsystem down again makes SdlVideoReady false, so the next call retries
        // the whole start.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Without joystick support the game still runs; the input device finds no controllers.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    ApplyCursor();
    return true;
}

WindowHandle* FindWindowBySdlId(uint32_t sdlId) {
    for (WindowHandle* window : Windows()) {
        if (window->sdlId == sdlId) return window;
    }
    return nullptr;
}

const std::vector<WindowHandle*>& AllWindows() { return Windows(); }

bool RegisterWindowClass(const char* className, uint32_t classStyle, WindowProc proc) {
    return Classes().emplace(className, WindowClass{classStyle, proc}).second;
}

bool UnregisterWindowClass(const char* className) { return Classes().erase(className) > 0; }

WindowHandle* CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                             int width, int height) {
    auto found = Classes().find(className);
    if (found == Classes().end()) {
        LastError() = std::string("no window class ") + className;
        return nullptr;
    }
    if (!EnsureSdlVideo()) return nullptr;

    Rect frame{0, 0, 0, 0};
    // For example an overlapped 800 x 600 window gets a 792 x 566 client area placed at x + 4, y +
    // 30, while a popup keeps all 800 x 600 at x, y. The max keeps the client at least 1 x 1 for
    // tiny sizes.
    if ((style & kWsPopup) == 0) frame = Rect{kFrameLeft, kFrameTop, kFrameRight, kFrameBottom};
    int clientWidth = std::max(1, width - frame.left - frame.right);
    int clientHeight = std::max(1, height - frame.top - frame.bottom);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    flags |= (style & kWsPopup) ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    if (exStyle & kWsExTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* sdl = SDL_CreateWindow(title, x + frame.left, y + frame.top, clientWidth, clientHeight, flags);
    if (sdl == nullptr) {
        LastError() = SDL_GetError();
        return nullptr;
    }

    auto* window = new WindowHandle;
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->proc = found->second.proc;
    window->style = style;
    window->exStyle = exStyle;
    window->frame = frame;
    // The stored client area is the baseline for telling later size and move changes, so it is
    // read before any message goes out.
    ReadClientArea(window, &window->clientX, &window->clientY, &window->clientWidth, &window->clientHeight);
    // The window must be in the list before WM_CREATE, because SendMessage drops messages for
    // windows that IsLive does not find.
    Windows().push_back(window);
    SendMessage(window, kWmCreate, 0, 0);
    return window;
}

const char* LastWindowError() { return LastError().c_str(); }

bool ShowWindow(WindowHandle* window, int command) {
    if (!IsLive(window)) return false;
    // Returns whether the window was shown before. WM_SIZE and WM_MOVE go out only on the first
    // showing; later calls just raise and focus the window again.
    bool wasVisible = window->shown;
    SDL_ShowWindow(window->sdl);
    // Only framed windows are maximised, yet a popup shown with kSwMaximize still reports
    // kSizeMaximized in its WM_SIZE.
    if (command == kSwMaximize && (window->style & kWsPopup) == 0) SDL_MaximizeWindow(window->sdl);
    // Showing activates the window: it comes to the front and takes the keyboard.
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    window->shown = true;
    if (!wasVisible) {
        // Read after showing and maximising, so the messages carry the size the window really got.
        ReadClientArea(window, &window->clientX, &window->clientY, &window->clientWidth, &window->clientHeight);
        SendMessage(window, kWmSize, command == kSwMaximize ? kSizeMaximized : kSizeRestored,
                    MakeLParam(window->clientWidth, window->clientHeight));
        SendMessage(window, kWmMove, 0, MakeLParam(window->clientX, window->clientY));
    }
    return wasVisible;
}

bool GetClientRect(WindowHandle* window, Rect* rect) {
    if (!IsLive(window) || rect == nullptr) return false;
    int width = 0;
    int height = 0;
    // Read from SDL at each call rather than from the stored client fields, so it reflects changes
    // not yet sorted into messages.
    SDL_GetWindowSize(window->sdl, &width, &height);
    *rect = Rect{0, 0, width, height};
    return true;
}

bool GetWindowRect(WindowHandle* window, Rect* rect) {
    if (rect == nullptr) return false;
    // Checked before IsLive, which would reject the desktop handle.
    if (window == &Desktop()) {
        SDL_Rect bounds{0, 0, 0, 0};
        if (!EnsureSdlVideo() || SDL_GetDisplayBounds(0, &bounds) != 0) return false;
        *rect = Rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        return true;
    }
    if (!IsLive(window)) return false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Adds the frame back around the client area, the reverse of the subtraction in
    // CreateWindowEx.
    ReadClientArea(window, &x, &y, &width, &height);
    *rect = Rect{x - window->frame.left, y - window->frame.top, x + width + window->frame.right,
                 y + height + window->frame.bottom};
    return true;
}

WindowHandle* GetDesktopWindow() {
    // Video is started so that GetWindowRect can ask for the display bounds; the handle is
    // returned even when that start fails.
    EnsureSdlVideo();
    return &Desktop();
}

WindowHandle* GetForegroundWindow() {
    if (!SdlVideoReady()) return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus == nullptr) return nullptr;
    // Null when the focused SDL window is not one of this layer's windows.
    return FindWindowBySdlId(SDL_GetWindowID(focus));
}

int ShowCursor(bool show) {
    // Not clamped: two hides and one show leave -1, so the cursor stays hidden.
    cursorCount += show ? 1 : -1;
    ApplyCursor();
    return cursorCount;
}

bool PeekMessage(Message* message) {
    std::deque<Message>& queue = Queue();
    // SDL's events are sorted only when the queue is empty, so messages already queued come out
    // before anything newer.
    if (queue.empty()) PumpEvents();
    if (queue.empty()) return false;
    *message = queue.front();
    queue.pop_front();
    return true;
}

void TranslateMessage(const Message& message) {
    if (message.message != kWmKeyDown) return;
    switch (message.wParam) {
        case kVkBack:
        case kVkTab:
        case kVkReturn:
        case kVkEscape:
            // Pushed to the front so that WM_CHAR is the next message taken. These four
            // virtual-key codes equal their ASCII control characters, so wParam serves as the
            // character, and lParam keeps the repeat bit.
            Queue().push_front(Message{message.window, kWmChar, message.wParam, message.lParam});
            break;
        default:
            break;
    }
}

intptr_t DispatchMessage(const Message& message) {
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

intptr_t SendMessage(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A message queued for a window that has left the list since is dropped here with result 0.
    if (!IsLive(window) || window->proc == nullptr) return 0;
    return window->proc(window, message, wParam, lParam);
}

void PostMessage(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Nothing is checked when posting; SendMessage checks the window when the message is
    // dispatched.
    Queue().push_back(Message{window, message, wParam, lParam});
}

intptr_t DefWindowProc(WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam) { return 0; }

// The desktop handle has no SDL window, so it yields null as well.
SDL_Window* SdlWindowOf(WindowHandle* window) { return window != nullptr ? window->sdl : nullptr; }

}  // namespace plat

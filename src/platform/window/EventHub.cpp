// Sorting SDL's events into window messages and device events.
#include "platform/window/EventHub.h"

#include <deque>

#include "platform/window/PictureFit.h"
#include "platform/window/WindowInternal.h"

namespace plat {
namespace {

std::deque<SDL_Event>& DeviceQueue() {
    // A function-local static, created on first use.
    static std::deque<SDL_Event> queue;
    return queue;
}

// Not reset by ClearDeviceEvents, so it counts drops over the whole run.
uint64_t droppedDeviceEvents = 0;

void KeepDeviceEvent(const SDL_Event& event) {
    std::deque<SDL_Event>& queue = DeviceQueue();
    // A full queue drops its oldest event: with capacity N, the N+1th event pushes out the first
    // and the counter becomes 1.
    if (queue.size() >= kDeviceEventCapacity) {
        queue.pop_front();
        ++droppedDeviceEvents;
    }
    queue.push_back(event);
}

// Mouse positions on a window that shows a scaled picture (desktop fullscreen) are given in the
// picture's pixels; movement stays in screen pixels.
SDL_Event InPicturePixels(const SDL_Event& event) {
    // Only the absolute x and y are rewritten; motion's relative fields stay in screen pixels. Any
    // type other than motion is read as a button event, so it is called only for those types.
    SDL_Event mapped = event;
    if (event.type == SDL_MOUSEMOTION) {
        MapWindowToPicture(SDL_GetWindowFromID(event.motion.windowID), &mapped.motion.x, &mapped.motion.y);
    } else {
        MapWindowToPicture(SDL_GetWindowFromID(event.button.windowID), &mapped.button.x, &mapped.button.y);
    }
    return mapped;
}

// The window an input event belongs to; events of no known window go to the first one.
WindowHandle* TargetWindow(uint32_t sdlId) {
    if (WindowHandle* window = FindWindowBySdlId(sdlId)) return window;
    const std::vector<WindowHandle*>& windows = AllWindows();
    // Null when there are no windows, which the callers then skip.
    return windows.empty() ? nullptr : windows.front();
}

void SortWindowEvent(const SDL_WindowEvent& event) {
    WindowHandle* window = FindWindowBySdlId(event.windowID);
    // Events for windows not known here are dropped.
    if (window == nullptr) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessage(window, kWmClose, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            // The stored position is updated before posting, so a repeated event with the same
            // position posts nothing.
            if (event.data1 != window->clientX || event.data2 != window->clientY) {
                window->clientX = event.data1;
                window->clientY = event.data2;
                PostMessage(window, kWmMove, 0, MakeLParam(event.data1, event.data2));
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // As with moves, only a real change of the client size posts kWmSize.
            if (event.data1 != window->clientWidth || event.data2 != window->clientHeight) {
                window->clientWidth = event.data1;
                window->clientHeight = event.data2;
                PostMessage(window, kWmSize, kSizeRestored, MakeLParam(event.data1, event.data2));
            }
            break;
        default:
            break;
    }
}

void SortEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Quitting closes every window.
            for (WindowHandle* window : AllWindows()) PostMessage(window, kWmClose, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            // Focus changes go to the device queue, not to the window's messages.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                KeepDeviceEvent(event);
            } else {
                SortWindowEvent(event.window);
            }
            break;
        case SDL_KEYDOWN: {
            // Key presses are both queued for devices and posted as messages.
            KeepDeviceEvent(event);
            uintptr_t key = VirtualKeyOf(event.key.keysym.sym);
            WindowHandle* window = TargetWindow(event.key.windowID);
            if (key != 0 && window != nullptr) {
                // lParam holds a repeat count of 1; bit 30 is set for auto-repeats, where the key
                // was already down.
                PostMessage(window, kWmKeyDown, key, event.key.repeat ? (1 | (1 << 30)) : 1);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            WindowHandle* window = TargetWindow(event.text.windowID);
            if (window == nullptr) break;
            // Each converted byte becomes its own kWmChar, with '?' for characters Windows-1252
            // lacks.
            for (unsigned char c : Utf8ToWindows1252(event.text.text)) PostMessage(window, kWmChar, c, 1);
            break;
        }
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            KeepDeviceEvent(InPicturePixels(event));
            break;
        case SDL_KEYUP:
        case SDL_MOUSEWHEEL:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBALLMOTION:
        case SDL_JOYHATMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMAPPED:
            // These are stored unchanged; all other event types are dropped.
            KeepDeviceEvent(event);
            break;
        default:
            break;
    }
}

// Windows-1252 bytes 0x80 to 0x9F and the characters they hold (0 for the five unused bytes,
// which stand for the control characters of the same number).
const uint16_t kHighCharacters[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char ToWindows1252(uint32_t c) {
    // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252. A zero in
    // the table never matches, as zero returned here already.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighCharacters[i] == c) return static_cast<char>(0x80 + i);
    }
    // The five unused bytes pass through as their own control characters; any other code point in
    // 0x80 to 0x9F, such as 0x85, gives '?'.
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return static_cast<char>(c);
    return '?';
}

}  // namespace

void PumpEvents() {
    // Does nothing until the video subsystem is ready, then drains every pending event.
    if (!SdlVideoReady()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) SortEvent(event);
}

bool PopDeviceEvent(SDL_Event* event) {
    std::deque<SDL_Event>& queue = DeviceQueue();
    if (queue.empty()) return false;
    *event = queue.front();
    queue.pop_front();
    return true;
}

size_t DeviceEventCount() { return DeviceQueue().size(); }

uint64_t DroppedDeviceEvents() { return droppedDeviceEvents; }

void ClearDeviceEvents() { DeviceQueue().clear(); }

// Goes through the same sorting as polled events, so window state and the device queue change just
// as for real input.
void InjectEvent(const SDL_Event& event) { SortEvent(event); }

std::string Utf8ToWindows1252(const char* utf8) {
    std::string out;
    if (utf8 == nullptr) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        unsigned char lead = *s;
        int extra = 0;
        uint32_t c = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++s;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead of 0xF8 or above is one bad character.
            out += '?';
            ++s;
            continue;
        }
        int taken = 1;
        // The NUL terminator fails the continuation test, so reading never passes the string's
        // end.
        while (taken <= extra && (s[taken] & 0xC0) == 0x80) {
            c = (c << 6) | (s[taken] & 0x3F);
            ++taken;
        }
        if (taken <= extra) {
            // A sequence cut short: each of its bytes counts as one bad character.
            out.append(static_cast<size_t>(taken), '?');
        } else if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += '?';
        } else {
            // Example: E2 82 AC gives 2, then 0x82, then 0x20AC, which the table turns into byte
            // 0x80.
            out += ToWindows1252(c);
        }
        s += taken;
    }
    return out;
}

uintptr_t VirtualKeyOf(SDL_Keycode key) {
    // Letters become uppercase codes 'A' to 'Z'; SDL's digit keys already equal '0' to '9'.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uintptr_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uintptr_t>(key);
    // F1 to F12 give 0x70 to 0x7B, keypad 1 to 9 give 0x61 to 0x69; keypad 0 is in the switch, as
    // it does not sit before keypad 1 in SDL's order.
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + static_cast<uintptr_t>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + static_cast<uintptr_t>(key - SDLK_KP_1);
    switch (key) {
        case SDLK_BACKSPACE: return kVkBack;
        case SDLK_TAB: return kVkTab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return kVkReturn;
        case SDLK_ESCAPE: return kVkEscape;
        case SDLK_SPACE: return 0x20;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_LEFT: return 0x25;
        case SDLK_UP: return 0x26;
        case SDLK_RIGHT: return 0x27;
        case SDLK_DOWN: return 0x28;
        case SDLK_PRINTSCREEN: return 0x2C;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_LSHIFT:
        // Left and right modifier keys share one code.
        case SDLK_RSHIFT: return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 0x11;
        case SDLK_LALT:
        case SDLK_RALT: return 0x12;
        case SDLK_PAUSE: return 0x13;
        case SDLK_CAPSLOCK: return 0x14;
        case SDLK_KP_0: return 0x60;
        case SDLK_KP_MULTIPLY: return 0x6A;
        case SDLK_KP_PLUS: return 0x6B;
        case SDLK_KP_MINUS: return 0x6D;
        case SDLK_KP_PERIOD: return 0x6E;
        case SDLK_KP_DIVIDE: return 0x6F;
        case SDLK_BACKQUOTE: return 0xC0;
        // Zero means no key: SortEvent then posts no kWmKeyDown, though the event stays in the
        // device queue.
        default: return 0;
    }
}

}  // namespace plat

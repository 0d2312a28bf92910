// The input device: device set-up, the per-frame reads and the key-code queries.
#include "input/DI8Input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Window.h"
#include "platform/hid/Hid.h"
#include "platform/window/Windowing.h"

namespace {
constexpr uint32_t kDirectInputVersion = 0x0800;
constexpr int kKeyNameLimit = 128;
}  // namespace

// Returns a new device held by the caller; nothing is set up until Init.
Input* CreateInputDevice() {
    return new DI8Input;
}

DI8Input::DI8Input() = default;

DI8Input::~DI8Input() {
    // Devices are released first. The system cursor is shown again only if UpdateCursor left it
    // hidden.
    ReleaseDevices();
    if (systemCursorHidden_) plat::ShowCursor(true);
}

void DI8Input::ReleaseDevices() {
    // Joysticks are released before the top object that created them. Then every per-frame state
    // is reset, so queries after a release see nothing pressed.
    for (Joystick& joystick : joysticks_) {
        if (joystick.device != nullptr) joystick.device->Release();
    }
    joysticks_.clear();
    if (mouse_ != nullptr) mouse_->Release();
    if (keyboard_ != nullptr) keyboard_->Release();
    if (directInput_ != nullptr) directInput_->Release();
    mouse_ = nullptr;
    keyboard_ = nullptr;
    directInput_ = nullptr;
    std::memset(keys_, 0, sizeof keys_);
    std::memset(mouseButtons_, 0, sizeof mouseButtons_);
    std::memset(mouseMovement_, 0, sizeof mouseMovement_);
    keyEventCount_ = 0;
    mouseEventCount_ = 0;
    lastKey_ = kNoKey;
    lastMouseButton_ = kNoKey;
}

void DI8Input::Init(Window* window, bool exclusiveMouse) {
    // Init can run again: the earlier devices are dropped first.
    ReleaseDevices();
    window_ = window;
    // A null window gives a null handle to every cooperative level.
    plat::WindowHandle* handle = window != nullptr ? window->Handle() : nullptr;

    // On this failure no device exists: the keyboard read returns early, the mouse is skipped and
    // no joysticks are listed, so nothing reads as pressed.
    if (plat::DirectInput8::Create(kDirectInputVersion, &directInput_) != plat::kDiOk) {
        ConsoleHub::Error(EngineLog(), "ENGINE: Failed initing input");
        return;
    }

    keyboard_ = directInput_->CreateKeyboard();
    // Keyboard is foreground and non-exclusive, with the Windows-key flag set. If the set-up
    // fails, Init returns before the mouse and joysticks are created.
    if (keyboard_->SetCooperativeLevel(handle, plat::kDisclNonExclusive | plat::kDisclForeground |
                                                   plat::kDisclNoWinKey) != plat::kDiOk ||
        keyboard_->SetBufferSize(kKeyboardBuffer) != plat::kDiOk) {
        return;
    }
    keyboard_->Acquire();
    ConsoleHub::Info(EngineLog(), "ENGINE: Keyboard inited");

    mouse_ = directInput_->CreateMouse();
    // The mouse is exclusive only when the caller asks for it, and is always foreground.
    uint32_t mouseLevel =
        (exclusiveMouse ? plat::kDisclExclusive : plat::kDisclNonExclusive) | plat::kDisclForeground;
    if (mouse_->SetCooperativeLevel(handle, mouseLevel) != plat::kDiOk ||
        mouse_->SetBufferSize(kMouseBuffer) != plat::kDiOk) {
        return;
    }
    mouse_->Acquire();
    ConsoleHub::Info(EngineLog(), "ENGINE: Mouse inited");

    // Joysticks that fail to be created are skipped, so joystick indices count only the created
    // ones.
    int count = directInput_->JoystickCount();
    for (int i = 0; i < count; ++i) {
        plat::InputDevice8* device = directInput_->CreateJoystick(i);
        if (device == nullptr) continue;
        Joystick joystick;
        joystick.device = device;
        joysticks_.push_back(joystick);
    }
    for (size_t i = 0; i < joysticks_.size(); ++i) {
        plat::InputDevice8* device = joysticks_[i].device;
        ConsoleHub::Info(EngineLog(), "ENGINE: Setting up joystick %d", static_cast<int>(i));
        plat::DeviceCaps caps{};
        // The results of the cooperative level and capabilities calls are not checked. A joystick
        // is acquired only when its axis range (±1000, the range AxisCurve expects) and its buffer
        // are set.
        device->SetCooperativeLevel(handle, plat::kDisclExclusive | plat::kDisclForeground);
        device->GetCapabilities(&caps);
        if (device->SetAxisRange(-kAxisRange, kAxisRange) == plat::kDiOk &&
            device->SetBufferSize(kJoystickBuffer) == plat::kDiOk) {
            device->Acquire();
            ConsoleHub::Info(EngineLog(), "ENGINE: Joystick %d set up", static_cast<int>(i));
        }
    }
}

void DI8Input::Update(float frameTime) {
    // The order is keyboard, then mouse (which also moves the cursor), then each joystick. Each
    // read discards the previous frame's events.
    ReadKeyboard(frameTime);
    ReadMouse(frameTime);
    for (Joystick& joystick : joysticks_) ReadJoystick(joystick);
}

// A press makes a code the last pressed one and restarts its hold timer, unless another press of
// this frame did so already (the timer is then exactly 0); a release of the last one clears it.
static void ApplyButtonRecord(uint8_t* state, KeyCode code, bool press, KeyCode* last, float* timer) {
    if (press) {
        *state = 1;
        // The timer advances before a frame's records are applied, so the first press finds it
        // nonzero. For example, with A then B pressed in one frame, A becomes the last key and B
        // is only marked down.
        if (*timer != 0.0f) {
            *last = code;
            *timer = 0.0f;
        }
    } else {
        *state = 0;
        // Releasing another key leaves the last key and its timer running.
        if (*last == code) *last = kNoKey;
    }
}

void DI8Input::ReadKeyboard(float frameTime) {
    // Cleared before any early return, so WasPressed and WasReleased never see last frame's
    // records.
    keyEventCount_ = 0;
    if (keyboard_ == nullptr) return;
    plat::DeviceObjectData records[kKeyboardBuffer];
    // Goes in as the capacity (32) and comes back as the number of records read.
    uint32_t count = kKeyboardBuffer;
    int32_t result = keyboard_->GetDeviceData(records, &count);
    // Any other result means there are no records this frame. The device is re-acquired, and the
    // key states are cleared unless the error is the not-acquired one.
    if (result != plat::kDiOk && result != plat::kDiBufferOverflow) {
        keyboard_->Acquire();
        if (result != plat::kDiErrNotAcquired) std::memset(keys_, 0, sizeof keys_);
        return;
    }
    // Because the timer advances here, a press this frame (with a nonzero frame time) restarts it
    // at 0, and IsHeld and KeyRepeat count from the next frame.
    keyTimer_ += frameTime;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the low byte of the offset is kept, so the index stays inside keys_[256].
        uint32_t scan = records[i].offset & 0xFF;
        // keyEventCount_ stays within count, at most 32, the size of keyEvents_.
        keyEvents_[keyEventCount_++] = DeviceEvent{scan, records[i].data};
        ApplyButtonRecord(&keys_[scan], static_cast<KeyCode>(scan), (records[i].data & 0x80) != 0, &lastKey_,
                          &keyTimer_);
    }
    if (result == plat::kDiBufferOverflow) {
        // Records were lost: the device's own state says which keys are down now.
        plat::KeyboardState state{};
        if (keyboard_->GetDeviceState(&state, sizeof state) != plat::kDiOk)
            std::memset(&state, 0, sizeof state);
        // Bit 0x80 of each byte of the immediate state marks a key as down, and it replaces what
        // the records left.
        for (int k = 0; k < 256; ++k) keys_[k] = (state.keys[k] & 0x80) ? 1 : 0;
        // A last key that is no longer down loses its role, so its hold and repeat stop.
        if (lastKey_ != kNoKey && keys_[lastKey_] == 0) lastKey_ = kNoKey;
    }
}

void DI8Input::ReadMouse(float frameTime) {
    mouseEventCount_ = 0;
    // Movement is per frame: it is zeroed even with no mouse or a failed read.
    mouseMovement_[0] = mouseMovement_[1] = mouseMovement_[2] = 0.0f;
    if (mouse_ != nullptr) {
        plat::DeviceObjectData records[kMouseBuffer];
        uint32_t count = kMouseBuffer;
        int32_t result = mouse_->GetDeviceData(records, &count);
        if (result != plat::kDiOk && result != plat::kDiBufferOverflow) {
            // count 0 skips the record loop, but the timer still advances and the cursor still
            // updates.
            count = 0;
            mouse_->Acquire();
            // A mouse that lost the focus also lost the releases of its buttons.
            if (result != plat::kDiErrNotAcquired) {
                std::memset(mouseButtons_, 0, sizeof mouseButtons_);
                lastMouseButton_ = kNoKey;
            }
        }
        mouseTimer_ += frameTime;
        float wheel = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const plat::DeviceObjectData& record = records[i];
            mouseEvents_[mouseEventCount_++] = DeviceEvent{record.offset, record.data};
            // Axis data are signed deltas in an unsigned field; the cast recovers the sign.
            int32_t value = static_cast<int32_t>(record.data);
            if (record.offset == plat::kMouseOffsetX) {
                mouseMovement_[0] += static_cast<float>(value);
            } else if (record.offset == plat::kMouseOffsetY) {
                mouseMovement_[1] += static_cast<float>(value);
            } else if (record.offset == plat::kMouseOffsetZ) {
                wheel += static_cast<float>(value);
            } else if (record.offset >= plat::kMouseOffsetButton0 &&
                       record.offset < plat::kMouseOffsetButton0 + plat::kMouseButtons) {
                // For example, offset kMouseOffsetButton0 + 2 is button 2, whose code is 257.
                uint32_t b = record.offset - plat::kMouseOffsetButton0;
                ApplyButtonRecord(&mouseButtons_[b], kFirstMouseButtonCode + static_cast<KeyCode>(b),
                                  (record.data & 0x80) != 0, &lastMouseButton_, &mouseTimer_);
            }
        }
        // The wheel is summed separately over the frame and stored negated in slot 2.
        mouseMovement_[2] = -wheel;
        if (result == plat::kDiBufferOverflow) {
            plat::MouseState state{};
            if (mouse_->GetDeviceState(&state, sizeof state) != plat::kDiOk)
                std::memset(&state, 0, sizeof state);
            for (int b = 0; b < plat::kMouseButtons; ++b)
                mouseButtons_[b] = (state.buttons[b] & 0x80) ? 1 : 0;
            // lastMouseButton_ holds a code from 255 up, so subtracting 255 gives its index into
            // mouseButtons_.
            if (lastMouseButton_ != kNoKey && mouseButtons_[lastMouseButton_ - kFirstMouseButtonCode] == 0) {
                lastMouseButton_ = kNoKey;
            }
        }
    }
    // Runs even without a mouse, so in a window the cursor still follows the system cursor.
    UpdateCursor();
}

void DI8Input::UpdateCursor() {
    if (window_ == nullptr) return;
    // Windowed, the cursor is the system cursor's position relative to the client area's top-left
    // corner.
    if (!window_->IsFullscreen()) {
        int32_t x = 0;
        int32_t y = 0;
        plat::GetCursorPos(&x, &y);
        bool outside = x < window_->ClientLeft() || x >= window_->ClientRight() || y < window_->ClientTop() ||
                       y >= window_->ClientBottom();
        // The game draws its own cursor inside the window; the system's shows only outside it.
        if (outside == systemCursorHidden_) {
            // ShowCursor is called only when the side changes, so systemCursorHidden_ matches what
            // was done. For example, moving from inside to outside makes outside true while the
            // flag is true, so the cursor is shown and the flag cleared.
            plat::ShowCursor(outside);
            systemCursorHidden_ = !outside;
        }
        cursor_[0] = x - window_->ClientLeft();
        cursor_[1] = y - window_->ClientTop();
    } else {
        // Fullscreen, the cursor moves by this frame's mouse deltas, rounded to whole pixels.
        cursor_[0] += static_cast<int32_t>(std::lround(mouseMovement_[0]));
        cursor_[1] += static_cast<int32_t>(std::lround(mouseMovement_[1]));
    }
    // Clamped into the client area: a width of 800 keeps x in 0 to 799, and a zero or negative
    // size pins it to 0.
    cursor_[0] = std::clamp(cursor_[0], 0, std::max(0, window_->ClientWidth() - 1));
    cursor_[1] = std::clamp(cursor_[1], 0, std::max(0, window_->ClientHeight() - 1));
}

float DI8Input::AxisCurve(int32_t raw) {
    // Raw ±1000 maps to ±1.
    float a = static_cast<float>(raw) * 0.001f;
    // Dead zone: raw 30 gives 0.03 and returns 0.
    if (std::fabs(a) <= 0.05f) return 0.0f;
    // The square root keeps the sign and lifts small deflections: raw 250 gives 0.25, then 0.5.
    a = std::copysign(std::sqrt(std::fabs(a)), a);
    // Near full deflection snaps to ±1: raw 910 gives 0.91, a root of about 0.954, so 1.
    if (std::fabs(a) >= 0.95f) a = std::copysign(1.0f, a);
    return a;
}

void DI8Input::ReadJoystick(Joystick& joystick) {
    plat::InputDevice8* device = joystick.device;
    device->Poll();
    plat::JoystickState state{};
    // The axes come from this immediate state and the buttons from the buffered records below; the
    // Poll result is not checked.
    int32_t stateResult = device->GetDeviceState(&state, sizeof state);
    if (stateResult == plat::kDiOk) {
        joystick.axes[0] = AxisCurve(state.x);
        joystick.axes[1] = AxisCurve(state.y);
        joystick.axes[2] = AxisCurve(state.z);
    } else {
        // A failed state read zeroes the axes rather than keeping last frame's values.
        joystick.axes[0] = joystick.axes[1] = joystick.axes[2] = 0.0f;
    }

    // Reset before the read, so a failed read leaves the press and release tests with nothing.
    joystick.eventCount = 0;
    plat::DeviceObjectData records[kJoystickBuffer];
    uint32_t count = kJoystickBuffer;
    int32_t result = device->GetDeviceData(records, &count);
    if (result != plat::kDiOk && result != plat::kDiBufferOverflow) {
        device->Acquire();
        // Buttons are cleared on any failure other than not-acquired, or when the state read
        // reported lost input.
        if (result != plat::kDiErrNotAcquired || stateResult == plat::kDiErrInputLost) {
            std::memset(joystick.buttons, 0, sizeof joystick.buttons);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        joystick.events[joystick.eventCount++] = DeviceEvent{records[i].offset, records[i].data};
        // Axis and point-of-view records carry no button.
        if (records[i].offset >= plat::kJoyOffsetButton0 &&
            records[i].offset < plat::kJoyOffsetButton0 + plat::kJoyButtons) {
            // Stores the raw 0x80 bit (0 or 128), which JoystickButtonDown only tests for nonzero.
            joystick.buttons[records[i].offset - plat::kJoyOffsetButton0] = records[i].data & 0x80;
        }
    }
    // After an overflow the buttons come from the state read above, but only if that read
    // succeeded.
    if (result == plat::kDiBufferOverflow && stateResult == plat::kDiOk) {
        for (int b = 0; b < plat::kJoyButtons; ++b) joystick.buttons[b] = state.buttons[b] & 0x80;
    }
}

bool DI8Input::Locate(KeyCode code, uint8_t** state, KeyCode** last, float** timer) {
    // Codes 0 to 254 use the keyboard and 255 to 262 the mouse; for example, 257 gives
    // mouseButtons_[2].
    if (code < 0 || code > kLastDeviceCode) return false;
    if (code < kFirstMouseButtonCode) {
        *state = &keys_[code];
        *last = &lastKey_;
        *timer = &keyTimer_;
    } else {
        *state = &mouseButtons_[code - kFirstMouseButtonCode];
        *last = &lastMouseButton_;
        *timer = &mouseTimer_;
    }
    return true;
}

bool DI8Input::HasEvent(KeyCode code, bool press) const {
    // Scans only this frame's records, so a press and a release within one frame both answer true.
    if (code < 0 || code > kLastDeviceCode) return false;
    const DeviceEvent* events = keyEvents_;
    uint32_t count = keyEventCount_;
    uint32_t offset = static_cast<uint32_t>(code);
    if (code >= kFirstMouseButtonCode) {
        events = mouseEvents_;
        count = mouseEventCount_;
        // Mouse records are matched by the button's device offset, not by its code.
        offset = plat::kMouseOffsetButton0 + static_cast<uint32_t>(code - kFirstMouseButtonCode);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i].offset == offset && ((events[i].data & 0x80) != 0) == press) return true;
    }
    return false;
}

bool DI8Input::WasPressed(KeyCode code) {
    return HasEvent(code, true);
}

bool DI8Input::WasReleased(KeyCode code) {
    return HasEvent(code, false);
}

bool DI8Input::IsDown(KeyCode code) {
    uint8_t* state;
    KeyCode* last;
    float* timer;
    return Locate(code, &state, &last, &timer) && *state != 0;
}

bool DI8Input::IsHeld(KeyCode code, float seconds) {
    // The press frame answers true whatever seconds is.
    if (WasPressed(code)) return true;
    uint8_t* state;
    KeyCode* last;
    float* timer;
    if (!Locate(code, &state, &last, &timer)) return false;
    // Holding counts only for the last pressed key, so pressing another key ends this one's hold.
    // timer > 0 keeps a just-restarted timer from answering when seconds is 0.
    return *state != 0 && *last == code && *timer > 0.0f && *timer >= seconds;
}

bool DI8Input::KeyRepeat(KeyCode code, float firstDelay, float interval) {
    if (WasPressed(code)) return true;
    uint8_t* state;
    KeyCode* last;
    float* timer;
    if (!Locate(code, &state, &last, &timer)) return false;
    // Same hold rule as IsHeld: down, last pressed, a running timer and at least firstDelay held.
    if (*state == 0 || *last != code || *timer <= 0.0f || *timer < firstDelay) return false;
    // e is the time held past the first delay.
    float e = *timer - firstDelay;
    // e exactly 0 answers without touching the timer.
    if (e == 0.0f) return true;
    // With a positive interval, less than one interval past the delay gives no repeat.
    if (e < interval) return false;
    // A non-positive interval would never reduce e; it repeats every frame.
    if (interval > 0.0f) {
        while (e >= interval) e -= interval;
    } else {
        e = 0.0f;
    }
    *timer = firstDelay + e;
    return true;
}

void DI8Input::GetKeyName(SharedName& name, KeyCode code) {
    // Without a language table, the device's own text table supplies the names.
    Language texts = language_.Table() != nullptr ? language_ : Language(&fallbackTexts_);
    if (code >= 0 && code < kFirstMouseButtonCode) {
        std::string keyName;
        // The keyboard device names the scan code. With no keyboard or an empty name, the "key %d"
        // text with the code is used.
        if (keyboard_ != nullptr) keyboard_->GetKeyName(static_cast<uint32_t>(code), &keyName);
        if (!keyName.empty()) {
            // Names longer than 128 characters are cut.
            if (keyName.size() > kKeyNameLimit) keyName.resize(kKeyNameLimit);
            name = SharedName(keyName.c_str());
        } else {
            name = SharedName::Format("%s %d", texts.GetText(kTextKeyNumber).CStr(), code);
        }
    } else if (code >= kFirstMouseButtonCode && code <= kLastDeviceCode) {
        // Mouse buttons take consecutive language keys: code 257 reads key 32772.
        name = texts.GetText(kTextMouseButton0 + (code - kFirstMouseButtonCode));
    } else {
        // -1, other negative codes and codes above 262 get the no-key text.
        name = texts.GetText(kTextNoKey);
    }
}

void DI8Input::AddTextTarget(TextTarget* target) {
    // Inserted at the front, so the newest target receives the characters.
    textTargets_.insert(textTargets_.begin(), target);
}

void DI8Input::RemoveTextTarget(TextTarget* target) {
    // Removes every copy of the pointer; the target itself is untouched.
    textTargets_.erase(std::remove(textTargets_.begin(), textTargets_.end(), target), textTargets_.end());
}

void DI8Input::OnCharacter(uint32_t character) {
    if (textTargets_.empty()) return;
    TextTarget* target = textTargets_.front();
    // Backspace removes the last character whatever the cursor is, and moves the cursor back but
    // not below 0.
    if (character == 8) {
        if (!target->text.IsEmpty()) {
            target->text = target->text.Mid(0, target->text.Length() - 1);
            target->cursor = std::max(0, target->cursor - 1);
        }
        return;
    }
    // Control characters (Tab, Enter, Esc, Delete and the rest) never enter typed text.
    uint8_t byte = static_cast<uint8_t>(character & 0xFF);
    // Only the low byte is kept, so a character above 255 enters as its low byte.
    if (byte < 0x20 || byte == 0x7F) return;
    int length = target->text.Length();
    // The text is rebuilt with the byte at the end. The cursor counts up regardless of where it
    // was.
    SharedName longer(length + 1);
    std::memcpy(longer.Data(), target->text.CStr(), static_cast<size_t>(length));
    longer.Data()[length] = static_cast<char>(byte);
    target->text = longer;
    target->cursor += 1;
}

bool DI8Input::MouseButtonPressed(uint32_t button) {
    // Buttons 0 to 7 map to codes 255 to 262.
    return button < 8 && WasPressed(kFirstMouseButtonCode + static_cast<KeyCode>(button));
}

bool DI8Input::MouseButtonDown(uint32_t button) {
    return button < 8 && IsDown(kFirstMouseButtonCode + static_cast<KeyCode>(button));
}

bool DI8Input::MouseButtonReleased(uint32_t button) {
    return button < 8 && WasReleased(kFirstMouseButtonCode + static_cast<KeyCode>(button));
}

const float* DI8Input::GetJoystickAxes(uint32_t joystick) {
    // An index beyond the attached joysticks reads the zero axes.
    return joystick < joysticks_.size() ? joysticks_[joystick].axes : kNoMovement;
}

bool DI8Input::JoystickButtonPressed(uint32_t joystick, uint32_t button) {
    // The button is counted from the first joystick button offset, and only this frame's records
    // are checked.
    if (joystick >= joysticks_.size() || button >= 128) return false;
    const Joystick& j = joysticks_[joystick];
    for (uint32_t i = 0; i < j.eventCount; ++i) {
        if (j.events[i].offset == plat::kJoyOffsetButton0 + button && (j.events[i].data & 0x80) != 0)
            return true;
    }
    return false;
}

bool DI8Input::JoystickButtonReleased(uint32_t joystick, uint32_t button) {
    if (joystick >= joysticks_.size() || button >= 128) return false;
    const Joystick& j = joysticks_[joystick];
    for (uint32_t i = 0; i < j.eventCount; ++i) {
        if (j.events[i].offset == plat::kJoyOffsetButton0 + button && (j.events[i].data & 0x80) == 0)
            return true;
    }
    return false;
}

bool DI8Input::JoystickButtonDown(uint32_t joystick, uint32_t button) {
    // The state kept across frames, not this frame's records.
    return joystick < joysticks_.size() && button < 128 && joysticks_[joystick].buttons[button] != 0;
}

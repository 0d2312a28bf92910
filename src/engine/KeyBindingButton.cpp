/*
 * Implements the key-binding row: hit-testing of its two column texts, switching and clearing
 * columns, key capture and drawing. Activate toggles capture mode; while it is on, HandleInput
 * passes each frame to Capture, which ends the mode through Activate once a code is pressed. Every
 * change reaches the option through Set.
 */
#include "engine/KeyBindingButton.h"

#include "engine/GuiDraw.h"
#include "engine/Screen.h"
#include "engine/zvEngine.h"

KeyBindingButton::KeyBindingButton(const SharedName& label, ControlOption* option)
    : Widget(label, nullptr), option_(option) {
    option_->owner = this;
}

// Besides the widget's own area, a hit on either column text counts and also makes that column the
// edited one.
bool KeyBindingButton::Contains(GuiPoint point) {
    if (Widget::Contains(point)) return true;
    if (!IsEnabled()) return false;
    Font* font = GetFont();
    int32_t height = GuiFontHeight(font);
    auto inside = [&](int32_t x, const SharedName& name) {
        int32_t width = static_cast<int32_t>(GuiTextWidth(font, name));
        // The box spans the full, unshortened name's width and one font line; with left at 100,
        // the first column's box starts at x 350.
        return point.x >= x && point.x < x + width && point.y >= top && point.y < top + height;
    };
    if (inside(left + kColumn1X, option_->binding.name1)) {
        EditedColumn() = 0;
        return true;
    }
    if (inside(left + kColumn2X, option_->binding.name2)) {
        EditedColumn() = 1;
        return true;
    }
    return false;
}

void KeyBindingButton::HandleInput(GuiPoint cursor) {
    // While capturing, the base input handling is skipped, so navigation keys are captured instead
    // of moving focus.
    if (capturing_ != 0) {
        Capture();
        return;
    }
    GuiElement::HandleInput(cursor);
    Input* input = GuiInput();
    if (input == nullptr) return;
    if (input->KeyRepeat(kGuiKeyLeft, 0.25f, 0.05f) || input->KeyRepeat(kGuiKeyRight, 0.25f, 0.05f)) {
        EditedColumn() = EditedColumn() == 0 ? 1 : 0;
        PlayMenuSound("Click.WAV");
    }
    if (input->WasPressed(kGuiKeyDelete)) {
        option_->binding.SetKey(EditedColumn() == 0 ? 0 : 1, kNoKey);
        PlayMenuSound("Click.WAV");
        option_->Set(option_->binding);
    }
}

void KeyBindingButton::Capture() {
    Input* input = GuiInput();
    if (input == nullptr) return;
    // Codes are scanned in ascending order, so when several are pressed in one frame the lowest
    // code wins.
    for (KeyCode code = 0; code < kCaptureCodes; ++code) {
        if (!input->WasPressed(code)) continue;
        int column = EditedColumn() == 0 ? 0 : 1;
        KeyBinding& binding = option_->binding;
        binding.SetKey(column, code);
        // The same key in both columns: the other column gives it up, so the key just chosen stays.
        if (binding.key1 == binding.key2) binding.SetKey(1 - column, kNoKey);
        binding.SetKey(0, binding.key1);
        binding.SetKey(1, binding.key2);
        Activate(kActivateEnter);
        return;
    }
}

void KeyBindingButton::Activate(int code) {
    // Each call flips the mode: a first activation starts the capture, and the call from Capture
    // ends it.
    capturing_ = capturing_ == 0 ? 1 : 0;
    option_->Set(option_->binding);
    PlayMenuSound("Click.WAV");
    // When the current MLP is not a Screen, only the mode and the option change.
    if (auto* screen = dynamic_cast<Screen*>(Engine().CurrentMLP())) {
        bool free = capturing_ == 0;
        screen->SetCursorVisible(free);
        screen->SetHotkeysEnabled(free);
        screen->SetMouseEnabled(free);
    }
}

SharedName ShortenKeyName(Font* font, const SharedName& name) {
    if (GuiTextWidth(font, name) < KeyBindingButton::kMaxNameWidth) return name;
    SharedName shortened = name;
    // One character is dropped per pass until the text is narrower than the limit; the "..." is
    // added afterwards and is not measured.
    while (!shortened.IsEmpty() && GuiTextWidth(font, shortened) >= KeyBindingButton::kMaxNameWidth) {
        shortened = shortened.Mid(0, shortened.Length() - 1);
    }
    return SharedName::Format("%s...", shortened.CStr());
}

void KeyBindingButton::DrawColumn(int column, const SharedName& name, int32_t offsetX) {
    bool edited = (EditedColumn() == 0 ? 0 : 1) == column;
    GuiPoint at{left + offsetX, top};
    if (IsFocused() && edited) {
        at.x += kFocusOffsetX;
        at.y += kFocusOffsetY;
    }
    ColorRGBA drawn{1.0f, 1.0f, 1.0f, 1.0f};
    if (edited) {
        // The edited column is a fixed blue while capturing and otherwise white with the widget's
        // highlight as alpha; the other column stays opaque white.
        drawn = capturing_ != 0 ? ColorRGBA{64.0f / 255.0f, 128.0f / 255.0f, 160.0f / 255.0f, 1.0f}
                                : ColorRGBA{1.0f, 1.0f, 1.0f, highlight};
    }
    GuiDrawText(GetFont(), ShortenKeyName(GetFont(), name), at, drawn, true);
}

void KeyBindingButton::Draw() {
    Widget::Draw();
    DrawColumn(0, option_->binding.name1, kColumn1X);
    DrawColumn(1, option_->binding.name2, kColumn2X);
}

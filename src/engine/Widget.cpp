/*
 * These are the GUI helpers that reach the engine (input, frame time, menu sounds) and the shared
 * widget base. GuiRect handles positions, and GuiElement handles the hit test, the focus and
 * enable flags, and the mapping of mouse and Enter to Activate codes. Widget adds a text label
 * with a pulsing highlight.
 */
#include "engine/Widget.h"

#include <cmath>

#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "engine/GuiDraw.h"
#include "engine/zvEngine.h"

Input* GuiInput() { return Engine().GetInput(); }

float GuiFrameTime() { return Engine().FrameTime(); }

void PlayMenuSound(const char* name) {
    Audio* audio = Engine().GetAudio();
    // The sound plays at the menu group's effective volume; without an audio device nothing plays.
    if (audio != nullptr) audio->PlaySound(SharedName(name), MenuSoundGroup().GetEffectiveVolume(), nullptr);
}

void GuiRect::SetPosition(GuiPoint point, bool centre) {
    int32_t width = right - left;
    int32_t height = bottom - top;
    // Only the horizontal position is centred: a 100-wide rectangle centred at x 400 spans 350 to
    // 450.
    left = centre ? point.x - width / 2 : point.x;
    top = point.y;
    right = left + width;
    bottom = top + height;
}

bool GuiElement::Contains(GuiPoint point) {
    // A focused element is hit 2 pixels further left and 2 pixels further down.
    int32_t dx = IsFocused() ? -2 : 0;
    int32_t dy = IsFocused() ? 2 : 0;
    bool inside = point.x >= hitLeft + dx && point.x < hitRight + dx && point.y >= hitTop + dy &&
                  point.y < hitBottom + dy;
    if (!inside) return false;
    if (IsEnabled()) return true;
    Input* input = GuiInput();
    if (input != nullptr && (input->MouseButtonPressed(0) || input->MouseButtonPressed(1))) PlayMenuSound("False.WAV");
    return false;
}

bool GuiElement::SetFocus(bool on) {
    if (!IsEnabled()) return false;
    // kFocusOverride lets the screen's hotkeys focus an element that is not focusable.
    if ((elementFlags & kFocusable) == 0 && (rectFlags & kFocusOverride) == 0) return false;
    if (on) {
        elementFlags |= kFocused;
    } else {
        elementFlags &= ~kFocused;
    }
    return true;
}

void GuiElement::SetEnabled(bool on) {
    // Focus is cleared before the enable flag, because SetFocus refuses a disabled element and the
    // focused flag would otherwise stay.
    if (!on) SetFocus(false);
    if (on) {
        elementFlags |= kEnabled;
    } else {
        elementFlags &= ~kEnabled;
    }
}

void GuiElement::HandleInput(GuiPoint cursor) {
    Input* input = GuiInput();
    if (input == nullptr) return;
    bool b0 = input->KeyRepeat(kFirstMouseButtonCode + 0, repeatDelay, repeatInterval);
    bool b1 = input->KeyRepeat(kFirstMouseButtonCode + 1, repeatDelay, repeatInterval);
    bool b2 = input->MouseButtonPressed(2) || input->MouseButtonPressed(3);
    // Buttons 0 and 1 repeat while held and count only over the element; button 0 wins when both
    // fire. One frame can call Activate more than once.
    if ((b0 || b1) && Contains(cursor)) Activate(b0 ? kActivateButton0 : kActivateButton1);
    if (b2) Activate(kActivateOther);
    if (input->WasPressed(kGuiKeyEnter) || input->WasPressed(kGuiKeyPadEnter)) Activate(kActivateEnter);
}

Widget::Widget(const SharedName& label, Font* font) : font_(font), label_(label) {
    FitHitRectangle();
    // The hit rectangle follows the label's text, while the drawn rectangle is 24 pixels high.
    bottom = top + 24;
}

Font* Widget::GetFont() const { return font_ != nullptr ? font_ : Engine().GetFont(); }

void Widget::FitHitRectangle() {
    Font* font = GetFont();
    hitRight = hitLeft + static_cast<int32_t>(GuiTextWidth(font, label_));
    hitBottom = hitTop + GuiFontHeight(font);
}

void Widget::SetPosition(GuiPoint point, bool centre) {
    int32_t width = hitRight - hitLeft;
    int32_t height = hitBottom - hitTop;
    hitLeft = centre ? point.x - width / 2 : point.x;
    hitTop = point.y;
    hitRight = hitLeft + width;
    hitBottom = hitTop + height;
    GuiRect::SetPosition(GuiPoint{hitLeft, hitTop}, centre);
}

GuiPoint Widget::DrawPosition() const {
    if (!IsFocused()) return GuiPoint{left, top};
    return GuiPoint{left + kFocusOffsetX, top + kFocusOffsetY};
}

void Widget::Update(float dt) {
    // The hit rectangle is refitted each frame, so a changed label or font resizes the hit area.
    FitHitRectangle();
    if (IsFocused()) {
        if (highlightPhase == 0) {
            // The focused pulse runs between 1 and 0.25 at 2 per second: 0.375 s down, then 0.375
            // s up.
            highlight -= 2.0f * dt;
            if (highlight <= 0.25f) {
                highlight = 0.25f;
                highlightPhase = 1;
            }
        } else {
            highlight += 2.0f * dt;
            if (highlight >= 1.0f) {
                highlight = 1.0f;
                highlightPhase = 0;
            }
        }
    } else if (highlight < 1.0f) {
        // Unfocused, the highlight climbs back at 4 per second, and the next focus first finishes
        // a rise before falling.
        highlightPhase = 1;
        highlight = std::fmin(highlight + 4.0f * dt, 1.0f);
    }
}

void Widget::Draw() {
    ColorRGBA drawn = color;
    if (IsEnabled()) {
        drawn.a *= highlight;
    } else {
        // A disabled label's colour is scaled to a grey-blue tint.
        drawn = ColorRGBA{color.r * (127.0f / 255.0f), color.g * (127.0f / 255.0f), color.b * (152.0f / 255.0f),
                          color.a * highlight};
    }
    GuiPoint at = DrawPosition();
    GuiDrawText(GetFont(), label_, at, drawn, true);
}

/*
 * Every screen keeps the widgets it owns in a list and its focus as an index into that list.
 * HandleInput moves the focus by mouse, hotkey and arrow keys before the focused widget gets the
 * input. Update advances the fade and redraws into a private render target, which Render lays over
 * the display with the fade as alpha. users_ counts OnActivate against OnCovered, so the target
 * exists from the first activation until the count returns to zero.
 */
#include "engine/Screen.h"

#include <algorithm>

#include "engine/GuiDraw.h"
#include "engine/zvEngine.h"
#include "render/DepthSurface.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

// The cursor picture shared by all screens, loaded by the first one built and kept.
Texture*& CursorTexture() {
    static Texture* cursor = nullptr;
    return cursor;
}

}  // namespace

Screen::Screen(const SharedName& screenName, const SharedName& backgroundName)
    : backgroundName_(backgroundName) {
    name = screenName;
    // A screen built while no video device exists leaves the cursor unloaded, and the next screen
    // built tries again.
    if (CursorTexture() == nullptr && Engine().GetVideo() != nullptr) {
        CursorTexture() = Engine().GetVideo()->GetTexture("Mouse.ZVT");
    }
}

Screen::~Screen() {
    for (Widget* widget : widgets_) delete widget;
    delete background_;
    delete depthSurface_;
    delete renderTarget_;
}

void Screen::AddWidget(Widget* widget) {
    widgets_.push_back(widget);
}

void Screen::AddHotkey(KeyCode key, int widgetIndex) {
    Widget* widget = widgetIndex >= 0 && widgetIndex < static_cast<int>(widgets_.size())
                         ? widgets_[static_cast<size_t>(widgetIndex)]
                         : nullptr;
    hotkeys_.push_back(Hotkey{key, widget});
}

bool Screen::SetFocus(int index) {
    if (widgets_.empty()) {
        focus_ = -1;
        return true;
    }
    int count = static_cast<int>(widgets_.size());
    // The index wraps both ways: with five widgets, -1 gives 4 and 7 gives 2.
    int i = ((index % count) + count) % count;
    Widget* widget = widgets_[static_cast<size_t>(i)];
    // The widget is asked first, so a disabled or unfocusable one leaves the focus where it was.
    if (!widget->SetFocus(true)) return false;
    if (i == focus_) return true;
    int previous = focus_;
    focus_ = i;
    widget->SetFocus(true);
    PlayMenuSound("MenuMove.WAV");
    if (previous >= 0 && previous < count) widgets_[static_cast<size_t>(previous)]->SetFocus(false);
    return true;
}

void Screen::FocusNext() {
    int count = static_cast<int>(widgets_.size());
    // Each following index is tried in turn, with the current one last because focus_ + count
    // wraps to it. When every widget refuses, the focus stays.
    for (int k = 0; k < count; ++k) {
        if (SetFocus(focus_ + 1 + k)) return;
    }
}

void Screen::FocusPrevious() {
    int count = static_cast<int>(widgets_.size());
    for (int k = 0; k < count; ++k) {
        if (SetFocus(focus_ - 1 - k)) return;
    }
}

void Screen::HandleInput() {
    Input* input = GuiInput();
    if (input == nullptr) return;
    const int32_t* cursorXY = input->GetCursorPosition();
    GuiPoint cursor{cursorXY[0], cursorXY[1]};

    if (mouseEnabled_ != 0) {
        const float* movement = input->GetMouseMovement();
        bool clicked =
            input->MouseButtonPressed(0) || input->MouseButtonPressed(1) || input->MouseButtonPressed(2);
        if (movement[0] != 0.0f || movement[1] != 0.0f || clicked) {
            // Only movement or a press refocuses, so a cursor resting over a widget does not take
            // the focus back from the keys. The first widget in list order that contains the
            // cursor wins.
            for (size_t i = 0; i < widgets_.size(); ++i) {
                if (widgets_[i]->Contains(cursor)) {
                    SetFocus(static_cast<int>(i));
                    break;
                }
            }
        }
        // The third movement component steps the focus back when negative and forward when
        // positive.
        if (movement[2] < 0.0f) {
            FocusPrevious();
        } else if (movement[2] > 0.0f) {
            FocusNext();
        }
    }

    if (hotkeysEnabled_ != 0) {
        for (const Hotkey& hotkey : hotkeys_) {
            if (!input->WasPressed(hotkey.key)) continue;
            auto found = std::find(widgets_.begin(), widgets_.end(), hotkey.widget);
            if (found == widgets_.end()) continue;
            Widget* widget = *found;
            // The override lets a hotkey focus a widget that is not focusable. It is cleared at
            // once, so the mouse and the arrow keys still pass over that widget.
            widget->rectFlags |= GuiRect::kFocusOverride;
            bool taken = SetFocus(static_cast<int>(found - widgets_.begin()));
            widget->rectFlags &= ~GuiRect::kFocusOverride;
            if (taken) {
                // Activating and returning ends the frame's input here, so the focused widget's
                // own HandleInput does not also see the key.
                widgets_[static_cast<size_t>(focus_)]->Activate(kActivateEnter);
                return;
            }
        }
        if (!widgets_.empty()) {
            // Held arrows repeat after 0.25 s, then every 0.05 s.
            if (input->KeyRepeat(kGuiKeyUp, 0.25f, 0.05f)) FocusPrevious();
            if (input->KeyRepeat(kGuiKeyDown, 0.25f, 0.05f)) FocusNext();
        }
    }

    if (focus_ >= 0 && focus_ < static_cast<int32_t>(widgets_.size())) {
        Widget* focused = widgets_[static_cast<size_t>(focus_)];
        if ((focused->rectFlags & GuiRect::kTakesInput) != 0) focused->HandleInput(cursor);
    }
}

void Screen::Update() {
    float dt = GuiFrameTime();
    // progress is Render's alpha, so the screen fades in over one second of frame time and then
    // stays opaque.
    progress = std::min(progress + dt, 1.0f);
    for (Widget* widget : widgets_) widget->Update(dt);

    // When the private target cannot be bound, the widgets still update but nothing is drawn this
    // frame.
    if (!GuiBeginPrivateTarget(renderTarget_, depthSurface_)) return;
    DrawContents();
    GuiEndPrivateTarget();
}

void Screen::Render() {
    GuiDrawImageFullScreen(renderTarget_, ColorRGBA{1.0f, 1.0f, 1.0f, progress});
    DrawCursor();
}

void Screen::DrawContents() {
    DrawBackground();
    DrawWidgets();
}

void Screen::DrawBackground() {
    GuiDrawImageFullScreen(background_, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
}

void Screen::DrawWidgets() {
    for (Widget* widget : widgets_) widget->Draw();
}

void Screen::DrawCursor() {
    Texture* cursor = CursorTexture();
    Input* input = GuiInput();
    if (cursorVisible_ == 0 || cursor == nullptr || input == nullptr) return;
    float source[4];
    GuiWholeSource(cursor, source);
    const int32_t* at = input->GetCursorPosition();
    GuiDrawImage(cursor, source, GuiPoint{at[0], at[1]}, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
}

void Screen::OnActivate() {
    Video* video = Engine().GetVideo();
    if (video != nullptr) {
        // The background is loaded anew on each activation and freed again in OnDeactivate.
        delete background_;
        background_ = video->GetTexture(backgroundName_);
    }
    if (!widgets_.empty()) {
        // Each activation restores initialFocus; a value outside the list leaves no widget
        // focused.
        focus_ = initialFocus;
        if (focus_ >= 0 && focus_ < static_cast<int32_t>(widgets_.size())) {
            widgets_[static_cast<size_t>(focus_)]->SetFocus(true);
        }
    }
    // Only the first user makes the private target; OnCovered releases it when the count drops to
    // zero.
    if (users_ == 0) GuiCreatePrivateTarget(&renderTarget_, &depthSurface_);
    users_ += 1;
}

void Screen::OnDeactivate() {
    delete background_;
    background_ = nullptr;
    PlayMenuSound("Menu.WAV");
    if (focus_ >= 0 && focus_ < static_cast<int32_t>(widgets_.size())) {
        widgets_[static_cast<size_t>(focus_)]->SetFocus(false);
    }
}

void Screen::OnCovered() {
    users_ -= 1;
    if (users_ > 0) return;
    users_ = 0;
    GuiReleasePrivateTarget(&renderTarget_, &depthSurface_);
}

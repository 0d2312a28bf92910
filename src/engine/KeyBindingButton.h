// A labelled row of the controls screen that edits one key binding in two columns. Left and Right
// choose the column, Delete clears it, and activating the row captures the next key or mouse
// button pressed for the chosen column; while it waits, the screen's cursor, hotkeys and mouse
// focusing are off so that any key (Esc and the mouse buttons too) can be captured.
#pragma once

#include "engine/Widget.h"
#include "input/ControlOption.h"

class KeyBindingButton : public Widget {
public:
    // Column text offsets from the widget's position.
    static constexpr int32_t kColumn1X = 250;
    static constexpr int32_t kColumn2X = 400;
    // Key names this wide or wider are shortened and end in "...".
    static constexpr float kMaxNameWidth = 151.0f;
    // Codes scanned for a captured key: keyboard, mouse buttons and the low mouse-axis codes.
    static constexpr KeyCode kCaptureCodes = 551;

    KeyBindingButton(const SharedName& label, ControlOption* option);

    bool Contains(GuiPoint point) override;
    void HandleInput(GuiPoint cursor) override;
    void Draw() override;
    // Starts or ends the capture; stores the binding either way.
    void Activate(int code) override;

    bool IsCapturing() const { return capturing_ != 0; }
    ControlOption* Option() const { return option_; }

private:
    // Takes the first code pressed this frame for the edited column and ends the capture.
    void Capture();
    void DrawColumn(int column, const SharedName& name, int32_t offsetX);

    ControlOption* option_;
    uint8_t capturing_ = 0;
};

// The shortened display form of a key name: characters are dropped from the end while the name
// is kMaxNameWidth pixels wide or wider, and a shortened name ends in "...".
SharedName ShortenKeyName(Font* font, const SharedName& name);

// The base of the controls placed on GUI screens: a rectangle (GuiRect), an element that can be
// enabled, focused and driven by input (GuiElement), and a labelled widget with a pulsing
// highlight drawn in a bitmap font (Widget). The concrete widgets are the key-binding row, the
// slider, the selector and the back button; a screen owns them and calls them every frame.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "input/Input.h"
#include "render/ColorRGBA.h"

class Font;

struct GuiPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Scan codes of the keys the GUI reads.
constexpr KeyCode kGuiKeyEnter = 0x1C;
constexpr KeyCode kGuiKeyPadEnter = 0x9C;
constexpr KeyCode kGuiKeyUp = 0xC8;
constexpr KeyCode kGuiKeyDown = 0xD0;
constexpr KeyCode kGuiKeyLeft = 0xCB;
constexpr KeyCode kGuiKeyRight = 0xCD;
constexpr KeyCode kGuiKeyDelete = 0xD3;

// Activation codes.
enum GuiActivation : int {
    kActivateEnter = 0,    // Enter, keypad Enter or a hotkey
    kActivateButton0 = 1,  // mouse button 0 over the widget
    kActivateButton1 = 2,  // mouse button 1 over the widget
    kActivateOther = 3,    // mouse button 2 or 3 anywhere
};

class GuiRect {
public:
    enum RectFlag : uint32_t {
        kFocusOverride = 1u << 0,  // set only while a hotkey focuses the widget
        kTakesInput = 1u << 1,     // the screen passes input to the focused widget
    };

    virtual ~GuiRect() = default;

    // Top-left corner at the point (keeping the size); with centre the point is the horizontal middle.
    virtual void SetPosition(GuiPoint point, bool centre);
    virtual bool Contains(GuiPoint point) = 0;
    virtual bool SetFocus(bool on) = 0;
    virtual void HandleInput(GuiPoint cursor) = 0;
    virtual void Update(float dt) = 0;
    virtual void Draw() = 0;
    virtual void Activate(int code) = 0;

    // Right and bottom are exclusive.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t rectFlags = kTakesInput;
};

class GuiElement : public GuiRect {
public:
    enum ElementFlag : uint32_t {
        kFocused = 1u << 0,
        kEnabled = 1u << 1,
        kFocusable = 1u << 4,
    };

    // The hit rectangle, moved by the focus offset while focused; a click on a disabled element
    // plays "False.WAV".
    bool Contains(GuiPoint point) override;
    // Refused when disabled, or when not focusable and not focused by a hotkey.
    bool SetFocus(bool on) override;
    // Mouse buttons 0 and 1 over the element (with key repeat), 2 or 3 anywhere, then Enter.
    void HandleInput(GuiPoint cursor) override;
    virtual void SetEnabled(bool on);

    bool IsFocused() const { return (elementFlags & kFocused) != 0; }
    bool IsEnabled() const { return (elementFlags & kEnabled) != 0; }

    int32_t hitLeft = 0;
    int32_t hitTop = 0;
    int32_t hitRight = 0;
    int32_t hitBottom = 0;
    uint32_t elementFlags = kEnabled | kFocusable;
    float repeatDelay = 0.25f;
    float repeatInterval = 0.05f;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
};

class Widget : public GuiElement {
public:
    // Pixels added to the drawing position while focused.
    static constexpr int32_t kFocusOffsetX = -2;
    static constexpr int32_t kFocusOffsetY = 2;

    // A null font means the engine font.
    Widget(const SharedName& label, Font* font);

    // Moves the hit rectangle, then the outer rectangle to its new top-left corner.
    void SetPosition(GuiPoint point, bool centre) override;
    bool Contains(GuiPoint point) override { return GuiElement::Contains(point); }
    // Keeps the hit rectangle on the label and pulses the highlight while focused.
    void Update(float dt) override;
    // The label, with a drop shadow, dimmed when disabled.
    void Draw() override;

    Font* GetFont() const;
    const SharedName& Label() const { return label_; }
    void SetLabel(const SharedName& label) { label_ = label; }
    // Where the widget draws: its top-left corner, plus the focus offset while focused.
    GuiPoint DrawPosition() const;

    uint8_t highlightPhase = 0;  // 0 falling, 1 rising
    float highlight = 1.0f;

protected:
    // Label width and font height in pixels.
    void FitHitRectangle();

    Font* font_;
    SharedName label_;
};

// What widgets and screens reach in the engine: the input device (null in a build without one),
// the frame time, and one-shot menu sounds at the menu-sound group's volume.
Input* GuiInput();
float GuiFrameTime();
void PlayMenuSound(const char* name);
// Font metrics that read as 0 without a font.
float GuiTextWidth(Font* font, const SharedName& text);
int32_t GuiFontHeight(Font* font);

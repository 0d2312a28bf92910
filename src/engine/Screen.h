// The base of every widget-based menu screen (the options sub-screens, credits, high scores, the
// load and exit screens): a main-loop process that owns its widgets, a keyboard focus, hotkeys
// and a background picture. Every frame it draws background and widgets into a private render
// target; Render lays that picture over the whole screen with the fade progress as alpha, so a
// screen pushed with FadeToMLP fades in over one second above the one below it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"
#include "engine/MLP.h"
#include "engine/Widget.h"

class DepthSurface;
class Texture;

class Screen : public MLP {
public:
    struct Hotkey {
        KeyCode key;
        Widget* widget;
    };

    Screen(const SharedName& screenName, const SharedName& backgroundName);
    // Deletes every widget.
    ~Screen() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnCovered() override;
    virtual void DrawContents();
    virtual void DrawBackground();
    virtual void DrawWidgets();
    virtual void DrawCursor();

    // The screen owns the widget from here on.
    void AddWidget(Widget* widget);
    // The widget at that index now; later changes of the list do not move the hotkey.
    void AddHotkey(KeyCode key, int widgetIndex);
    // The index is taken modulo the widget count (-1 is the last); false when the widget refuses.
    bool SetFocus(int index);
    void FocusNext();
    void FocusPrevious();
    void SetCursorVisible(bool on) { cursorVisible_ = on ? 1 : 0; }
    void SetHotkeysEnabled(bool on) { hotkeysEnabled_ = on ? 1 : 0; }
    void SetMouseEnabled(bool on) { mouseEnabled_ = on ? 1 : 0; }

    int32_t Focus() const { return focus_; }
    bool CursorVisible() const { return cursorVisible_ != 0; }
    bool HotkeysEnabled() const { return hotkeysEnabled_ != 0; }
    bool MouseEnabled() const { return mouseEnabled_ != 0; }
    const std::vector<Widget*>& Widgets() const { return widgets_; }
    const std::vector<Hotkey>& Hotkeys() const { return hotkeys_; }
    int32_t Users() const { return users_; }
    Texture* RenderTarget() const { return renderTarget_; }
    DepthSurface* GetDepthSurface() const { return depthSurface_; }
    Texture* Background() const { return background_; }

    int32_t initialFocus = 0;

protected:
    int32_t focus_ = -1;
    std::vector<Hotkey> hotkeys_;
    uint8_t cursorVisible_ = 1;
    uint8_t hotkeysEnabled_ = 1;
    uint8_t mouseEnabled_ = 1;
    std::vector<Widget*> widgets_;
    int32_t users_ = 0;
    Texture* renderTarget_ = nullptr;
    DepthSurface* depthSurface_ = nullptr;
    SharedName backgroundName_;
    Texture* background_ = nullptr;
};

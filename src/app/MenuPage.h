// The animated menu page that the main menu and the options menu are made of: a main-loop process
// with a vertical list of text items that slide in from the left one after another, a picture per
// item that cross-fades when the selection changes, a drifting effect layer and a typing sound
// while the selected item's description is "typed". The derived page decides what selecting an
// item does (OnSelect).
#pragma once

#include <cstdint>
#include <vector>

#include "app/MenuClick.h"
#include "core/SharedName.h"
#include "engine/MLP.h"
#include "engine/Widget.h"

class DepthSurface;
class Font;
class Texture;

struct MenuItem {
    SharedName label;        // language key (menu id + 70) x 10 + item index
    Texture* image = nullptr;  // "menuimage_%d_%d.ZVT", loaded on activation
    float scale = 1.0f;      // 1.0 ... 1.25, grows while selected
    float glow = 0.0f;       // 0 ... 2, rises while selected
    float slide = 0.0f;      // horizontal offset in pixels, eases to 0
    SharedName description;  // language key (menu id + 600) x 100 + item index
    float typed = -10.0f;    // description characters typed so far
    uint8_t enabled = 1;
};

struct MenuHistoryEntry {
    int32_t item;
    float alpha;
};

class MenuPage : public MLP {
public:
    // Where the items are drawn: item i at (kItemX + kItemStepX * i + slide, kItemY + kItemStepY * i).
    static constexpr int32_t kItemX = 60;
    static constexpr int32_t kItemStepX = 10;
    static constexpr int32_t kItemY = 203;
    static constexpr int32_t kItemStepY = 40;
    // Top-left of the selected item's picture.
    static constexpr int32_t kImageX = 486;
    static constexpr int32_t kImageY = 175;
    // Items slide in at this speed until they are this close to their place, then ease in.
    static constexpr float kSlideSpeed = 400.0f;
    static constexpr float kArrivedSlide = -30.0f;
    // Oldest pictures are dropped beyond this many while the newest still fades in.
    static constexpr size_t kMaxHistory = 5;

    MenuPage(const SharedName& pageName, int32_t menuId);
    ~MenuPage() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnCovered() override;
    virtual void DrawContents();
    // What the selected item does.
    virtual void OnSelect() = 0;

    // Selects the item, restarts its typing and fades its picture in; unless silent, "MenuOver.WAV".
    void SelectItem(int32_t index, bool silent);
    // The next enabled item from the selected one in the direction (+1 down, -1 up), wrapping.
    void MoveSelection(int32_t direction);
    // The page's animation for one frame of dt seconds (Update without the drawing).
    void Animate(float dt, bool current);
    // The enabled item whose text rectangle holds the point, or -1.
    int32_t ItemAt(GuiPoint point) const;

    std::vector<MenuItem>& Items() { return items_; }
    const std::vector<MenuHistoryEntry>& History() const { return history_; }
    int32_t Selected() const { return selected_; }
    int32_t MenuId() const { return menuId_; }
    int32_t Users() const { return users_; }

    // The horizontal position of the shared effect layer.
    static float& EffectPosition();
    // The item font and the glow font shared by all pages (null before a page is built on a device).
    static Font* ItemFont();
    static Font* GlowFont();
    // Deletes the shared cursor and fonts; the next page built on a device makes them again. Called
    // before the video device they belong to goes.
    static void ReleaseShared();
    // Installs the two shared fonts (the pages own them from here on) in place of those the first
    // page would make on the device.
    static void UseFonts(Font* itemFont, Font* glowFont);

protected:
    // Adds an item (enabled) with its description loaded from the language table.
    void AddItem();
    // The top-left corner of the item's text.
    GuiPoint ItemPosition(int32_t index) const;

    std::vector<MenuItem> items_;
    std::vector<MenuHistoryEntry> history_;
    int32_t selected_ = 0;
    int32_t menuId_;
    Texture* background_ = nullptr;
    Texture* effect_ = nullptr;
    int32_t users_ = 0;
    Texture* renderTarget_ = nullptr;
    DepthSurface* depthSurface_ = nullptr;
    MenuClick click_;
};

// A new effect position to the left of the screen: -800 less up to 999 pixels.
float RandomEffectStart();

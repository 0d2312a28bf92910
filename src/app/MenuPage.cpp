/*
 * Implements the animated menu page. A cursor and two fonts are kept in one function-static record
 * and shared by every page; each page also has its own render target. Every frame, Update advances
 * the animation and redraws the page into that target, and Render draws the target, faded in by
 * progress, with the cursor on top. OnActivate resets the items' labels, pictures, slide-in and
 * selection, and creates the target when users_ rises from 0. OnCovered releases the target when
 * users_ falls back to 0. HandleInput turns keys, hovering and MenuClick's click rule into
 * selections and OnSelect calls.
 */
#include "app/MenuPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Math3D.h"
#include "engine/GuiDraw.h"
#include "engine/zvEngine.h"
#include "input/Input.h"
#include "input/KeyBinding.h"
#include "render/DepthSurface.h"
#include "render/Font.h"
#include "render/SpriteRenderer.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

constexpr KeyCode kKeyUp = 0xC8;
constexpr KeyCode kKeyDown = 0xD0;

// Owned by MenuPage's statics; only ReleaseShared and UseFonts delete these.
struct SharedPageResources {
    Texture* cursor = nullptr;
    Font* itemFont = nullptr;
    Font* glowFont = nullptr;
};

SharedPageResources& Shared() {
    static SharedPageResources shared;
    return shared;
}

// t is clamped so a long frame cannot overshoot: with a rate of 3 and dt = 0.5, t = 1.5 becomes 1
// and the target is reached exactly.
float Lerp(float from, float to, float t) {
    return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

void DrawLabel(Font* font, const SharedName& text, GuiPoint at, const ColorRGBA& color, Shader* shader) {
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    if (sprites == nullptr || font == nullptr) return;
    sprites->DrawTextAligned(text.CStr(), font, kAlignTop | kAlignLeft, static_cast<float>(at.x),
                             static_cast<float>(at.y), 0, color, shader, false);
}

// A glow above 1.0 counts as falling back from the peak: 2 - glow.
float FoldedGlow(float glow) {
    // This is why the white flash, which is drawn from the folded value, peaks at glow 1 and fades
    // out again as glow nears 2; for example, 1.6 folds to 0.4.
    return glow > 1.0f ? 2.0f - glow : glow;
}

}  // namespace

float RandomEffectStart() {
    // The result lies between -800 and -1799.
    return -800.0f - static_cast<float>(EngineRand() % 1000);
}

// One position for all pages, so the effect keeps drifting across page changes; each page's
// construction restarts it.
float& MenuPage::EffectPosition() {
    static float position = -800.0f;
    return position;
}

Font* MenuPage::ItemFont() {
    return Shared().itemFont;
}
Font* MenuPage::GlowFont() {
    return Shared().glowFont;
}

void MenuPage::UseFonts(Font* itemFont, Font* glowFont) {
    // The fonts installed before are deleted, and the new pointers are then owned by the pages.
    delete Shared().itemFont;
    delete Shared().glowFont;
    Shared().itemFont = itemFont;
    Shared().glowFont = glowFont;
}

void MenuPage::ReleaseShared() {
    SharedPageResources& shared = Shared();
    delete shared.cursor;
    delete shared.itemFont;
    delete shared.glowFont;
    // Nulling the record lets the next page built on a device create the resources again.
    shared = SharedPageResources{};
}

MenuPage::MenuPage(const SharedName& pageName, int32_t menuId) : menuId_(menuId) {
    name = pageName;
    Video* video = Engine().GetVideo();
    SharedPageResources& shared = Shared();
    // Without a device the fonts stay null, and DrawLabel then draws nothing.
    if (video != nullptr && video->IsDeviceCreated()) {
        if (shared.cursor == nullptr) shared.cursor = video->GetTexture("Mouse.ZVT");
        if (shared.itemFont == nullptr)
            shared.itemFont = Font::Create(video, kFontAllSets, "Impact", 32, true, 0.5f);
        if (shared.glowFont == nullptr)
            shared.glowFont = Font::Create(video, kFontAllSets, "Impact", 32, true, 5.0f);
    }
    EffectPosition() = RandomEffectStart();
}

MenuPage::~MenuPage() {
    for (MenuItem& item : items_) delete item.image;
    delete background_;
    delete effect_;
    delete depthSurface_;
    delete renderTarget_;
}

void MenuPage::AddItem() {
    MenuItem item;
    int32_t index = static_cast<int32_t>(items_.size());
    // With menu id 1, item 3's description key is (1 + 600) * 100 + 3 = 60103.
    item.description = Engine().GetLanguage().GetText((menuId_ + 600) * 100 + index);
    items_.push_back(item);
}

GuiPoint MenuPage::ItemPosition(int32_t index) const {
    const MenuItem& item = items_[static_cast<size_t>(index)];
    // Item 2 with slide -40 is placed at x = 20 - 40 + 60 = 40, y = 203 + 80 = 283.
    return GuiPoint{kItemStepX * index + static_cast<int32_t>(item.slide) + kItemX,
                    kItemY + kItemStepY * index};
}

void MenuPage::SelectItem(int32_t index, bool silent) {
    if (index < 0 || index >= static_cast<int32_t>(items_.size())) return;
    selected_ = index;
    // Starting at -10 delays typing: at 15 to 20 characters per second, the first character
    // appears after about 0.5 to 0.67 s, and no sound plays while typed is negative.
    items_[static_cast<size_t>(index)].typed = -10.0f;
    // The new picture starts transparent, and the older entries stay beneath it until Animate
    // drops them.
    history_.push_back(MenuHistoryEntry{index, 0.0f});
    if (!silent) PlayMenuSound("MenuOver.WAV");
}

void MenuPage::MoveSelection(int32_t direction) {
    int32_t count = static_cast<int32_t>(items_.size());
    if (count == 0) return;
    int32_t index = selected_;
    // At most one full round: a page always keeps an enabled item, but a bad page must not hang.
    for (int32_t step = 0; step < count; ++step) {
        // The double modulo keeps the index non-negative: from 0 going up with 6 items, (-1 % 6 +
        // 6) % 6 = 5.
        index = ((index + direction) % count + count) % count;
        // If no item is enabled, count steps bring the index back to the starting item, which is
        // then selected again.
        if (items_[static_cast<size_t>(index)].enabled != 0) break;
    }
    SelectItem(index, false);
}

int32_t MenuPage::ItemAt(GuiPoint point) const {
    Font* font = ItemFont();
    // The hit box is the label's width by the font's height at ItemPosition, so it moves with the
    // text while the item slides in.
    int32_t height = GuiFontHeight(font);
    for (int32_t i = 0; i < static_cast<int32_t>(items_.size()); ++i) {
        const MenuItem& item = items_[static_cast<size_t>(i)];
        if (item.enabled == 0) continue;
        GuiPoint at = ItemPosition(i);
        float width = GuiTextWidth(font, item.label);
        if (point.x >= at.x && static_cast<float>(point.x) < static_cast<float>(at.x) + width &&
            point.y >= at.y && point.y < at.y + height) {
            return i;
        }
    }
    return -1;
}

void MenuPage::OnActivate() {
    Video* video = Engine().GetVideo();
    if (video != nullptr) {
        delete effect_;
        effect_ = video->GetTexture("MenuEffect.ZVT");
    }
    // The render target is created on the 0 to 1 change of users_; OnCovered releases it on the 1
    // to 0 change, so these two calls must stay paired.
    if (users_ == 0) GuiCreatePrivateTarget(&renderTarget_, &depthSurface_);
    users_ += 1;
    for (int32_t i = 0; i < static_cast<int32_t>(items_.size()); ++i) {
        MenuItem& item = items_[static_cast<size_t>(i)];
        // Labels are read again on every activation, but descriptions are read only once, in
        // AddItem.
        item.label = Engine().GetLanguage().GetText((menuId_ + 70) * 10 + i);
        if (video != nullptr) {
            char imageName[64];
            // File numbers are 1-based: menu id 0, item 0 gives "menuimage_1_1.ZVT".
            std::snprintf(imageName, sizeof imageName, "menuimage_%d_%d.ZVT", menuId_ + 1, i + 1);
            delete item.image;
            item.image = video->GetTexture(imageName);
        }
        item.scale = 1.0f;
        item.glow = 0.0f;
        // The items start staggered: item 0 at -200, item 1 at -280, item 2 at about -349. Because
        // they all move at 400 px/s, later items arrive later.
        item.slide = -200.0f - 80.0f * std::pow(static_cast<float>(i), 0.9f);
        item.typed = -10.0f;
    }
    // Activation selects item 0 silently and restarts the pictures with that one entry at alpha 0.
    selected_ = 0;
    history_.clear();
    history_.push_back(MenuHistoryEntry{0, 0.0f});
}

void MenuPage::OnDeactivate() {
    PlayMenuSound("Menu.WAV");
    // The background is freed here too; a derived page that wants it back loads it in OnActivate,
    // as MainMenu does.
    delete background_;
    background_ = nullptr;
    delete effect_;
    effect_ = nullptr;
    for (MenuItem& item : items_) {
        delete item.image;
        item.image = nullptr;
    }
}

void MenuPage::OnCovered() {
    users_ -= 1;
    // Another activation still uses the target, so it is kept.
    if (users_ > 0) return;
    users_ = 0;
    GuiReleasePrivateTarget(&renderTarget_, &depthSurface_);
}

void MenuPage::Animate(float dt, bool current) {
    // Progress reaches 1 after one second; Render uses it as the page's fade-in.
    progress = std::min(progress + dt, 1.0f);
    if (current) {
        EffectPosition() += 25.0f * dt;
        if (EffectPosition() > 1000.0f) EffectPosition() = RandomEffectStart();
    }
    if (items_.empty()) return;
    if (history_.empty()) history_.push_back(MenuHistoryEntry{selected_, 0.0f});

    MenuHistoryEntry& newest = history_.back();
    // The newest picture fades toward opaque at a rate of 3 per second.
    newest.alpha = Lerp(newest.alpha, 1.0f, 3.0f * dt);

    // Typing of the newest picture's item once every item has arrived.
    if (newest.item >= 0 && newest.item < static_cast<int32_t>(items_.size()) &&
        items_.back().slide > kArrivedSlide) {
        MenuItem& item = items_[static_cast<size_t>(newest.item)];
        float length = static_cast<float>(item.description.Length());
        if (item.typed < length) {
            float old = std::trunc(item.typed);
            item.typed += RandomFloat(15.0f, 20.0f) * dt;
            // A click plays only when the whole-character count rises past zero, and only on the
            // current page.
            if (item.typed >= 0.0f && std::trunc(item.typed) > old && current) PlayMenuSound("MenuChar.WAV");
            item.typed = std::min(item.typed, length);
        }
    }

    if (history_.back().alpha > 0.99f) {
        // Once the newest picture is nearly opaque, every older one is dropped; until then, one
        // oldest entry is removed per frame while more than five remain.
        history_.erase(history_.begin(), history_.end() - 1);
    } else if (history_.size() > kMaxHistory) {
        history_.erase(history_.begin());
    }

    for (int32_t i = 0; i < static_cast<int32_t>(items_.size()); ++i) {
        MenuItem& item = items_[static_cast<size_t>(i)];
        if (item.slide >= kArrivedSlide) {
            // In the easing phase, each step is the smaller of a 5-per-second share of the
            // remaining distance and the top speed. For example, at slide -20 with dt = 0.02, the
            // step is min(2, 8) = 2.
            float step = std::min(-item.slide * std::clamp(5.0f * dt, 0.0f, 1.0f), kSlideSpeed * dt);
            item.slide += step;
        } else {
            item.slide += kSlideSpeed * dt;
            // Crossing -30 plays the bar sound once for each item.
            if (item.slide >= kArrivedSlide) PlayMenuSound("MenuBar.WAV");
        }
        bool arrived = item.slide > kArrivedSlide;
        if (i != selected_ || !arrived) {
            item.scale = Lerp(item.scale, 1.0f, 10.0f * dt);
            // Folding first turns a glow that is past its peak into its falling counterpart before
            // it decays, so a deselected item's flash does not come back.
            item.glow = FoldedGlow(item.glow);
            item.glow -= item.glow * std::clamp(5.0f * dt, 0.0f, 1.0f);
        } else {
            item.scale = Lerp(item.scale, 1.25f, 10.0f * dt);
            // A selected item's glow rises toward 2, so its folded flash comes once and then
            // fades.
            item.glow = Lerp(item.glow, 2.0f, 5.0f * dt);
        }
    }
}

void MenuPage::Update() {
    Animate(Engine().FrameTime(), Engine().CurrentMLP() == this);
    // When the target cannot be started, the animation still advances and Render shows the last
    // drawn contents.
    if (!GuiBeginPrivateTarget(renderTarget_, depthSurface_)) return;
    DrawContents();
    GuiEndPrivateTarget();
}

void MenuPage::DrawContents() {
    Video* video = Engine().GetVideo();
    SpriteRenderer* sprites = Engine().GetSpriteRenderer();
    if (video == nullptr || sprites == nullptr) return;
    float source[4];
    for (const MenuHistoryEntry& entry : history_) {
        if (entry.item < 0 || entry.item >= static_cast<int32_t>(items_.size())) continue;
        Texture* image = items_[static_cast<size_t>(entry.item)].image;
        if (image == nullptr) continue;
        GuiWholeSource(image, source);
        GuiDrawImage(image, source, GuiPoint{kImageX, kImageY}, ColorRGBA{1.0f, 1.0f, 1.0f, entry.alpha});
    }
    // The pictures are drawn first and the full-screen background over them; the additive effect
    // layer and the labels come after.
    GuiDrawImageFullScreen(background_, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
    if (effect_ != nullptr) {
        GuiWholeSource(effect_, source);
        sprites->DrawImage(effect_, RectF{source[0], source[1], source[2], source[3]}, EffectPosition(), 0.0f,
                           ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}, SpriteRenderer::AddShader());
    }
    for (int32_t i = 0; i < static_cast<int32_t>(items_.size()); ++i) {
        const MenuItem& item = items_[static_cast<size_t>(i)];
        GuiPoint at = ItemPosition(i);
        // Disabled items are drawn at half the shade of enabled ones.
        float shade = item.enabled != 0 ? 0.75f : 0.375f;
        DrawLabel(ItemFont(), item.label, at, ColorRGBA{shade, shade, shade, 1.0f},
                  SpriteRenderer::AlphaShader());
        // Glow alpha follows scale: 0.5 at scale 1.0 and 1.0 at scale 1.25.
        DrawLabel(GlowFont(), item.label, at,
                  ColorRGBA{0.25f, 0.25f, 0.25f, (item.scale - 1.0f) * 2.0f + 0.5f},
                  SpriteRenderer::AddShader());
        // The flash's alpha is at most 0.5, at glow 1.
        DrawLabel(GlowFont(), item.label, at, ColorRGBA{1.0f, 1.0f, 1.0f, 0.5f * FoldedGlow(item.glow)},
                  SpriteRenderer::AddShader());
    }
}

void MenuPage::Render() {
    GuiDrawImageFullScreen(renderTarget_, ColorRGBA{1.0f, 1.0f, 1.0f, progress});
    Texture* cursor = Shared().cursor;
    Input* input = GuiInput();
    if (cursor != nullptr && input != nullptr) {
        float source[4];
        GuiWholeSource(cursor, source);
        // The cursor image's top-left corner sits at the cursor position.
        const int32_t* at = input->GetCursorPosition();
        GuiDrawImage(cursor, source, GuiPoint{at[0], at[1]}, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void MenuPage::HandleInput() {
    Input* input = GuiInput();
    if (input == nullptr || items_.empty()) return;
    if (input->KeyRepeat(kKeyUp, 0.25f, 0.05f)) MoveSelection(-1);
    if (input->KeyRepeat(kKeyDown, 0.25f, 0.05f)) MoveSelection(1);
    if (input->WasPressed(kKeyEnter) || input->WasPressed(kKeyPadEnter)) {
        OnSelect();
        // Returning here skips click_.Follow for this frame, so MenuClick sees a gap next frame
        // and forgets any press that began earlier.
        return;
    }
    const int32_t* cursor = input->GetCursorPosition();
    const int32_t hit = ItemAt(GuiPoint{cursor[0], cursor[1]});
    const float* movement = input->GetMouseMovement();
    // Moving over an item, or pressing or holding the button on it, selects it.
    const bool pointed = movement[0] != 0.0f || movement[1] != 0.0f || input->MouseButtonDown(0) ||
                         input->MouseButtonPressed(0);
    // A still cursor never takes the selection away from keyboard navigation; only moving or using
    // the button over an item does.
    if (hit >= 0 && hit != selected_ && pointed) SelectItem(hit, false);
    const int32_t clicked = click_.Follow(*input, hit >= 0 ? hit : MenuClick::kNothing);
    if (clicked == MenuClick::kNothing) return;
    // A click on an unselected item selects it, with its sound, before OnSelect runs.
    if (clicked != selected_) SelectItem(clicked, false);
    OnSelect();
}

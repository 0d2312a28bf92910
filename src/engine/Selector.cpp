/*
 * The selector keeps no index of its own: Index reads the option's value, and Next and Previous
 * compute the wrapped neighbour. Step writes that neighbour back through the option and plays the
 * click. Left and Right arrive through HandleInput, while mouse buttons and Enter arrive as the
 * base class's Activate calls.
 */
#include "engine/Selector.h"

#include "engine/GuiDraw.h"

Selector::Selector(const SharedName& label, const std::vector<SharedName>& items, OptionCallback* option, Font* font)
    : Widget(label, font), items_(items), option_(option) {
    // The selector registers itself as the option's owner, then invokes the option once with a
    // copy of its stored value.
    option_->owner = this;
    OptionValue stored = option_->value;
    option_->Invoke(&stored);
}

bool Selector::HasValidIndex() const { return Index() >= 0 && Index() < static_cast<int32_t>(items_.size()); }

void Selector::Step(int32_t index) {
    if (index != Index()) option_->SetInt(index);
    PlayMenuSound("Click.WAV");
}

void Selector::Next() {
    if (items_.empty()) return;
    int32_t count = static_cast<int32_t>(items_.size());
    // An index outside the list (a damaged setting) steps from the start of the list.
    int32_t index = HasValidIndex() ? Index() : -1;
    // With three items, index 2 steps to 0.
    Step((index + 1) % count);
}

void Selector::Previous() {
    if (items_.empty()) return;
    int32_t count = static_cast<int32_t>(items_.size());
    // An index outside the list counts as 0 here, so it steps back to the last item; with three
    // items, 0 steps to 2.
    int32_t index = HasValidIndex() ? Index() : 0;
    Step(index == 0 ? count - 1 : index - 1);
}

void Selector::HandleInput(GuiPoint cursor) {
    GuiElement::HandleInput(cursor);
    if (items_.empty()) return;
    Input* input = GuiInput();
    if (input == nullptr) return;
    if (input->KeyRepeat(kGuiKeyLeft, repeatDelay, repeatInterval)) Previous();
    if (input->KeyRepeat(kGuiKeyRight, repeatDelay, repeatInterval)) Next();
}

void Selector::Activate(int code) {
    if (items_.empty()) return;
    if (code == kActivateEnter || code == kActivateButton0) {
        Next();
    } else if (code == kActivateButton1) {
        Previous();
    }
}

bool Selector::Contains(GuiPoint point) {
    if (GuiElement::Contains(point)) return true;
    if (items_.empty() || !HasValidIndex()) return false;
    Font* font = GetFont();
    const SharedName& item = items_[static_cast<size_t>(Index())];
    // Besides its label, the selector is hit on the current item's text, kItemX pixels right of
    // the widget and one font line high.
    int32_t x = left + kItemX;
    int32_t width = static_cast<int32_t>(GuiTextWidth(font, item));
    bool inside = point.x >= x && point.x < x + width && point.y >= top && point.y < top + GuiFontHeight(font);
    if (!inside) return false;
    if (IsEnabled()) return true;
    Input* input = GuiInput();
    if (input != nullptr && (input->MouseButtonPressed(0) || input->MouseButtonPressed(1))) PlayMenuSound("False.WAV");
    return false;
}

void Selector::Draw() {
    Widget::Draw();
    if (items_.empty() || !HasValidIndex()) return;
    // The item is drawn at the unshifted position even when focused, unlike the label.
    ColorRGBA drawn = IsEnabled() ? ColorRGBA{1.0f, 1.0f, 1.0f, highlight}
                                  : ColorRGBA{127.0f / 255.0f, 127.0f / 255.0f, 152.0f / 255.0f, highlight};
    GuiDrawText(GetFont(), items_[static_cast<size_t>(Index())], GuiPoint{left + kItemX, top}, drawn, true);
}

// A labelled selector that steps through a list of item texts (wrapping at both ends); its option
// object holds the index of the chosen item. Enter, a click and Right step forward; the second
// mouse button and Left step back.
#pragma once

#include <vector>

#include "engine/OptionCallback.h"
#include "engine/Widget.h"

class Selector : public Widget {
public:
    // Item offset from the widget's position.
    static constexpr int32_t kItemX = 250;

    // Copies the items; applies the option's stored index once. A null font means the engine font.
    Selector(const SharedName& label, const std::vector<SharedName>& items, OptionCallback* option, Font* font);

    bool Contains(GuiPoint point) override;
    void HandleInput(GuiPoint cursor) override;
    void Draw() override;
    void Activate(int code) override;

    void Next();
    void Previous();
    int32_t Index() const { return option_->value.AsInt(); }
    const std::vector<SharedName>& Items() const { return items_; }
    OptionCallback* Option() const { return option_; }

private:
    bool HasValidIndex() const;
    // Stores the index when it changed; the click plays in every case.
    void Step(int32_t index);

    std::vector<SharedName> items_;
    OptionCallback* option_;
};

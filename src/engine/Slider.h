// A labelled slider over a value from 0 to 1 held by its option object. The arrows sweep it (the
// whole range in one second), the mouse drags it on its bar, and every change plays a shared
// looping sound whose pitch and pan follow the value and which fades out within 0.1 s after the
// last change.
#pragma once

#include "engine/OptionCallback.h"
#include "engine/Widget.h"

class SoundInstance;
class Texture;

class Slider : public Widget {
public:
    // Bar offset from the widget's position.
    static constexpr int32_t kBarX = 250;

    // Applies the option's stored value once.
    Slider(const SharedName& label, OptionCallback* option);

    bool Contains(GuiPoint point) override;
    bool SetFocus(bool on) override;
    void HandleInput(GuiPoint cursor) override;
    void Update(float dt) override;
    void Draw() override;
    void Activate(int code) override {}

    // Clamped to [0, 1] before the option sees it.
    void SetValue(float v);
    float Value() const { return option_->value.AsFloat(); }
    OptionCallback* Option() const { return option_; }

    // The bar texture's size in pixels (0 without a texture).
    float BarWidth() const;
    float BarHeight() const;

    // The sound shared by all sliders and its level (fading after the last change).
    static SoundInstance* SharedSound();
    static float& SoundLevel();

private:
    OptionCallback* option_;
};

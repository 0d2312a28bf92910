/*
 * The slider's value lives only in its option object. SetValue clamps it, stores it and restarts
 * the sound, which all sliders share along with one fading level. HandleInput turns held arrows
 * and a held first mouse button into SetValue calls, Update fades the sound, and Draw cuts the bar
 * to the value.
 */
#include "engine/Slider.h"

#include <algorithm>
#include <cmath>

#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "engine/GuiDraw.h"
#include "engine/zvEngine.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {

// Loaded on first use and kept for the process.
Texture* BarTexture() {
    static Texture* texture = nullptr;
    if (texture == nullptr && Engine().GetVideo() != nullptr) texture = Engine().GetVideo()->GetTexture("Slider.ZVT");
    return texture;
}

}  // namespace

SoundInstance* Slider::SharedSound() {
    static SoundInstance* sound = nullptr;
    if (sound == nullptr && Engine().GetAudio() != nullptr) {
        // The sound is created once and put in the menu sound group, so the effects volume governs
        // it.
        sound = Engine().GetAudio()->CreateSound(SharedName("Slider.WAV"), false, false, false);
        if (sound != nullptr) MenuSoundGroup().AddChild(sound);
    }
    return sound;
}

float& Slider::SoundLevel() {
    static float level = 0.0f;
    return level;
}

Slider::Slider(const SharedName& label, OptionCallback* option) : Widget(label, nullptr), option_(option) {
    option_->owner = this;
    OptionValue stored = option_->value;
    option_->Invoke(&stored);
}

float Slider::BarWidth() const {
    Texture* bar = BarTexture();
    return bar != nullptr ? bar->GetWidth() : 0.0f;
}

float Slider::BarHeight() const {
    Texture* bar = BarTexture();
    return bar != nullptr ? bar->GetHeight() : 0.0f;
}

void Slider::SetValue(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    option_->SetFloat(v);
    if (SoundInstance* sound = SharedSound()) {
        // Pitch runs from 1 at value 0 to 2 at value 1, and pan from -1 to 1, so 0.5 is centred.
        sound->SetPitch(1.0f + v);
        sound->SetPan(2.0f * v - 1.0f);
        // The sound is started only when the level has faded to 0; during a drag the level is
        // merely reset to 1.
        if (SoundLevel() <= 0.0f) sound->Play(true);
    }
    SoundLevel() = 1.0f;
}

void Slider::HandleInput(GuiPoint cursor) {
    Input* input = GuiInput();
    if (input == nullptr) return;
    float dt = GuiFrameTime();
    // Holding both arrows moves the value back and then forward by the same step.
    if (input->IsDown(kGuiKeyLeft)) SetValue(Value() - dt);
    if (input->IsDown(kGuiKeyRight)) SetValue(Value() + dt);
    if (input->MouseButtonDown(0)) {
        float barLeft = static_cast<float>(left + kBarX);
        float barTop = static_cast<float>(top);
        float width = BarWidth();
        float x = static_cast<float>(cursor.x);
        float y = static_cast<float>(cursor.y);
        // The bar takes clicks 10 pixels beyond each end and 5 above and below. With the bar at x
        // 350 and 200 wide, x 400 gives 0.25 and x 345 gives -0.025, which SetValue clamps to 0.
        bool inside = x >= barLeft - 10.0f && x < barLeft + width + 10.0f && y >= barTop - 5.0f &&
                      y < barTop + BarHeight() + 5.0f;
        // The width check keeps a missing texture from causing a division by zero.
        if (inside && width > 0.0f) SetValue((x - barLeft) / width);
    }
}

void Slider::Update(float dt) {
    Widget::Update(dt);
    SoundInstance* sound = SharedSound();
    float& level = SoundLevel();
    if (level <= 0.0f) {
        if (sound != nullptr) sound->Stop();
        return;
    }
    if (sound != nullptr) sound->SetVolume(level);
    // Every slider's Update lowers the shared level, so with two sliders on a screen it falls
    // twice as fast.
    level = std::max(level - 10.0f * dt, 0.0f);
}

bool Slider::SetFocus(bool on) {
    if (!IsEnabled()) return false;
    if (!on) {
        if (SoundInstance* sound = SharedSound()) sound->Stop();
    }
    return GuiElement::SetFocus(on);
}

bool Slider::Contains(GuiPoint point) {
    // A disabled slider is missed without the refusal sound that the label's hit test plays.
    if (!IsEnabled()) return false;
    if (GuiElement::Contains(point)) return true;
    int32_t barLeft = left + kBarX;
    return point.x >= barLeft && point.x < barLeft + static_cast<int32_t>(BarWidth()) && point.y >= top &&
           point.y < top + static_cast<int32_t>(BarHeight());
}

void Slider::Draw() {
    Widget::Draw();
    Texture* bar = BarTexture();
    if (bar == nullptr) return;
    // Only the left part of the bar, rounded to whole pixels, is drawn: a 200-pixel bar at value
    // 0.333 shows 67 pixels.
    float source[4] = {0.0f, 0.0f, std::round(BarWidth() * Value()), BarHeight()};
    GuiDrawImage(bar, source, GuiPoint{left + kBarX, top}, ColorRGBA{1.0f, 1.0f, 1.0f, IsEnabled() ? 1.0f : 0.5f});
}

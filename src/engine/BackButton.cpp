/*
 * Activating the button walks back one MLP when the engine has one, and reports to its option
 * either way.
 */
#include "engine/BackButton.h"

#include "engine/zvEngine.h"

BackButton::BackButton(const SharedName& label, OptionCallback* option) : Widget(label, nullptr), option_(option) {
    // The option must be non-null here; it records this button as the widget that edits it.
    option_->owner = this;
}

void BackButton::Activate(int code) {
    zvEngine& engine = Engine();
    if (MLP* previous = engine.PreviousMLP()) {
        option_->SetByte(0);
        if ((engine.EngineFlags() & zvEngine::kStacking) != 0) engine.FadeToMLP(previous, true);
        PlayMenuSound("Back.WAV");
    }
    option_->SetByte(1);
}

// A labelled button that returns to the previous main-loop process: activating it fades back to
// the engine's previous MLP (when MLP stacking is on) with "Back.WAV". Its option object hears 0
// when there is somewhere to go back to, then always 1.
#pragma once

#include "engine/OptionCallback.h"
#include "engine/Widget.h"

class BackButton : public Widget {
public:
    BackButton(const SharedName& label, OptionCallback* option);

    void Activate(int code) override;

    OptionCallback* Option() const { return option_; }

private:
    OptionCallback* option_;
};

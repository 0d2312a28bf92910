#include "app/MenuClick.h"

#include "engine/zvEngine.h"
#include "input/Input.h"

int32_t MenuClick::Follow(Input& input, int32_t under) {
    const uint32_t frame = Engine().FrameCounter();
    // A frame without this page's input step (another screen was current or the console had the
    // keys) may have held the press or the release: where a press began is no longer known.
    if (!following_ || frame != lastFrame_ + 1) began_ = kNothing;
    following_ = true;
    lastFrame_ = frame;

    const bool pressed = input.MouseButtonPressed(0);
    const bool released = input.MouseButtonReleased(0);
    // Pressed and released in one frame: with the button up at its end, the press came first and
    // the release ends it; with the button down again, the release ended an earlier press and a
    // new one began.
    const bool pressedAgain = pressed && released && input.MouseButtonDown(0);
    if (pressed && !pressedAgain) began_ = under;
    int32_t clicked = kNothing;
    if (released) {
        if (began_ != kNothing && began_ == under) clicked = under;
        began_ = kNothing;
    }
    if (pressedAgain) began_ = under;
    return clicked;
}

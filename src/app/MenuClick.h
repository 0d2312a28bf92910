// The one rule by which a mouse click acts on a menu page (the main and options menus, the pilot
// choice): the release of button 0 activates what lies under the cursor when the press of that
// button began on this page over the same thing, whether the mouse moved in between or not. A
// press that began elsewhere (on another screen, in the game, while the console was open) never
// activates anything here, since the page did not see it begin.
#pragma once

#include <climits>
#include <cstdint>

class Input;

class MenuClick {
public:
    // Nothing clickable under the cursor.
    static constexpr int32_t kNothing = INT32_MIN;

    // Called once in each of the page's input steps with what lies under the cursor (an item
    // index or choice, or kNothing). Answers what the click activates this frame, or kNothing.
    int32_t Follow(Input& input, int32_t under);

private:
    int32_t began_ = kNothing;  // what the press of button 0 began over
    uint32_t lastFrame_ = 0;    // the engine frame of the last call
    bool following_ = false;
};

// Control options: the nine process-wide option objects that hold the chopper's key bindings, one
// per button bit of the control record (throttle forward, back, strafe left, right, climb, descend,
// chain gun, weapon 0, weapon 1). The controls menu edits them through Set; the settings file
// stores their 18 key codes. Setting a key takes it out of every other binding first, so one code
// is bound to at most one action and one column.
#pragma once

#include <cstdint>

#include "input/KeyBinding.h"

class Widget;

constexpr int kControlActions = 9;

class ControlOption {
public:
    virtual ~ControlOption() = default;

    // The new binding is about to be stored: the code of the edited column leaves every binding
    // (and the new binding's other column), and the menu learns that the options changed.
    virtual void Invoke(KeyBinding* value);
    // Invoke with the value, then store it.
    void Set(KeyBinding value);

    Widget* owner = nullptr;  // the widget that edits this option, once one does
    KeyBinding binding;
};

// The nine control options, in button-bit order.
ControlOption* ControlOptions();

// The settings file's record of the bindings: per action in bit order, key 1 then key 2.
constexpr int kStoredKeyCodes = 2 * kControlActions;
void GetStoredKeyCodes(KeyCode codes[kStoredKeyCodes]);
// Puts stored codes back, each named by the input device; the codes are kept as stored (a code
// that is no input reads as nothing pressed).
void SetStoredKeyCodes(const KeyCode codes[kStoredKeyCodes]);

// Every key of the nine bindings equal to the code becomes -1 with the name of -1.
void UnbindKeyCode(KeyCode code);

// The column the controls menu edits (0 first key, 1 second key), shared by its key rows.
int32_t& EditedColumn();
// Set to 1.0 when a control option changed; the options menu reads and clears it.
float& OptionsChanged();

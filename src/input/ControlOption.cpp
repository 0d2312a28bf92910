// The nine control options and the unbinding of a code.
#include "input/ControlOption.h"

// Function-local static: one array for the whole process, built on first call. Every function here
// reaches the options through it, so index i is always the same action.
ControlOption* ControlOptions() {
    static ControlOption options[kControlActions];
    return options;
}

void UnbindKeyCode(KeyCode code) {
    ControlOption* options = ControlOptions();
    for (int i = 0; i < kControlActions; ++i) {
        for (int column = 0; column < 2; ++column) {
            // Both columns of every option are scanned, so the code is cleared wherever it
            // appears. SetKey also renames the column.
            if (options[i].binding.Key(column) == code) options[i].binding.SetKey(column, kNoKey);
        }
    }
}

void GetStoredKeyCodes(KeyCode codes[kStoredKeyCodes]) {
    for (int i = 0; i < kControlActions; ++i) {
        // Action i fills slots 2i (key 1) and 2i+1 (key 2). For example, action 3 fills slots 6
        // and 7, and action 8 ends at slot 17.
        codes[2 * i] = ControlOptions()[i].binding.key1;
        codes[2 * i + 1] = ControlOptions()[i].binding.key2;
    }
}

void SetStoredKeyCodes(const KeyCode codes[kStoredKeyCodes]) {
    for (int i = 0; i < kControlActions; ++i) {
        // SetKey is used rather than writing the fields, so the names are refreshed with the
        // codes.
        ControlOptions()[i].binding.SetKey(0, codes[2 * i]);
        ControlOptions()[i].binding.SetKey(1, codes[2 * i + 1]);
    }
}

int32_t& EditedColumn() {
    static int32_t column = 0;
    return column;
}

float& OptionsChanged() {
    static float changed = 0.0f;
    return changed;
}

void ControlOption::Invoke(KeyBinding* value) {
    // Any nonzero column counts as the second.
    int column = EditedColumn() == 0 ? 0 : 1;
    KeyCode code = value->Key(column);
    // The value is not yet stored, so this clears the code from every stored binding, including
    // this option's current one. The value itself keeps its edited column.
    UnbindKeyCode(code);
    // The same code in the binding's other column would bind it twice.
    if (code != kNoKey && value->Key(1 - column) == code) value->SetKey(1 - column, kNoKey);
    OptionsChanged() = 1.0f;
}

void ControlOption::Set(KeyBinding value) {
    // Invoke runs first, so the stored bindings are cleared of the code before binding is
    // replaced.
    Invoke(&value);
    binding = value;
}

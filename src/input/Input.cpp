// The process's input device slot.
#include "input/Input.h"

namespace {
Input* activeInput = nullptr;
}  // namespace

Input* ActiveInput() {
    return activeInput;
}

void SetActiveInput(Input* input) {
    activeInput = input;
}

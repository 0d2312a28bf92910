// Stands in for the input device until input exists: no key is ever pressed.
#include "core/Log.h"
#include "input/Input.h"

namespace {

class NullInput : public Input {
public:
    void Init(Window* window, bool exclusiveMouse) override {
        if (reported_) return;
        reported_ = true;
        ConsoleHub::Error(EngineLog(), "NullInput: Input device not available, keys are not read");
    }
    void Update(float frameTime) override {}
    bool WasPressed(KeyCode code) override { return false; }
    void OnCharacter(uint32_t character) override {}

private:
    bool reported_ = false;
};

}  // namespace

Input* CreateInputDevice() { return new NullInput; }

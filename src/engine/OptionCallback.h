// The option object behind one user setting. The widget that edits the setting calls Set when the
// value changes: Invoke applies the new value where it takes effect at once (a sound group, the
// audio device's voice limit, the screen gamma), then the value word keeps it, and that word is
// what the settings file saves and restores. The word holds an f32 for sliders, an i32 item index
// for selectors and a u8 for back buttons; each option reads it as the kind its widget writes.
#pragma once

#include <cstdint>

class Widget;

class OptionCallback {
public:
    OptionCallback() = default;
    virtual ~OptionCallback() = default;
    OptionCallback(const OptionCallback&) = delete;
    OptionCallback& operator=(const OptionCallback&) = delete;

    // Applies a value about to be stored; value points to the f32, i32 or u8 being set.
    virtual void Invoke(void* value) {}

    // Invoke(&v), then the value word = v.
    void Set(float v);
    void Set(int32_t v);
    void Set(uint8_t v);

    float FloatValue() const;
    int32_t IndexValue() const;
    uint8_t ByteValue() const;

    Widget* owner = nullptr;  // the widget that edits this option, once one does

private:
    uint32_t word_ = 0;
};

// Option objects: the holder of one user setting behind the widget that edits it. The widget calls
// Set when the value changes; Invoke applies the new value where it takes effect at once (a
// volume, a device limit), then Set stores it, so what the menu shows is what the settings file
// saves. The value is one 32-bit word: an f32 for sliders, an i32 item index for selectors, a u8
// for back buttons. The key-binding options are the ControlOption objects of the input library.
#pragma once

#include <cstdint>
#include <cstring>

class Widget;

// The 32-bit value word of an option, read as the type its widget uses.
class OptionValue {
public:
    OptionValue() = default;
    static OptionValue FromFloat(float v) { return OptionValue(Bits(v)); }
    static OptionValue FromInt(int32_t v) { return OptionValue(static_cast<uint32_t>(v)); }
    static OptionValue FromByte(uint8_t v) { return OptionValue(v); }

    float AsFloat() const {
        float v;
        std::memcpy(&v, &word_, sizeof v);
        return v;
    }
    int32_t AsInt() const { return static_cast<int32_t>(word_); }
    uint8_t AsByte() const { return static_cast<uint8_t>(word_ & 0xFFu); }
    uint32_t Word() const { return word_; }

private:
    explicit OptionValue(uint32_t word) : word_(word) {}
    static uint32_t Bits(float v) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    }
    uint32_t word_ = 0;
};

class OptionCallback {
public:
    virtual ~OptionCallback() = default;

    // The new value is about to be stored: apply it. The base applies nothing.
    virtual void Invoke(const OptionValue* value) {}

    // Invoke with the value, then store it.
    void Set(OptionValue v) {
        Invoke(&v);
        value = v;
    }
    void SetFloat(float v) { Set(OptionValue::FromFloat(v)); }
    void SetInt(int32_t v) { Set(OptionValue::FromInt(v)); }
    void SetByte(uint8_t v) { Set(OptionValue::FromByte(v)); }

    Widget* owner = nullptr;  // the widget that edits this option, once one does
    OptionValue value;
};

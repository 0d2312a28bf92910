// Storing option values in the one 32-bit word.
#include "engine/OptionCallback.h"

#include <cstring>

void OptionCallback::Set(float v) {
    Invoke(&v);
    // The bits are copied unchanged, so FloatValue returns exactly the float that was set; Invoke
    // runs while the previous word is still stored.
    std::memcpy(&word_, &v, sizeof v);
}

void OptionCallback::Set(int32_t v) {
    Invoke(&v);
    std::memcpy(&word_, &v, sizeof v);
}

void OptionCallback::Set(uint8_t v) {
    Invoke(&v);
    // Stored zero-extended, so the upper bytes are cleared and ByteValue's mask returns v.
    word_ = v;
}

float OptionCallback::FloatValue() const {
    float v;
    std::memcpy(&v, &word_, sizeof v);
    return v;
}

int32_t OptionCallback::IndexValue() const {
    int32_t v;
    std::memcpy(&v, &word_, sizeof v);
    return v;
}

uint8_t OptionCallback::ByteValue() const { return static_cast<uint8_t>(word_ & 0xFFu); }

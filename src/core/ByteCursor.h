// Reading a binary engine file held in memory: little-endian values read in order, where the
// first read that would pass the end, or a value that breaks a rule, stops the cursor, and every
// later read fails too. The file readers check their counts and lengths through it before they
// make anything, so a damaged or hostile file is refused with the reason, never over-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/SharedName.h"

class ByteCursor {
public:
    ByteCursor(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Ok() const { return stop_ == StopKind::kNone; }
    // Why the cursor stopped; null while it has not.
    const char* Reason() const { return reason_; }
    // True when the cursor stopped at a read that would pass the end of the file.
    bool RanPastTheEnd() const { return stop_ == StopKind::kPastTheEnd; }
    size_t Remaining() const { return Ok() ? size_ - position_ : 0; }

    // Stops the cursor at a value that breaks a rule of the format (the first stop is kept).
    bool Fail(const char* reason) { return StopAt(StopKind::kBrokenRule, reason); }

    bool Take(void* destination, size_t n) {
        if (n > Remaining()) return PastTheEnd();
        if (n > 0) std::memcpy(destination, bytes_ + position_, n);
        position_ += n;
        return true;
    }
    // Where the next read starts.
    const uint8_t* Here() const { return bytes_ + position_; }
    bool Skip(size_t n) {
        if (n > Remaining()) return PastTheEnd();
        position_ += n;
        return true;
    }

    // A value of a plain record type as the file holds it (zero when the read fails).
    template <typename T>
    T Read() {
        T value{};
        Take(&value, sizeof(T));
        return value;
    }
    int32_t I32() { return Read<int32_t>(); }
    uint8_t U8() { return Read<uint8_t>(); }

    // A string: a byte count that must fit in what is left, then the bytes.
    SharedName String() {
        const int32_t n = I32();
        if (!Ok()) return SharedName();
        if (n < 0 || static_cast<size_t>(n) > Remaining()) {
            Fail("a string length runs past the end of the file");
            return SharedName();
        }
        SharedName text(reinterpret_cast<const char*>(bytes_ + position_), n);
        position_ += static_cast<size_t>(n);
        return text;
    }

    // A block of bytes: a byte count that must fit in what is left, then the bytes, kept in *out
    // or skipped when out is null.
    bool Bytes(std::vector<uint8_t>* out) {
        const int32_t n = I32();
        if (!Ok()) return false;
        if (n < 0 || static_cast<size_t>(n) > Remaining()) return Fail("a parameter value runs past the end of the file");
        if (out == nullptr) return Skip(static_cast<size_t>(n));
        out->resize(static_cast<size_t>(n));
        return Take(out->data(), out->size());
    }

    // A record count: not negative, and that many records of at least minBytes each must fit
    // in what is left of the file.
    int32_t Count(size_t minBytes) {
        const int32_t n = I32();
        if (!Ok()) return 0;
        if (n < 0 || static_cast<uint64_t>(n) * minBytes > Remaining()) {
            Fail("a count runs past the end of the file");
            return 0;
        }
        return n;
    }

private:
    enum class StopKind { kNone, kPastTheEnd, kBrokenRule };

    bool StopAt(StopKind kind, const char* reason) {
        if (stop_ == StopKind::kNone) {
            stop_ = kind;
            reason_ = reason;
        }
        return false;
    }
    bool PastTheEnd() { return StopAt(StopKind::kPastTheEnd, "the file ends inside a record"); }

    const uint8_t* bytes_;
    size_t size_;
    size_t position_ = 0;
    StopKind stop_ = StopKind::kNone;
    const char* reason_ = nullptr;
};

// Message and entity-type ids: a 32-bit hash of the name (MSB-first CRC-32, polynomial
// 0x04C11DB7, start value k, no inversion, XOR the length), always between 1 and 0x7FFFFFFF.
// Computed at compile time, so every id is a constant before anything runs.
#pragma once

#include <array>
#include <cstdint>

using MessageId = uint32_t;

namespace detail {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        table[i] = c;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
}  // namespace detail

constexpr MessageId MessageIdFromName(const char* name) {
    uint32_t n = 0;
    while (name[n] != '\0') ++n;
    for (uint32_t k = 0;; ++k) {
        uint32_t crc = k;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = static_cast<uint8_t>(name[i]);
            crc = (crc << 8) ^ detail::kCrcTable[(b ^ (crc >> 24)) & 0xFF];
        }
        uint32_t r = crc ^ n;
        if (static_cast<int32_t>(r) >= 1) return r;
    }
}

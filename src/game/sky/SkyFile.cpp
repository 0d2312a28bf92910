/*
 * Parses the sky lighting and flare files from byte buffers. Each parser checks the length and
 * magic first. It then copies the input into a zero-filled buffer of the full file size, so a
 * short file reads its missing fields as zero, and copies the records out after the header.
 */
#include "game/sky/SkyFile.h"

#include <algorithm>
#include <cstring>

namespace {
// The header is the three magic bytes plus the four-byte header word.
constexpr size_t kHeaderSize = 7;

bool HasMagic(const uint8_t* bytes, size_t size) {
    return size >= kSkyFileMinimumSize && std::memcmp(bytes, "ZV2", 3) == 0;
}
}  // namespace

SkyLight DefaultSkyLight() {
    return SkyLight{{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
}

bool ParseSkyLighting(const uint8_t* bytes, size_t size, SkyLight lights[3]) {
    if (!HasMagic(bytes, size)) return false;
    uint8_t file[kSkyLightingFileSize] = {};
    std::memcpy(file, bytes, std::min(size, kSkyLightingFileSize));
    // Record i starts at 7 + 68 × i, that is at 7, 75 and 143. The third record ends at 211, the
    // full file size.
    for (int i = 0; i < 3; ++i) std::memcpy(&lights[i], file + kHeaderSize + i * sizeof(SkyLight), sizeof(SkyLight));
    static constexpr float kSpecular[3][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.7f, 0.4f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    // The specular colours from the file are always overwritten.
    for (int i = 0; i < 3; ++i) std::memcpy(lights[i].specular, kSpecular[i], sizeof(kSpecular[i]));
    return true;
}

bool ParseSkyFlare(const uint8_t* bytes, size_t size, Vec3& flare) {
    if (!HasMagic(bytes, size)) return false;
    uint8_t file[kSkyFlareFileSize] = {};
    std::memcpy(file, bytes, std::min(size, kSkyFlareFileSize));
    std::memcpy(&flare, file + kHeaderSize, sizeof(Vec3));
    return true;
}

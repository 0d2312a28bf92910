// The sky description files (.MCS) of a sky folder: "Lighting.MCS" holds the three lights of the
// world (211 bytes: "ZV2", a header word that is not read, three 68-byte light records) and
// "Flare.MCS" one vector (19 bytes: "ZV2", the header word, three floats). The format logic
// alone, on bytes, so a fuzzer and the tests can drive it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Math3D.h"

// One light of the sky, the same in memory and in the file.
struct SkyLight {
    Quaternion orientation;
    float intensity;
    float ambient[4];   // red, green, blue, alpha
    float diffuse[4];
    float specular[4];
};
static_assert(sizeof(SkyLight) == 68);

inline constexpr size_t kSkyLightingFileSize = 211;
inline constexpr size_t kSkyFlareFileSize = 19;
// A file shorter than this, or without the magic, counts as missing.
inline constexpr size_t kSkyFileMinimumSize = 10;

// The record used while no lighting file has been read: identity orientation, intensity 1, white.
SkyLight DefaultSkyLight();

// Reads the three lights and then gives them their fixed specular colours (white, orange, blue).
// A file from 10 bytes on is read as far as it goes (the fields it does not hold read as zero);
// bytes after the third record are ignored. False (lights untouched) for a missing file.
bool ParseSkyLighting(const uint8_t* bytes, size_t size, SkyLight lights[3]);
// Reads the flare vector, on the same terms. False (vector untouched) for a missing file.
bool ParseSkyFlare(const uint8_t* bytes, size_t size, Vec3& flare);

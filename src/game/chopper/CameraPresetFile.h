// The camera preset file (.CAM) of a chopper type: 45 bytes, "ZV2", a header word that is not
// read, offset, rotation, distance, follow rate and the view-entity and attached bytes (any
// non-zero byte reads as 1). The format logic alone, on bytes, so a fuzzer can drive it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/messages/GameMessages.h"

inline constexpr size_t kCameraPresetFileSize = 45;
// A file shorter than this, or without the magic, counts as missing.
inline constexpr size_t kCameraPresetMinimumSize = 10;

// Reads the fields after the mode word from the file's bytes. A file from 10 bytes on is read
// as far as it goes; the fields it does not hold read as zero. False (preset untouched) for a
// file that counts as missing.
bool ParseCameraPreset(const uint8_t* bytes, size_t size, CameraPreset& preset);

// The 45 bytes of the file of a preset, as "SAVECAM" writes it: the magic, a zero header word,
// then the fields in file order.
void FormatCameraPreset(const CameraPreset& preset, uint8_t (&bytes)[kCameraPresetFileSize]);

// Camera presets: the writer of the 45-byte .CAM files of the chopper types ("ZV2", a zero
// header word, offset, rotation, distance, follow rate, view-entity and attached bytes). Used
// for the demo choppers' presets and as the source of the preset reader's test fixtures.
#pragma once

#include "core/SharedName.h"
#include "core/messages/GameMessages.h"

// The preset's mode is not stored (the file's number is). False when the file cannot be written.
bool WriteCameraPreset(const SharedName& path, const CameraPreset& preset);

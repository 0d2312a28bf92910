// Sky description files (.MCS): the writers of "Lighting.MCS" (211 bytes: "ZV2", a zero header
// word, three 68-byte light records) and "Flare.MCS" (19 bytes: "ZV2", a zero header word, one
// vector). Used for the demo sky and as the source of the sky reader's test fixtures.
#pragma once

#include "core/Math3D.h"
#include "core/SharedName.h"
#include "game/sky/SkyFile.h"

// False when the file cannot be written.
bool WriteSkyLighting(const SharedName& path, const SkyLight lights[3]);
bool WriteSkyFlare(const SharedName& path, const Vec3& flare);

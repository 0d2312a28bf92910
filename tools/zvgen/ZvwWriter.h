// World files: the writer of the engine's .ZVW format, from the same records the game's reader
// fills (game/world/WorldFile.h). Used for the demo world and as the source of the reader's
// test fixtures.
#pragma once

#include <cstdint>

#include "core/SharedName.h"
#include "game/world/WorldFile.h"

// Where each part of a written file begins: sectionOffset[s] is the offset of section s's
// count (s = 1 to 9; the world box, section 3, has no count and begins there); size is the
// whole file's length.
struct ZvwLayout {
    int32_t sectionOffset[10] = {};
    int32_t size = 0;
};

// Writes the header words and the nine sections as the records hold them. Index counts are
// taken from the index lists; a stream whose bytes are not vertexCount x stride is refused.
// False (and a line on stderr) when a record does not hold together or the file cannot be
// written.
bool WriteZvw(const SharedName& path, const WorldFile& world, ZvwLayout* layout = nullptr);

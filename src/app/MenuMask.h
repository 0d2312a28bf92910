// Menu masks: 8-bit pictures of the screen in which each pixel's value names the screen area the
// pixel belongs to (the single-player menu maps the cursor to its pilots with one). The files are
// uncompressed TGA pictures of 8, 24 or 32 bits per pixel stored bottom row first; the first byte
// of each pixel is the mask value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SharedName.h"

// Size of the TGA header the reader skips over and reads from.
constexpr int kMaskHeaderSize = 18;

// Turns a whole mask file into the mask (index y * width + x, y = 0 the top row). False, and
// nothing changed, when the header is short, the size is not positive, the bits per pixel are not
// a whole number of bytes from 8 to 32, or the pixel data is shorter than the header says.
bool ParseMenuMask(const uint8_t* data, size_t size, std::vector<uint8_t>& mask, int32_t& width);

// Reads the mask file. A file that cannot be opened leaves the mask and the width unchanged; a
// damaged one does too and is logged as a warning.
void LoadMenuMask(std::vector<uint8_t>* mask, int32_t* width, const SharedName& fileName);

// The mask value at the screen pixel; 0 outside the mask.
uint8_t MenuMaskAt(const std::vector<uint8_t>& mask, int32_t width, int32_t x, int32_t y);

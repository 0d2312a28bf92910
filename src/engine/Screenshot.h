// Screenshots: the PrintScreen key in the engine's input step saves the viewport's pixels as an
// uncompressed 32-bit TGA file "Shot0001.TGA", "Shot0002.TGA", ... in the working folder, always
// under the first number whose name is free, so no screenshot is ever overwritten, nothing that is
// not a file (a folder, a FIFO, a device) is ever opened, and no link that leads nowhere (or
// loops) is written through. The file is made new under its name; one that cannot be written
// whole (a full disk, a limit on the size of files) is removed again, so no picture cut short is
// left under a shot's name.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

class OutputStream;
class Video;

inline constexpr int kTgaHeaderSize = 18;

// "Shot%s%d.TGA" with the zero prefix that pads n to four digits ("Shot0007.TGA", "Shot10000.TGA").
SharedName ScreenshotName(int n);
// The first screenshot name, from number 1 up, that names nothing on the disk; each name taken by
// something that is not a file, or by a link that leads nowhere or loops, is logged as skipped.
SharedName NextScreenshotName();
// Writes the pixels (A8R8G8B8, rows from the top) into the stream as a TGA file whose rows run from
// the bottom; false, with nothing written, when the size does not fit the format.
bool WriteScreenshotTga(OutputStream& out, const uint32_t* pixels, int width, int height);
// Captures the viewport and writes it under the next free name. The picture takes the back
// buffer's size; when the capture holds only the viewport's pixels of a smaller viewport, it takes
// the viewport's size instead. A failed capture writes nothing, and a file that cannot be written
// whole is removed again (only while its name still holds the file made here). False when no shot
// was written.
bool SaveScreenshot(Video* video);

// The player's settings as a whole: the settings file is read once the menus exist and written at
// shutdown, at every game start and from the high-score screen; the values live in the option
// objects, the key bindings, the stored values and the high-score table. Also the switch between
// menu mode (game sounds silent, the menu screen size) and game mode (the chosen display mode),
// which the program entry and the client application's activation call.
#pragma once

#include <cstdint>
#include <vector>

#include "app/SettingsFile.h"
#include "core/SharedName.h"
#include "render/Video.h"

// Writes the whole file anew: into a new file beside it (made under a free name named after the
// process, never through a link nor over anything, for its owner alone until it takes the old file's
// read, write and execute bits, or a new file's), synced to the disk, then renamed over the old one,
// and the folder synced, so that a failed or interrupted write leaves the old file whole; a name
// that is a link is saved through it (the link is followed once, and the file the system finds
// where it leads gets the new content; the link stays). A failure is logged as a warning; so is a
// settings name that is not a file (a folder, a FIFO, a device), which is left alone. Nothing is
// written in a run whose load left the file alone (see LoadSettings). A save writes only over the
// file this run last read or wrote (known by its device, inode, size and time of modification, so
// that a hard link or a change of mode or owner changes nothing), or where it found none, as it
// finds it once its new file is written, just before the rename: another file there (saved by
// another game, written in place, or found where a link now leads), a file made where there was
// none, a file the player may not write, and a link that leads nowhere or loops (back on itself,
// or through too many links), are logged and left alone, and the run saves nothing more.
void SaveSettings();
// Reads the file and applies it. A missing file changes nothing. A file too short, not a ZV2 file
// or of another version changes nothing either, and its bytes are copied into a new file under the
// first free name of "....damaged", "....damaged2" and so on (whatever takes a name keeps it), made
// as a save makes its new file, and with its name synced to the disk before the log says it is
// kept; the file itself stays at its name, untouched, until a save replaces it, so that a run that
// ends first leaves it for the next, which finds the copy (a file of the player's own, not a link,
// of exactly those bytes) and makes no second one. Behind a link, the copy is made beside the file
// the link leads to. In a file with a good header each value out of range is replaced alone and
// logged. A file not read cleanly to its end (cut short, a count or a length that breaks the
// layout, bytes after its last field) keeps the fields read whole, is logged and is copied aside
// as well, so that what follows the break survives. A file that cannot be copied whole (more than
// a megabyte, of which only the first is read, or a copy that cannot be made, written or synced), a
// file that cannot be opened, a settings name that is not a file (a folder, a FIFO, a device: never
// opened, so the read cannot wait on it) or a link that leads nowhere (or loops), is left where it
// is and the saves of the run do not write over it; one line says so. Also the menus' load when
// they are built.
void LoadSettings();

// Game mode -> menu mode: game sounds silent, menu sounds at the effects volume, the video device
// on the application window at 800 x 600.
void ApplyMenuSettings();
// Menu mode -> game mode: saves the settings, game sounds at the effects volume, menu sounds
// silent, the video device at the chosen display mode (kept when no mode is listed).
void ApplyGameSettings();

// The video-mode selector's items: every display mode of at least 640 x 480 as "%d*%d@%d"
// (width, height, bits per pixel), each text once, in the device's order. May be empty.
std::vector<SharedName>& VideoModeItems();
void BuildVideoModeItems(const std::vector<DisplayMode>& modes);
// The index of the first item equal to the text; 0 when there is none.
int32_t FindVideoModeIndex(const SharedName& text);
// Width, height and bits per pixel of the video-mode option's current item; false (all 0) when
// the list has no item or the text is not a mode.
bool ParseVideoMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel);

// The high-score table the settings file stores, best first.
std::vector<HighScoreEntry>& HighScores();

// The settings as the file holds them, taken from where they live, and put back there.
SettingsRecord GatherSettings();
void ApplySettings(const SettingsRecord& record);
// Writes the record to the file as SaveSettings does, whatever the load found and whatever file is
// at the name; false when the old file stays, or the name is not a file's.
bool WriteSettingsFile(const SharedName& fileName, const SettingsRecord& record);

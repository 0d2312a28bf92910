// The demo fonts: "Fonts\HUDFont.TTF", the face the HUD adds and draws its numbers with, copied at
// build time from a free font installed on the system (DejaVu Sans Condensed Bold, narrow and heavy
// enough to read over the terrain).
#pragma once

#include <filesystem>
#include <string>

// Writes <outDir>/Fonts/HUDFont.TTF.
bool MakeDemoFonts(const std::filesystem::path& outDir, std::string* error);

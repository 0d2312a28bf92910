// The ten camera presets of the two demo chopper types, "Choppers\Hawk" and "Choppers\Viper":
// chase views near and far, a cockpit view, left side, front and top views, a low and a high view.
// The Viper, the lighter and faster type, gets slightly tighter and quicker views.
#pragma once

#include <filesystem>
#include <string>

bool MakeDemoCameraPresets(const std::filesystem::path& outDir, std::string* error);

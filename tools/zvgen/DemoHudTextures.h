// The HUD's textures under "Textures": the radar frame, its sweep and the map mask under it, the
// missile view's frame, the weapon, score and bar panels, the health and gun-heat bars, the life
// icon and the radar markers of the score mission. Panels are dark glass with a light rim so that
// the numbers drawn over them read against any terrain.
#pragma once

#include <filesystem>
#include <string>

bool MakeDemoHudTextures(const std::filesystem::path& outDir, std::string* error);

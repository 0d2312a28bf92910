// The demo sky: the dome "Models\Sky.ZVM" (a hemisphere drawn with "Sky.ZVS" and the texture
// "Sky.ZVT", looked up in the sky folder first) and the sky folder "Skies\1" with its lighting
// (a warm sun high in the south-west, a cool fill light opposite, a faint third light) and flare.
#pragma once

#include <filesystem>
#include <string>

#include "game/sky/SkyFile.h"

// The three lights written to "Skies\1\Lighting.MCS".
void BuildDemoSkyLights(SkyLight lights[3]);

// Writes <outDir>/Models/Sky.ZVM and <outDir>/Skies/1/{Lighting,Flare}.MCS.
bool MakeDemoSky(const std::filesystem::path& outDir, std::string* error);

// The demo data's first textures, drawn procedurally and written as .ZVT files under "Textures":
//   Terrain.ZVT                 tiling ground: grass, dry earth and rock with a fine grain
//                               (1024 × 1024, DXT1)
//   Building.ZVT (brick), Building_Concrete.ZVT, Building_Glass.ZVT   facades with windows
//   Roof.ZVT                    flat roof with gravel and vents
//   Chopper_Camo.ZVT, Chopper_Desert.ZVT   fuselage skins with panel lines and rivets
//   FX\<folder>\Frame00.ZVT …   explosion animations, one folder per look: "Explosion1",
//                               "Explosion2", "Building Explosion1", "Building Explosion2",
//                               "Explosion Not Destroyed"
#pragma once

#include <filesystem>
#include <string>

// Writes every demo texture under outDir/Textures; false with the reason on a failed write.
bool MakeDemoTextures(const std::filesystem::path& outDir, std::string* error);

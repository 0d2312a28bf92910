// The demo world "Maps\World.ZVW": a square of hilly terrain ringed by mountains, with a valley
// running north to south through the middle, a town of houses, towers and oil tanks on the
// valley floor around the origin (where choppers appear), hangars at its southern end, radio
// masts on the hills, and the start helpers "MISSION_1" (south of the town) and "MISSION_2" (up
// in the eastern hills).
//
// Terrain and buildings are drawn with the demo shaders "Terrain.ZVS" and "Building.ZVS"; their
// "Tex0" parameters (the texture their programs read) name "Textures\Terrain.ZVT",
// "Textures\Building.ZVT" and "Textures\Roof.ZVT".
#pragma once

#include <filesystem>
#include <string>

#include "game/world/WorldFile.h"

// The terrain height at a point of the demo world.
float DemoTerrainHeight(float x, float z);

// Builds the whole world in memory.
void BuildDemoWorld(WorldFile& world);

// Writes <outDir>/Maps/World.ZVW.
bool MakeDemoWorld(const std::filesystem::path& outDir, std::string* error);

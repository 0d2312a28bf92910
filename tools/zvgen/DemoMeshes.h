// The demo models, built from solids by MeshBuilder: the two chopper types' bodies with the node
// names the game animates and fires from, the three enemy aircraft with their gun points, and
// the debris pieces the explosions and chopper types throw. Every model nose points along +z,
// y up. WriteDemoMeshes writes them all into the data tree.
#pragma once

#include <filesystem>
#include <string>

#include "render/MeshFile.h"

// Shader description files the demo models draw with: aircraft bodies (their "Tex0" times the
// lit vertex colour), buildings' debris, and the guns' muzzle flames, which a flame shader fades
// with the model's "AlphaFader".
inline constexpr const char* kDemoMeshShader = "Chopper.ZVS";
inline constexpr const char* kDemoBuildingShader = "Building.ZVS";
inline constexpr const char* kDemoMeshFlameShader = "ChopperFlame.ZVS";
// Skins: the textures the models' materials name as "Tex0".
inline constexpr const char* kDemoCamoSkin = "Chopper_Camo.ZVT";
inline constexpr const char* kDemoDesertSkin = "Chopper_Desert.ZVT";
inline constexpr const char* kDemoConcreteSkin = "Building_Concrete.ZVT";
// The flames' texture is plain white (their colours are the vertices'): the builder lays textures
// by position, so every texel a flame part can fall on must show it.
inline constexpr const char* kDemoFlameTexture = "MuzzleFlame.ZVT";

// "Choppers\Hawk\Body.ZVM": a heavy gunship with one chin gun and four rockets.
MeshFile BuildHawkBody();
// "Choppers\Viper\Body.ZVM": a light scout with two wing guns and six rockets.
MeshFile BuildViperBody();
// "Enemies\Fighter.ZVM", "Enemies\Bomber.ZVM", "Enemies\Blimp.ZVM".
MeshFile BuildFighter();
MeshFile BuildBomber();
MeshFile BuildBlimp();
// A broken piece: `seed` varies its shape; `colour` is packed A8R8G8B8; drawn with the shader
// and skin given.
MeshFile BuildDebris(uint32_t seed, uint32_t colour, float size, const char* shader, const char* skin);

// Writes every demo model under the data folder; false with a message when a file fails.
bool WriteDemoMeshes(const std::filesystem::path& outDir, std::string* error);

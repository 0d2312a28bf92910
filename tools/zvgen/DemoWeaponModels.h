// The demo models and textures of the weapons and pickups: the glowing tracer bullet
// ("Models\Bullet.ZVM" with "Textures\Tracer.ZVT", drawn added to the scene), the bomb
// ("Models\Bomb.ZVM") and one floating crate per pickup kind ("Models\Bonus0.ZVM" to
// "Models\Bonus4.ZVM": rockets, missiles, both, health, extra life) with its "Textures\Pickup.ZVT"
// panel skin. Every model's nose points along +z, y up.
#pragma once

#include <filesystem>
#include <string>

#include "render/MeshFile.h"

MeshFile BuildBulletModel();
MeshFile BuildBombModel();
// kind 0 to 4, as the pickup kinds are numbered.
MeshFile BuildPickupModel(int kind);

// Writes the models under "Models" and their textures under "Textures"; false with a message
// when a file fails.
bool WriteDemoWeaponModels(const std::filesystem::path& outDir, std::string* error);

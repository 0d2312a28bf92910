// The flying rocket models: "Models\Rocket.ZVM", the small unguided rocket, and
// "Models\HellFire.ZVM", the guided missile the helicopter and the enemy aircraft fire. Both
// point along +z, y up, and draw with the demo aircraft shader.
#pragma once

#include <filesystem>
#include <string>

#include "render/MeshFile.h"

MeshFile BuildFlyingRocket();
MeshFile BuildHellFire();

// Writes both models under the data folder; false with a message when a file fails.
bool WriteDemoRocketModels(const std::filesystem::path& outDir, std::string* error);

// The arrow that hangs over the score mission's start point, "Models\Arrow.ZVM": a big octagonal
// arrow pointing straight down with its tip at the model's origin, bright yellow and orange and
// unlit (the shading is painted into its colours), so it stands out against sky and ground from
// far away.
#pragma once

#include <filesystem>
#include <string>

#include "render/MeshFile.h"

// The shader the arrow draws with: its vertex colours as they are, depth-tested.
inline constexpr const char* kArrowShader = "Arrow.ZVS";

MeshFile BuildArrowModel();

// Writes the model under the data folder; false with a message when the file fails.
bool WriteDemoArrowModel(const std::filesystem::path& outDir, std::string* error);

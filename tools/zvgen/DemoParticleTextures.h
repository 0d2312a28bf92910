// The particle makers' textures: "Fire.ZVT" (a hot flame blob), "Smoke.ZVT" (a soft, patchy
// puff whose alpha darkens what lies behind it) and "Spark.ZVT" (a small white-hot point with a
// glow), written under "Textures".
#pragma once

#include <filesystem>
#include <string>

bool MakeDemoParticleTextures(const std::filesystem::path& outDir, std::string* error);

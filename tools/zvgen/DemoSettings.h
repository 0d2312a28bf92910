// The demo settings file "Textures\crete07.ZVT": the nine controls bound to keys and the mouse,
// mid volumes and the menu screen size, so that a first run can fly and be heard. Written only
// where no settings file exists yet: a player's own settings are never replaced by a rebuild.
#pragma once

#include <filesystem>
#include <string>

#include "app/SettingsFile.h"

// The settings a first run starts with.
SettingsRecord BuildDemoSettings();

// Writes <outDir>/Textures/crete07.ZVT unless a settings file is there already.
bool MakeDemoSettings(const std::filesystem::path& outDir, std::string* error);

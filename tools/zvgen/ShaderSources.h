// The demo shaders: shader descriptions (.ZVS) and fixed-function programs (.ZVLS) are XML text
// written by hand in data/shaders; this step checks each one parses and copies it into the data
// tree's "Shaders" folder.
#pragma once

#include <filesystem>
#include <string>

// Copies every .ZVS and .ZVLS file of <dataDir>/shaders to <outDir>/Shaders. False with an error
// when the folder is missing, a file is not well-formed XML or cannot be copied.
bool CopyShaderSources(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                       std::string* error);

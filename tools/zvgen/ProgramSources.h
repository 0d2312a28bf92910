// The demo HLSL programs: vertex (.vsh) and pixel (.psh) program sources written by hand in
// data/shaders; this step compiles each one (vs_1_1, ps_2_0) so a broken program stops the build,
// and copies it into the data tree's "Shaders" folder.
#pragma once

#include <filesystem>
#include <string>

bool CopyProgramSources(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                        std::string* error);

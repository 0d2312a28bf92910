// Menu masks: the writer of the 8-bit TGA pictures whose pixel values name screen areas, and the
// demo mask "Menu/SPMask.TGA" of the single-player menu (area 1 the left pilot, 2 the right one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The file's bytes: an uncompressed 8-bit grey TGA, rows from the bottom up. values holds
// width x height bytes with the top row first.
std::vector<uint8_t> EncodeMenuMask(int16_t width, int16_t height, const std::vector<uint8_t>& values);
bool WriteMenuMask(const std::filesystem::path& path, int16_t width, int16_t height,
                   const std::vector<uint8_t>& values, std::string* error);

bool MakeDemoMasks(const std::filesystem::path& outDir, std::string* error);

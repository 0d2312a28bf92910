// Menu masks: the writer of the 8-bit TGA pictures whose pixel values name screen areas, and the
// demo mask "Menu/SPMask.TGA" of the single-player menu (area 255 the left pilot A, 128 the right
// pilot B).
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

// The pilot panels of the demo mask on the 800 x 600 screen: rounded rectangles around these
// centres, with these half sizes plus the corner radius (the portraits are painted to fit them).
inline constexpr float kPilotCentreX[2] = {250.0f, 550.0f};
inline constexpr float kPilotCentreY = 300.0f;
inline constexpr float kPilotHalfWidth = 110.0f;
inline constexpr float kPilotHalfHeight = 170.0f;
inline constexpr float kPilotCornerRadius = 20.0f;

bool MakeDemoMasks(const std::filesystem::path& outDir, std::string* error);

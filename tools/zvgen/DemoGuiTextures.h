// The pictures of the GUI in "Menu": the console's panel "Console.ZVT", the mouse cursor
// "Mouse.ZVT" and the slider bar "Slider.ZVT", painted here.
#pragma once

#include <filesystem>
#include <string>

#include "zvgen/ZvtWriter.h"

ArgbImage PaintConsolePanel();
ArgbImage PaintMouseCursor();
ArgbImage PaintSliderBar();

bool MakeDemoGuiTextures(const std::filesystem::path& outDir, std::string* error);

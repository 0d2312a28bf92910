// The pictures of the animated menus in "Menu": the background "Menu.ZVT" (with a clear window
// where the selected item's picture shows through), the drifting light layer "MenuEffect.ZVT",
// one picture per menu item "menuimage_%d_%d.ZVT", and the backgrounds of the Video, Audio and
// Controls screens, all painted here.
#pragma once

#include <filesystem>
#include <string>

#include "zvgen/ZvtWriter.h"

ArgbImage PaintMenuBackground();
ArgbImage PaintMenuEffect();
// The picture of item (1-based) of menu (1 main, 2 options).
ArgbImage PaintMenuItemImage(int menu, int item);
// A screen background in the hue (0 ... 1).
ArgbImage PaintScreenBackground(float hue);

bool MakeDemoMenuTextures(const std::filesystem::path& outDir, std::string* error);

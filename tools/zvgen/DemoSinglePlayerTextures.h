// The pictures of the single-player menu and the load screen, painted here: the menu background
// "SP.ZVT" with two framed panels where the pilots stand, the two pilot portraits
// "sidechick1b.zvt" (pilot A, left panel) and "sidechick2b.zvt" (pilot B, right panel), drawn at
// the screen's top-left at their own size and added to the background, and "Loading.ZVT".
#pragma once

#include <filesystem>
#include <string>

#include "zvgen/ZvtWriter.h"

ArgbImage PaintSinglePlayerBackground();
// The portrait of pilot 0 (A, left) or 1 (B, right) on a 1024 x 512 picture in screen pixels:
// black and clear outside the pilot's panel.
ArgbImage PaintPilotPortrait(int pilot);
ArgbImage PaintLoadingScreen();

bool MakeDemoSinglePlayerTextures(const std::filesystem::path& outDir, std::string* error);

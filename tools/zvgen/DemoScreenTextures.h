// The pictures of the screens that end the front end's routes, in "Menu": the credits
// "Credits.ZVT" (the team, the engine and the libraries the game is built on, lettered here with
// an installed font), the high-score background "HighScores.ZVT" (a dark panel where the game
// draws its table) and the closing picture of the exit screen "Demo.ZVT".
#pragma once

#include <filesystem>
#include <string>

bool MakeDemoScreenTextures(const std::filesystem::path& outDir, std::string* error);

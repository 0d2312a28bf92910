// The textures the player chopper's client half draws with, painted procedurally under "Textures":
//   HeliShadow.ZVT   the ground shadow seen from above: fuselage, tail boom, stub wings and the
//                    blurred rotor disc, dark with soft edges on white, for a decal that multiplies
//                    the ground by its colour; the alpha holds the same silhouette (DXT5)
//   Cross.ZVT        the gun's crosshair: a thin ring with four ticks and a centre dot, white on
//                    a clear background (A8R8G8B8, so the thin lines stay sharp)
//   MuzzleFlame.ZVT  the guns' muzzle flames: plain opaque white, for the flame parts of the
//                    chopper bodies, which take their colours from their vertices (A8R8G8B8)
#pragma once

#include <filesystem>
#include <string>

bool MakeDemoChopperTextures(const std::filesystem::path& outDir, std::string* error);

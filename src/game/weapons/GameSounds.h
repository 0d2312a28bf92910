// The sounds of the client weapons and pickups: looping 3D instances in the game-effects group
// and 3D one-shots at that group's effective volume. Without an audio device nothing plays and
// no instance is made.
#pragma once

#include "core/Math3D.h"

class SoundInstance;

// A 3D instance of the named sound with the distances, in the game-effects group, not playing.
// Null without an audio device.
SoundInstance* CreateGameSound3D(const char* name, float minDistance, float maxDistance);
// Stops and releases an instance made by CreateGameSound3D; null is ignored.
void ReleaseGameSound(SoundInstance* sound);
// Plays the named sound once at the position.
void PlayGameSound3D(const char* name, const Vec3& position, float minDistance, float maxDistance);

// The sounds of the client's game entities: the audio device they play on (the engine's), 3D
// one-shots at the game-effects group's effective volume, and 3D loops (rocket flight, aircraft
// engines) kept by their entity in the game-effects group and released with it.
#pragma once

#include "core/Math3D.h"
#include "core/SharedName.h"

class Audio;
class SoundInstance;

// The engine's audio device, or the one SetGameAudio installed; null when there is none.
Audio* GameAudio();
// Replaces the engine's device for the game's sounds (tests and tools); null goes back to it.
void SetGameAudio(Audio* audio);

// Plays the file once at the position, at the game-effects group's effective volume.
void PlayGameSound3D(const SharedName& name, const Vec3& position, float minDistance, float maxDistance);

// A 3D instance of the named sound with the distances, in the game-effects group, not playing;
// null without an audio device. The caller releases it with ReleaseGameSound.
SoundInstance* CreateGameSound3D(const SharedName& name, float minDistance, float maxDistance);
// Stops and releases an instance made by CreateGameSound3D; null is ignored.
void ReleaseGameSound(SoundInstance* sound);

// A looping 3D sound owned by one entity. It keeps the device it was made on for its release.
class GameLoopSound {
public:
    GameLoopSound() = default;
    ~GameLoopSound() { Release(); }
    GameLoopSound(const GameLoopSound&) = delete;
    GameLoopSound& operator=(const GameLoopSound&) = delete;

    // Releases the earlier sound, then makes the file's sound with the distances, in the
    // game-effects group at the volume, placed at the position and playing in a loop. Without a
    // device nothing is made.
    void Start(const SharedName& name, const Vec3& position, float minDistance, float maxDistance, float volume);
    void SetVolume(float volume);
    void SetPosition(const Vec3& position);
    void Release();

    SoundInstance* Instance() const { return instance_; }

private:
    Audio* audio_ = nullptr;
    SoundInstance* instance_ = nullptr;
};

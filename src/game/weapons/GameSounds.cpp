/*
 * Helpers over the engine's audio device for game-effect sounds. Create makes a 3D instance and
 * adds it to the game-effects sound group, and Release stops and releases it. Play fires a
 * one-shot at that group's effective volume. Create and Play do nothing without an audio device.
 */
#include "game/weapons/GameSounds.h"

#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "core/SharedName.h"
#include "engine/zvEngine.h"

SoundInstance* CreateGameSound3D(const char* name, float minDistance, float maxDistance) {
    Audio* audio = Engine().GetAudio();
    if (!audio) return nullptr;
    SoundInstance* sound = audio->CreateSound(SharedName(name), true, false, false);
    if (!sound) return nullptr;
    sound->SetDistances(minDistance, maxDistance);
    GameEffectsSoundGroup().AddChild(sound);
    return sound;
}

void ReleaseGameSound(SoundInstance* sound) {
    if (!sound) return;
    // The instance is stopped even without an audio device, and only its release needs one.
    sound->Stop();
    if (Audio* audio = Engine().GetAudio()) audio->ReleaseSound(sound);
}

void PlayGameSound3D(const char* name, const Vec3& position, float minDistance, float maxDistance) {
    Audio* audio = Engine().GetAudio();
    if (!audio) return;
    audio->PlaySound3D(SharedName(name), position, minDistance, maxDistance,
                       GameEffectsSoundGroup().GetEffectiveVolume(), nullptr);
}

/*
 * Plays the client's game sounds on one audio device: the one SetGameAudio installed, else the
 * engine's, looked up again at each call. One-shots go straight to the device; created instances
 * and GameLoopSound loops join the game-effects group. A loop keeps the device it was made on, so
 * it is released there.
 */
#include "game/effects/GameSound.h"

#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "engine/zvEngine.h"

namespace {
Audio* installedAudio = nullptr;
}  // namespace

Audio* GameAudio() {
    return installedAudio != nullptr ? installedAudio : Engine().GetAudio();
}

void SetGameAudio(Audio* audio) {
    installedAudio = audio;
}

void PlayGameSound3D(const SharedName& name, const Vec3& position, float minDistance, float maxDistance) {
    if (Audio* audio = GameAudio())
        audio->PlaySound3D(name, position, minDistance, maxDistance, GameEffectsSoundGroup().GetEffectiveVolume(),
                           nullptr);
}

SoundInstance* CreateGameSound3D(const SharedName& name, float minDistance, float maxDistance) {
    Audio* audio = GameAudio();
    if (audio == nullptr) return nullptr;
    SoundInstance* sound = audio->CreateSound(name, true, false, false);
    if (sound == nullptr) return nullptr;
    sound->SetDistances(minDistance, maxDistance);
    GameEffectsSoundGroup().AddChild(sound);
    return sound;
}

void ReleaseGameSound(SoundInstance* sound) {
    if (sound == nullptr) return;
    sound->Stop();
    if (Audio* audio = GameAudio()) audio->ReleaseSound(sound);
}

void GameLoopSound::Start(const SharedName& name, const Vec3& position, float minDistance, float maxDistance,
                          float volume) {
    // Releasing first means a second Start replaces the earlier loop instead of leaving it
    // playing.
    Release();
    Audio* audio = GameAudio();
    if (audio == nullptr) return;
    SoundInstance* instance = audio->CreateSound(name, true, false, false);
    if (instance == nullptr) return;
    // Both members are set only after the instance exists, so a failed Start leaves the object
    // empty and Release does nothing.
    audio_ = audio;
    instance_ = instance;
    instance_->SetDistances(minDistance, maxDistance);
    GameEffectsSoundGroup().AddChild(instance_);
    instance_->SetVolume(volume);
    instance_->SetPosition(position);
    instance_->Play(true);
}

void GameLoopSound::SetVolume(float volume) {
    if (instance_ != nullptr) instance_->SetVolume(volume);
}

void GameLoopSound::SetPosition(const Vec3& position) {
    if (instance_ != nullptr) instance_->SetPosition(position);
}

void GameLoopSound::Release() {
    if (instance_ == nullptr) return;
    instance_->Stop();
    audio_->ReleaseSound(instance_);
    instance_ = nullptr;
    audio_ = nullptr;
}

// The engine's abstract audio device. Game code creates sound instances that it keeps (engine
// loops, music) or fires one-shot sounds that the device decodes on its own threads and deletes
// when they have finished (explosions, shots). Made at start-up, initialised on the application
// window, and given the frame's hooks by the engine frame: the hook before rendering, Update with
// the frame time, and the hook after presenting. The one implementation is DS8Audio.
#pragma once

#include <cstdint>

#include "core/SharedName.h"

class SoundInstance;
class SoundStream;
class Window;
struct Quaternion;
struct Vec3;

// A request to make or play a sound: the resolved file name, the flags and the opened stream.
// The stream is deleted with the descriptor unless it was handed over (streamed set).
struct SoundDescriptor {
    SoundDescriptor() = default;
    ~SoundDescriptor();
    SoundDescriptor(const SoundDescriptor&) = delete;
    SoundDescriptor& operator=(const SoundDescriptor&) = delete;

    SharedName name;
    uint8_t is3D = 0;
    uint8_t streamed = 0;
    uint8_t unusedFlag = 0;
    SoundStream* stream = nullptr;
};

// Implemented by callers of one-shot plays that want to hear when the sound has finished.
class SoundHandle {
public:
    virtual ~SoundHandle() = default;
    virtual void OnFinished() = 0;
    // The playing one-shot: set when the play is accepted, cleared after OnFinished.
    SoundInstance* instance = nullptr;
};

// Where the player hears from: at the origin, unrotated and at rest until told otherwise.
class AudioListener {
public:
    virtual ~AudioListener() = default;
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetOrientation(const Quaternion& orientation) = 0;
    virtual void SetVelocity(const Vec3& velocity) = 0;
};

class Audio {
public:
    virtual ~Audio() = default;

    // The first argument is not used.
    virtual void Init(uint32_t unused, Window* window) = 0;
    virtual void BeginFrame() = 0;
    virtual void Update(float frameTime) = 0;
    virtual void EndFrame() = 0;
    // The mixer always runs at 44,100 Hz; the options' rate is accepted and not used.
    virtual void SetSampleRate(uint32_t rate) {}
    virtual void SetMaxVoices(uint32_t voices) {}
    // A new instance (not playing) of the descriptor's sound; null from a device without sound.
    virtual SoundInstance* CreateSound(SoundDescriptor& descriptor);
    // Deletes an instance made by CreateSound.
    virtual void ReleaseSound(SoundInstance* instance) {}
    // The stream of a streamed (handed-over) descriptor belongs to the device from here on.
    virtual void PlayOneShot3D(SoundDescriptor& descriptor, const Vec3& position, float minDistance, float maxDistance,
                               float volume, SoundHandle* handle);
    virtual void PlayOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle);
    virtual AudioListener* Listener() { return nullptr; }

    // Resolves the name through SoundFactory and opens it with the loader of its extension;
    // false (after the factory's line) when it is missing or cannot be decoded.
    bool OpenSoundStream(const SharedName& name, SoundDescriptor& descriptor);
    // An instance of the named sound, or of the silent "Default" sound when it cannot be opened.
    SoundInstance* CreateSound(const SharedName& name, bool is3D, bool streamed, bool unusedFlag);
    // Fires a one-shot when the volume is above 0.
    void PlaySound(const SharedName& name, float volume, SoundHandle* handle);
    void PlaySound3D(const SharedName& name, const Vec3& position, float minDistance, float maxDistance, float volume,
                     SoundHandle* handle);
};

// The audio device of this build (its decoder threads start here).
Audio* CreateAudioDevice();

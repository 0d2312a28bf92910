// One playing (or playable) sound of the DS8Audio device: a mixer voice over a decoded sample
// buffer, an own volume in a sound group, a pitch, and for 3D sounds a position with the
// distances that attenuate it. Streamed sounds (music) also own the feeder thread that keeps
// their one-second ring filled ahead of the voice. Made only by the device.
#pragma once

#include <atomic>
#include <memory>

#include "audio/Mixer.h"
#include "audio/SoundGroup.h"
#include "core/Math3D.h"

class DS8Audio;
class SoundStream;
class StreamFeeder;

struct Sound3D {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    float minDistance = 0.0f;
    float maxDistance = 1.0f;
    float maxDistanceSquared = 1.0f;
};

class SoundInstance : public VolumeNode {
public:
    // buffer may be null for a one-shot whose decoder attaches it later.
    SoundInstance(DS8Audio* device, SampleBuffer* buffer);
    // Leaves the mixer, stops the feeder, releases the buffer and leaves the group.
    ~SoundInstance() override;

    // Clamped to [0, 1]; a 2D voice takes the effective volume at once, a 3D one at the next update.
    void SetVolume(float volume) override;
    // A new instance on the same sample buffer: volume 1, pitch 1, not playing; 3D when this one is.
    virtual SoundInstance* Clone();
    // Once, or endlessly when looping (a streamed sound always loops over its ring).
    virtual void Play(bool loop);
    // The position is kept.
    virtual void Stop();
    virtual void Rewind();
    virtual void StopAndRewind();
    // Clamped to [0.1, 10].
    virtual void SetPitch(float pitch);
    virtual void SetPriority(float priority);
    virtual void SetPlayPosition(float seconds);
    virtual float GetPlayPosition() const;
    virtual float GetLength() const;
    virtual bool IsPlaying() const;
    virtual void Disable3D();
    virtual void Enable3D();
    // Clamped to [-1, 1]; a 2D voice takes it at once.
    virtual void SetPan(float pan);
    virtual void SetDistances(float minDistance, float maxDistance);
    virtual void SetPosition(const Vec3& position);
    // Kept; nothing uses it.
    virtual void SetVelocity(const Vec3& velocity);

    // For the device.
    MixerVoice& Voice() { return voice_; }
    const Sound3D* Block3D() const { return block3D_.get(); }
    float EffectiveVolume() const { return effectiveVolume_.load(); }
    float Pitch() const { return pitch_.load(); }
    // The decoder's buffer for a one-shot.
    void AttachBuffer(SampleBuffer* buffer);
    void StartFeeder(SoundStream* stream);
    void StopFeeder();
    // The device is going away: leave the mixer and the device, drop the buffer.
    void Orphan();

private:
    DS8Audio* device_;
    MixerVoice voice_;
    StreamFeeder* feeder_ = nullptr;
    std::atomic<float> effectiveVolume_{1.0f};
    std::atomic<float> pitch_{1.0f};
    std::unique_ptr<Sound3D> block3D_;
};

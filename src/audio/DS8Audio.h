// The audio device: a software mixer on its own thread writes 16-bit stereo at 44,100 Hz into
// one looping 32,768-byte buffer of the sound card (platform/sound). Four decoder threads decode
// one-shot sounds completely before they start; every streamed sound has a feeder thread that
// keeps its one-second ring filled ahead of the voice. The game thread creates and releases
// sounds and runs Update (3D attenuation, retiring every finished one-shot).
//
// Locks: the device lock guards the decoded-sound cache, the active list, the one-shot list and
// the worker records; the mixer lock guards the voices. When both are held the device lock comes
// first. The mixer thread takes only the mixer lock; a decoder takes the mixer lock to start its
// voice and afterwards, separately, the device lock; feeders take neither. The listener has a
// lock of its own that is held only while it is copied.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "audio/Audio.h"
#include "audio/Mixer.h"
#include "core/Math3D.h"
#include "core/Threading.h"
#include "platform/sound/SoundDevice.h"

class SoundInstance;
struct Sound3D;

class DS8Audio : public Audio, public AudioListener {
public:
    static constexpr uint32_t kStreamingBufferBytes = 32768;
    static constexpr int kDecoderCount = 4;

    using DeviceMaker = plat::SoundDevice* (*)();

    // Starts the decoder threads. maker opens the sound card in Init.
    explicit DS8Audio(DeviceMaker maker = &plat::CreateSoundDevice);
    // Stops every thread and waits for it before anything is freed.
    ~DS8Audio() override;
    DS8Audio(const DS8Audio&) = delete;
    DS8Audio& operator=(const DS8Audio&) = delete;

    using Audio::CreateSound;
    void Init(uint32_t unused, Window* window) override;
    void BeginFrame() override {}
    void Update(float frameTime) override;
    void EndFrame() override {}
    void SetMaxVoices(uint32_t voices) override;
    SoundInstance* CreateSound(SoundDescriptor& descriptor) override;
    void ReleaseSound(SoundInstance* instance) override;
    void PlayOneShot3D(SoundDescriptor& descriptor, const Vec3& position, float minDistance, float maxDistance,
                       float volume, SoundHandle* handle) override;
    void PlayOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle) override;
    AudioListener* Listener() override { return this; }

    void SetPosition(const Vec3& position) override;
    // Kept as the rotation rows of the quaternion's matrix.
    void SetOrientation(const Quaternion& orientation) override;
    void SetVelocity(const Vec3& velocity) override;

    // For the instances and the threads.
    Mixer& GetMixer() { return *mixer_; }
    CriticalSection& DeviceLock() { return deviceLock_; }
    // True once Init has the sound card playing and the mixer thread running.
    bool HasOutput() const { return output_.load(); }
    // The instance's voice takes its 3D volume, pan and pitch. Under the mixer lock.
    void Attenuate(SoundInstance& instance);
    void AddActive(SoundInstance* instance);
    void RemoveActive(SoundInstance* instance);

    // For tests.
    size_t ActiveCount();
    size_t OneShotCount();
    size_t CacheCount();
    bool DecodersIdle();
    plat::SoundBuffer* StreamingBuffer() const { return streaming_; }

private:
    struct CacheEntry {
        SharedName name;
        SampleBuffer* buffer;
    };
    struct OneShot {
        SoundInstance* instance;
        SoundHandle* handle;
    };
    struct DecoderWorker {
        DS8Audio* device = nullptr;
        SoundInstance* instance = nullptr;
        SoundStream* stream = nullptr;
        std::unique_ptr<Event> event;
        SoundHandle* handle = nullptr;
        std::atomic<bool> idle{true};
        std::atomic<bool> quit{false};
        Thread* thread = nullptr;
    };

    static uint32_t MixerThread(Thread* self, void* context);
    static uint32_t DecoderThread(Thread* self, void* context);
    void MixLoop();
    void DecodeLoop(DecoderWorker& worker);
    void StartOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle, const Sound3D* placement);

    DeviceMaker maker_;
    plat::SoundDevice* device_ = nullptr;
    plat::SoundBuffer* primary_ = nullptr;
    plat::SoundBuffer* streaming_ = nullptr;
    uint32_t streamingSize_ = kStreamingBufferBytes;
    std::vector<CacheEntry> cache_;
    std::vector<SoundInstance*> active_;
    std::vector<OneShot> oneShots_;
    CriticalSection deviceLock_;
    DecoderWorker workers_[kDecoderCount];
    std::atomic<bool> running_{false};
    std::atomic<bool> output_{false};
    Thread* mixerThread_ = nullptr;
    std::unique_ptr<Mixer> mixer_;

    CriticalSection listenerLock_;
    Vec3 listenerPosition_{0.0f, 0.0f, 0.0f};
    Matrix4 listenerOrientation_ = Matrix4::Identity();
    Vec3 listenerVelocity_{0.0f, 0.0f, 0.0f};
};

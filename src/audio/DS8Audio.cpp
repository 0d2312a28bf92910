/*
 * Opens the sound card and its looping streaming buffer, creates and releases sounds against a
 * cache of decoded buffers kept by name, hands one-shot requests to idle decoder workers, and in
 * Update applies 3D attenuation and retires finished one-shots. CreateSound and StartOneShot fill
 * the active list and the worker records under the device lock. Decoder threads later push
 * finished decodes onto the one-shot list, which Update drains. Nothing is heard before Init
 * starts the mixer thread. The destructor joins every thread before it frees any buffer.
 */
#include "audio/DS8Audio.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"
#include "core/Log.h"
#include "core/Window.h"

namespace {

constexpr float kDecoderPriority = 0.5f;
constexpr float kMixerPriority = 1.0f;
// Rings of streamed sounds hold one second, but no more than this many frames.
constexpr uint32_t kMaxRingFrames = 192000;

// Both the primary and the streaming buffer get this format, built from the mixer's rate and byte
// rate, so the bytes MixInto writes match the buffer they land in.
plat::WaveFormat DeviceFormat() {
    return plat::WaveFormat{1, 2, Mixer::kSampleRate, Mixer::kBytesPerSecond, 4, 16};
}

}  // namespace

// The default maker is used, so the sound card is opened only when Init runs.
Audio* CreateAudioDevice() { return new DS8Audio; }

// Each worker gets its own event and starts idle. The worker record itself is the thread's
// context, so DecodeLoop reads only that worker's fields.
DS8Audio::DS8Audio(DeviceMaker maker) : maker_(maker), mixer_(new Mixer) {
    for (DecoderWorker& worker : workers_) {
        worker.device = this;
        worker.event.reset(new Event(true));
        worker.idle.store(true);
        worker.quit.store(false);
        worker.thread = Thread::Create(&DS8Audio::DecoderThread, &worker, kDecoderPriority);
        // A worker without a thread never becomes idle for a request.
        if (worker.thread == nullptr) worker.idle.store(false);
    }
}

DS8Audio::~DS8Audio() {
    // The mixer thread is stopped and joined first, so no mix pass can lock the streaming buffer
    // while it is stopped and deleted below.
    running_.store(false);
    if (mixerThread_ != nullptr) {
        mixerThread_->Join();
        Thread::Close(mixerThread_);
    }
    // With output_ false, a decoder still finishing a request will not start its voice.
    output_.store(false);
    if (streaming_ != nullptr) streaming_->Stop();
    for (DecoderWorker& worker : workers_) {
        if (worker.thread == nullptr) continue;
        // quit is stored before the event is set, so the woken loop breaks instead of decoding. A
        // request pending at that moment is freed just below.
        worker.quit.store(true);
        worker.event->Set();
        worker.thread->Join();
        Thread::Close(worker.thread);
        // A request that was signalled but never taken up.
        if (!worker.idle.load()) {
            delete worker.instance;
            delete worker.stream;
        }
    }
    // Instances still held by their owners stop their feeders and outlive the device harmlessly.
    std::vector<SoundInstance*> survivors;
    {
        // The list is moved out under the device lock and walked after the lock is released, so
        // Orphan runs over a list that nothing else can change.
        CriticalSectionScope scope(deviceLock_);
        survivors.swap(active_);
    }
    for (SoundInstance* instance : survivors) instance->Orphan();
    for (OneShot& shot : oneShots_) {
        // One-shot buffers are private decodes that are never cached, so each one is freed
        // together with its instance. The pointer is read before the instance is deleted.
        SampleBuffer* buffer = shot.instance->Voice().buffer;
        delete shot.instance;
        delete buffer;
    }
    oneShots_.clear();
    for (CacheEntry& entry : cache_) delete entry.buffer;
    cache_.clear();
    // When the streaming buffer fell back to the primary buffer, this keeps the same object from
    // being deleted twice.
    if (streaming_ != primary_) delete streaming_;
    delete primary_;
    delete device_;
}

void DS8Audio::Init(uint32_t unused, Window* window) {
    // A second Init does nothing once a device exists.
    if (device_ != nullptr) return;
    device_ = maker_ != nullptr ? maker_() : nullptr;
    if (device_ == nullptr) {
        ConsoleHub::Printf(EngineLog(), "DS8Audio: Failed initing DirectSound");
        return;
    }
    ConsoleHub::Info(EngineLog(), "DS8Audio: DirectSound inited");
    plat::WindowHandle* handle = window != nullptr ? window->Handle() : nullptr;
    // Exclusive access is tried first and priority access second. If both fail, setup continues
    // anyway.
    if (!device_->SetCooperativeLevel(handle, plat::kCoopExclusive)) {
        ConsoleHub::Info(EngineLog(), "DS8Audio: Failed setting exclusive cooperative level");
        if (!device_->SetCooperativeLevel(handle, plat::kCoopPriority)) {
            ConsoleHub::Info(EngineLog(), "DS8Audio: Failed setting priority cooperative level");
        }
    }
    primary_ = device_->CreatePrimaryBuffer();
    if (primary_ == nullptr) {
        ConsoleHub::Printf(EngineLog(), "DS8Audio: Failed creating primary buffer");
    } else {
        ConsoleHub::Info(EngineLog(), "DS8Audio: Primary buffer created");
        if (!primary_->SetFormat(DeviceFormat())) {
            ConsoleHub::Printf(EngineLog(), "DS8Audio: Failed configuring primary buffer");
        } else {
            ConsoleHub::Info(EngineLog(), "DS8Audio: Primary buffer configured");
        }
        ConsoleHub::Info(EngineLog(), "DS8Audio: BufferSize = %d", static_cast<int>(primary_->Size()));
    }
    // The requested size may not be what the device grants, so the actual size replaces it below.
    // MixLoop wraps its ring by streamingSize_.
    streaming_ = device_->CreateBuffer(DeviceFormat(), streamingSize_);
    if (streaming_ == nullptr) streaming_ = primary_;
    // Without any buffer there is nothing to mix into: sounds decode and count as silent.
    if (streaming_ == nullptr) return;
    streamingSize_ = streaming_->Size();

    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // The ring is zeroed so the card plays silence until the first mix passes write ahead of it.
    if (streaming_->Lock(0, streamingSize_, &part1, &bytes1, &part2, &bytes2)) {
        std::fill_n(static_cast<uint8_t*>(part1), bytes1, uint8_t{0});
        if (part2 != nullptr) std::fill_n(static_cast<uint8_t*>(part2), bytes2, uint8_t{0});
        streaming_->Unlock(part1, bytes1, part2, bytes2);
    }
    // running_ is set before the thread starts, because MixLoop exits as soon as it reads false.
    running_.store(true);
    mixerThread_ = Thread::Create(&DS8Audio::MixerThread, this, kMixerPriority);
    if (mixerThread_ == nullptr) {
        running_.store(false);
        return;
    }
    // Play starts only once a mixer thread exists. output_ is set last, so decoders start voices
    // only while the card is playing.
    streaming_->Play(true);
    output_.store(true);
}

void DS8Audio::SetMaxVoices(uint32_t voices) { mixer_->SetVoiceLimit(voices); }

SoundInstance* DS8Audio::CreateSound(SoundDescriptor& descriptor) {
    SoundInstance* instance = nullptr;
    SoundStream* stream = descriptor.stream;
    {
        CriticalSectionScope scope(deviceLock_);
        SampleBuffer* buffer = nullptr;
        // Only whole decodes are shared by name. Each streamed sound gets a fresh ring, even
        // though that ring is also added to the cache.
        if (!descriptor.streamed) {
            for (CacheEntry& entry : cache_) {
                if (entry.name.Equals(descriptor.name)) {
                    buffer = entry.buffer;
                    break;
                }
            }
        }
        if (buffer == nullptr && stream != nullptr) {
            if (descriptor.streamed) {
                // One second of the stream's frames; the rate comes from the file, so it is capped.
                const PcmFormat& format = stream->Format();
                // For example, a 22,050 Hz stereo 16-bit stream has 4-byte frames and gets 22,050
                // × 4 = 88,200 bytes. A 400,000 Hz file would be held to 192,000 frames.
                uint32_t frameBytes = (format.channels == 2 ? 2u : 1u) * (format.bitsPerSample == 16 ? 2u : 1u);
                uint32_t frames = std::min(format.samplesPerSec, kMaxRingFrames);
                buffer = SampleBuffer::Make(format, frames * frameBytes);
            } else {
                buffer = DecodeWholeStream(*stream);
            }
            cache_.push_back(CacheEntry{descriptor.name, buffer});
        }
        if (buffer == nullptr) {
            // A descriptor without a stream has nothing to play.
            PcmFormat silent;
            silent.channels = 1;
            silent.samplesPerSec = Mixer::kSampleRate;
            silent.bitsPerSample = 16;
            buffer = SampleBuffer::Make(silent, 0);
            cache_.push_back(CacheEntry{descriptor.name, buffer});
        }
        instance = new SoundInstance(this, buffer);
        active_.push_back(instance);
    }
    // The feeder is started outside the device lock. Clearing descriptor.stream leaves the caller
    // no reference to the stream the feeder now reads.
    if (descriptor.streamed && stream != nullptr) {
        descriptor.stream = nullptr;
        instance->StartFeeder(stream);
    }
    if (descriptor.is3D) instance->Enable3D();
    return instance;
}

void DS8Audio::ReleaseSound(SoundInstance* instance) {
    // A null instance is ignored.
    if (instance == nullptr) return;
    CriticalSectionScope scope(deviceLock_);
    RemoveActive(instance);
    delete instance;
    // At most one cache entry is freed per release: the first one whose useCount is zero. Any
    // other unused entries stay until later releases.
    for (size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].buffer->useCount.load() == 0) {
            delete cache_[i].buffer;
            cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

void DS8Audio::PlayOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle) {
    StartOneShot(descriptor, volume, handle, nullptr);
}

void DS8Audio::PlayOneShot3D(SoundDescriptor& descriptor, const Vec3& position, float minDistance, float maxDistance,
                             float volume, SoundHandle* handle) {
    Sound3D placement;
    placement.position = position;
    placement.minDistance = minDistance;
    placement.maxDistance = maxDistance;
    StartOneShot(descriptor, volume, handle, &placement);
}

void DS8Audio::StartOneShot(SoundDescriptor& descriptor, float volume, SoundHandle* handle, const Sound3D* placement) {
    // The stream is the device's from here on, played or not.
    SoundStream* stream = descriptor.stream;
    if (descriptor.streamed) descriptor.stream = nullptr;
    CriticalSectionScope scope(deviceLock_);
    DecoderWorker* worker = nullptr;
    // Takes the first idle worker. The acquire load pairs with the release store in DecodeLoop, so
    // that worker's last request is fully finished before its fields are reused.
    for (DecoderWorker& candidate : workers_) {
        if (candidate.idle.load(std::memory_order_acquire)) {
            worker = &candidate;
            break;
        }
    }
    // With no free worker or no stream, the request is dropped without a sound. Only a streamed
    // stream is deleted, since only that one was taken from the descriptor.
    if (worker == nullptr || stream == nullptr) {
        if (descriptor.streamed) delete stream;
        return;
    }
    // The instance starts without a buffer, and the decoder attaches the decoded buffer later.
    SoundInstance* instance = new SoundInstance(this, nullptr);
    instance->SetVolume(volume);
    if (placement != nullptr) {
        instance->Enable3D();
        instance->SetPosition(placement->position);
        instance->SetDistances(placement->minDistance, placement->maxDistance);
    }
    // The request fields are written before idle is cleared and the event is set, so the woken
    // decoder sees all of them.
    worker->instance = instance;
    worker->stream = stream;
    worker->handle = handle;
    // The handle refers to the instance at once, before decoding ends. Update clears this
    // reference after OnFinished.
    if (handle != nullptr) handle->instance = instance;
    worker->idle.store(false);
    worker->event->Set();
}

void DS8Audio::Update(float frameTime) {
    // The device lock is taken before the mixer lock, which is the order every thread uses when it
    // holds both.
    CriticalSectionScope deviceScope(deviceLock_);
    mixer_->Lock().Enter();
    for (SoundInstance* instance : active_) {
        if (instance->Block3D() != nullptr && instance->IsPlaying()) Attenuate(*instance);
    }
    mixer_->Lock().Leave();
    // Every finished one-shot is retired, however many ended since the last frame, or their
    // decoded buffers would pile up whenever one-shots start faster than the frame rate. They
    // leave the list before any handle is told, so nothing a handle does in OnFinished can move
    // the entries still to be walked.
    std::vector<OneShot> finished;
    // This compaction keeps the still-playing one-shots in their original order.
    size_t kept = 0;
    for (size_t i = 0; i < oneShots_.size(); ++i) {
        if (oneShots_[i].instance->IsPlaying()) {
            oneShots_[kept++] = oneShots_[i];
        } else {
            finished.push_back(oneShots_[i]);
        }
    }
    oneShots_.resize(kept);
    for (const OneShot& shot : finished) {
        if (shot.handle != nullptr) {
            shot.handle->OnFinished();
            shot.handle->instance = nullptr;
        }
        SampleBuffer* buffer = shot.instance->Voice().buffer;
        delete shot.instance;
        delete buffer;
    }
}

// Worked example with minDistance 2 and maxDistance 10, assuming the squared cutoff allows
// distance 7: a = 5, along = 5, and volume = (10 − 5) / 10 = 0.5 of the effective volume. Any
// distance of 12 or more gives along = 10 and silence. Beyond the squared cutoff, volume and pan
// stay 0.
void DS8Audio::Attenuate(SoundInstance& instance) {
    const Sound3D* block = instance.Block3D();
    if (block == nullptr) return;
    Vec3 listener;
    Matrix4 orientation;
    {
        CriticalSectionScope scope(listenerLock_);
        listener = listenerPosition_;
        orientation = listenerOrientation_;
    }
    Vec3 d = Vec3::Sub(block->position, listener);
    float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
    float volume = 0.0f;
    float pan = 0.0f;
    if (distanceSquared <= block->maxDistanceSquared) {
        float distance = std::sqrt(distanceSquared);
        Vec3 local = Vec3::RotateByMatrix(d, orientation);
        // A maximum distance of 0 would divide by zero: it hears like a tiny one.
        float maxDistance = block->maxDistance > 1e-6f ? block->maxDistance : 1e-6f;
        float a = distance - block->minDistance;
        float along = a < 0.0f ? 0.0f : std::min(a, maxDistance);
        // At the listener's own position the sound comes from the centre.
        pan = distance > 0.0f ? local.x / distance : 0.0f;
        volume = (maxDistance - along) / maxDistance * instance.EffectiveVolume();
    }
    MixerVoice& voice = instance.Voice();
    voice.SetVolumeAndPan(volume, pan);
    // Pitch reaches the mixer as the voice's rate factor.
    voice.rateFactor.store(instance.Pitch());
}

void DS8Audio::AddActive(SoundInstance* instance) {
    CriticalSectionScope scope(deviceLock_);
    active_.push_back(instance);
}

void DS8Audio::RemoveActive(SoundInstance* instance) {
    CriticalSectionScope scope(deviceLock_);
    // Only the first match is removed, and an instance that is not in the list is ignored.
    auto it = std::find(active_.begin(), active_.end(), instance);
    if (it != active_.end()) active_.erase(it);
}

void DS8Audio::SetPosition(const Vec3& position) {
    CriticalSectionScope scope(listenerLock_);
    listenerPosition_ = position;
}

void DS8Audio::SetOrientation(const Quaternion& orientation) {
    CriticalSectionScope scope(listenerLock_);
    listenerOrientation_.SetRotation(orientation);
}

void DS8Audio::SetVelocity(const Vec3& velocity) {
    CriticalSectionScope scope(listenerLock_);
    listenerVelocity_ = velocity;
}

size_t DS8Audio::ActiveCount() {
    CriticalSectionScope scope(deviceLock_);
    return active_.size();
}

size_t DS8Audio::OneShotCount() {
    CriticalSectionScope scope(deviceLock_);
    return oneShots_.size();
}

size_t DS8Audio::CacheCount() {
    CriticalSectionScope scope(deviceLock_);
    return cache_.size();
}

bool DS8Audio::DecodersIdle() {
    // Workers without a thread never count as busy. The flags are read without the device lock.
    for (DecoderWorker& worker : workers_) {
        if (worker.thread != nullptr && !worker.idle.load()) return false;
    }
    return true;
}

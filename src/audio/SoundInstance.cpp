/*
 * Runs one mixer voice for the game thread. Volume, pitch and pan are clamped and then written
 * into the voice's atomics, while the voice joins or leaves the mixer's list only under the mixer
 * lock. A 2D voice takes its gains and rate here at once; a 3D voice does not. The instance counts
 * as a user of its sample buffer from attach until destruction or Orphan.
 */
#include "audio/SoundInstance.h"

#include <algorithm>
#include <cmath>

#include "audio/DS8Audio.h"
#include "audio/StreamFeeder.h"

SoundInstance::SoundInstance(DS8Audio* device, SampleBuffer* buffer) : device_(device) {
    if (buffer != nullptr) AttachBuffer(buffer);
}

SoundInstance::~SoundInstance() {
    if (device_ != nullptr) {
        // The device lock first, as everywhere both are held.
        CriticalSectionScope deviceScope(device_->DeviceLock());
        device_->RemoveActive(this);
        CriticalSectionScope mixerScope(device_->GetMixer().Lock());
        device_->GetMixer().RemoveVoice(&voice_);
        voice_.playing.store(false);
    }
    // Joining the feeder first means no thread still writes the ring when the buffer's use count
    // drops.
    StopFeeder();
    block3D_.reset();
    if (voice_.buffer != nullptr) voice_.buffer->useCount.fetch_sub(1);
}

void SoundInstance::AttachBuffer(SampleBuffer* buffer) {
    voice_.buffer = buffer;
    buffer->useCount.fetch_add(1);
    // The gains depend on the sample size: prepare them for this buffer.
    voice_.SetVolumeAndPan(effectiveVolume_.load(), voice_.pan.load());
}

void SoundInstance::StartFeeder(SoundStream* stream) { feeder_ = new StreamFeeder(this, stream); }

void SoundInstance::StopFeeder() {
    delete feeder_;
    feeder_ = nullptr;
}

void SoundInstance::Orphan() {
    {
        CriticalSectionScope scope(device_->GetMixer().Lock());
        device_->GetMixer().RemoveVoice(&voice_);
        voice_.playing.store(false);
    }
    StopFeeder();
    if (voice_.buffer != nullptr) voice_.buffer->useCount.fetch_sub(1);
    voice_.buffer = nullptr;
    // With no device, Play, Stop and Clone return at once and the destructor skips the device
    // locks.
    device_ = nullptr;
}

void SoundInstance::SetVolume(float volume) {
    // A NaN or negative volume becomes 0, and anything above 1 becomes 1; with the group at 0.5,
    // an own 0.8 gives an effective 0.4.
    float own = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    volume_.store(own);
    float effective = parent_ != nullptr ? parent_->GetEffectiveVolume() * own : own;
    effectiveVolume_.store(effective);
    if (!block3D_) voice_.SetVolumeAndPan(effective, voice_.pan.load());
}

SoundInstance* SoundInstance::Clone() {
    if (device_ == nullptr || voice_.buffer == nullptr) return nullptr;
    SoundInstance* copy = new SoundInstance(device_, voice_.buffer);
    copy->SetVolume(1.0f);
    if (block3D_) copy->Enable3D();
    device_->AddActive(copy);
    return copy;
}

void SoundInstance::Play(bool loop) {
    if (device_ == nullptr || voice_.buffer == nullptr) return;
    CriticalSectionScope scope(device_->GetMixer().Lock());
    // Set even when the voice is already playing, so a second Play switches between once and
    // endless without a restart.
    voice_.loopCount = (loop || feeder_ != nullptr) ? kLoopEndless : 1;
    if (voice_.playing.load()) return;
    voice_.playing.store(true);
    // Attenuate runs under the lock, before the voice joins the mixer.
    if (block3D_) device_->Attenuate(*this);
    device_->GetMixer().AddVoice(&voice_);
}

void SoundInstance::Stop() {
    if (device_ == nullptr) return;
    CriticalSectionScope scope(device_->GetMixer().Lock());
    device_->GetMixer().RemoveVoice(&voice_);
    voice_.playing.store(false);
}

void SoundInstance::Rewind() { voice_.position.store(0); }

void SoundInstance::StopAndRewind() {
    Stop();
    Rewind();
}

void SoundInstance::SetPitch(float pitch) {
    // For example, 20 becomes 10, and 0 or NaN becomes 0.1.
    float clamped = pitch >= 0.1f ? std::min(pitch, 10.0f) : 0.1f;
    pitch_.store(clamped);
    if (!block3D_) voice_.rateFactor.store(clamped);
}

void SoundInstance::SetPriority(float priority) { voice_.priority.store(priority); }

void SoundInstance::SetPlayPosition(float seconds) {
    if (voice_.buffer == nullptr) return;
    // For example, 1.5 s of a 22050 Hz buffer is frame 33075.
    double frames = std::trunc(static_cast<double>(seconds) * voice_.buffer->sampleRate);
    // Outside the buffer is not a place to play from.
    if (!(frames >= 0.0)) frames = 0.0;
    if (frames > voice_.buffer->frames) frames = voice_.buffer->frames;
    voice_.position.store(static_cast<int32_t>(frames));
}

float SoundInstance::GetPlayPosition() const {
    if (voice_.buffer == nullptr || voice_.buffer->sampleRate == 0) return 0.0f;
    // Frames divided by the rate: frame 33075 at 22050 Hz reads back as 1.5 s.
    return static_cast<float>(voice_.position.load()) / static_cast<float>(voice_.buffer->sampleRate);
}

float SoundInstance::GetLength() const {
    if (voice_.buffer == nullptr || voice_.buffer->sampleRate == 0) return 0.0f;
    // 88200 bytes of 16-bit stereo at 22050 Hz give 88200 / (22050 x 4) = 1 s.
    return static_cast<float>(voice_.buffer->bytes) /
           (static_cast<float>(voice_.buffer->sampleRate) * static_cast<float>(voice_.buffer->BytesPerFrame()));
}

bool SoundInstance::IsPlaying() const { return voice_.playing.load(std::memory_order_acquire); }

void SoundInstance::Disable3D() { block3D_.reset(); }

void SoundInstance::Enable3D() {
    // An existing 3D block keeps its position and distances.
    if (!block3D_) block3D_.reset(new Sound3D);
}

void SoundInstance::SetPan(float pan) {
    float clamped = pan >= -1.0f ? std::min(pan, 1.0f) : -1.0f;
    // A 3D voice ignores the pan, and a 2D voice keeps its current volume.
    if (!block3D_) voice_.SetVolumeAndPan(voice_.volume.load(), clamped);
}

void SoundInstance::SetDistances(float minDistance, float maxDistance) {
    if (!block3D_) return;
    block3D_->minDistance = minDistance;
    block3D_->maxDistance = maxDistance;
    block3D_->maxDistanceSquared = maxDistance * maxDistance;
}

void SoundInstance::SetPosition(const Vec3& position) {
    if (block3D_) block3D_->position = position;
}

void SoundInstance::SetVelocity(const Vec3& velocity) {
    if (block3D_) block3D_->velocity = velocity;
}

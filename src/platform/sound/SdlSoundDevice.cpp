// The real sound device: one SDL2 audio device at 44,100 Hz, signed 16-bit little-endian stereo.
// Its callback copies from the ring of the buffer that was last told to play, at that ring's
// play position; the write cursor is one callback period ahead of the play position. Lock
// takes SDL's device lock, so the callback never reads a ring while it is being written.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/sound/SoundDevice.h"

namespace plat {
namespace {

// Fixed size of the primary buffer's ring: 8192 stereo 16-bit frames, about 186 ms at 44,100 Hz.
constexpr uint32_t kRingBytes = 32768;

class SdlSoundDevice;

class SdlSoundBuffer : public SoundBuffer {
public:
    // The ring starts zeroed, so a buffer that plays before it is written gives silence.
    SdlSoundBuffer(SdlSoundDevice* device, uint32_t bytes) : device_(device), ring_(bytes, 0) {}
    // Detaches from the device so the callback can no longer read a deleted ring.
    ~SdlSoundBuffer() override;

    uint32_t Size() const override { return static_cast<uint32_t>(ring_.size()); }
    bool SetFormat(const WaveFormat& format) override;
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2) override;
    bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
    bool Play(bool looping) override;
    bool Stop() override;
    bool Restore() override { return true; }

    // Called by the audio callback with SDL's device lock held.
    void Fill(uint8_t* out, uint32_t n);

private:
    // The device must outlive the buffer, since Lock, Unlock and the destructor all call through
    // this pointer.
    SdlSoundDevice* device_;
    std::vector<uint8_t> ring_;
    // Written only by Fill on the audio thread, read from other threads by GetCurrentPosition.
    std::atomic<uint32_t> play_{0};
};

class SdlSoundDevice : public SoundDevice {
public:
    bool Open();
    ~SdlSoundDevice() override;

    // Every level is accepted.
    bool SetCooperativeLevel(WindowHandle* window, int level) override { return true; }
    SoundBuffer* CreatePrimaryBuffer() override { return new SdlSoundBuffer(this, kRingBytes); }
    SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) override;

    SDL_AudioDeviceID Id() const { return id_; }
    // Bytes per callback period; zero until Open succeeds.
    uint32_t PeriodBytes() const { return periodBytes_; }
    // Which buffer the callback reads; changed with the device lock held.
    void SetCurrent(SdlSoundBuffer* buffer, bool play);
    void Detach(SdlSoundBuffer* buffer);

private:
    static void Callback(void* context, Uint8* stream, int length);

    SDL_AudioDeviceID id_ = 0;
    // Records that SDL_InitSubSystem succeeded, so the destructor quits the subsystem only when it
    // was started.
    bool subsystem_ = false;
    uint32_t periodBytes_ = 0;
    // Read by the callback and changed only by SetCurrent, both with the device lock held.
    SdlSoundBuffer* current_ = nullptr;
};

bool IsDeviceFormat(const WaveFormat& format) {
    // Tag 1 is PCM; blockAlign is 2 channels times 2 bytes, and 44,100 frames times 4 bytes gives
    // 176,400 bytes per second.
    return format.formatTag == 1 && format.channels == 2 && format.samplesPerSec == 44100 && format.bitsPerSample == 16 &&
           format.blockAlign == 4 && format.avgBytesPerSec == 176400;
}

SdlSoundBuffer::~SdlSoundBuffer() { device_->Detach(this); }

// No conversion is done, so any other format is refused.
bool SdlSoundBuffer::SetFormat(const WaveFormat& format) { return IsDeviceFormat(format); }

bool SdlSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    uint32_t p = play_.load(std::memory_order_acquire);
    if (play) *play = p;
    // With a period of 2048 bytes, play 32000 and size 32768, the write cursor is 1280.
    if (write) *write = (p + device_->PeriodBytes()) % Size();
    return true;
}

bool SdlSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                          uint32_t* bytes2) {
    uint32_t size = Size();
    // Checked before the device lock is taken, so a false return leaves it unlocked.
    if (offset >= size || bytes > size) return false;
    // Blocks the callback for every buffer until Unlock, not only this one.
    SDL_LockAudioDevice(device_->Id());
    uint32_t first = bytes < size - offset ? bytes : size - offset;
    *part1 = ring_.data() + offset;
    *bytes1 = first;
    *part2 = first < bytes ? ring_.data() : nullptr;
    *bytes2 = bytes - first;
    return true;
}

bool SdlSoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
    SDL_UnlockAudioDevice(device_->Id());
    return true;
}

bool SdlSoundBuffer::Play(bool looping) {
    // The looping flag is ignored: the ring always wraps. This buffer replaces whichever one the
    // callback read before.
    device_->SetCurrent(this, true);
    return true;
}

bool SdlSoundBuffer::Stop() {
    // Only clears the callback's buffer if it is this one; the play position is kept, so a later
    // Play resumes there.
    device_->SetCurrent(this, false);
    return true;
}

void SdlSoundBuffer::Fill(uint8_t* out, uint32_t n) {
    uint32_t size = Size();
    // Relaxed is enough since only this function stores play_.
    uint32_t p = play_.load(std::memory_order_relaxed);
    uint32_t done = 0;
    while (done < n) {
        // Copies up to the ring's end, then wraps: size 8192, p 8000 and n 2048 copy 192, then
        // 1856 from the start, leaving p at 1856.
        uint32_t take = n - done < size - p ? n - done : size - p;
        std::memcpy(out + done, ring_.data() + p, take);
        done += take;
        p = (p + take) % size;
    }
    // Release pairs with the acquire load in GetCurrentPosition.
    play_.store(p, std::memory_order_release);
}

bool SdlSoundDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = 44100;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = &SdlSoundDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    // No format changes allowed: SDL converts to the hardware's format itself.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id_ == 0) return false;
    // Four bytes per stereo 16-bit frame: 512 obtained samples give 2048 bytes.
    periodBytes_ = obtained.samples * 4u;
    return true;
}

SdlSoundDevice::~SdlSoundDevice() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundBuffer* SdlSoundDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes) {
    if (!IsDeviceFormat(format) || bytes == 0 || bytes % 4 != 0) return nullptr;
    return new SdlSoundBuffer(this, bytes);
}

void SdlSoundDevice::SetCurrent(SdlSoundBuffer* buffer, bool play) {
    // The lock makes the change atomic with respect to the callback.
    SDL_LockAudioDevice(id_);
    if (play) {
        current_ = buffer;
    } else if (current_ == buffer) {
        current_ = nullptr;
    }
    SDL_UnlockAudioDevice(id_);
    // SDL opens devices paused; unpausing happens after unlocking. Stop never pauses, so the
    // callback then writes silence.
    if (play) SDL_PauseAudioDevice(id_, 0);
}

// Same as Stop, so a buffer being destroyed stops being read.
void SdlSoundDevice::Detach(SdlSoundBuffer* buffer) { SetCurrent(buffer, false); }

// SDL runs this on its audio thread with the device lock held.
void SdlSoundDevice::Callback(void* context, Uint8* stream, int length) {
    SdlSoundDevice* self = static_cast<SdlSoundDevice*>(context);
    if (length <= 0) return;
    if (self->current_ == nullptr) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    self->current_->Fill(stream, static_cast<uint32_t>(length));
}

}  // namespace

SoundDevice* CreateSoundDevice() {
    SdlSoundDevice* device = new SdlSoundDevice;
    // On failure, deleting the device undoes whatever part of Open succeeded.
    if (device->Open()) return device;
    delete device;
    return nullptr;
}

}  // namespace plat

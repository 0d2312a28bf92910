// The device's threads: the mixer thread that keeps the sound card's ring filled, and the decoder
// threads that prepare one-shot sounds.
#include "audio/DS8Audio.h"
#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"

uint32_t DS8Audio::MixerThread(Thread* self, void* context) {
    static_cast<DS8Audio*>(context)->MixLoop();
    return 0;
}

uint32_t DS8Audio::DecoderThread(Thread* self, void* context) {
    DecoderWorker* worker = static_cast<DecoderWorker*>(context);
    worker->device->DecodeLoop(*worker);
    return 0;
}

// Each pass fills 20 ms of sound that begins 40 ms past the mixing position, once the sound
// card's write cursor has passed that position.
void DS8Audio::MixLoop() {
    const uint32_t size = streamingSize_;
    uint32_t position = 0;
    while (running_.load()) {
        uint32_t cursor = 0;
        streaming_->GetCurrentPosition(nullptr, &cursor);
        // How far the write cursor has gone past the mixing position, across the ring's end too.
        // A cursor just behind the position (a distance near the whole ring) has not passed it,
        // even when the two sit on either side of the ring's middle.
        uint32_t ahead = (cursor + size - position) % size;
        if (ahead == 0 || ahead > size / 2) {
            Thread::Sleep(0.0025f);
            continue;
        }
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        uint32_t offset = (position + 4 * Mixer::kChunkBytes) % size;
        if (!streaming_->Lock(offset, Mixer::kPassBytes, &part1, &bytes1, &part2, &bytes2)) {
            if (primary_ != nullptr) primary_->Restore();
            if (!streaming_->Lock(offset, Mixer::kPassBytes, &part1, &bytes1, &part2, &bytes2)) {
                Thread::Sleep(0.01f);
                continue;
            }
        }
        mixer_->MixInto(part1, bytes1);
        if (part2 != nullptr && bytes2 > 0) mixer_->MixInto(part2, bytes2);
        streaming_->Unlock(part1, bytes1, part2, bytes2);
        position = (position + Mixer::kPassBytes) % size;
        Thread::Sleep(0.01f);
    }
}

void DS8Audio::DecodeLoop(DecoderWorker& worker) {
    for (;;) {
        worker.event->Wait();
        if (worker.quit.load()) break;
        SoundInstance* instance = worker.instance;
        SoundStream* stream = worker.stream;
        SoundHandle* handle = worker.handle;
        SampleBuffer* buffer = DecodeWholeStream(*stream);
        delete stream;
        instance->AttachBuffer(buffer);
        MixerVoice& voice = instance->Voice();
        voice.SetVolumeAndPan(instance->EffectiveVolume(), voice.pan.load());
        // Without a sound card the one-shot ends at once and the next Update retires it.
        if (HasOutput()) instance->Play(false);
        {
            CriticalSectionScope scope(deviceLock_);
            oneShots_.push_back(OneShot{instance, handle});
        }
        worker.idle.store(true, std::memory_order_release);
    }
}

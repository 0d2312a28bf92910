#include "audio/StreamFeeder.h"

#include "audio/SoundInstance.h"
#include "audio/SoundStream.h"
#include "core/Threading.h"

namespace {

constexpr float kFeederPriority = 0.75f;
// A free span below this many frames waits for the next pass.
constexpr int64_t kMinSpanFrames = 2049;

}  // namespace

StreamFeeder::StreamFeeder(SoundInstance* instance, SoundStream* stream) : instance_(instance), stream_(stream) {
    thread_ = Thread::Create(&StreamFeeder::Entry, this, kFeederPriority);
}

StreamFeeder::~StreamFeeder() {
    running_.store(false);
    if (thread_ != nullptr) {
        thread_->Join();
        Thread::Close(thread_);
    }
    delete stream_;
}

uint32_t StreamFeeder::Entry(Thread* self, void* context) {
    static_cast<StreamFeeder*>(context)->Run();
    return 0;
}

void StreamFeeder::Run() {
    MixerVoice& voice = instance_->Voice();
    SampleBuffer* ring = voice.buffer;
    if (ring == nullptr || ring->frames == 0) return;
    const int64_t frames = ring->frames;
    const int64_t frameBytes = ring->BytesPerFrame();
    int64_t write = frames / 4;
    while (running_.load()) {
        for (int pass = 0; pass < 4; ++pass) {
            int64_t played = voice.position.load(std::memory_order_acquire);
            // A mix that ends exactly at the ring's end leaves the position at frames: the
            // voice plays frame 0 next, so the ring is as full as at position 0.
            if (played < 0) played = 0;
            if (played >= frames) played %= frames;
            int64_t span = 0;
            if (played >= write) {
                span = played - write;
                if (span < kMinSpanFrames) break;
            } else {
                span = frames - write;
            }
            int got = stream_->Read(ring->data.get() + write * frameBytes, static_cast<int>(span * frameBytes));
            if (got > 0) write = (write + got / frameBytes) % frames;
            voice.fillMark.fetch_add(1, std::memory_order_release);
        }
        Thread::Sleep(0.001f);
    }
}

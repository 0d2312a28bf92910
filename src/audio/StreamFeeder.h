// The thread of a streamed sound: it keeps the voice's one-second ring filled from the stream,
// writing only where the voice has already played. It takes no lock.
#pragma once

#include <atomic>

class SoundInstance;
class SoundStream;
class Thread;

class StreamFeeder {
public:
    // Owns the stream; the thread starts at once.
    StreamFeeder(SoundInstance* instance, SoundStream* stream);
    // Stops the thread, waits for it, and deletes the stream.
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

private:
    static uint32_t Entry(Thread* self, void* context);
    void Run();

    std::atomic<bool> running_{true};
    SoundInstance* instance_;
    SoundStream* stream_;
    Thread* thread_ = nullptr;
};

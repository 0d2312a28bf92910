// The movie player behind the DirectShow-shaped graph: decodes on the calling thread while it
// waits for completion, shows each picture when its time has come and queues the sound on an SDL
// audio stream of its own.
#include "platform/movie/Movie.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/gpu/WindowPicture.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/os/Files.h"
#include "platform/os/Threads.h"
#include "platform/window/SdlWindowAccess.h"

namespace plat::movie {
namespace {

// Seconds on the performance counter, the clock that tests can drive.
double Seconds() {
    int64_t frequency = 0;
    int64_t counter = 0;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&counter)) return 0.0;
    return static_cast<double>(counter) / static_cast<double>(frequency);
}

class Player final : public GraphBuilder, MediaControl, MediaEvent, VideoWindow {
public:
    ~Player() override { CloseSound(); }

    MovieResult RenderFile(const char* fileName) override {
        if (!fileName) return MovieResult::CannotRender;
        FILE* probe = OpenFile(fileName, "rb");
        if (!probe) return MovieResult::CannotRender;
        std::fclose(probe);
        decoder_ = MovieDecoder::OpenFile(ResolvePath(fileName));
        return decoder_ ? MovieResult::Ok : MovieResult::CannotRender;
    }

    MediaControl* QueryMediaControl() override { return decoder_ ? this : nullptr; }
    MediaEvent* QueryMediaEvent() override { return decoder_ ? this : nullptr; }
    VideoWindow* QueryVideoWindow() override { return decoder_ ? this : nullptr; }

    MovieResult Run() override {
        if (!decoder_) return MovieResult::NotReady;
        if (running_) return MovieResult::Ok;
        running_ = true;
        ended_ = false;
        end_ = frameSpacing_ = soundSeconds_ = 0.0;
        start_ = Seconds();
        if (decoder_->HasSound()) OpenSound();
        havePicture_ = decoder_->NextPicture(&next_, &sound_);
        if (!havePicture_) ended_ = true;
        return MovieResult::Ok;
    }

    MovieResult Stop() override {
        running_ = false;
        CloseSound();
        return MovieResult::Ok;
    }

    MovieResult WaitForCompletion(int32_t milliseconds, int32_t* eventCode) override {
        if (eventCode) *eventCode = 0;
        if (!decoder_ || !running_) return MovieResult::Abort;
        const double deadline = Seconds() + std::max(milliseconds, 0) / 1000.0;
        for (;;) {
            QueueSound();
            double now = Elapsed();
            if (havePicture_ && next_.time <= now) {
                ShowNext();
                double shownAt = next_.time;
                havePicture_ = decoder_->NextPicture(&next_, &sound_);
                // The last picture stays up for as long as the ones before it did.
                end_ = std::max(end_, havePicture_ ? next_.time : shownAt + frameSpacing_);
                if (havePicture_) frameSpacing_ = std::max(0.0, next_.time - shownAt);
                // A player that has fallen behind its pictures (a slow or busy machine) still
                // returns when the wait is over, so that its caller goes on pumping the window's
                // messages and sees a key that stops the movie after one picture, not at the end.
                if (Seconds() >= deadline) return MovieResult::Abort;
                continue;
            }
            // The movie ends when its last picture and its sound have had their time.
            if (!havePicture_ && now >= std::max(end_, soundSeconds_)) ended_ = true;
            if (ended_) {
                if (eventCode) *eventCode = kEventComplete;
                return MovieResult::Ok;
            }
            if (Seconds() >= deadline) return MovieResult::Abort;
            double wake = deadline;
            if (havePicture_) wake = std::min(wake, start_ + next_.time);
            const double left = std::min(wake - Seconds(), 0.01);
            if (left > 0.0) Sleep(static_cast<uint32_t>(std::ceil(left * 1000.0)));
        }
    }

    MovieResult SetOwner(WindowHandle* owner) override {
        owner_ = owner;
        return MovieResult::Ok;
    }
    MovieResult SetWindowStyle(uint32_t style) override { return MovieResult::Ok; }
    // The picture always fills the owner's client area (scaled to fit); the rectangle is noted.
    MovieResult SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) override {
        return width >= 0 && height >= 0 ? MovieResult::Ok : MovieResult::Fail;
    }

private:
    double Elapsed() const { return Seconds() - start_; }

    void ShowNext() {
        if (SDL_Window* window = SdlWindowOf(owner_)) {
            gpu::ShowPictureOnWindow(window, next_.pixels.data(), next_.width, next_.height);
        }
    }

    void OpenSound() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        soundStarted_ = true;
        SDL_AudioSpec want{};
        want.freq = MovieDecoder::kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 2048;
        soundDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (soundDevice_ != 0) SDL_PauseAudioDevice(soundDevice_, 0);
    }

    void CloseSound() {
        if (soundDevice_ != 0) SDL_CloseAudioDevice(soundDevice_);
        soundDevice_ = 0;
        if (soundStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        soundStarted_ = false;
        sound_.clear();
    }

    // Hands the sound decoded so far to SDL.
    void QueueSound() {
        if (!sound_.empty()) {
            soundSeconds_ += static_cast<double>(sound_.size() / 2) / MovieDecoder::kSampleRate;
            if (soundDevice_ != 0) {
                SDL_QueueAudio(soundDevice_, sound_.data(), static_cast<uint32_t>(sound_.size() * sizeof(int16_t)));
            }
            sound_.clear();
        }
    }

    std::unique_ptr<MovieDecoder> decoder_;
    WindowHandle* owner_ = nullptr;
    MoviePicture next_;
    std::vector<int16_t> sound_;
    bool havePicture_ = false;
    bool running_ = false;
    bool ended_ = false;
    bool soundStarted_ = false;
    double end_ = 0.0;           // when the pictures shown so far have had their time
    double frameSpacing_ = 0.0;  // the time between the last two pictures
    double soundSeconds_ = 0.0;  // the length of the sound decoded so far
    SDL_AudioDeviceID soundDevice_ = 0;
    double start_ = 0.0;         // when Run started the movie, in counter seconds
};

}  // namespace

std::unique_ptr<GraphBuilder> CreateFilterGraph() { return std::make_unique<Player>(); }

}  // namespace plat::movie

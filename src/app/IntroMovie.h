// The intro movie at start-up: "Intro.AVI" played in the application window until it ends or the
// player presses Esc or Enter, with the window's messages pumped every 100 ms meanwhile (the main
// loop is not running yet). A file that cannot be played is skipped without a word.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/zvWindow.h"
#include "platform/movie/Movie.h"

class IntroMovie {
public:
    IntroMovie();
    ~IntroMovie();

    void Open(const char* fileName);
    void Play(zvWindow* window);
    void Close();

    bool IsPlaying() const { return playing_ != 0; }

private:
    // Esc or Enter ends the movie.
    class KeyHandler : public WindowMessageHandler {
    public:
        explicit KeyHandler(IntroMovie* movie);
        intptr_t HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    private:
        IntroMovie* movie_;
    };

    std::unique_ptr<plat::movie::GraphBuilder> graph_;
    plat::movie::MediaControl* control_ = nullptr;
    plat::movie::MediaEvent* events_ = nullptr;
    plat::movie::VideoWindow* videoWindow_ = nullptr;
    uint8_t playing_ = 0;
    KeyHandler keyHandler_;
};

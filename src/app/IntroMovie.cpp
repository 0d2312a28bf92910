/*
 * Plays a movie through a filter graph: Open builds the graph for the file and fetches its
 * control, event and video-window interfaces. Play places the video in the application window and
 * runs it, pumping window messages until the movie completes or a key clears the playing flag;
 * Close drops everything. The key handler is registered only for the length of Play.
 */
#include "app/IntroMovie.h"

#include "platform/window/Windowing.h"

namespace {
constexpr int32_t kWaitMilliseconds = 100;
constexpr uintptr_t kVkEscape = 27;
constexpr uintptr_t kVkReturn = 13;
}  // namespace

IntroMovie::KeyHandler::KeyHandler(IntroMovie* movie) : WindowMessageHandler({plat::kWmKeyDown}), movie_(movie) {}

intptr_t IntroMovie::KeyHandler::HandleMessage(zvWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (wParam == kVkEscape || wParam == kVkReturn) movie_->playing_ = 0;
    return 0;
}

IntroMovie::IntroMovie() : keyHandler_(this) {}

IntroMovie::~IntroMovie() { Close(); }

void IntroMovie::Open(const char* fileName) {
    graph_ = plat::movie::CreateFilterGraph();
    // On failure playing_ stays 0, so Play returns at once and the movie is skipped.
    if (!graph_ || graph_->RenderFile(fileName) != plat::movie::MovieResult::Ok) return;
    control_ = graph_->QueryMediaControl();
    events_ = graph_->QueryMediaEvent();
    videoWindow_ = graph_->QueryVideoWindow();
    playing_ = 1;
}

void IntroMovie::Play(zvWindow* window) {
    if (!playing_ || !control_ || !events_ || window == nullptr) return;
    if (videoWindow_) {
        videoWindow_->SetOwner(window->Handle());
        videoWindow_->SetWindowStyle(plat::movie::kWsChild | plat::movie::kWsClipSiblings | plat::movie::kWsClipChildren);
        videoWindow_->SetWindowPosition(0, 0, window->ClientWidth(), window->ClientHeight());
    }
    if (control_->Run() != plat::movie::MovieResult::Ok) return;
    AddWindowMessageHandler(&keyHandler_);
    while (playing_) {
        window->PumpMessages();
        int32_t code = 0;
        // Each pass waits at most 100 ms, so a key pressed meanwhile ends playback within that
        // time.
        if (events_->WaitForCompletion(kWaitMilliseconds, &code) == plat::movie::MovieResult::Ok &&
            code == plat::movie::kEventComplete) {
            playing_ = 0;
        }
    }
    RemoveWindowMessageHandler(&keyHandler_);
    control_->Stop();
}

void IntroMovie::Close() {
    // The interfaces obtained from the graph are dropped before the graph itself is freed.
    control_ = nullptr;
    events_ = nullptr;
    videoWindow_ = nullptr;
    graph_.reset();
    playing_ = 0;
}

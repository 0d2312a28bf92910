// One turn of the main loop, the input step and the MLP stack operations.
#include <cassert>
#include <cstddef>

#include "audio/Audio.h"
#include "core/Log.h"
#include "core/Window.h"
#include "engine/Screenshot.h"
#include "engine/StatisticsOverlay.h"
#include "engine/zvEngine.h"
#include "engine/zvGUIConsole.h"
#include "input/Input.h"
#include "platform/window/Windowing.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

// Averages the last averagingWindow_ raw times from a ring of 10. After the write, ringIndex_
// points at the next slot, so slot ringIndex_-1-i holds the i-th newest time, and the +20 keeps
// that index non-negative. With ringIndex_ 2 and a window of 3, the sum reads slots 1, 0 and 9.
// The average is then scaled by smoothing_ and timeScale_.
void zvEngine::MeasureFrameTime() {
    float t = frameTimer_.Elapsed();
    rawTimes_[ringIndex_] = t;
    ringIndex_ = (ringIndex_ + 1) % 10;
    float sum = 0.0f;
    for (int i = 0; i < averagingWindow_; ++i) sum += rawTimes_[(ringIndex_ - 1 - i + 20) % 10];
    frameTime_ = (smoothing_ / static_cast<float>(averagingWindow_)) * timeScale_ * sum;
    scaledRawTime_ = t * timeScale_;
}

void zvEngine::Frame() {
    bool restart = true;
    // A pass repeats, with fresh timing and input, whenever CheckSwitch sees the current MLP
    // change; rendering happens only once, after the last pass.
    while (restart) {
        MeasureFrameTime();
        bool hasMLP = true;

        // In the background the game gives the processor away.
        plat::WindowHandle* own = window_ != nullptr ? window_->Handle() : nullptr;
        // Only short frames sleep, so a frame already slower than 0.1 s is not slowed further.
        if (frameTime_ < 0.1f && plat::GetForegroundWindow() != own) Thread::Sleep(0.05f);

        if (current_ == nullptr) {
            // Shown in the console only: the line does not go to the log.
            if (console_ != nullptr) console_->Print("zvEngine: No MLP loaded!");
            hasMLP = false;
            Thread::Sleep(0.1f);
        } else {
            ConsoleHub::Info(EngineLog(), "zvEngine: Using %s for %.2f seconds", current_->name.CStr(),
                             static_cast<double>(current_->timeActive));
            current_->timeActive += frameTime_;
            timeActive += frameTime_;
        }

        MLP* frameMLP = current_;
        restart = false;
        // An MLP with kSkipInput gets no input step at all, so the console and screenshot keys are
        // not read during that pass either.
        if (current_ == nullptr || (current_->flags & kSkipInput) == 0) InputStep(frameTime_);
        CheckSwitch(frameMLP, restart);

        if (hasMLP) {
            if (engineFlags_ & kStacking) {
                for (size_t i = 0; i < mlpStack_.size(); ++i) {
                    MLP* stacked = mlpStack_[i];
                    if (stacked != nullptr && (stacked->flags & kUpdateWhileCovered) != 0) stacked->Update();
                }
            }
            // An MLP that the input step made current is first updated when the frame starts
            // again: this pass's time went by before it was current, and on a slow machine a
            // whole second of it would count toward its fades and timers.
            if (frameMLP != nullptr && !restart) frameMLP->Update();
        }
        // This second check catches a switch made by an Update call.
        CheckSwitch(frameMLP, restart);

        if (console_ != nullptr) console_->Tick(frameTime_);
        if (audio_ != nullptr) audio_->Update(frameTime_);
    }

    if (video_ != nullptr) video_->BeginScene();
    if (audio_ != nullptr) audio_->BeginFrame();
    RenderMLPs();
    if (console_ != nullptr) console_->Render();

    // fps_ counts frames over each second of scaled time and keeps the remainder: 61 frames over
    // 1.02 s give about 59.8, and the extra 0.02 s carries into the next second.
    fpsAccumulator_ += scaledRawTime_;
    ++fpsFrames_;
    if (fpsAccumulator_ >= 1.0f) {
        fps_ = static_cast<float>(fpsFrames_) / fpsAccumulator_;
        fpsFrames_ = 0;
        fpsAccumulator_ -= 1.0f;
    }
    if (video_ != nullptr) {
        DrawStatisticsOverlay(spriteRenderer_, font_, SpriteRenderer::AlphaShader(), engineFlags_, fps_, video_->Stats());
    }

    if (video_ != nullptr) {
        video_->EndScene();
        video_->Present();
    }
    if (audio_ != nullptr) audio_->EndFrame();
    ++frameCounter_;
    // The shared random sequence advances once per frame.
    EngineRand();
}

void zvEngine::CheckSwitch(MLP*& frameMLP, bool& restart) {
    // Without stacking, a switch is accepted as it is and the pass is not repeated.
    if ((engineFlags_ & kStacking) == 0 || current_ == frameMLP) return;
    if (current_ != nullptr && current_->progress >= 1.0f) CoverStack();
    frameMLP = current_;
    restart = true;
}

void zvEngine::CoverStack() {
    // Walked by index: a covered MLP may itself change the stack.
    for (size_t i = 0; i < mlpStack_.size(); ++i) {
        if (mlpStack_[i] != nullptr) mlpStack_[i]->OnCovered();
    }
    mlpStack_.clear();
}

void zvEngine::RenderMLPs() {
    if (current_ == nullptr) {
        if (video_ != nullptr) video_->Clear(7, ColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
        return;
    }
    if ((engineFlags_ & kStacking) == 0) {
        current_->Render();
        return;
    }
    if (current_->progress >= 1.0f) {
        CoverStack();
        current_->Render();
        return;
    }
    // The topmost fully faded-in MLP hides everything below it.
    size_t covering = 0;
    // The search runs from the top; if no stacked MLP is fully faded in, covering stays 0 and
    // nothing is removed.
    for (size_t i = mlpStack_.size(); i-- > 0;) {
        if (mlpStack_[i] != nullptr && mlpStack_[i]->progress >= 1.0f) {
            covering = i;
            break;
        }
    }
    // Removes the bottom covering-many entries, each after its OnCovered. With [A, B, C] and only
    // B fully faded in, A is covered and removed, then B, C and the current MLP draw in that
    // order. The emptiness checks still hold if OnCovered empties the stack.
    for (size_t i = 0; i < covering && !mlpStack_.empty(); ++i) {
        MLP* bottom = mlpStack_.front();
        if (bottom != nullptr) bottom->OnCovered();
        if (!mlpStack_.empty()) mlpStack_.erase(mlpStack_.begin());
    }
    for (size_t i = 0; i < mlpStack_.size(); ++i) {
        if (mlpStack_[i] != nullptr) mlpStack_[i]->Render();
    }
    current_->Render();
}

void zvEngine::InputStep(float frameTime) {
    // Print Screen is read before the console check, so a screenshot is taken whether the console
    // is open or not.
    if (input_ != nullptr) input_->Update(frameTime);
    auto pressed = [this](int code) { return input_ != nullptr && input_->WasPressed(code); };
    if (pressed(kKeyPrintScreen)) SaveScreenshot(video_);
    bool consoleOpen = console_ != nullptr && console_->IsOpen();
    if (!consoleOpen) {
        // In the frame where the grave key opens the console, the current MLP gets no input.
        if (console_ != nullptr && pressed(kKeyGrave)) {
            console_->OnActivate();
        } else if (current_ != nullptr) {
            current_->HandleInput();
        }
    } else if (pressed(kKeyGrave) || pressed(kKeyEscape)) {
        console_->Close();
    } else {
        console_->HandleKeys(frameTime);
    }
}

void zvEngine::SwitchMLP(MLP* mlp, bool activate) {
    assert(mlp != nullptr);
    // Unlike the other two switches, this one leaves the stack as it is; the old MLP only becomes
    // previous_.
    previous_ = current_;
    if (current_ != nullptr) current_->OnDeactivate();
    mlp->timeActive = 0.0f;
    if (activate) mlp->OnActivate();
    current_ = mlp;
}

void zvEngine::PushMLP(MLP* mlp, bool fadeIn) {
    assert(mlp != nullptr);
    // The old current MLP is pushed even when it is null, which is why the stack walks skip null
    // entries.
    mlpStack_.push_back(current_);
    previous_ = current_;
    if (current_ != nullptr) current_->OnDeactivate();
    // Without a fade the new MLP is fully faded in at once, so CheckSwitch or RenderMLPs covers
    // the stack beneath it.
    mlp->progress = fadeIn ? 0.0f : 1.0f;
    mlp->timeActive = 0.0f;
    mlp->OnActivate();
    current_ = mlp;
}

void zvEngine::FadeToMLP(MLP* mlp, bool activate) {
    assert(mlp != nullptr);
    mlpStack_.push_back(current_);
    mlp->progress = 0.0f;
    previous_ = current_;
    if (current_ != nullptr) current_->OnDeactivate();
    mlp->timeActive = 0.0f;
    if (activate) mlp->OnActivate();
    current_ = mlp;
}

// Recording stand-ins for the devices and main-loop processes the engine frame drives, shared by
// the engine and application tests. Every call is appended to one call log as "Who.What".
#pragma once

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "core/Log.h"
#include "engine/MLP.h"
#include "input/Input.h"
#include "render/Video.h"

namespace zvtest {

using CallLog = std::vector<std::string>;

// Removes and deletes the "Console.RTF" sinks that engine start-up leaves in the log for good.
inline void RemoveRtfSinks() {
    // Works on a copy of the sink list, so removing a sink from the log does not disturb this
    // loop.
    std::vector<Console*> sinks = EngineLog()->Sinks();
    for (Console* sink : sinks) {
        // Sinks are matched by name alone, so every sink with this name is removed and deleted,
        // however many start-ups added one.
        if (sink->Name() == "zvEngine RTF console") {
            EngineLog()->RemoveSink(sink);
            delete sink;
        }
    }
}

// Logs each device call and its own deletion. The device reports itself created only after Init,
// and only when createsDevice was true, so a test can have Init leave the device not created.
class RecordingVideo : public Video {
public:
    explicit RecordingVideo(CallLog* log, bool createsDevice = true) : log_(log), createsDevice_(createsDevice) {}
    ~RecordingVideo() override { log_->push_back("Video.Delete"); }

    // Reads size[0] and size[1], so size must hold two ints; a window and {800, 600} log
    // "Video.Init window 800x600".
    void Init(Window* window, const int size[2]) override {
        log_->push_back("Video.Init " + std::string(window ? "window " : "null ") + std::to_string(size[0]) + "x" +
                        std::to_string(size[1]));
        created_ = createsDevice_;
    }
    void BeginScene() override { log_->push_back("Video.BeginScene"); }
    void Clear(uint8_t flags, const ColorRGBA& c, float depth, uint32_t stencil) override {
        char text[128];
        // %g drops trailing zeros, so flags 7, white, depth 1 and stencil 0 log "Video.Clear 7 1 1
        // 1 1 1 0"; a longer text would be cut at 127 characters.
        std::snprintf(text, sizeof text, "Video.Clear %d %g %g %g %g %g %u", flags, c.r, c.g, c.b, c.a, depth,
                      stencil);
        log_->push_back(text);
    }
    void EndScene() override { log_->push_back("Video.EndScene"); }
    void Present() override {
        // The entry is logged before the hook runs, so anything the hook logs comes after
        // "Video.Present".
        log_->push_back("Video.Present");
        if (onPresent) onPresent();
    }
    bool IsDeviceCreated() const override { return created_; }

    std::function<void()> onPresent;

private:
    CallLog* log_;
    bool createsDevice_;
    bool created_ = false;
};

// A device whose capture is a known picture: every pixel different, all four bytes used.
class CapturingVideo : public RecordingVideo {
public:
    // Back buffer and viewport start at the same size; SetViewportSize later changes only the area
    // that CaptureScreen fills.
    CapturingVideo(CallLog* log, int width, int height) : RecordingVideo(log) {
        backBufferSize_[0] = width;
        backBufferSize_[1] = height;
        viewportWidth_ = width;
        viewportHeight_ = height;
    }
    void SetViewportSize(int width, int height) {
        viewportWidth_ = width;
        viewportHeight_ = height;
    }
    bool CaptureScreen(std::vector<uint32_t>& pixels) override {
        // Every attempt is counted, failed ones included.
        ++captures;
        if (fails) return false;
        // The cast to size_t comes before the multiply, so the pixel count is not computed in int.
        pixels.resize(static_cast<size_t>(viewportWidth_) * viewportHeight_);
        for (int y = 0; y < viewportHeight_; ++y) {
            for (int x = 0; x < viewportWidth_; ++x) pixels[static_cast<size_t>(y) * viewportWidth_ + x] = Pixel(x, y);
        }
        // Keeps a copy of the successful capture; a failed capture leaves the previous copy in
        // place.
        last = pixels;
        return true;
    }
    // Bit 31 is always set, y starts at bit 12 and x fills the low bits, so Pixel(3, 2) is
    // 0x80002003; pixels stay distinct while x is below 4096.
    static uint32_t Pixel(int x, int y) { return 0x80000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

    bool fails = false;
    int captures = 0;
    std::vector<uint32_t> last;
};

// Update ignores frameTime, so the entries show only the order of calls.
class RecordingAudio : public Audio {
public:
    explicit RecordingAudio(CallLog* log) : log_(log) {}
    ~RecordingAudio() override { log_->push_back("Audio.Delete"); }

    void Init(uint32_t unused, Window* window) override {
        log_->push_back(std::string("Audio.Init ") + (window ? "window" : "null"));
    }
    void BeginFrame() override { log_->push_back("Audio.BeginFrame"); }
    void Update(float frameTime) override { log_->push_back("Audio.Update"); }
    void EndFrame() override { log_->push_back("Audio.EndFrame"); }

private:
    CallLog* log_;
};

// Keys queued with Press count as pressed during the next Update's frame only.
class RecordingInput : public Input {
public:
    // Unlike the video and audio fakes, this one logs no deletion.
    explicit RecordingInput(CallLog* log) : log_(log) {}

    void Init(Window* window, bool exclusiveMouse) override {
        log_->push_back(std::string("Input.Init ") + (window ? "window " : "null ") +
                        (exclusiveMouse ? "exclusive" : "shared"));
    }
    void Update(float frameTime) override {
        char text[64];
        std::snprintf(text, sizeof text, "Input.Update %g", frameTime);
        log_->push_back(text);
        // A key pressed between two Updates is seen for exactly one frame: the next Update with no
        // new Press leaves pressed_ empty.
        pressed_ = queued_;
        queued_.clear();
    }
    bool WasPressed(KeyCode code) override { return pressed_.count(code) != 0; }
    // Characters pile up here; Update never clears them.
    void OnCharacter(uint32_t character) override { characters.push_back(character); }

    // Pressing a key twice before an Update counts once, because queued_ is a set.
    void Press(KeyCode code) { queued_.insert(code); }
    std::vector<uint32_t> characters;

private:
    CallLog* log_;
    std::set<KeyCode> queued_;
    std::set<KeyCode> pressed_;
};

// A main-loop process that records its operations; progressStep is added to the progress by
// each Update, as a screen fades itself in.
class RecordingMLP : public MLP {
public:
    RecordingMLP(const char* mlpName, CallLog* log, float initialProgress = 0.0f) : log_(log) {
        name = mlpName;
        progress = initialProgress;
    }

    void HandleInput() override {
        // The entry is logged before the hook, so whatever the hook makes the engine log follows
        // "X.HandleInput".
        Record("HandleInput");
        if (onHandleInput) onHandleInput();
    }
    void Update() override {
        Record("Update");
        // With progressStep 0.5 from 0, progress reaches 1 after two Updates and stays there. The
        // hook runs after the step and sees the new value.
        progress += progressStep;
        if (progress > 1.0f) progress = 1.0f;
        if (onUpdate) onUpdate();
    }
    void Render() override { Record("Render"); }
    void OnActivate() override { Record("OnActivate"); }
    void OnDeactivate() override { Record("OnDeactivate"); }
    void OnCovered() override { Record("OnCovered"); }

    float progressStep = 0.0f;
    std::function<void()> onHandleInput;
    std::function<void()> onUpdate;

private:
    // Uses the current name, giving entries such as "Client.Render".
    void Record(const char* what) { log_->push_back(std::string(name.CStr()) + "." + what); }
    CallLog* log_;
};

// The calls of the log that start with one of the prefixes, in order.
inline CallLog Only(const CallLog& log, std::initializer_list<const char*> prefixes) {
    CallLog out;
    for (const std::string& entry : log) {
        for (const char* prefix : prefixes) {
            // rfind from position 0 is a prefix test; the break keeps an entry that matches
            // several prefixes from being added twice. An empty prefix list gives an empty result.
            if (entry.rfind(prefix, 0) == 0) {
                out.push_back(entry);
                break;
            }
        }
    }
    return out;
}

}  // namespace zvtest

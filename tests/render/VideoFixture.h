// The video device over the recording GPU device, for tests that check what reaches the device:
// a stand-in application window, a shader whose fragments are counted, and helpers to read the
// call record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Window.h"
#include "platform/gpu/RecordingDevice.h"
#include "render/D3D9Video.h"
#include "render/Shader.h"

namespace zvtest {

// The window as the video device reads it: a handle (unused by the recording device), the
// fullscreen flag and the client area's position on the screen.
class FakeWindow : public Window {
public:
    explicit FakeWindow(bool fullscreen = false, int32_t left = 0, int32_t top = 0) {
        fullscreen_ = fullscreen ? 1 : 0;
        clientLeft_ = left;
        clientTop_ = top;
    }
    void Show() override {}
    void PumpMessages() override {}
    void MoveClient(int32_t left, int32_t top) {
        clientLeft_ = left;
        clientTop_ = top;
    }
};

// A shader with a fixed number of fragments that logs what the draw calls ask of it.
class CountingShader : public Shader {
public:
    explicit CountingShader(int32_t fragments, std::vector<std::string>* log = nullptr)
        : fragments_(fragments), log_(log) {}
    bool SelectStyle(const SharedName&) override { return false; }
    void SelectDetail(int32_t) override {}
    uint32_t GetPassMask() const override { return fragments_ > 0 ? 1u : 0u; }
    void ValidateForLayer(uint32_t layer) override { Note("Validate " + std::to_string(layer)); }
    int32_t GetFragmentCount(uint32_t) override { return fragments_; }
    bool ApplyFragment(uint32_t layer, int32_t index) override {
        Note("Apply " + std::to_string(layer) + " " + std::to_string(index));
        return true;
    }

private:
    void Note(const std::string& line) {
        if (log_ != nullptr) log_->push_back(line);
    }
    int32_t fragments_;
    std::vector<std::string>* log_;
};

class RecordingVideoTest : public ::testing::Test {
protected:
    RecordingVideoTest() {
        auto recording = std::make_unique<plat::gpu::RecordingDevice>();
        device = recording.get();
        video = std::make_unique<D3D9Video>(std::move(recording));
    }

    // Brings the device up (or resets it) at the size, then forgets the calls made so far.
    void InitVideo(int width = 800, int height = 600) {
        const int size[2] = {width, height};
        video->Init(&window, size);
        device->ClearCalls();
    }

    // The text of every recorded call of one kind.
    std::vector<std::string> Texts(plat::gpu::Call call) const {
        std::vector<std::string> out;
        for (const plat::gpu::RecordedCall& c : device->CallsOf(call)) out.push_back(c.Text());
        return out;
    }

    // Whether the device object was destroyed since the record was last cleared.
    bool Released(const void* object) const {
        for (const plat::gpu::RecordedCall& c : device->CallsOf(plat::gpu::Call::ReleaseResource)) {
            if (c.object == object) return true;
        }
        return false;
    }

    FakeWindow window;
    plat::gpu::RecordingDevice* device;
    std::unique_ptr<D3D9Video> video;
};

}  // namespace zvtest

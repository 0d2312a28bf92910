// Stands in for the video device until the renderer exists: draws nothing and says so once.
#include "core/Log.h"
#include "render/Video.h"

namespace {

class NullVideo : public Video {
public:
    void Init(Window* window, const int size[2]) override {
        if (reported_) return;
        reported_ = true;
        ConsoleHub::Error(EngineLog(), "NullVideo: Video device not available, nothing is drawn");
    }
    void BeginScene() override {}
    void Clear(uint8_t flags, const ColorRGBA& color, float depth, uint32_t stencil) override {}
    void EndScene() override {}
    void Present() override {}
    // Reports a device so that the main loop runs without one.
    bool IsDeviceCreated() const override { return true; }

private:
    bool reported_ = false;
};

}  // namespace

Video* CreateVideo() { return new NullVideo; }

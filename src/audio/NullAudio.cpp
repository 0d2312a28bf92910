// Stands in for the audio device until audio exists: silent, and says so once.
#include "audio/Audio.h"
#include "core/Log.h"

namespace {

class NullAudio : public Audio {
public:
    void Init(uint32_t unused, Window* window) override {
        if (reported_) return;
        reported_ = true;
        ConsoleHub::Error(EngineLog(), "NullAudio: Audio device not available, the game is silent");
    }
    void BeginFrame() override {}
    void Update(float frameTime) override {}
    void EndFrame() override {}

private:
    bool reported_ = false;
};

}  // namespace

Audio* CreateAudioDevice() { return new NullAudio; }

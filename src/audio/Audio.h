// The engine's abstract audio device: made at start-up, initialised on the application window,
// and given the frame's hooks by the engine frame: the hook before rendering, Update with the
// frame time, and the hook after presenting.
#pragma once

#include <cstdint>

class Window;

class Audio {
public:
    virtual ~Audio() = default;

    // The first argument is not used.
    virtual void Init(uint32_t unused, Window* window) = 0;
    virtual void BeginFrame() = 0;
    virtual void Update(float frameTime) = 0;
    virtual void EndFrame() = 0;
};

// The audio device of this build.
Audio* CreateAudioDevice();

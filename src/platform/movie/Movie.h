// The movie stand-in, in place of DirectShow's filter graph: a graph builder that renders a file,
// its media control (run, stop), media event (wait for completion) and video window (owner, style,
// position). Pictures are shown in the owner window by the GPU stand-in, scaled to fit with their
// aspect kept; the sound plays on its own SDL audio stream. Everything happens on the calling
// thread: waiting for completion is where the pictures are shown as their times come.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/WindowHandle.h"

namespace plat::movie {

// Results with DirectShow's numbers.
enum class MovieResult : uint32_t {
    Ok = 0,
    Abort = 0x80004004u,       // a wait ended without the event
    Fail = 0x80004005u,
    CannotRender = 0x80040218u,
    NotReady = 0x80040209u,    // nothing rendered yet
};

constexpr int32_t kEventComplete = 1;
constexpr uint32_t kWsChild = 0x40000000u;
constexpr uint32_t kWsClipSiblings = 0x04000000u;
constexpr uint32_t kWsClipChildren = 0x02000000u;

class MediaControl {
public:
    virtual ~MediaControl() = default;
    virtual MovieResult Run() = 0;
    virtual MovieResult Stop() = 0;
};

class MediaEvent {
public:
    virtual ~MediaEvent() = default;
    // Plays on until the movie ends (event code kEventComplete, Ok) or the time is up (Abort).
    virtual MovieResult WaitForCompletion(int32_t milliseconds, int32_t* eventCode) = 0;
};

class VideoWindow {
public:
    virtual ~VideoWindow() = default;
    virtual MovieResult SetOwner(WindowHandle* owner) = 0;
    virtual MovieResult SetWindowStyle(uint32_t style) = 0;
    virtual MovieResult SetWindowPosition(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
};

class GraphBuilder {
public:
    virtual ~GraphBuilder() = default;
    // The file name is an engine path (any case, backslashes).
    virtual MovieResult RenderFile(const char* fileName) = 0;
    // Null until a file is rendered. The graph owns them.
    virtual MediaControl* QueryMediaControl() = 0;
    virtual MediaEvent* QueryMediaEvent() = 0;
    virtual VideoWindow* QueryVideoWindow() = 0;
};

std::unique_ptr<GraphBuilder> CreateFilterGraph();

}  // namespace plat::movie

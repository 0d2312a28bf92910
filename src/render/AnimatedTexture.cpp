/*
 * Plays a list of frame textures by time. Advance turns an accumulated clock into a frame index
 * and a finished flag, and every size and format query reads the frame that index names, falling
 * back to 0 or kPixelUnknown when there is none. The file-based variant loads its frames through
 * the video and keeps them in a shared set that deletes them. Its clones copy only the frame list,
 * rate, duration and anchor, so each clone runs its own clock from frame 0.
 */
#include "render/AnimatedTexture.h"

#include <cmath>

#include "core/Stream.h"
#include "render/Video.h"

// A rate that is not positive gives a duration of 0 rather than a division by zero.
AnimatedTexture::AnimatedTexture(std::vector<Texture*> frames, float framesPerSecond)
    : Texture(kTexture2D),
      frames_(std::move(frames)),
      framesPerSecond_(framesPerSecond),
      duration_(framesPerSecond > 0.0f ? static_cast<float>(frames_.size()) / framesPerSecond : 0.0f) {}

const Texture* AnimatedTexture::Frame() const {
    return currentFrame_ < frames_.size() ? frames_[currentFrame_] : nullptr;
}

Texture* AnimatedTexture::Current() {
    return currentFrame_ < frames_.size() ? frames_[currentFrame_] : nullptr;
}

float AnimatedTexture::GetWidth() const {
    const Texture* frame = Frame();
    return frame != nullptr ? frame->GetWidth() : 0.0f;
}

float AnimatedTexture::GetHeight() const {
    const Texture* frame = Frame();
    return frame != nullptr ? frame->GetHeight() : 0.0f;
}

float AnimatedTexture::GetImageWidth() const {
    const Texture* frame = Frame();
    return frame != nullptr ? frame->GetImageWidth() : 0.0f;
}

float AnimatedTexture::GetImageHeight() const {
    const Texture* frame = Frame();
    return frame != nullptr ? frame->GetImageHeight() : 0.0f;
}

uint32_t AnimatedTexture::GetFormat() const {
    const Texture* frame = Frame();
    return frame != nullptr ? frame->GetFormat() : kPixelUnknown;
}

void AnimatedTexture::Advance(float dt) {
    time_ += dt;
    // Truncated toward zero; computed wide so that a long-running clock cannot overflow.
    double frame = std::trunc(static_cast<double>(time_) * framesPerSecond_);
    double count = static_cast<double>(frames_.size());
    // For example at 10 frames per second with 4 frames: at 0.4 s the frame is 4, equal to the
    // count, so the last frame shows but the animation is not finished. At 0.5 s the frame is 5
    // and finished is set. With no frames the index stays 0.
    if (frame >= count) {
        if (frame > count) finished_ = 1;
        currentFrame_ = frames_.empty() ? 0 : static_cast<uint32_t>(frames_.size() - 1);
        return;
    }
    // A negative clock gives frame 0.
    currentFrame_ = frame > 0.0 ? static_cast<uint32_t>(frame) : 0;
}

FileAnimatedTexture::FrameSet::~FrameSet() {
    for (Texture* texture : textures) delete texture;
}

// The base starts with no frames at its default 30 per second, so the frames and the duration are
// set only after loading.
FileAnimatedTexture::FileAnimatedTexture(Video* video, const SharedName& pattern)
    : AnimatedTexture({}), shared_(std::make_shared<FrameSet>()) {
    std::vector<SharedName> names;
    ListFilesWithPath(names, pattern, true, true);
    for (const SharedName& name : names) shared_->textures.push_back(video->GetTexture(name));
    // Only the pointers are copied; the textures belong to the shared set and are deleted by
    // ~FrameSet.
    frames_ = shared_->textures;
    duration_ = static_cast<float>(frames_.size()) / framesPerSecond_;
}

// Time, frame index and finished flag are not copied, so the clone starts at frame 0. Sharing
// shared_ keeps the frames alive while any clone plays them.
FileAnimatedTexture::FileAnimatedTexture(const FileAnimatedTexture& other)
    : AnimatedTexture(other.frames_, other.framesPerSecond_), shared_(other.shared_) {
    duration_ = other.duration_;
    anchorX = other.anchorX;
    anchorY = other.anchorY;
}

Texture* FileAnimatedTexture::Clone() {
    return new FileAnimatedTexture(*this);
}

// Animated textures: a list of frame textures played at a frame rate. AnimatedTexture forwards its
// sizes and format to the current frame and binds as that frame; FileAnimatedTexture takes its
// frames from every texture file that matches a wildcard (an explosion's frame folder), and its
// clones share those frames while each plays them on its own clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedName.h"
#include "render/Texture.h"

class Video;

class AnimatedTexture : public Texture {
public:
    // frames are not owned; the animation starts at frame 0.
    explicit AnimatedTexture(std::vector<Texture*> frames, float framesPerSecond = 30.0f);

    // The current frame; null when there are no frames (then nothing is bound).
    Texture* Current() override;
    float GetWidth() const override;
    float GetHeight() const override;
    float GetImageWidth() const override;
    float GetImageHeight() const override;
    uint32_t GetFormat() const override;

    // Moves the clock on by dt seconds: the frame is time × rate truncated; past the last frame
    // the last one stays, and the animation is finished once the frame lies beyond the count.
    void Advance(float dt);

    size_t FrameCount() const { return frames_.size(); }
    uint32_t CurrentFrame() const { return currentFrame_; }
    float Time() const { return time_; }
    float FramesPerSecond() const { return framesPerSecond_; }
    float Duration() const { return duration_; }
    bool Finished() const { return finished_ != 0; }
    // Ends the animation early: whoever plays it drops it at its next step.
    void SetFinished() { finished_ = 1; }

    // Where a sprite of this animation is anchored, in fractions of its size (0 = centred).
    float anchorX = 0.0f;
    float anchorY = 0.0f;

protected:
    const Texture* Frame() const;

    std::vector<Texture*> frames_;
    uint32_t currentFrame_ = 0;
    float time_ = 0.0f;
    float framesPerSecond_;
    float duration_ = 0.0f;
    uint8_t finished_ = 0;
};

class FileAnimatedTexture : public AnimatedTexture {
public:
    // The textures of the files matching the pattern ("Textures\FX\Explosion1\*.ZVT"), in
    // ascending byte order of their names, at 30 frames per second.
    FileAnimatedTexture(Video* video, const SharedName& pattern);
    // The frames go with the last animation that plays them.
    ~FileAnimatedTexture() override = default;

    // A new animation over the same frames, rate, duration and anchor, from frame 0.
    Texture* Clone() override;

private:
    // The frame textures, deleted when the last animation sharing them is gone.
    struct FrameSet {
        std::vector<Texture*> textures;
        ~FrameSet();
    };

    explicit FileAnimatedTexture(const FileAnimatedTexture& other);

    std::shared_ptr<FrameSet> shared_;
};

// Texture loaders: the texture factory picks one by file extension for Video::GetTexture.
// DefaultTextureLoader makes the 64 × 64 black-and-white checkerboard that stands in for every
// texture that cannot be loaded.
#pragma once

#include "core/ResourceFactory.h"
#include "core/SharedName.h"

class Texture;
class Video;

class TextureLoader : public ResourceLoader {
public:
    // The texture of the file, or null when it cannot be loaded.
    virtual Texture* Load(const SharedName& fileName, Video* video) = 0;
};

class DefaultTextureLoader : public TextureLoader {
public:
    static constexpr int kSize = 64;

    DefaultTextureLoader();
    // The checkerboard; the name is not used.
    Texture* Load(const SharedName& fileName, Video* video) override;
};

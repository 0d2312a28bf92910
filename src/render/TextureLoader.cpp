#include "render/TextureLoader.h"

#include <vector>

#include "render/Texture.h"
#include "render/Video.h"

DefaultTextureLoader::DefaultTextureLoader() {
    extensions.Resize(1);
    extensions[0] = SharedName("");
}

Texture* DefaultTextureLoader::Load(const SharedName& fileName, Video* video) {
    TextureDesc desc{kPixelR8G8B8, kTexture2D, kSize, kSize, kSize, kSize, 1, 0, 0, 0};
    Texture* texture = video->CreateTexture(desc);
    // With no texture from the device there is no checkerboard, and GetTexture then returns null
    // and caches nothing.
    if (texture == nullptr) return nullptr;
    // Texel (x, y) is black when x + y is even and white when it is odd.
    std::vector<uint8_t> texels(static_cast<size_t>(kSize) * kSize * 3);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            uint8_t value = ((x + y) & 1) != 0 ? 0xFF : 0x00;
            // Rows are packed tightly at kSize * 3 bytes each, the pitch handed to Upload.
            uint8_t* texel = &texels[(static_cast<size_t>(y) * kSize + x) * 3];
            texel[0] = texel[1] = texel[2] = value;
        }
    }
    texture->Upload(plat::gpu::Rect{0, 0, kSize, kSize}, 0, TextureSource{texels.data(), kSize * 3},
                    kPixelR8G8B8);
    return texture;
}

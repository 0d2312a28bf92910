// The OpenGL video device of the engine's pixel tests: one 800 × 600 window and one device for the
// whole test program, never deleted, so the sprite renderer's process-wide shaders made on it stay
// valid for every later test. Null when no display can be opened.
#pragma once

#include "PixelTestWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "render/D3D9Video.h"

namespace zvtest {

inline constexpr int kEnginePixelWidth = 800;
inline constexpr int kEnginePixelHeight = 600;

inline D3D9Video* EnginePixelVideo() {
    static D3D9Video* video = [] () -> D3D9Video* {
        PixelTestWindow* window =
            PixelTestWindow::Get({"zvEnginePixelTest", "engine pixel test", 20, 20, kEnginePixelWidth, kEnginePixelHeight});
        if (window == nullptr) return nullptr;
        auto* made = new D3D9Video(plat::gpu::CreateGlDevice());
        if (!InitPixelVideo(*made, window, kEnginePixelWidth, kEnginePixelHeight)) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return video;
}

}  // namespace zvtest

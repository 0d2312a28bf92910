// The OpenGL device on the windows of the window stand-in.
#include "platform/gpu/GlDevice.h"
#include "platform/window/SdlWindowAccess.h"

namespace plat::gpu {

std::unique_ptr<Device> CreateGlDevice() {
    return std::make_unique<GlDevice>([](WindowHandle* window) { return SdlWindowOf(window); });
}

}  // namespace plat::gpu

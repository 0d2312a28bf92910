// An application window of the platform layer, opaque to engine code.
#pragma once

namespace plat {
struct WindowHandle;
}  // namespace plat

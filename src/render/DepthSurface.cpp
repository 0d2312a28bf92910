/*
 * Makes and drops the device depth-stencil surface of a DepthSurface owned by a D3D9Video. Create
 * takes the active device from the owner and builds the surface from the stored size, format and
 * discard flag. It logs either success or the values of the failed attempt.
 */
#include "render/DepthSurface.h"

#include "core/Log.h"
#include "render/D3D9Video.h"

namespace gpu = plat::gpu;

DepthSurface::DepthSurface(D3D9Video* owner, int32_t width, int32_t height, plat::gpu::Format format,
                           bool discard)
    : width_(width), height_(height), format_(format), discard_(discard ? 1 : 0), owner_(owner) {}

DepthSurface::~DepthSurface() {
    if (owner_ != nullptr) owner_->RemoveDepthSurface(this);
}

void DepthSurface::Create() {
    gpu::Device* device = owner_ != nullptr ? owner_->ActiveDevice() : nullptr;
    // Dropped first, so a failed attempt leaves no surface from before.
    surface_.reset();
    // Without a device, or with a width or height of zero or less, no call is made and the failure
    // path logs.
    if (device != nullptr && width_ > 0 && height_ > 0) {
        surface_ =
            device->CreateDepthStencilSurface(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                                              format_, gpu::kMultisampleNone, 0, discard_ != 0);
    }
    if (surface_) {
        ConsoleHub::Info(EngineLog(), "D3D9Video: DepthStencil surface created");
        return;
    }
    ConsoleHub::Error(EngineLog(), "D3D9Video: Failed creating DepthStencil surface");
    ConsoleHub::Error(EngineLog(), "D3D9Video: Size = %d, %d", width_, height_);
    ConsoleHub::Error(EngineLog(), "D3D9Video: Format = %d", static_cast<int>(format_));
    ConsoleHub::Error(EngineLog(), "D3D9Video: AutoDiscard = %d", discard_);
}

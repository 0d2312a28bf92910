// Depth-stencil surfaces made by the video device for render targets. The surface lives in video
// memory: it is released before a device reset and made again afterwards with the same size,
// format and discard flag.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuDevice.h"

class D3D9Video;

class DepthSurface {
public:
    DepthSurface(D3D9Video* owner, int32_t width, int32_t height, plat::gpu::Format format, bool discard);
    // Leaves the device's list and releases the device surface.
    ~DepthSurface();
    DepthSurface(const DepthSurface&) = delete;
    DepthSurface& operator=(const DepthSurface&) = delete;

    // The device surface; null when creation failed.
    plat::gpu::Surface* Surface() const { return surface_.get(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    plat::gpu::Format DeviceFormat() const { return format_; }
    bool Discard() const { return discard_ != 0; }

private:
    friend class D3D9Video;
    // Makes the device surface from the stored values, logging the outcome.
    void Create();
    void Release() { surface_.reset(); }

    std::unique_ptr<plat::gpu::Surface> surface_;
    int32_t width_;
    int32_t height_;
    plat::gpu::Format format_;
    uint8_t discard_;
    D3D9Video* owner_;
};

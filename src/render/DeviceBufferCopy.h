// Copying the contents of one device buffer into another, for the vertex and index buffers that
// move their data into a new device buffer when their usage changes.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/gpu/GpuDevice.h"

// Copies the leading `bytes` bytes of one device buffer into another of the same kind
// (plat::gpu::VertexBuffer or IndexBuffer, both at least that long). Nothing is copied when
// either buffer is null or cannot be locked.
template <typename DeviceBuffer>
void CopyDeviceBufferBytes(DeviceBuffer* from, DeviceBuffer* to, size_t bytes) {
    if (from == nullptr || to == nullptr) return;
    void* source = nullptr;
    if (!plat::gpu::Succeeded(from->Lock(0, 0, &source, 0))) return;
    void* target = nullptr;
    if (plat::gpu::Succeeded(to->Lock(0, 0, &target, 0))) {
        std::memcpy(target, source, bytes);
        to->Unlock();
    }
    from->Unlock();
}

// Vertex buffers made by the video device: a device buffer of count vertices of one size, locked
// by vertex ranges with the engine's access bits, and a base vertex added to every draw from it.
// Dynamic buffers live in video memory: a device reset empties them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuDevice.h"
#include "render/VideoTypes.h"

class D3D9Video;

// The device lock flags for the engine's access bits.
uint32_t DeviceLockFlags(uint32_t access);

class VertexBuffer {
public:
    VertexBuffer(D3D9Video* owner, uint32_t vertexSize, uint32_t count, uint32_t usage, plat::gpu::Pool pool);
    // Leaves the device's list and releases the device buffer.
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Locks the vertices of the range; null when the buffer has no storage or the range does not fit.
    void* Lock(Range range, uint32_t access);
    // Address of vertex i of the current lock; null when not locked.
    void* ElementAddress(uint32_t i) const;
    void Unlock();
    void SetBase(uint32_t base) { base_ = base; }

    uint32_t Count() const { return count_; }
    uint32_t VertexSize() const { return vertexSize_; }
    uint32_t Base() const { return base_; }
    uint32_t Usage() const { return usage_; }
    plat::gpu::Pool Pool() const { return pool_; }
    plat::gpu::VertexBuffer* DeviceBuffer() const { return buffer_.get(); }

private:
    friend class D3D9Video;
    void CreateDeviceBuffer();
    // Device lost and reset: the storage goes, then comes back empty with base 0.
    void ReleaseDeviceBuffer();
    void RecreateDeviceBuffer();
    // A new device buffer with the current usage (software processing added by the caller),
    // holding a copy of every byte of the old one.
    void RecreateWithContents();

    uint32_t count_;
    uint32_t vertexSize_;
    uint8_t* lock_ = nullptr;
    std::unique_ptr<plat::gpu::VertexBuffer> buffer_;
    uint32_t base_ = 0;
    D3D9Video* owner_;
    uint32_t usage_;
    plat::gpu::Pool pool_;
};

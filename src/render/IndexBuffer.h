// Index buffers made by the video device. Up to 65536 vertices the device stores 16-bit indices,
// beyond that 32-bit ones; callers always write 32-bit indices through ElementAddress, and the
// 16-bit kind turns them into 16-bit values through a scratch slot.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuDevice.h"
#include "render/VideoTypes.h"

class D3D9Video;

class IndexBuffer {
public:
    // Vertex counts above this need 32-bit indices.
    static constexpr uint32_t kShortIndexVertexLimit = 0x10000;

    IndexBuffer(D3D9Video* owner, uint32_t count, bool shortIndices, uint32_t usage, plat::gpu::Pool pool);
    // Leaves the device's list and releases the device buffer.
    ~IndexBuffer();
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;

    // Locks the indices of the range; null when the buffer has no storage or the range does not fit.
    void* Lock(Range range, uint32_t access);
    // Address of a 32-bit slot for index i of the current lock; null when not locked. For 16-bit
    // storage the slot is a scratch written back at the next call or at Unlock.
    uint32_t* ElementAddress(uint32_t i);
    void Unlock();
    void SetBase(uint32_t base) { base_ = base; }
    bool IsShortIndices() const { return shortIndices_; }

    // Device lost and reset: the storage goes, then comes back empty with base 0.
    void ReleaseDeviceBuffer();
    void RecreateDeviceBuffer();
    // A new device buffer with the current usage (software processing added by the caller),
    // holding a copy of every byte of the old one.
    void RecreateWithContents();

    uint32_t Count() const { return count_; }
    uint32_t Base() const { return base_; }
    uint32_t Usage() const { return usage_; }
    plat::gpu::Pool Pool() const { return pool_; }
    plat::gpu::IndexBuffer* DeviceBuffer() const { return buffer_.get(); }

private:
    friend class D3D9Video;
    uint32_t IndexSize() const { return shortIndices_ ? 2u : 4u; }
    void CreateDeviceBuffer();
    void WriteBackScratch();

    uint32_t count_;
    std::unique_ptr<plat::gpu::IndexBuffer> buffer_;
    uint32_t base_ = 0;
    D3D9Video* owner_;
    uint32_t usage_;
    plat::gpu::Pool pool_;
    uint8_t* lock_ = nullptr;
    bool shortIndices_;
    uint32_t scratch_ = 0;
    int64_t scratchElement_ = -1;
    uint32_t lockAccess_ = 0;
};

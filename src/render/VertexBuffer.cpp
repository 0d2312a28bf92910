/*
 * Wraps one device vertex buffer of vertexSize × count bytes for D3D9Video, which makes it, drops
 * and remakes its storage around device resets, and is told when it is destroyed. Locks take
 * vertex ranges and engine access bits, which become device byte offsets and lock flags. The
 * pointer of the current lock is kept so single vertices can be addressed until Unlock.
 */
#include "render/VertexBuffer.h"

#include "render/D3D9Video.h"
#include "render/DeviceBufferCopy.h"

namespace gpu = plat::gpu;

uint32_t DeviceLockFlags(uint32_t access) {
    uint32_t flags = 0;
    // Discard wins over no-overwrite when both bits are set.
    if (access & kLockAccessDiscard) {
        flags |= gpu::kLockDiscard;
    } else if (access & kLockAccessNoOverwrite) {
        flags |= gpu::kLockNoOverwrite;
    }
    if (!(access & kLockAccessRead)) flags |= gpu::kLockNoSysLock;
    return flags;
}

VertexBuffer::VertexBuffer(D3D9Video* owner, uint32_t vertexSize, uint32_t count, uint32_t usage,
                           plat::gpu::Pool pool)
    : count_(count), vertexSize_(vertexSize), owner_(owner), usage_(usage), pool_(pool) {
    CreateDeviceBuffer();
}

VertexBuffer::~VertexBuffer() {
    if (owner_ != nullptr) owner_->RemoveVertexBuffer(this);
}

void VertexBuffer::CreateDeviceBuffer() {
    gpu::Device* device = owner_ != nullptr ? owner_->ActiveDevice() : nullptr;
    // Without an owner or an active device the buffer has no storage, and Lock returns null.
    buffer_ = device != nullptr ? device->CreateVertexBuffer(vertexSize_ * count_, usage_, pool_) : nullptr;
}

void* VertexBuffer::Lock(Range range, uint32_t access) {
    if (!buffer_) return nullptr;
    void* data = nullptr;
    // Vertex range to bytes: with vertex size 32, range {10, 4} locks 128 bytes starting at byte
    // 320.
    if (!gpu::Succeeded(buffer_->Lock(range.first * vertexSize_, range.count * vertexSize_, &data,
                                      DeviceLockFlags(access)))) {
        return nullptr;
    }
    lock_ = static_cast<uint8_t*>(data);
    return data;
}

void* VertexBuffer::ElementAddress(uint32_t i) const {
    // i counts from the first vertex of the locked range, not from the start of the buffer.
    return lock_ != nullptr ? lock_ + static_cast<size_t>(i) * vertexSize_ : nullptr;
}

void VertexBuffer::Unlock() {
    if (buffer_ && lock_ != nullptr) buffer_->Unlock();
    lock_ = nullptr;
}

void VertexBuffer::ReleaseDeviceBuffer() {
    lock_ = nullptr;
    buffer_.reset();
}

void VertexBuffer::RecreateDeviceBuffer() {
    base_ = 0;
    CreateDeviceBuffer();
}

void VertexBuffer::RecreateWithContents() {
    std::unique_ptr<plat::gpu::VertexBuffer> old = std::move(buffer_);
    CreateDeviceBuffer();
    // The old buffer stays alive until the copy is done and is released when old goes out of
    // scope.
    CopyDeviceBufferBytes(old.get(), buffer_.get(), static_cast<size_t>(vertexSize_) * count_);
}

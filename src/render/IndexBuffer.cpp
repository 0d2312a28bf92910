/*
 * Wraps one device index buffer for the D3D9 video device, which creates it and keeps it in a list
 * that the destructor leaves. Lock maps a range and records the mapped bytes. ElementAddress then
 * hands out 32-bit slots: for 32-bit storage they point straight into the mapping, and for 16-bit
 * storage they point at one scratch word. WriteBackScratch narrows that word into place before the
 * next slot is handed out and at Unlock. A device reset calls ReleaseDeviceBuffer and later
 * RecreateDeviceBuffer.
 */
#include "render/IndexBuffer.h"

#include <cstring>

#include "render/D3D9Video.h"
#include "render/DeviceBufferCopy.h"
#include "render/VertexBuffer.h"

namespace gpu = plat::gpu;

IndexBuffer::IndexBuffer(D3D9Video* owner, uint32_t count, bool shortIndices, uint32_t usage,
                         plat::gpu::Pool pool)
    : count_(count), owner_(owner), usage_(usage), pool_(pool), shortIndices_(shortIndices) {
    CreateDeviceBuffer();
}

IndexBuffer::~IndexBuffer() {
    if (owner_ != nullptr) owner_->RemoveIndexBuffer(this);
}

void IndexBuffer::CreateDeviceBuffer() {
    // Without an owner or an active device the buffer stays null, and Lock then returns null.
    gpu::Device* device = owner_ != nullptr ? owner_->ActiveDevice() : nullptr;
    buffer_ = device != nullptr
                  ? device->CreateIndexBuffer(count_ * IndexSize(), usage_,
                                              shortIndices_ ? gpu::kFmtIndex16 : gpu::kFmtIndex32, pool_)
                  : nullptr;
}

void* IndexBuffer::Lock(Range range, uint32_t access) {
    if (!buffer_) return nullptr;
    void* data = nullptr;
    if (!gpu::Succeeded(buffer_->Lock(range.first * IndexSize(), range.count * IndexSize(), &data,
                                      DeviceLockFlags(access)))) {
        return nullptr;
    }
    lock_ = static_cast<uint8_t*>(data);
    lockAccess_ = access;
    scratchElement_ = -1;
    return data;
}

void IndexBuffer::WriteBackScratch() {
    if (scratchElement_ >= 0 && lock_ != nullptr) {
        // The value is narrowed by truncation, so a scratch value of 70000 would be stored as
        // 4464.
        auto value = static_cast<uint16_t>(scratch_);
        std::memcpy(lock_ + static_cast<size_t>(scratchElement_) * 2, &value, sizeof value);
    }
    scratchElement_ = -1;
}

uint32_t* IndexBuffer::ElementAddress(uint32_t i) {
    if (lock_ == nullptr) return nullptr;
    if (!shortIndices_) return reinterpret_cast<uint32_t*>(lock_ + static_cast<size_t>(i) * 4);
    WriteBackScratch();
    scratchElement_ = i;
    // Only a lock with read access loads the stored value. Otherwise the scratch keeps whatever
    // was last in it, and the caller must write the slot before it is written back.
    if (lockAccess_ & kLockAccessRead) {
        uint16_t stored;
        std::memcpy(&stored, lock_ + static_cast<size_t>(i) * 2, sizeof stored);
        scratch_ = stored;
    }
    return &scratch_;
}

void IndexBuffer::Unlock() {
    WriteBackScratch();
    if (buffer_ && lock_ != nullptr) buffer_->Unlock();
    lock_ = nullptr;
}

void IndexBuffer::ReleaseDeviceBuffer() {
    // Any open lock and any pending scratch value are discarded, not written back.
    lock_ = nullptr;
    scratchElement_ = -1;
    buffer_.reset();
}

void IndexBuffer::RecreateDeviceBuffer() {
    base_ = 0;
    CreateDeviceBuffer();
}

void IndexBuffer::RecreateWithContents() {
    // The old buffer stays alive until its bytes (count times index size) are copied into the new
    // one, and is released at the end of the scope.
    std::unique_ptr<plat::gpu::IndexBuffer> old = std::move(buffer_);
    CreateDeviceBuffer();
    CopyDeviceBufferBytes(old.get(), buffer_.get(), static_cast<size_t>(count_) * IndexSize());
}

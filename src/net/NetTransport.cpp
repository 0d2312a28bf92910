#include "net/NetTransport.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/Log.h"

namespace {

// The frame being sent is built here: one buffer, reused, never larger than the largest frame.
std::vector<uint8_t>& FrameScratch() {
    thread_local std::vector<uint8_t> scratch;
    return scratch;
}

}  // namespace

void SendQueue::Clear() {
    // A burst may have grown the queue a lot; its memory is not kept for the quiet times after.
    if (capacity_ > kKeptCapacity) {
        ring_.reset();
        capacity_ = 0;
    }
    head_ = 0;
    size_ = 0;
}

bool SendQueue::Flush(int32_t socket) {
    while (size_ > 0) {
        // The queued bytes up to the end of the storage; those that wrap follow in the next call.
        const size_t piece = std::min(size_, capacity_ - head_);
        int sent = plat::Send(socket, ring_.get() + head_, static_cast<int>(piece));
        if (sent < 0) {
            if (plat::IsTransientSocketError(plat::LastSocketError())) break;
            return false;
        }
        head_ += static_cast<size_t>(sent);
        if (head_ == capacity_) head_ = 0;
        size_ -= static_cast<size_t>(sent);
        // A short send means the socket's buffer is full.
        if (static_cast<size_t>(sent) < piece) break;
    }
    if (size_ == 0) Clear();
    return true;
}

bool SendQueue::Append(const uint8_t* bytes, size_t size) {
    if (size_ + size > limit_) return false;
    if (size == 0) return true;
    if (size_ + size > capacity_) Reallocate(std::min(limit_, std::max(size_ + size, 2 * capacity_)));
    size_t tail = head_ + size_;
    if (tail >= capacity_) tail -= capacity_;
    const size_t first = std::min(size, capacity_ - tail);
    std::memcpy(ring_.get() + tail, bytes, first);
    if (first < size) std::memcpy(ring_.get(), bytes + first, size - first);
    size_ += size;
    return true;
}

void SendQueue::SetLimit(size_t limit) {
    limit_ = limit;
    if (capacity_ > limit_) Reallocate(std::max(size_, limit_));
}

void SendQueue::Reallocate(size_t capacity) {
    std::unique_ptr<uint8_t[]> storage = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (size_ > 0) {
        const size_t first = std::min(size_, capacity_ - head_);
        std::memcpy(storage.get(), ring_.get() + head_, first);
        if (first < size_) std::memcpy(storage.get() + first, ring_.get(), size_ - first);
    }
    ring_ = std::move(storage);
    capacity_ = capacity;
    head_ = 0;
}

int32_t NetConnectTcp(uint32_t address, uint16_t port) {
    int32_t socket = plat::OpenSocket(plat::kSocketStream);
    if (socket == plat::kInvalidSocket) return -1;
    if (plat::Connect(socket, address, port) != 0) {
        plat::CloseSocket(socket);
        return -1;
    }
    plat::SetNonBlocking(socket, true);
    plat::SetNoDelay(socket, true);
    return socket;
}

int32_t NetOpenServerSocket(const char* address, uint16_t port, plat::SocketType type, int backlog) {
    uint32_t at = 0;
    if (address[0] == '\0') {
        at = plat::HostToNetLong(0x7F000001u);
    } else if (!plat::ParseAddress(address, &at)) {
        return -1;
    }
    int32_t socket = plat::OpenSocket(type);
    if (socket == plat::kInvalidSocket) return -1;
    plat::SetNonBlocking(socket, true);
    if (type == plat::kSocketDatagram) {
        plat::SetBroadcast(socket, true);
        return socket;
    }
    plat::SetReuseAddress(socket, true);
    if (plat::Bind(socket, at, port) != 0) {
        plat::CloseSocket(socket);
        return -1;
    }
    // With address reuse the bind succeeds even while another socket is about to listen on the
    // port; then only the listen fails, and the port is not ours.
    if (plat::Listen(socket, backlog) != 0) {
        plat::CloseSocket(socket);
        return -1;
    }
    plat::SetNoDelay(socket, true);
    return socket;
}

bool NetFrameFits(MessageId id, uint32_t size) {
    if (size <= kMaxFramePayload) return true;
    ConsoleHub::Error(EngineLog(), "Message 0x%08X of %u bytes is too large to send", id, size);
    return false;
}

int NetSendPacket(int32_t socket, SendQueue& queue, uint32_t target, MessageId id, const void* data,
                  uint32_t size) {
    if (size > kMaxFramePayload) return kSendFailed;
    uint32_t length = kPacketHeaderSize + size;
    std::vector<uint8_t>& frame = FrameScratch();
    frame.resize(length);
    PacketHeader header{target, id, length};
    std::memcpy(frame.data(), &header, sizeof(header));
    if (size > 0) std::memcpy(frame.data() + kPacketHeaderSize, data, size);

    if (!queue.Empty()) {
        if (!queue.Flush(socket)) return kSendFailed;
        if (!queue.Empty())
            return queue.Append(frame.data(), length) ? static_cast<int>(length) : kSendQueueFull;
    }
    int sent = plat::Send(socket, frame.data(), static_cast<int>(length));
    if (sent < 0) {
        if (!plat::IsTransientSocketError(plat::LastSocketError())) return kSendFailed;
        sent = 0;
    }
    if (static_cast<uint32_t>(sent) < length && !queue.Append(frame.data() + sent, length - sent))
        return kSendQueueFull;
    return static_cast<int>(length);
}

namespace {

ReceiveResult Cut(ReceiveBuffer& buffer, FrameHandler handler, void* context, size_t* frames) {
    switch (CutFrames(buffer, handler, context, frames)) {
        case CutResult::kNeedMore:
            return ReceiveResult::kDone;
        case CutResult::kBadLength:
            return ReceiveResult::kBadLength;
        case CutResult::kStopped:
            return ReceiveResult::kStopped;
    }
    return ReceiveResult::kBadLength;
}

}  // namespace

ReceiveResult NetReceive(int32_t socket, ReceiveBuffer& buffer, FrameHandler handler, void* context,
                         ReceiveAllowance* allowance) {
    ReceiveAllowance unlimited;
    if (!allowance) allowance = &unlimited;
    // Frames that a spent allowance left in the buffer come first.
    ReceiveResult result = Cut(buffer, handler, context, &allowance->frames);
    while (result == ReceiveResult::kDone && allowance->bytes > 0 && allowance->frames > 0) {
        // Every whole frame was handed on, so what is left is a partial frame, shorter than the
        // buffer: there is always room to read into.
        assert(buffer.FreeSpace() > 0);
        int got = plat::Receive(socket, buffer.FreeTail(), static_cast<int>(buffer.FreeSpace()));
        if (got == 0) return ReceiveResult::kClosed;
        if (got < 0) {
            return plat::IsTransientSocketError(plat::LastSocketError()) ? ReceiveResult::kDone
                                                                         : ReceiveResult::kFailed;
        }
        buffer.count += static_cast<uint32_t>(got);
        allowance->bytes -= std::min(allowance->bytes, static_cast<size_t>(got));
        result = Cut(buffer, handler, context, &allowance->frames);
    }
    return result;
}

bool NetCloseGracefully(int32_t socket) {
    if (socket < 0) return false;
    if (plat::Shutdown(socket, plat::kShutdownSend) != 0) plat::Shutdown(socket, plat::kShutdownReceive);
    uint8_t discard[65536];
    while (plat::Receive(socket, discard, sizeof(discard)) > 0) {
    }
    return plat::CloseSocket(socket) == 0;
}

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
    if (bytes_.capacity() > kKeptCapacity) {
        std::vector<uint8_t>().swap(bytes_);
    } else {
        bytes_.clear();
    }
    sent_ = 0;
}

bool SendQueue::Flush(int32_t socket) {
    while (!Empty()) {
        int sent = plat::Send(socket, bytes_.data() + sent_, static_cast<int>(Size()));
        if (sent < 0) {
            if (plat::IsTransientSocketError(plat::LastSocketError())) break;
            return false;
        }
        sent_ += static_cast<size_t>(sent);
    }
    if (Empty()) {
        Clear();
    } else if (sent_ >= bytes_.size() / 2) {
        Compact();
    }
    return true;
}

bool SendQueue::Append(const uint8_t* bytes, size_t size) {
    if (Size() + size > limit_) return false;
    if (bytes_.size() + size > bytes_.capacity()) {
        Compact();
        const size_t needed = bytes_.size() + size;
        if (needed > bytes_.capacity()) Reallocate(std::max(needed, std::min(2 * bytes_.capacity(), limit_)));
    }
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return true;
}

void SendQueue::SetLimit(size_t limit) {
    limit_ = limit;
    if (bytes_.capacity() > limit_) {
        Compact();
        Reallocate(std::max(bytes_.size(), limit_));
    }
}

void SendQueue::Compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(sent_));
    sent_ = 0;
}

void SendQueue::Reallocate(size_t capacity) {
    std::vector<uint8_t> storage;
    storage.reserve(capacity);
    storage.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(sent_), bytes_.end());
    bytes_.swap(storage);
    sent_ = 0;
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

int32_t NetOpenServerSocket(const char* address, uint16_t port, plat::SocketType type) {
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
    if (plat::Listen(socket, plat::kMaxListenBacklog) != 0) {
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
    if (size > kMaxFramePayload) return -1;
    uint32_t length = kPacketHeaderSize + size;
    std::vector<uint8_t>& frame = FrameScratch();
    frame.resize(length);
    PacketHeader header{target, id, length};
    std::memcpy(frame.data(), &header, sizeof(header));
    if (size > 0) std::memcpy(frame.data() + kPacketHeaderSize, data, size);

    if (!queue.Empty()) {
        if (!queue.Flush(socket)) return -1;
        if (!queue.Empty()) return queue.Append(frame.data(), length) ? static_cast<int>(length) : -1;
    }
    int sent = plat::Send(socket, frame.data(), static_cast<int>(length));
    if (sent < 0) {
        if (!plat::IsTransientSocketError(plat::LastSocketError())) return -1;
        sent = 0;
    }
    if (static_cast<uint32_t>(sent) < length && !queue.Append(frame.data() + sent, length - sent)) return -1;
    return static_cast<int>(length);
}

namespace {

ReceiveResult Cut(ReceiveBuffer& buffer, FrameHandler handler, void* context, size_t* frames) {
    switch (CutFrames(buffer, handler, context, frames)) {
        case CutResult::kNeedMore:
            return ReceiveResult::kDone;
        case CutResult::kBadLength:
            return ReceiveResult::kLost;
        case CutResult::kStopped:
            return ReceiveResult::kStopped;
    }
    return ReceiveResult::kLost;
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
        if (got == 0) return ReceiveResult::kLost;
        if (got < 0) {
            return plat::IsTransientSocketError(plat::LastSocketError()) ? ReceiveResult::kDone
                                                                         : ReceiveResult::kLost;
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

// The socket work both sides of a game connection share: connecting, opening the server's
// sockets, sending one frame, receiving and cutting frames, and closing gracefully.
// A socket that cannot take a whole frame at once keeps the rest in the connection's SendQueue;
// queued bytes always leave before anything newer, so the stream is never cut or reordered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageId.h"
#include "net/NetFrame.h"
#include "platform/net/Sockets.h"

// Bytes of one connection that its socket has not taken yet, kept in a ring: appending copies
// each byte in once and sending takes it from where it lies, so the work is linear in the bytes
// moved however long the backlog is. The storage grows by doubling, but never past the limit, so
// the memory a queue holds is bounded as its bytes are.
class SendQueue {
public:
    // More than this waiting means the peer has stopped reading: the connection is given up.
    static constexpr size_t kMaxBytes = 8u << 20;

    bool Empty() const { return size_ == 0; }
    size_t Size() const { return size_; }
    // The memory the queue holds, its storage.
    size_t Memory() const { return capacity_; }
    void Clear();
    // Sends what is queued until the queue is empty or the socket would block; false when the
    // socket failed.
    bool Flush(int32_t socket);
    // Queues bytes behind the others; false (nothing queued) when the queue would grow past its
    // limit.
    bool Append(const uint8_t* bytes, size_t size);
    // The most the queue may hold, in bytes waiting and in storage: kMaxBytes unless the owner
    // gives it a smaller share. A smaller limit gives back the storage above it.
    void SetLimit(size_t limit);

private:
    static constexpr size_t kKeptCapacity = 256u << 10;

    // Storage of exactly `capacity` bytes (at least the queued ones), holding the queued bytes
    // from its start.
    void Reallocate(size_t capacity);

    std::unique_ptr<uint8_t[]> ring_;
    size_t capacity_ = 0;
    size_t head_ = 0;  // where the oldest queued byte lies
    size_t size_ = 0;  // bytes queued, from head_ on, wrapping at capacity_
    size_t limit_ = kMaxBytes;
};

// A connected, non-blocking, no-delay IPv4 stream socket, or -1. The connect itself blocks until
// the connection is made or refused. Address and port in network order.
int32_t NetConnectTcp(uint32_t address, uint16_t port);

// A non-blocking socket of the type, or -1. The address text is a dotted IPv4 address; the empty
// text stands for this machine (127.0.0.1), so a server reachable from elsewhere must name its
// address. A datagram socket comes back unbound with broadcasting permitted; a stream socket is
// bound (address reuse on, so a quick restart can listen again), listening with a queue of
// `backlog` connections (the system's own limit applies) and no-delay; a failed bind or listen
// gives -1.
int32_t NetOpenServerSocket(const char* address, uint16_t port, plat::SocketType type,
                            int backlog = plat::kMaxListenBacklog);

// True when a payload of the size fits in one frame; logs an error when it does not (no such
// message exists, so a caller sending one is at fault).
bool NetFrameFits(MessageId id, uint32_t size);

// NetSendPacket's answers other than a length.
constexpr int kSendFailed = -1;     // the socket failed, or the frame is too long to send
constexpr int kSendQueueFull = -2;  // the queue would grow past its limit

// Sends one frame (header and payload in one buffer, one send call) after what the queue holds;
// whatever the socket does not take is queued. Returns the frame's length, kSendFailed when the
// socket failed or the frame is longer than kMaxFrameSize (then nothing is sent), or
// kSendQueueFull when the queue cannot take what the socket left.
int NetSendPacket(int32_t socket, SendQueue& queue, uint32_t target, MessageId id, const void* data,
                  uint32_t size);

enum class ReceiveResult {
    kDone,       // nothing more to read now, or the allowance is spent
    kClosed,     // the peer closed its end: an ordinary end of the connection
    kFailed,     // the socket failed (LastSocketError says why)
    kBadLength,  // a frame had a length out of bounds; it stays at the start of the buffer
    kStopped,    // the handler stopped the delivery
};

// True for the results after which the connection is of no more use.
inline bool ConnectionLost(ReceiveResult result) {
    return result == ReceiveResult::kClosed || result == ReceiveResult::kFailed ||
           result == ReceiveResult::kBadLength;
}

// What may still be read from one connection (bytes) and handed on (frames), counted down.
struct ReceiveAllowance {
    size_t bytes = SIZE_MAX;
    size_t frames = SIZE_MAX;
};

// Hands on the whole frames that an earlier call left in the buffer, then reads what the socket
// holds and hands each whole frame to the handler, in order: everything, or, with an allowance,
// until it is spent (reads stop once its bytes were read, frames once its frames were handed on).
// The rest waits in the buffer and the socket, so a peer that sends without pause cannot hold the
// caller, and nothing it sent is lost.
ReceiveResult NetReceive(int32_t socket, ReceiveBuffer& buffer, FrameHandler handler, void* context,
                         ReceiveAllowance* allowance = nullptr);

// Shuts the socket down for sending (or, failing that, for receiving), reads and discards what
// is pending, closes it; returns whether the close succeeded. -1 is ignored (false).
bool NetCloseGracefully(int32_t socket);

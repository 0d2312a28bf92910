// Helpers for the network tests: a receiver that records every message, raw peers that write
// arbitrary bytes to a real socket, frame builders and a wait that gives up when nothing moves.
// Everything runs on 127.0.0.1 with ports the system picks.
#pragma once

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/messages/NetMessages.h"
#include "net/WaitingConnections.h"
#include "platform/net/Sockets.h"
#include "platform/os/Threads.h"

namespace nettest {

inline constexpr MessageId zvTestPing = MessageIdFromName("zvTestPing");
inline constexpr MessageId zvTestPong = MessageIdFromName("zvTestPong");

struct Received {
    MessageId id;
    uint32_t size;
    uint32_t extra;
    std::vector<uint8_t> payload;
    int step;  // the value of the test's step counter when the message arrived
};

// Records every message it gets; optional hooks run before and after recording.
class RecordingReceiver : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvTestRecorder"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestRecorder"); }
    bool CanHandle(MessageId) override { return true; }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        if (answer) answer(id, data);
        Received entry{id, size, extra, {}, step ? *step : 0};
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (size > 0) entry.payload.assign(bytes, bytes + size);
        received.push_back(std::move(entry));
        if (action) action(received.back());
        return 1;
    }

    // How many messages with the id arrived (without copying them, so a wait can ask often).
    size_t Count(MessageId id) const {
        return static_cast<size_t>(std::count_if(received.begin(), received.end(),
                                                 [id](const Received& entry) { return entry.id == id; }));
    }

    // The messages with the id, in order of arrival.
    std::vector<Received> With(MessageId id) const {
        std::vector<Received> result;
        for (const Received& entry : received) {
            if (entry.id == id) result.push_back(entry);
        }
        return result;
    }

    std::vector<Received> received;
    // Runs first and may fill the record in place (queries, announcements).
    std::function<void(MessageId, void*)> answer;
    std::function<void(const Received&)> action;
    const int* step = nullptr;
};

inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset = 0) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A frame whose length field says `length` (normally 12 + payload size).
inline std::vector<uint8_t> FrameWithLength(uint32_t target, MessageId id,
                                            const std::vector<uint8_t>& payload, uint32_t length) {
    std::vector<uint8_t> frame(kPacketHeaderSize + payload.size());
    PacketHeader header{target, id, length};
    std::memcpy(frame.data(), &header, sizeof(header));
    if (!payload.empty()) std::memcpy(frame.data() + kPacketHeaderSize, payload.data(), payload.size());
    return frame;
}

inline std::vector<uint8_t> Frame(uint32_t target, MessageId id, const std::vector<uint8_t>& payload) {
    return FrameWithLength(target, id, payload, static_cast<uint32_t>(kPacketHeaderSize + payload.size()));
}

// A payload whose bytes depend on the seed, so a swapped, cut or repeated payload shows.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// A wait gives up once nothing has moved for this long and for this many of its steps: the
// steps make a loaded machine, which runs them slowly, wait as long as a quiet one in steps.
inline constexpr std::chrono::seconds kQuietLimit{5};
inline constexpr int kQuietSteps = 1000;
// The last resort against a test that hangs although something keeps moving: far above the
// longest wait of an honest run on a loaded machine.
inline constexpr std::chrono::seconds kHungLimit{120};

// Runs step until done() holds; true when it did. progress() counts what moves on the way (frames
// delivered, bytes read, peers closed): the wait goes on as long as its value keeps changing, and
// gives up when it stood still for kQuietLimit and kQuietSteps steps. Without it, nothing counts
// as moving and the wait gives up that long after it began.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      const std::function<uint64_t()>& progress = {}) {
    const auto start = std::chrono::steady_clock::now();
    auto movedAt = start;
    int stepsSinceMoved = 0;
    uint64_t last = progress ? progress() : 0;
    for (;;) {
        step();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        const uint64_t current = progress ? progress() : 0;
        if (current != last) {
            last = current;
            movedAt = now;
            stepsSinceMoved = 0;
        } else if (++stepsSinceMoved >= kQuietSteps && now - movedAt > kQuietLimit) {
            return false;
        }
        if (now - start > kHungLimit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline uint32_t Loopback() {
    return plat::HostToNetLong(0x7F000001u);
}

// A plain stream socket on 127.0.0.1 that the test drives byte by byte.
class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connect(uint16_t port) { return ConnectTo(Loopback(), port); }
    bool ConnectTo(uint32_t address, uint16_t port) {
        Close();
        socket_ = plat::OpenSocket(plat::kSocketStream);
        if (socket_ < 0) return false;
        return plat::Connect(socket_, address, plat::HostToNetShort(port)) == 0;
    }
    // Takes over a socket accepted from a RawListener.
    void Adopt(plat::SocketHandle socket) { socket_ = socket; }

    // Writes every byte (blocking socket).
    void Write(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            int sent = plat::Send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done));
            ASSERT_GT(sent, 0) << "peer write failed: " << plat::LastSocketError();
            done += static_cast<size_t>(sent);
        }
    }

    // Reads what is there without waiting; false once the other side has closed.
    bool ReadAvailable(std::vector<uint8_t>* into) {
        plat::SetNonBlocking(socket_, true);
        uint8_t chunk[65536];
        for (;;) {
            int got = plat::Receive(socket_, chunk, sizeof(chunk));
            if (got > 0) {
                into->insert(into->end(), chunk, chunk + got);
                continue;
            }
            if (got == 0) return false;
            return plat::IsTransientSocketError(plat::LastSocketError());
        }
    }

    // Waits until the other side's system has acknowledged every byte written: they wait in its
    // socket, and its next read finds them.
    bool WaitAcknowledged() {
        int unacknowledged = 0;
        return PumpUntil(
            [&] { return ioctl(socket_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0; }, [] {},
            [&] { return static_cast<uint64_t>(unacknowledged); });
    }

    // Waits until the other side has closed the connection (a read of 0 or a reset), running
    // step (the server's update, say) meanwhile.
    bool WaitClosed(const std::function<void()>& step = [] {}) {
        std::vector<uint8_t> ignored;
        return PumpUntil([&] { return !ReadAvailable(&ignored); }, step);
    }

    // Closes with a reset: the other side's next send fails at once.
    void Abort() {
        if (socket_ < 0) return;
        plat::SetLinger(socket_, true, 0);
        Close();
    }

    void Close() {
        if (socket_ >= 0) plat::CloseSocket(socket_);
        socket_ = -1;
    }

    plat::SocketHandle Socket() const { return socket_; }

private:
    plat::SocketHandle socket_ = -1;
};

// A listening socket on 127.0.0.1 with a port the system picked, standing in for a server.
class RawListener {
public:
    explicit RawListener(uint32_t address = Loopback()) {
        socket_ = plat::OpenSocket(plat::kSocketStream);
        plat::Bind(socket_, address, 0);
        plat::Listen(socket_, 8);
        uint16_t port = 0;
        plat::LocalPort(socket_, &port);
        port_ = plat::NetToHostShort(port);
    }
    ~RawListener() { plat::CloseSocket(socket_); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    uint16_t Port() const { return port_; }
    // The next connection (blocking: call it only after a client connected).
    void AcceptInto(RawPeer* peer) { peer->Adopt(plat::Accept(socket_, nullptr, nullptr)); }

private:
    plat::SocketHandle socket_;
    uint16_t port_ = 0;
};

// Writes bytes to a socket from a thread of its own, so a test can send more than the socket
// buffers hold while it updates the server. Stops at the first failed write (the server closed
// the connection); the destructor waits for the thread.
class StreamWriter {
public:
    StreamWriter(plat::SocketHandle socket, std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), thread_([this, socket] {
              size_t done = 0;
              while (done < bytes_.size()) {
                  int sent = plat::Send(socket, bytes_.data() + done, static_cast<int>(bytes_.size() - done));
                  if (sent <= 0) break;
                  done += static_cast<size_t>(sent);
              }
              written_ = done;
              finished_ = true;
          }) {}
    ~StreamWriter() { thread_.join(); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    bool Finished() const { return finished_; }
    // Bytes the socket took (valid once finished).
    size_t Written() const { return written_; }

private:
    std::vector<uint8_t> bytes_;
    std::atomic<size_t> written_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// `count` frames one after another, each {target, id(i), payload}.
inline std::vector<uint8_t> FrameRun(size_t count, uint32_t target,
                                     const std::function<MessageId(size_t)>& id,
                                     const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> stream;
    stream.reserve(count * (kPacketHeaderSize + payload.size()));
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> frame = Frame(target, id(i), payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Cuts a byte stream into frames: {target, id, payload}.
struct ParsedFrame {
    uint32_t target;
    MessageId id;
    std::vector<uint8_t> payload;
};

inline std::vector<ParsedFrame> ParseStream(const std::vector<uint8_t>& stream, size_t* consumed = nullptr) {
    std::vector<ParsedFrame> frames;
    size_t at = 0;
    while (stream.size() - at >= kPacketHeaderSize) {
        PacketHeader header;
        std::memcpy(&header, stream.data() + at, sizeof(header));
        if (header.length < kPacketHeaderSize || stream.size() - at < header.length) break;
        frames.push_back(
            {header.target, header.id,
             std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at + kPacketHeaderSize),
                                  stream.begin() + static_cast<std::ptrdiff_t>(at + header.length))});
        at += header.length;
    }
    if (consumed) *consumed = at;
    return frames;
}

}  // namespace nettest

// Socket helpers the network benchmarks share: building a frame, writing a whole byte run and
// reading a given amount.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "net/NetFrame.h"
#include "platform/net/Sockets.h"

namespace benchsockets {

// One frame as a client sends it: the header, then the payload.
inline std::vector<uint8_t> FrameBytes(uint32_t target, MessageId id, const void* data, uint32_t size) {
    std::vector<uint8_t> frame(kPacketHeaderSize + size);
    PacketHeader header{target, id, static_cast<uint32_t>(frame.size())};
    std::memcpy(frame.data(), &header, sizeof(header));
    if (size > 0) std::memcpy(frame.data() + kPacketHeaderSize, data, size);
    return frame;
}

// A frame whose payload is the record.
template <typename Record>
std::vector<uint8_t> FrameOf(uint32_t target, MessageId id, const Record& record) {
    return FrameBytes(target, id, &record, sizeof(record));
}

// Writes every byte; false when the socket failed first.
inline bool SendAll(plat::SocketHandle socket, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        int sent = plat::Send(socket, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Reads and drops up to `bytes`, stopping early when nothing more is there (a socket that does
// not block) or the socket failed; returns what was read.
inline size_t ReadUpTo(plat::SocketHandle socket, size_t bytes) {
    static thread_local uint8_t chunk[65536];
    size_t read = 0;
    while (read < bytes) {
        int got = plat::Receive(socket, chunk, static_cast<int>(std::min(bytes - read, sizeof(chunk))));
        if (got <= 0) break;
        read += static_cast<size_t>(got);
    }
    return read;
}

}  // namespace benchsockets

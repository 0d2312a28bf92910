// Socket helpers the network benchmarks share: writing a whole byte run and reading a given amount.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/net/Sockets.h"

namespace benchsockets {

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

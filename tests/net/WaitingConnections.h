// How many connections a test or a benchmark can leave waiting in a server's listen queue at once,
// with both ends of each held in its own process. No gtest here: the benchmarks include it too.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

namespace nettest {

// How many connections may wait, and what held the count below the number asked for.
struct WaitingRoom {
    enum class Limit { kNone, kListenQueue, kDescriptors };
    size_t count = 0;
    Limit limit = Limit::kNone;
    size_t listenQueue = 0;  // the system's queue length (somaxconn)
    size_t descriptors = 0;  // the process's descriptor limit once raised

    // What held the count down, with its figure, for a skipped test's reason.
    std::string LimitedBy() const {
        switch (limit) {
            case Limit::kListenQueue:
                return "the system's listen queue length (net.core.somaxconn " + std::to_string(listenQueue) +
                       ")";
            case Limit::kDescriptors:
                return "the process's descriptor limit (" + std::to_string(descriptors) + ")";
            case Limit::kNone:
                break;
        }
        return "the number asked for";
    }
};

// How many of `wanted` connections may wait in a listen queue, both ends of each in this process:
// the descriptor limit is raised as far as allowed, and the count stays below the system's queue
// length, so that no connect waits.
inline WaitingRoom WaitingConnectionsRoom(size_t wanted) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t target = static_cast<rlim_t>(2 * wanted + 256);
    if (files.rlim_cur < target) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? target : std::min(files.rlim_max, target);
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    size_t queue = 4096;
    std::ifstream("/proc/sys/net/core/somaxconn") >> queue;
    WaitingRoom room;
    room.listenQueue = queue;
    room.descriptors = static_cast<size_t>(files.rlim_cur);
    const size_t byQueue = queue > 96 ? queue - 64 : 32;
    const size_t byFiles = files.rlim_cur > 256 ? static_cast<size_t>(files.rlim_cur) - 200 : 32;
    room.count = std::min({wanted, byQueue, byFiles});
    if (room.count < wanted)
        room.limit = byQueue <= byFiles ? WaitingRoom::Limit::kListenQueue : WaitingRoom::Limit::kDescriptors;
    return room;
}

// The count alone.
inline size_t WaitingConnectionsAllowed(size_t wanted) {
    return WaitingConnectionsRoom(wanted).count;
}

}  // namespace nettest

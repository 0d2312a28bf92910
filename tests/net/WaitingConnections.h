// How many connections a test or a benchmark can leave waiting in a server's listen queue at once,
// with both ends of each held in its own process. No gtest here: the benchmarks include it too.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace nettest {

// How many of `wanted` connections may wait in a listen queue, both ends of each in this process:
// the descriptor limit is raised as far as allowed, and the count stays below the system's queue
// length, so that no connect waits.
inline size_t WaitingConnectionsAllowed(size_t wanted) {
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
    const size_t byQueue = queue > 96 ? queue - 64 : 32;
    const size_t byFiles = files.rlim_cur > 256 ? static_cast<size_t>(files.rlim_cur) - 200 : 32;
    return std::min({wanted, byQueue, byFiles});
}

}  // namespace nettest

// Helpers shared by the test suites: a temporary working folder and file helpers.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "platform/os/Threads.h"

namespace zvtest {

// Makes a fresh folder under /tmp and, while alive, makes it the working folder.
class TempDir {
public:
    explicit TempDir(bool enter = true) {
        char pattern[] = "/tmp/zvtest.XXXXXX";
        char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
        if (enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDir() {
        if (!previous_.empty()) std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

// The processor time the calling thread has used, in seconds. Unlike the clock on the wall, it
// does not grow while the thread waits for a processor that other programs hold: a bound on it
// measures the work done, whatever the machine's load.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The millisecond timer and the performance counter stand still while this lives, except when
// the test moves them; they are the system's again when it goes, however the test ends.
class TestClockScope {
public:
    TestClockScope() { plat::InstallTestClock(&clock); }
    ~TestClockScope() { plat::InstallTestClock(nullptr); }
    TestClockScope(const TestClockScope&) = delete;
    TestClockScope& operator=(const TestClockScope&) = delete;

    plat::TestClock clock;
};

// Runs work on a thread of its own while it may open the FIFO at fifoPath, where an open for
// reading waits for a writer and an open for writing waits for a reader. The work does nothing
// while it waits there, so the bound measures no speed: past it, the FIFO's other ends are opened
// (and what is written into it is read away) until the work is done, so that code that waits
// fails its test instead of hanging it. True when the work ended without that help.
inline bool RunBesideFifo(const std::string& fifoPath, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool alone = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    int reader = -1;
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (reader < 0) reader = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
        char drained[4096];
        while (reader >= 0 && read(reader, drained, sizeof drained) > 0) {
        }
        const int writer = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    if (reader >= 0) close(reader);
    runner.join();
    return alone;
}

// Limits the size of every file the process writes (the soft limit, so that it can be lifted
// again); returns the limit before. A write past it ends a process that leaves SIGXFSZ at its
// default, and fails in one that ignores it, as the game does.
inline rlim_t LimitFileSizes(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    return before;
}

// The permission bits a new file gets: 0666 less the process's umask.
inline std::filesystem::perms NewFilePermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<std::filesystem::perms>(0666 & ~mask);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zvtest

// Starting, feeding and ending the shader compiler program. The game has threads (sound, the
// GL driver's), so the program is started with posix_spawn, which runs nothing of ours between
// the fork and the exec. The socket is the program's descriptor 3; its standard streams go to
// /dev/null, so a crash of the compiler prints nothing in the game's output; every other
// descriptor of the game stays closed in it. Every wait has the request's deadline.
#include "platform/shadercc/CompilerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/shadercc/CompilerWire.h"

extern char** environ;

namespace plat::shadercc {
namespace {

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

CompilerProcess::~CompilerProcess() {
    Stop();
}

bool CompilerProcess::Start(const std::string& path, std::string* errors) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *errors = std::string("cannot make the compiler's socket: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket first: it may have taken one of the standard descriptors' numbers.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The program checks that the game that started it is its parent.
    std::string parent = std::to_string(getpid());
    char* argv[] = {const_cast<char*>(path.c_str()), parent.data(), nullptr};
    pid_t pid = -1;
    int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        *errors = "cannot start the shader compiler " + path + ": " + std::strerror(failed);
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    socket_ = ends[0];
    return true;
}

void CompilerProcess::Stop() {
    StopAndDescribe();
}

std::string CompilerProcess::StopAndDescribe() {
    std::string how;
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
        // Killing a program that already ended does nothing; the wait reaps it either way.
        kill(pid_, SIGKILL);
        int status = 0;
        pid_t waited;
        do {
            waited = waitpid(pid_, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited == pid_ && WIFSIGNALED(status)) {
            how = "signal " + std::to_string(WTERMSIG(status));
        } else if (waited == pid_ && WIFEXITED(status)) {
            how = "exit status " + std::to_string(WEXITSTATUS(status));
        }
    }
    pid_ = -1;
    return how;
}

bool CompilerProcess::WaitFor(short events, int64_t deadline) {
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{socket_, events, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

CompilerProcess::Result CompilerProcess::Send(const std::vector<uint8_t>& request, int64_t deadline,
                                              std::string* errors) {
    size_t done = 0;
    while (done < request.size()) {
        ssize_t sent = send(socket_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLOUT, deadline)) {
                *errors = "the shader compiler did not take the program in time";
                return Result::kFailed;
            }
        } else {
            // The program had ended before it took the whole request.
            *errors = "the shader compiler had stopped";
            return Result::kNotDelivered;
        }
    }
    return Result::kAnswered;
}

bool CompilerProcess::ReadExactly(uint8_t* data, size_t size, int64_t deadline, std::string* errors) {
    while (size > 0) {
        ssize_t got = recv(socket_, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLIN, deadline)) {
                *errors = "the shader compiler took too long";
                return false;
            }
        } else {
            *errors = "the shader compiler ended without an answer";
            return false;
        }
    }
    return true;
}

CompilerProcess::Result CompilerProcess::Receive(std::string* answer, int64_t deadline, std::string* errors) {
    uint8_t prefix[4];
    if (!ReadExactly(prefix, sizeof prefix, deadline, errors)) return Result::kFailed;
    uint32_t length = MessageLength(prefix);
    if (length > kMaxWireMessage) {
        *errors = "the shader compiler gave an answer too large";
        return Result::kFailed;
    }
    answer->resize(length);
    if (!ReadExactly(reinterpret_cast<uint8_t*>(answer->data()), length, deadline, errors)) return Result::kFailed;
    return Result::kAnswered;
}

bool CompilerProcess::Exchange(const std::string& path, uint32_t timeLimitMs, const std::vector<uint8_t>& request,
                               std::string* answer, std::string* errors) {
    // A program that ended since the last request (killed from outside) never saw this one:
    // one more try with a new program.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start(path, errors)) return false;
        int64_t deadline = NowMs() + timeLimitMs;
        Result result = Send(request, deadline, errors);
        if (result == Result::kAnswered) result = Receive(answer, deadline, errors);
        if (result == Result::kAnswered) return true;
        std::string how = StopAndDescribe();
        if (!how.empty()) *errors += " (" + how + ")";
        if (result == Result::kFailed) return false;
    }
    return false;
}

}  // namespace plat::shadercc

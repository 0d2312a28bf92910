// Starting, feeding and ending the shader compiler program. The game has threads (sound, the
// GL driver's), so the program is started with posix_spawn, which runs nothing of ours between
// the fork and the exec. The socket is the program's descriptor 3; its standard input and output
// are /dev/null, its standard error is the game's, so what the compiler prints on a crash shows
// where the game's own messages do; every other descriptor of the game stays closed in it. The
// program leads a process group of its own, so whatever it starts ends with it. Every wait has
// the request's deadline.
#include "platform/shadercc/CompilerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

bool CompilerProcess::Start(const std::string& path, std::string* errors, std::vector<std::string>* failures) {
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
    // A game started without a standard error has the socket there: the program gets none either.
    if (ends[0] == 2 || ends[1] == 2) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        *errors = "cannot start the shader compiler " + path + ": " + std::strerror(failed);
        failures->push_back(std::string("cannot be started: ") + std::strerror(failed));
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    owner_ = getpid();
    socket_ = ends[0];
    return true;
}

void CompilerProcess::Forget() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    pid_ = -1;
}

void CompilerProcess::Stop() {
    if (pid_ > 0 && owner_ == getpid()) {
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
        EndProgram(false);
    }
    Forget();
}

pid_t CompilerProcess::ProgramId() const {
    return pid_ > 0 && owner_ == getpid() ? pid_ : -1;
}

bool CompilerProcess::AwaitEnd(int64_t deadline) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return true;
    // The program's process descriptor becomes readable when it has ended (called directly:
    // glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage).
    int handle = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (handle < 0) return false;
    bool ended = false;
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{handle, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready > 0) {
            ended = true;
            break;
        }
        if (ready < 0 && errno != EINTR) break;
    }
    close(handle);
    return ended;
}

std::string CompilerProcess::EndProgram(bool endedByItself) {
    std::string how;
    siginfo_t info{};
    if (endedByItself && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) {
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
            how = "ended by signal " + std::to_string(info.si_status);
        } else if (info.si_code == CLD_EXITED && info.si_status != 0) {
            how = "ended with exit status " + std::to_string(info.si_status);
        }
    }
    // The group is killed while its leader, ended or not, still holds the group's id: whatever the
    // program started ends with it. Killing a program that already ended does nothing.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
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
                return Result::kTimedOut;
            }
        } else {
            // The program's end is closed (EPIPE): it ended before it took the whole request.
            *errors = "the shader compiler had stopped";
            return Result::kNotTaken;
        }
    }
    return Result::kAnswered;
}

// How the program's end was closed tells whether it took the request. The program reads a whole
// request before it works on it, and the game sends nothing else, so a program that ends with
// bytes of the request still unread in its socket never started on it: the socket then reports
// the closing as a reset (ECONNRESET) to the game's first read. A program that had read the whole
// request and ended while working on it leaves nothing unread, and the first read sees a plain
// end of the stream.
CompilerProcess::Result CompilerProcess::ReadExactly(uint8_t* data, size_t size, bool first, int64_t deadline,
                                                     std::string* errors) {
    bool gotAny = false;
    while (size > 0) {
        ssize_t got = recv(socket_, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
            gotAny = true;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLIN, deadline)) {
                *errors = "the shader compiler took too long";
                return Result::kTimedOut;
            }
        } else if (got < 0 && errno == ECONNRESET && first && !gotAny) {
            *errors = "the shader compiler had stopped";
            return Result::kNotTaken;
        } else {
            *errors = "the shader compiler ended without an answer";
            return Result::kEnded;
        }
    }
    return Result::kAnswered;
}

CompilerProcess::Result CompilerProcess::Receive(std::string* answer, int64_t deadline, std::string* errors) {
    uint8_t prefix[4];
    Result result = ReadExactly(prefix, sizeof prefix, true, deadline, errors);
    if (result != Result::kAnswered) return result;
    uint32_t length = MessageLength(prefix);
    if (length > kMaxWireMessage) {
        *errors = "the shader compiler gave an answer too large";
        return Result::kTooLarge;
    }
    answer->resize(length);
    return ReadExactly(reinterpret_cast<uint8_t*>(answer->data()), length, false, deadline, errors);
}

bool CompilerProcess::Exchange(const std::string& path, uint32_t timeLimitMs, const std::vector<uint8_t>& request,
                               std::string* answer, std::string* errors, std::vector<std::string>* failures) {
    // In a child made by fork, the program and the socket are the parent's: the child leaves
    // them to it and starts a program of its own.
    if (socket_ >= 0 && owner_ != getpid()) Forget();
    // A program that ended before it took the request (killed from outside since the last one)
    // never saw it: one more try with a new program.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start(path, errors, failures)) return false;
        int64_t deadline = NowMs() + timeLimitMs;
        Result result = Send(request, deadline, errors);
        if (result == Result::kAnswered) result = Receive(answer, deadline, errors);
        if (result == Result::kAnswered) return true;
        close(socket_);
        socket_ = -1;
        std::string how;
        if (result == Result::kTimedOut) {
            EndProgram(false);
            how = "gave no answer within " + std::to_string(timeLimitMs) + " ms and was stopped";
        } else {
            // The program's end was closed: it has ended, or is about to.
            bool ended = (result == Result::kNotTaken || result == Result::kEnded) && AwaitEnd(deadline);
            how = EndProgram(ended);
        }
        if (!how.empty()) {
            *errors += " (" + how + ")";
            failures->push_back(how);
        }
        if (result != Result::kNotTaken) return false;
    }
    return false;
}

}  // namespace plat::shadercc

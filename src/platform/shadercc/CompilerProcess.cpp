// Starting, feeding and ending the shader compiler program. The game has threads (sound, the
// GL driver's), so the program is started with posix_spawn, which runs nothing of ours between
// the fork and the exec. The socket is the program's descriptor 3; its standard input and output
// are /dev/null, its standard error is the game's, so what the compiler prints on a crash shows
// where the game's own messages do; every other descriptor of the game stays closed in it. The
// program leads a process group of its own, so whatever it starts ends with it. Every wait of a
// request has the request's deadline.
//
// Each program has a watcher thread that waits for its end with waitid: no signal handler, so no
// other child's status is taken, and no process descriptor, which older kernels and some
// containers do not give. The watcher kills what is left of the group and reaps the program as
// soon as it ends, between compilations too; the thread that compiles only kills and waits for it.
#include "platform/shadercc/CompilerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/shadercc/CompilerWire.h"

extern char** environ;

namespace plat::shadercc {

// One program's watcher: its thread and, once it has reaped the program, how the program ended.
struct ProgramWatch {
    pid_t pid = -1;
    pthread_t thread{};
    std::mutex lock;
    bool reaped = false;  // under lock; until then the program holds its pid and its group's id
    siginfo_t end{};      // under lock
};

namespace {

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// How a program that ended or closed its end of the socket without an answer went, for the log.
// A kill cannot change the status of a program that was already on its way out, so a program
// that shows the kill sent by EndProgram still ran after its end of the socket had closed.
std::string HowItEnded(const siginfo_t& end, bool stopped) {
    if (end.si_code == CLD_EXITED)
        return end.si_status == 0 ? "ended without an answer"
                                  : "ended with exit status " + std::to_string(end.si_status);
    if (end.si_code != CLD_KILLED && end.si_code != CLD_DUMPED) return "";
    if (stopped && end.si_status == SIGKILL)
        return "closed its end of the socket without an answer and was stopped";
    return "ended by signal " + std::to_string(end.si_status);
}

// Whether the program failed on what it was working on: a fault the kernel raised for its own
// instructions, the abort it raised itself, or a non-zero status it chose (the sanitizers end a
// program with 1 on a fault they report). Any other signal (SIGKILL, SIGTERM, SIGINT, ...) was
// sent from outside: by a user, another program or the system short of memory.
bool FailedByItself(const siginfo_t& end) {
    if (end.si_code == CLD_EXITED) return end.si_status != 0;
    if (end.si_code != CLD_KILLED && end.si_code != CLD_DUMPED) return false;
    switch (end.si_status) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
        case SIGSYS:
        case SIGABRT:
            return true;
        default:
            return false;
    }
}

// Kills the program and everything left in its process group (the program as well when it has
// left its group).
void KillProgram(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

void* WatchProgram(void* data) {
    auto* watch = static_cast<ProgramWatch*>(data);
    // Waits for the end without reaping, so that the group is killed while its leader still holds
    // the group's id: whatever the program started ends with it.
    siginfo_t info{};
    int waited = -1;
    while ((waited = waitid(P_PID, static_cast<id_t>(watch->pid), &info, WEXITED | WNOWAIT)) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(watch->lock);
    if (waited == 0) {
        KillProgram(watch->pid);
        while (waitid(P_PID, static_cast<id_t>(watch->pid), &watch->end, WEXITED) != 0 && errno == EINTR) {
        }
    }
    watch->reaped = true;
    return nullptr;
}

}  // namespace

CompilerProcess::CompilerProcess() = default;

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
    auto refuse = [&](int error) {
        close(ends[0]);
        *errors = "cannot start the shader compiler " + path + ": " + std::strerror(error);
        failures->push_back(std::string("cannot be started: ") + std::strerror(error));
        return false;
    };
    if (failed != 0) return refuse(failed);
    // The watcher takes no signal meant for the game's own threads.
    auto watch = std::make_unique<ProgramWatch>();
    watch->pid = pid;
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int noThread = pthread_create(&watch->thread, nullptr, WatchProgram, watch.get());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (noThread != 0) {
        // With no thread to watch it, the program is ended and reaped here, as its watcher would.
        KillProgram(pid);
        WatchProgram(watch.get());
        return refuse(noThread);
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    owner_ = getpid();
    socket_ = ends[0];
    watch_ = std::move(watch);
    return true;
}

void CompilerProcess::Forget() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    pid_ = -1;
    // A watch is still here only in a child made by fork: the process that started the program
    // ends it with EndProgram first. Its thread is the parent's and is not waited for; it may have
    // held the watch's lock when the parent forked, so the child's copy of the lock may stay
    // locked, and a lock that may be held is not destroyed: the copy is let go instead (a few
    // bytes, once per fork).
    static_cast<void>(watch_.release());
}

void CompilerProcess::Stop() {
    if (pid_ > 0 && owner_ == getpid()) EndProgram();
    Forget();
}

pid_t CompilerProcess::ProgramId() const {
    if (pid_ <= 0 || owner_ != getpid()) return -1;
    std::lock_guard<std::mutex> hold(watch_->lock);
    return watch_->reaped ? -1 : pid_;
}

CompilerProcess::ProgramEnd CompilerProcess::EndProgram() {
    ProgramEnd end;
    {
        std::lock_guard<std::mutex> hold(watch_->lock);
        if (!watch_->reaped) {
            siginfo_t now{};
            bool ended = waitid(P_PID, static_cast<id_t>(pid_), &now, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         now.si_pid == pid_;
            KillProgram(pid_);
            end.stopped = !ended;
        }
    }
    pthread_join(watch_->thread, nullptr);
    end.info = watch_->end;
    watch_.reset();
    pid_ = -1;
    return end;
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
            // The program's end is closed (EPIPE): it ended or closed it before it took the whole request.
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

CompilerProcess::Outcome CompilerProcess::Exchange(const std::string& path, uint32_t timeLimitMs,
                                                   const std::vector<uint8_t>& request, std::string* answer,
                                                   std::string* errors, std::vector<std::string>* failures) {
    // In a child made by fork, the program and the socket are the parent's: the child leaves
    // them to it and starts a program of its own.
    if (socket_ >= 0 && owner_ != getpid()) Forget();
    // A program that had not taken the request (killed from outside since the last one) never
    // saw it: one more try with a new program, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start(path, errors, failures)) return Outcome::kFailed;
        int64_t deadline = NowMs() + timeLimitMs;
        Result result = Send(request, deadline, errors);
        if (result == Result::kAnswered) result = Receive(answer, deadline, errors);
        if (result == Result::kAnswered) return Outcome::kAnswered;
        // Whatever went wrong, the program is stopped at once, before the game's end is closed (a
        // program that sees it closed ends by itself, which would hide how it failed). An end of
        // the socket without an answer means the program failed, even when it still runs.
        ProgramEnd end = EndProgram();
        close(socket_);
        socket_ = -1;
        std::string how;
        if (result == Result::kTimedOut) {
            how = "gave no answer within " + std::to_string(timeLimitMs) + " ms and was stopped";
        } else if (result == Result::kTooLarge) {
            how = "announced an answer too large and was stopped";
        } else {
            how = HowItEnded(end.info, end.stopped);
        }
        if (!how.empty()) {
            *errors += " (" + how + ")";
            failures->push_back(how);
        }
        if (result == Result::kTimedOut || (result == Result::kEnded && FailedByItself(end.info)))
            return Outcome::kFailedOnRequest;
        if (result != Result::kNotTaken) return Outcome::kFailed;
    }
    return Outcome::kFailed;
}

}  // namespace plat::shadercc

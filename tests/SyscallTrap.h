// Code of the test's that runs in place of a system call, in the process that asks for it, so that a
// test can make a call fail as a disk or a file system would (a sync that fails), or change the
// files at the very moment the code under test makes the call (a link re-pointed as the game reads
// it). The kernel's filter (seccomp) traps each call into a signal handler that runs the hook and
// hands its result back as the call's. A filter is never lifted: ask for one only in a child
// process, such as a death test's (ExpectLinesWithCallsTrapped runs a test's work in one).
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"

namespace zvtest {

using SyscallArgs = std::array<uint64_t, 6>;
// What runs in place of a call: its arguments in, its result out (a negative errno for a failure).
// It must not make a call that is trapped itself (the process would end); a call of another number
// that does the same work stands in for the one trapped (fdatasync for fsync, readlinkat for
// readlink).
using SyscallHook = std::function<long(const SyscallArgs&)>;

namespace detail {

struct Trap {
    long number;
    SyscallHook hook;
};

inline std::vector<Trap>& Traps() {
    static std::vector<Trap> traps;
    return traps;
}

inline void RunTrappedCall([[maybe_unused]] int signal, siginfo_t* info, void* context) {
#if defined(__x86_64__)
    greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const SyscallArgs args = {static_cast<uint64_t>(r[REG_RDI]), static_cast<uint64_t>(r[REG_RSI]),
                              static_cast<uint64_t>(r[REG_RDX]), static_cast<uint64_t>(r[REG_R10]),
                              static_cast<uint64_t>(r[REG_R8]),  static_cast<uint64_t>(r[REG_R9])};
    r[REG_RAX] = -ENOSYS;
    for (Trap& trap : Traps()) {
        if (trap.number == info->si_syscall) r[REG_RAX] = trap.hook(args);
    }
#else
    (void)info;
    (void)context;
#endif
}

}  // namespace detail

// A call made through syscall() as a trapped call answers: its value, or the negative errno.
inline long SyscallResult(long value) {
    return value == -1 ? -errno : value;
}

// From now on each call this process makes of a system call named in traps runs its hook instead.
// Once per process. False where it cannot be done (another processor than x86-64, or a system
// that lets no process filter its calls).
inline bool TrapSyscalls(std::vector<std::pair<long, SyscallHook>> traps) {
#if defined(__x86_64__)
    for (auto& [number, hook] : traps) detail::Traps().push_back({number, std::move(hook)});
    struct sigaction action {};
    action.sa_sigaction = detail::RunTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) return false;
    // The architecture, then the call's number against each one trapped.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, static_cast<uint8_t>(1 + 2 * traps.size())),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const detail::Trap& trap : detail::Traps()) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(trap.number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
#else
    (void)traps;
    return false;
#endif
}

// Whether TrapSyscalls works here: tried once, in a child process.
inline bool SyscallsCanBeTrapped() {
    static const bool can = [] {
        const pid_t child = fork();
        if (child == 0) {
            const bool trapped = TrapSyscalls({{SYS_getppid, [](const SyscallArgs&) { return 4242L; }}});
            _exit(trapped && syscall(SYS_getppid) == 4242 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

// Whether a descriptor is a folder's.
inline bool IsFolder(uint64_t descriptor) {
    struct stat info {};
    return fstat(static_cast<int>(descriptor), &info) == 0 && S_ISDIR(info.st_mode);
}

// An fsync done as fdatasync, which a hook on fsync may call.
inline long FsyncInstead(uint64_t descriptor) {
    return SyscallResult(syscall(SYS_fdatasync, static_cast<int>(descriptor)));
}

// A hook on fsync under which the syncs of folders (folders true) or of everything else fail with
// the error, and the others are done.
inline SyscallHook FsyncFailing(bool folders, int error) {
    return [folders, error](const SyscallArgs& args) {
        return IsFolder(args[0]) == folders ? -static_cast<long>(error) : FsyncInstead(args[0]);
    };
}

// A readlink done as readlinkat, which a hook on readlink may call.
inline long ReadlinkInstead(const SyscallArgs& args) {
    return SyscallResult(syscall(SYS_readlinkat, AT_FDCWD, args[0], args[1], args[2]));
}

// Runs work in a child process in which the system calls named in traps run their hooks, and fails
// unless the lines it logs are the lines expected (a child that cannot trap them fails as well); the
// files it leaves are the caller's to check. Callers skip where SyscallsCanBeTrapped() is false.
inline void ExpectLinesWithCallsTrapped(std::vector<std::pair<long, SyscallHook>> traps,
                                        const std::function<void()>& work,
                                        const std::vector<std::string>& expected) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (!TrapSyscalls(std::move(traps))) {
                std::fputs("the system calls could not be trapped\n", stderr);
                _exit(2);
            }
            std::vector<std::string> lines;
            {
                LogCapture capture(3);
                work();
                lines = capture.Lines();
            }
            for (const std::string& line : lines) std::fprintf(stderr, "logged: %s\n", line.c_str());
            // Straight out: the verdict is the exit code alone, whatever runs at a normal exit.
            _exit(lines == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace zvtest

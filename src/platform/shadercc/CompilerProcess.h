// The shader compiler program as the game sees it: one running rotorwatch-shadercc, started on the
// first compilation and kept for the next ones, joined to the game by a socket pair. A program
// that crashes, hangs past the time limit, closes its end of the socket without an answer or
// answers nonsense is killed with its whole process group at once and reaped, and that
// compilation fails; the next one starts a new program. A program that had not taken the request
// (it ended or closed its end before) is started again once for that request. A thread of the
// game waits for each program's end and reaps it as soon as it comes, so a program killed
// between compilations does not linger as a zombie. The program lives as long as the game's end
// of the socket, whatever thread started it; only the process that started it kills or reaps it
// (a child made by fork closes its copy of the socket and starts a program of its own). Used by
// CompileShader only.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::shadercc {

struct ProgramWatch;

class CompilerProcess {
public:
    enum class Outcome {
        kAnswered,
        // The program failed for reasons of its own or of its surroundings: it could not be
        // started, did not take the request, was killed from outside, ended or closed its end
        // without an answer, or announced an answer too large.
        kFailed,
        // The program crashed on the request (a fault or an abort, or a non-zero status after
        // it took the request) or gave no answer within the time limit: the request caused it.
        kFailedOnRequest,
    };

    CompilerProcess();
    ~CompilerProcess();
    CompilerProcess(const CompilerProcess&) = delete;
    CompilerProcess& operator=(const CompilerProcess&) = delete;

    // Sends one encoded request to the program at path (started when none runs) and stores the
    // answer's body; otherwise the reason is in *errors and how the program failed (it could not
    // be started, ended, closed its end, announced an answer too large or was stopped at the
    // time limit) is added to *failures, one entry per program.
    Outcome Exchange(const std::string& path, uint32_t timeLimitMs, const std::vector<uint8_t>& request,
                     std::string* answer, std::string* errors, std::vector<std::string>* failures);
    // Ends the running program at once, if any (in a child made by fork, only closes the socket).
    void Stop();
    // The running program's process id, or -1 when this process runs none (or it has ended).
    pid_t ProgramId() const;

private:
    enum class Result {
        kAnswered,
        kNotTaken,  // the program ended or closed its end before it took the whole request
        kEnded,     // the program ended or closed its end after it took the request, before a whole answer
        kTimedOut,
        kTooLarge,
    };

    bool Start(const std::string& path, std::string* errors, std::vector<std::string>* failures);
    Result Send(const std::vector<uint8_t>& request, int64_t deadline, std::string* errors);
    Result Receive(std::string* answer, int64_t deadline, std::string* errors);
    Result ReadExactly(uint8_t* data, size_t size, bool first, int64_t deadline, std::string* errors);
    // Waits until the socket is ready for the events or the deadline passes.
    bool WaitFor(short events, int64_t deadline);
    // How a program ended: its status, and whether it still ran when EndProgram killed it.
    struct ProgramEnd {
        siginfo_t info{};
        bool stopped = false;
    };

    // Kills the program and what is left of its process group, waits until the program has been
    // reaped and gives how it ended.
    ProgramEnd EndProgram();
    // Forgets the program without ending it: closes this process's copy of the socket.
    void Forget();

    pid_t pid_ = -1;
    pid_t owner_ = -1;  // the process that started the program
    int socket_ = -1;
    std::unique_ptr<ProgramWatch> watch_;  // the running program's watcher
};

}  // namespace plat::shadercc

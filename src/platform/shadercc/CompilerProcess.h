// The shader compiler program as the game sees it: one running rotorwatch-shadercc, started on the
// first compilation and kept for the next ones, joined to the game by a socket pair. A program
// that crashes, hangs past the time limit or answers nonsense is killed with its whole process
// group and reaped, and that compilation fails; the next one starts a new program. A program that
// ended before it took a request is started again once for that request. The program lives as
// long as the game's end of the socket, whatever thread started it; only the process that
// started it kills or reaps it (a child made by fork closes its copy of the socket and starts a
// program of its own). Used by CompileShader only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::shadercc {

class CompilerProcess {
public:
    CompilerProcess() = default;
    ~CompilerProcess();
    CompilerProcess(const CompilerProcess&) = delete;
    CompilerProcess& operator=(const CompilerProcess&) = delete;

    // Sends one encoded request to the program at path (started when none runs) and stores the
    // answer's body; false with the reason in *errors when there is no answer within timeLimitMs.
    // How the program failed, when it could not be started, ended by a signal or with a non-zero
    // status, or was stopped at the time limit, is added to *failures (one entry per program).
    bool Exchange(const std::string& path, uint32_t timeLimitMs, const std::vector<uint8_t>& request,
                  std::string* answer, std::string* errors, std::vector<std::string>* failures);
    // Ends the running program, if any (in a child made by fork, only closes the socket).
    void Stop();
    // The running program's process id, or -1 when this process runs none.
    pid_t ProgramId() const;

private:
    enum class Result {
        kAnswered,
        kNotTaken,  // the program ended before it took the whole request
        kEnded,     // the program ended after it took the request, before a whole answer
        kTimedOut,
        kTooLarge,
    };

    bool Start(const std::string& path, std::string* errors, std::vector<std::string>* failures);
    Result Send(const std::vector<uint8_t>& request, int64_t deadline, std::string* errors);
    Result Receive(std::string* answer, int64_t deadline, std::string* errors);
    Result ReadExactly(uint8_t* data, size_t size, bool first, int64_t deadline, std::string* errors);
    // Waits until the socket is ready for the events or the deadline passes.
    bool WaitFor(short events, int64_t deadline);
    // Whether the program ended by itself before the deadline.
    bool AwaitEnd(int64_t deadline);
    // Ends what is left of the program's process group and reaps the program; for a program
    // that had ended by itself, describes a signal or a non-zero status ("" otherwise).
    std::string EndProgram(bool endedByItself);
    // Forgets the program without ending it: closes this process's copy of the socket.
    void Forget();

    pid_t pid_ = -1;
    pid_t owner_ = -1;  // the process that started the program
    int socket_ = -1;
};

}  // namespace plat::shadercc

// The shader compiler program as the game sees it: one running rotorwatch-shadercc, started on the
// first compilation and kept for the next ones, joined to the game by a socket pair. A program
// that crashes, hangs past the time limit or answers nonsense is killed and reaped, and that
// compilation fails; the next one starts a new program. Used by CompileShader only, on one
// long-lived thread: the program is killed when the thread that started it ends.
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
    bool Exchange(const std::string& path, uint32_t timeLimitMs, const std::vector<uint8_t>& request,
                  std::string* answer, std::string* errors);
    // Ends the running program, if any.
    void Stop();

private:
    enum class Result { kAnswered, kNotDelivered, kFailed };

    bool Start(const std::string& path, std::string* errors);
    Result Send(const std::vector<uint8_t>& request, int64_t deadline, std::string* errors);
    Result Receive(std::string* answer, int64_t deadline, std::string* errors);
    bool ReadExactly(uint8_t* data, size_t size, int64_t deadline, std::string* errors);
    // Waits until the socket is ready for the events or the deadline passes.
    bool WaitFor(short events, int64_t deadline);
    // Stops the program and describes how it ended.
    std::string StopAndDescribe();

    pid_t pid_ = -1;
    int socket_ = -1;
};

}  // namespace plat::shadercc

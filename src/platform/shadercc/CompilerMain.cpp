// rotorwatch-shadercc, the shader compiler program the game starts (CompilerProcess.cpp): reads
// compile requests from the socket on descriptor 3, compiles each on a thread with a stack of a
// fixed size, and writes the answer back, until the game closes its end. A fault of the compiler
// libraries ends this program only; the game takes that as a failed compilation. The main thread
// watches the socket and ends the program as soon as the game's end is closed, by the game or by
// the end of the game's process, even in the middle of a compilation, so a hang never outlives
// the game, whichever of its threads started the program.
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/shadercc/CompilerWire.h"
#include "platform/shadercc/HlslCompiler.h"

namespace {

using namespace plat::shadercc;

constexpr int kChannel = 3;
// The stack glslang works on; recursion deeper than this ends the program.
constexpr size_t kCompileStackBytes = 8u << 20;

bool ReadAll(void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t got = recv(kChannel, bytes, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(const std::vector<uint8_t>& message) {
    size_t done = 0;
    while (done < message.size()) {
        ssize_t sent = send(kChannel, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Answers requests until the game closes its end; ends the program on a malformed request.
void* Serve(void*) {
    for (;;) {
        uint8_t prefix[4];
        if (!ReadAll(prefix, sizeof prefix)) _exit(0);
        uint32_t length = MessageLength(prefix);
        if (length > kMaxWireMessage) _exit(2);
        std::string body(length, '\0');
        CompileRequest request;
        if (!ReadAll(body.data(), length) || !DecodeRequest(body, &request)) _exit(2);
        CompileAnswer answer;
        answer.shader = CompileHlsl(request.source, request.entryPoint.c_str(), request.profile.c_str(), &answer.errors);
        if (!WriteAll(EncodeAnswer(answer))) _exit(0);
    }
}

}  // namespace

int main() {
    // One thread does all the work, on a stack of a known size whatever the limits this program
    // inherited (glslang keeps per-thread state, so it stays the same thread).
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kCompileStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Serve, nullptr) != 0) _exit(3);
    // Only the closing of the game's end is asked for: a request waiting to be read does not wake
    // this thread.
    for (;;) {
        pollfd channel{kChannel, POLLRDHUP, 0};
        int ready = poll(&channel, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (channel.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) _exit(0);
    }
}

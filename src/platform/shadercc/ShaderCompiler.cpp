// The compile entry points: the request goes to the shader compiler program (CompilerProcess.h)
// and its answer is decoded here, so no fault of the compiler libraries can reach the caller.
#include "platform/shadercc/ShaderCompiler.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "platform/os/Files.h"
#include "platform/shadercc/CompilerProcess.h"
#include "platform/shadercc/CompilerWire.h"

namespace plat::shadercc {
namespace {

constexpr const char* kProgramName = "rotorwatch-shadercc";
// A demo program compiles in a few milliseconds; the limit leaves room for a loaded machine.
constexpr uint32_t kDefaultTimeLimitMs = 10000;

struct Compiler {
    std::mutex lock;
    CompilerProgram program = DefaultCompilerProgram();
    CompilerProcess process;
};

Compiler& TheCompiler() {
    static Compiler compiler;
    return compiler;
}

std::string& DefaultPath() {
    static std::string path;
    return path;
}

}  // namespace

CompilerProgram DefaultCompilerProgram() {
    if (!DefaultPath().empty()) return {DefaultPath(), kDefaultTimeLimitMs};
    std::string beside;
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string path(self, static_cast<size_t>(length));
        beside = path.substr(0, path.rfind('/') + 1) + kProgramName;
    }
    return {beside, kDefaultTimeLimitMs};
}

void SetDefaultCompilerPath(const std::string& path) {
    DefaultPath() = path;
    SetCompilerProgram(DefaultCompilerProgram());
}

void SetCompilerProgram(const CompilerProgram& program) {
    Compiler& compiler = TheCompiler();
    std::lock_guard<std::mutex> hold(compiler.lock);
    compiler.process.Stop();
    compiler.program = program;
}

std::unique_ptr<CompiledShader> CompileShader(std::string_view source, const char* entryPoint,
                                              const char* profile, std::string* errors) {
    std::string scratch;
    if (errors == nullptr) errors = &scratch;
    errors->clear();
    if (entryPoint == nullptr || profile == nullptr || source.size() > kMaxWireMessage / 2) {
        *errors = entryPoint && profile ? "the program is too large" : "no entry point or profile";
        return nullptr;
    }
    std::vector<uint8_t> request = EncodeRequest({profile, entryPoint, std::string(source)});
    std::string body;
    CompileAnswer answer;
    Compiler& compiler = TheCompiler();
    std::lock_guard<std::mutex> hold(compiler.lock);
    if (!compiler.process.Exchange(compiler.program.path, compiler.program.timeLimitMs, request, &body, errors))
        return nullptr;
    if (!DecodeAnswer(body, &answer)) {
        // A program that answers nonsense is not asked again.
        compiler.process.Stop();
        *errors = "the shader compiler gave a malformed answer";
        return nullptr;
    }
    *errors = std::move(answer.errors);
    return std::move(answer.shader);
}

std::unique_ptr<CompiledShader> CompileShaderFromFile(const char* enginePath, const char* entryPoint,
                                                      const char* profile, std::string* errors) {
    std::FILE* file = enginePath ? plat::OpenFile(enginePath, "rb") : nullptr;
    if (file == nullptr) {
        if (errors) *errors = "cannot open the file";
        return nullptr;
    }
    // Program files are small; a larger one is refused rather than read whole.
    constexpr size_t kMaxSourceBytes = 1u << 20;
    std::string source;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && source.size() <= kMaxSourceBytes)
        source.append(buffer, got);
    std::fclose(file);
    if (source.size() > kMaxSourceBytes) {
        if (errors) *errors = "the file is too large";
        return nullptr;
    }
    return CompileShader(source, entryPoint, profile, errors);
}

}  // namespace plat::shadercc

// The compile entry points: the request goes to the shader compiler program (CompilerProcess.h)
// and its answer is decoded here, so no fault of the compiler libraries can reach the caller.
#include "platform/shadercc/ShaderCompiler.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/os/Files.h"
#include "platform/shadercc/CompilerProcess.h"
#include "platform/shadercc/CompilerWire.h"

namespace plat::shadercc {
namespace {

constexpr const char* kProgramName = "rotorwatch-shadercc";
// A demo program compiles in a few milliseconds; the limit leaves room for a loaded machine.
constexpr uint32_t kDefaultTimeLimitMs = 10000;

// A program file that did not compile: the text that failed and the reason.
struct FailedFile {
    std::string source;
    std::string errors;
};

struct Compiler {
    // Held for a whole compilation, the exchange with the compiler program included. A child made
    // by fork while another thread compiles gets a copy that stays locked, and its first
    // compilation would hang: a program that forks does so only while no thread compiles (the
    // game never forks; the tests that do fork from a thread with no compilation under way).
    std::mutex lock;
    CompilerProgram program = DefaultCompilerProgram();
    CompilerProcess process;
    // By engine path, entry point and profile. A hanging compiler program costs its whole time
    // limit, so a file that did not compile, or on which the program crashed or hung, is not sent
    // again during the run unless its text changed.
    std::map<std::string, FailedFile> failedFiles;
    // The log lines already handed out about the program's failures.
    std::set<std::string> reported;
};

Compiler& TheCompiler() {
    static Compiler compiler;
    return compiler;
}

std::string& DefaultPath() {
    static std::string path;
    return path;
}

// Compiles with the compiler's lock held. *sourceAtFault tells whether the source itself made the
// compilation fail: it did not compile, or the compiler program crashed on it or hung with it.
// A program that could not be started, was killed from outside or failed for reasons of its own
// says nothing about the source.
std::unique_ptr<CompiledShader> CompileLocked(Compiler& compiler, std::string_view source,
                                              const char* entryPoint, const char* profile,
                                              std::string* errors, std::vector<std::string>* programFailures,
                                              bool* sourceAtFault) {
    std::vector<uint8_t> request = EncodeRequest({profile, entryPoint, std::string(source)});
    std::string body;
    CompileAnswer answer;
    std::vector<std::string> failures;
    CompilerProcess::Outcome outcome = compiler.process.Exchange(
        compiler.program.path, compiler.program.timeLimitMs, request, &body, errors, &failures);
    *sourceAtFault = outcome == CompilerProcess::Outcome::kFailedOnRequest;
    bool decoded = outcome == CompilerProcess::Outcome::kAnswered && DecodeAnswer(body, &answer);
    if (outcome == CompilerProcess::Outcome::kAnswered && !decoded) {
        // A program that answers nonsense is not asked again.
        compiler.process.Stop();
        *errors = "the shader compiler gave a malformed answer";
        failures.push_back("gave a malformed answer and was stopped");
    }
    for (const std::string& how : failures) {
        std::string line =
            "ShaderCompiler: " + std::string(kProgramName) + " (" + compiler.program.path + ") " + how;
        if (compiler.reported.insert(line).second && programFailures != nullptr)
            programFailures->push_back(line);
    }
    if (!decoded) return nullptr;
    *errors = std::move(answer.errors);
    *sourceAtFault = answer.shader == nullptr;
    return std::move(answer.shader);
}

// Checks the arguments; false with the reason in *errors.
bool CheckArguments(std::string_view source, const char* entryPoint, const char* profile, std::string* errors) {
    if (entryPoint != nullptr && profile != nullptr && source.size() <= kMaxWireMessage / 2) return true;
    *errors = entryPoint && profile ? "the program is too large" : "no entry point or profile";
    return false;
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
    compiler.failedFiles.clear();
    compiler.reported.clear();
}

int CompilerProgramId() {
    Compiler& compiler = TheCompiler();
    std::lock_guard<std::mutex> hold(compiler.lock);
    return compiler.process.ProgramId();
}

std::unique_ptr<CompiledShader> CompileShader(std::string_view source, const char* entryPoint,
                                              const char* profile, std::string* errors,
                                              std::vector<std::string>* programFailures) {
    std::string scratch;
    if (errors == nullptr) errors = &scratch;
    errors->clear();
    if (!CheckArguments(source, entryPoint, profile, errors)) return nullptr;
    Compiler& compiler = TheCompiler();
    std::lock_guard<std::mutex> hold(compiler.lock);
    bool sourceAtFault = false;
    return CompileLocked(compiler, source, entryPoint, profile, errors, programFailures, &sourceAtFault);
}

std::unique_ptr<CompiledShader> CompileShaderFromFile(const char* enginePath, const char* entryPoint,
                                                      const char* profile, std::string* errors,
                                                      std::vector<std::string>* programFailures) {
    std::string scratch;
    if (errors == nullptr) errors = &scratch;
    errors->clear();
    std::FILE* file = enginePath ? plat::OpenFile(enginePath, "rb") : nullptr;
    if (file == nullptr) {
        *errors = "cannot open the file";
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
        *errors = "the file is too large";
        return nullptr;
    }
    if (!CheckArguments(source, entryPoint, profile, errors)) return nullptr;
    std::string key = std::string(enginePath) + '\0' + entryPoint + '\0' + profile;
    Compiler& compiler = TheCompiler();
    std::lock_guard<std::mutex> hold(compiler.lock);
    auto failed = compiler.failedFiles.find(key);
    if (failed != compiler.failedFiles.end() && failed->second.source == source) {
        *errors = failed->second.errors;
        return nullptr;
    }
    bool sourceAtFault = false;
    auto compiled =
        CompileLocked(compiler, source, entryPoint, profile, errors, programFailures, &sourceAtFault);
    if (sourceAtFault) {
        compiler.failedFiles[key] = {std::move(source), *errors};
    } else if (failed != compiler.failedFiles.end()) {
        compiler.failedFiles.erase(failed);
    }
    return compiled;
}

}  // namespace plat::shadercc

// libFuzzer target for the compiler's own code, in this process: the function the compiler
// program runs for each request (glslang's HLSL front end, then our SPIR-V rewrite, GLSL output
// and constant table), so that libFuzzer sees the coverage of our translation code and a
// sanitizer fault in it stops the run. The input, unfiltered, is taken as a whole HLSL program
// file, compiled once as a vertex and once as a pixel program, each time checked as ShaderFuzz
// checks it. As in the compiler program, one thread does all the compiling (glslang keeps
// per-thread state); its stack is deep enough for the parser's recursion on the longest inputs
// (-max_len=4096). Faults of glslang itself, which the game survives because they end only the
// compiler program, end a run here too: scripts/fuzz.sh runs this target in fork mode.
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "CompiledShaderCheck.h"
#include "platform/shadercc/HlslCompiler.h"

namespace {

constexpr size_t kStackBytes = 256u << 20;

void CompileBoth(std::string_view source) {
    std::string errors;
    if (auto vertex = plat::shadercc::CompileHlsl(source, "main", "vs_1_1", &errors)) CheckCompiled(*vertex, 256);
    if (auto pixel = plat::shadercc::CompileHlsl(source, "main", "ps_2_0", &errors)) CheckCompiled(*pixel, 32);
}

// The compiling thread: takes one source at a time and hands it back done.
class Compiler {
public:
    Compiler() {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStackBytes);
        pthread_t thread;
        Require(pthread_create(&thread, &attributes, Loop, this) == 0);
        pthread_attr_destroy(&attributes);
        pthread_detach(thread);
    }

    void Compile(std::string_view source) {
        std::unique_lock<std::mutex> hold(lock_);
        source_ = source;
        pending_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !pending_; });
    }

private:
    static void* Loop(void* self) {
        auto* compiler = static_cast<Compiler*>(self);
        std::unique_lock<std::mutex> hold(compiler->lock_);
        for (;;) {
            compiler->changed_.wait(hold, [compiler] { return compiler->pending_; });
            CompileBoth(compiler->source_);
            compiler->pending_ = false;
            compiler->changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::string_view source_;
    bool pending_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Compiler* compiler = new Compiler;
    compiler->Compile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

// Start-up cost of the HLSL programs: compiling every demo program in data/shaders (vertex
// programs for vs_1_1, pixel programs for ps_2_0) to program text and constant table, against
// the same number of compilations of an empty program (the compiler's fixed cost per program);
// and the same with a new compiler program started first, as a game's first compilations do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/shadercc/ShaderCompiler.h"

namespace {

// (source, profile) of every demo program.
const std::vector<std::pair<std::string, const char*>>& DemoPrograms() {
    static const std::vector<std::pair<std::string, const char*>> programs = [] {
        std::vector<std::pair<std::string, const char*>> out;
        std::filesystem::path folder = std::filesystem::path(ZV_SOURCE_DIR) / "data" / "shaders";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string extension = entry.path().extension().string();
            const char* profile = extension == ".vsh" ? "vs_1_1" : extension == ".psh" ? "ps_2_0" : nullptr;
            if (profile == nullptr) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            out.emplace_back(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), profile);
        }
        return out;
    }();
    return programs;
}

void BM_CompileEveryDemoProgram(benchmark::State& state) {
    const auto& programs = DemoPrograms();
    for (auto _ : state) {
        for (const auto& [source, profile] : programs) {
            auto compiled = plat::shadercc::CompileShader(source, "main", profile);
            if (!compiled) state.SkipWithError("a demo program does not compile");
            benchmark::DoNotOptimize(compiled);
        }
    }
    state.counters["programs"] = static_cast<double>(programs.size());
}
BENCHMARK(BM_CompileEveryDemoProgram)->Unit(benchmark::kMillisecond);

void BM_StartTheCompilerAndCompileEveryDemoProgram(benchmark::State& state) {
    const auto& programs = DemoPrograms();
    for (auto _ : state) {
        // Ends the running compiler program: the first compilation below starts a new one.
        plat::shadercc::SetCompilerProgram(plat::shadercc::DefaultCompilerProgram());
        for (const auto& [source, profile] : programs) {
            auto compiled = plat::shadercc::CompileShader(source, "main", profile);
            if (!compiled) state.SkipWithError("a demo program does not compile");
            benchmark::DoNotOptimize(compiled);
        }
    }
    state.counters["programs"] = static_cast<double>(programs.size());
}
BENCHMARK(BM_StartTheCompilerAndCompileEveryDemoProgram)->Unit(benchmark::kMillisecond);

void BM_BaselineEmptyPrograms(benchmark::State& state) {
    const size_t count = DemoPrograms().size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            auto compiled = plat::shadercc::CompileShader("float4 main() : COLOR { return 0; }", "main", "ps_2_0");
            benchmark::DoNotOptimize(compiled);
        }
    }
    state.counters["programs"] = static_cast<double>(count);
}
BENCHMARK(BM_BaselineEmptyPrograms)->Unit(benchmark::kMillisecond);

}  // namespace

// libFuzzer target for the shader compiler stand-in, through the entry the game calls. The input,
// unfiltered, is taken as a whole HLSL program file, compiled once as a vertex and once as a
// pixel program: the compiler must refuse it or give program text and a constant table whose
// every constant fits the profile's registers. Inputs that crash or hang the compiler libraries
// end only the compiler program and count as refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CompiledShaderCheck.h"
#include "platform/shadercc/ShaderCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    if (auto vertex = plat::shadercc::CompileShader(source, "main", "vs_1_1")) CheckCompiled(*vertex, 256);
    if (auto pixel = plat::shadercc::CompileShader(source, "main", "ps_2_0")) CheckCompiled(*pixel, 32);
    return 0;
}

// libFuzzer target for the shader compiler stand-in, through the entry the game calls. The input,
// unfiltered, is taken as a whole HLSL program file, compiled once as a vertex and once as a
// pixel program: the compiler must refuse it or give program text and a constant table whose
// every constant fits the profile's registers. Inputs that crash or hang the compiler libraries
// end only the compiler program and count as refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shadercc/ShaderCompiler.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

void Check(const plat::shadercc::CompiledShader& shader, uint32_t floatRegisters) {
    Require(!shader.code.glsl.empty());
    const plat::shadercc::ConstantTable& table = shader.constants;
    for (uint32_t i = 0; i < table.GetConstantCount(); ++i) {
        plat::shadercc::ConstantHandle constant = table.GetConstant(nullptr, i);
        plat::shadercc::ConstantDesc desc{};
        uint32_t count = 1;
        Require(table.GetConstantDesc(constant, &desc, &count) && count == 1);
        uint32_t limit = desc.registerSet == plat::shadercc::kRegisterSetSampler ? 16 : floatRegisters;
        Require(desc.registerCount >= 1 && desc.registerIndex + desc.registerCount <= limit);
        for (uint32_t k = 0; k < desc.elements && desc.elements > 1; ++k) Require(table.GetConstantElement(constant, k));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    if (auto vertex = plat::shadercc::CompileShader(source, "main", "vs_1_1")) Check(*vertex, 256);
    if (auto pixel = plat::shadercc::CompileShader(source, "main", "ps_2_0")) Check(*pixel, 32);
    return 0;
}

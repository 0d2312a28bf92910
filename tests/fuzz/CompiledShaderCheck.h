// What every compiled program handed to the game must hold, for the shader fuzz targets: program
// text, and a constant table whose every constant fits its register file and whose arrays have a
// handle for every element. A broken rule stops the run as a crash.
#pragma once

#include <cstdint>

#include "platform/shadercc/ShaderCompiler.h"

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// floatRegisters: the size of the float register file the constants must fit.
inline void CheckCompiled(const plat::shadercc::CompiledShader& shader, uint32_t floatRegisters) {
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

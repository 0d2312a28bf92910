// The second half of the shader compiler: SPIR-V from the HLSL front end to GLSL 1.20 program
// text in the GPU device's conventions (register files, samplers by register, varyings through
// the compatibility built-ins) and the constant table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/shadercc/ShaderCompiler.h"
#include "platform/shadercc/SpirvFloatRegisters.h"

namespace plat::shadercc {

struct ProgramInput {
    bool vertex = true;
    uint32_t floatRegisters = 0;    // registers of the profile's float constant file
    uint32_t samplerRegisters = 0;  // 0: the profile has no samplers
    std::vector<uint32_t> spirv;
    std::vector<ScalarKind> memberKinds;                 // of the global block's members
    std::map<std::string, uint32_t> explicitRegisters;  // member name -> register(cN)
    std::map<std::string, uint32_t> explicitSamplers;   // sampler name -> register(sN)
};

bool TranslateToGlsl(ProgramInput input, CompiledShader* out, std::string* errors);

}  // namespace plat::shadercc

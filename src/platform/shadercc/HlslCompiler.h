// The shader compiler itself, run inside the compiler program (rotorwatch-shadercc) only: glslang
// and SPIRV-Cross work in the calling process, so a fault in them (a crash on damaged source, a
// stack overflow on deep nesting, a hang) takes that process down. The game compiles through
// CompileShader (ShaderCompiler.h), which runs this in the compiler program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/shadercc/ShaderCompiler.h"

namespace plat::shadercc {

// As CompileShader, but in this process.
std::unique_ptr<CompiledShader> CompileHlsl(std::string_view source, const char* entryPoint, const char* profile,
                                            std::string* errors);

}  // namespace plat::shadercc

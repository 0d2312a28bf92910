// The compiled-program hook of the program caches: HLSL source compiled for the vertex profile
// "vs_1_1" or the device's pixel profile, then made into a device shader. Any failure (missing
// file, compilation, shader creation) gives null with nothing logged: the caller's technique
// fails validation and the next one is used. Only a compiler program that cannot be started or
// fails itself is logged, as an error, once.
#include "core/Log.h"
#include "platform/shadercc/ShaderCompiler.h"
#include "render/CompiledShader.h"
#include "render/D3D9Video.h"
#include "render/ProgramCache.h"

namespace {

std::unique_ptr<plat::shadercc::CompiledShader> CompileFile(const SharedName& resolvedPath, const char* profile) {
    std::vector<std::string> programFailures;
    auto compiled = plat::shadercc::CompileShaderFromFile(resolvedPath.CStr(), "main", profile, nullptr, &programFailures);
    for (const std::string& line : programFailures) ConsoleHub::Error(EngineLog(), "%s", line.c_str());
    return compiled;
}

}  // namespace

VertexProgram* CompileVertexProgram(Video* video, const SharedName& resolvedPath) {
    auto* device = dynamic_cast<D3D9Video*>(video);
    if (device == nullptr || device->ActiveDevice() == nullptr) return nullptr;
    auto compiled = CompileFile(resolvedPath, "vs_1_1");
    if (!compiled) return nullptr;
    auto shader = device->ActiveDevice()->CreateVertexShader(compiled->code);
    if (!shader) return nullptr;
    return new CompiledVertexShader(device, resolvedPath, std::move(shader), compiled->constants);
}

PixelProgram* CompilePixelProgram(Video* video, const SharedName& resolvedPath) {
    auto* device = dynamic_cast<D3D9Video*>(video);
    if (device == nullptr || device->ActiveDevice() == nullptr) return nullptr;
    auto compiled = CompileFile(resolvedPath, device->PixelProfile().CStr());
    if (!compiled) return nullptr;
    auto shader = device->ActiveDevice()->CreatePixelShader(compiled->code);
    if (!shader) return nullptr;
    return new CompiledPixelShader(device, resolvedPath, std::move(shader), compiled->constants);
}

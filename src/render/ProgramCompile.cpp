// The compiled-program hook of the program caches: HLSL source compiled for the vertex profile
// "vs_1_1" or the device's pixel profile, then made into a device shader. Any failure (missing
// file, compilation, shader creation) gives null with nothing logged: the caller's technique
// fails validation and the next one is used.
#include "platform/shadercc/ShaderCompiler.h"
#include "render/CompiledShader.h"
#include "render/D3D9Video.h"
#include "render/ProgramCache.h"

VertexProgram* CompileVertexProgram(Video* video, const SharedName& resolvedPath) {
    auto* device = dynamic_cast<D3D9Video*>(video);
    if (device == nullptr || device->ActiveDevice() == nullptr) return nullptr;
    auto compiled = plat::shadercc::CompileShaderFromFile(resolvedPath.CStr(), "main", "vs_1_1");
    if (!compiled) return nullptr;
    auto shader = device->ActiveDevice()->CreateVertexShader(compiled->code);
    if (!shader) return nullptr;
    return new CompiledVertexShader(device, resolvedPath, std::move(shader), compiled->constants);
}

PixelProgram* CompilePixelProgram(Video* video, const SharedName& resolvedPath) {
    auto* device = dynamic_cast<D3D9Video*>(video);
    if (device == nullptr || device->ActiveDevice() == nullptr) return nullptr;
    auto compiled = plat::shadercc::CompileShaderFromFile(resolvedPath.CStr(), "main", device->PixelProfile().CStr());
    if (!compiled) return nullptr;
    auto shader = device->ActiveDevice()->CreatePixelShader(compiled->code);
    if (!shader) return nullptr;
    return new CompiledPixelShader(device, resolvedPath, std::move(shader), compiled->constants);
}

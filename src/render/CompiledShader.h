// Programs compiled from HLSL source: the device's vertex or pixel shader made from the compiled
// code, with the list of the program's constants, each bound by name to a shader parameter.
// Applying one sets the shader and fills every constant from the parameter of the same name
// found through the drawing object's parameter chain; samplers get the texture of theirs.
// Made by the program caches (ProgramCache.h) through the compiled-program hook.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuDevice.h"
#include "platform/shadercc/ShaderCompiler.h"
#include "render/ProgramCache.h"

class D3D9Video;

struct VertexShaderConstant {
    int32_t parameterId;
    uint32_t firstRegister;
    uint32_t registerCount;
};

struct PixelShaderConstant {
    int32_t parameterId;
    uint32_t firstRegister;
    uint32_t registerCount;
    uint32_t parameterType;  // the compiler's parameter-type number
};

class CompiledVertexShader : public VertexProgram {
public:
    // Owns the shader; the constants are read from the table (arrays as "Name[k]").
    CompiledVertexShader(D3D9Video* video, const SharedName& path, std::unique_ptr<plat::gpu::VertexShader> shader,
                         const plat::shadercc::ConstantTable& table);
    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;
    const std::vector<VertexShaderConstant>& Constants() const { return constants_; }

private:
    D3D9Video* video_;
    std::unique_ptr<plat::gpu::VertexShader> shader_;
    std::vector<VertexShaderConstant> constants_;
};

class CompiledPixelShader : public PixelProgram {
public:
    CompiledPixelShader(D3D9Video* video, const SharedName& path, std::unique_ptr<plat::gpu::PixelShader> shader,
                        const plat::shadercc::ConstantTable& table);
    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;
    const std::vector<PixelShaderConstant>& Constants() const { return constants_; }

private:
    D3D9Video* video_;
    std::unique_ptr<plat::gpu::PixelShader> shader_;
    std::vector<PixelShaderConstant> constants_;
};

// The OpenGL device's side of compiled programs: its own main for each programmable stage, which
// turns a vertex program's Direct3D clip-space position into OpenGL's (depth range, pixel
// centres), gives the fixed-function fog a defined distance and applies fog after a pixel program
// as Direct3D 9 does; and the integer and boolean registers of both stages.
#include "platform/gpu/GlDevice.h"

namespace plat::gpu {
namespace {

// Direct3D's clip space has z from 0 to w and pixel centres on integer coordinates; OpenGL's has
// z from -w to w (clip control keeps that range) and centres half a pixel further. The fog
// distance is the position's w, the eye-space depth under a perspective projection, as the
// fixed-function path uses the fragment's eye depth.
const char* const kVertexMain = R"(#version 120
uniform vec4 zvPositionFixup;
void zvVertexMain();
void main()
{
    zvVertexMain();
    gl_FogFragCoord = abs(gl_Position.w);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.xy += zvPositionFixup.xy * gl_Position.w;
}
)";

// zvFogMode: 0 off, 1 exponential, 2 squared exponential, 3 linear (with OpenGL's fog state).
const char* const kPixelMain = R"(#version 120
uniform float zvFogMode;
vec4 zvPixelMain();
void main()
{
    vec4 color = zvPixelMain();
    if (zvFogMode > 0.5) {
        float z = gl_FogFragCoord;
        float f;
        if (zvFogMode < 1.5) {
            f = exp(-gl_Fog.density * z);
        } else if (zvFogMode < 2.5) {
            f = exp(-(gl_Fog.density * z) * (gl_Fog.density * z));
        } else {
            f = (gl_Fog.end - z) * gl_Fog.scale;
        }
        color.rgb = mix(gl_Fog.color.rgb, color.rgb, clamp(f, 0.0, 1.0));
    }
    gl_FragColor = color;
}
)";

}  // namespace

GlShaderStage* GlDevice::MainStage(GLenum stage) {
    std::unique_ptr<GlShaderStage>& main = stage == GL_VERTEX_SHADER ? vertexMain_ : pixelMain_;
    if (!main) {
        main = std::make_unique<GlShaderStage>(
            stage, ShaderCode{stage == GL_VERTEX_SHADER ? kVertexMain : kPixelMain, {}});
    }
    return main->Valid() ? main.get() : nullptr;
}

void GlDevice::LocateProgramExtras(Program* program) {
    program->vertexInts = glGetUniformLocation(program->id, "zvVertexIntConstants");
    program->vertexBools = glGetUniformLocation(program->id, "zvVertexBoolConstants");
    program->pixelInts = glGetUniformLocation(program->id, "zvPixelIntConstants");
    program->pixelBools = glGetUniformLocation(program->id, "zvPixelBoolConstants");
    program->fogMode = glGetUniformLocation(program->id, "zvFogMode");
}

void GlDevice::ApplyProgramExtras(Program* program) {
    if (program->intConstantsVersion != intConstantsVersion_) {
        // A program may declare fewer registers; OpenGL ignores values past its array.
        if (program->vertexInts >= 0) glUniform4iv(program->vertexInts, kIntConstantRegisters, vertexInts_.data());
        if (program->vertexBools >= 0)
            glUniform1iv(program->vertexBools, kBoolConstantRegisters, vertexBools_.data());
        if (program->pixelInts >= 0) glUniform4iv(program->pixelInts, kIntConstantRegisters, pixelInts_.data());
        if (program->pixelBools >= 0) glUniform1iv(program->pixelBools, kBoolConstantRegisters, pixelBools_.data());
        program->intConstantsVersion = intConstantsVersion_;
    }
    if (program->fogMode >= 0) {
        uint32_t mode = states_.render[kRsFogTableMode] != kFogNone ? states_.render[kRsFogTableMode]
                                                                   : states_.render[kRsFogVertexMode];
        bool on = states_.render[kRsFogEnable] && mode != kFogNone && mode <= kFogLinear;
        float value = !on ? 0.0f : mode == kFogExp ? 1.0f : mode == kFogExp2 ? 2.0f : 3.0f;
        glUniform1f(program->fogMode, value);
    }
}

Result GlDevice::SetVertexShaderConstantI(uint32_t startRegister, const int32_t* data, uint32_t vector4iCount) {
    if (!StoreIntConstants(vertexInts_, 4, startRegister, data, vector4iCount)) return Result::InvalidCall;
    ++intConstantsVersion_;
    return Result::Ok;
}

Result GlDevice::SetVertexShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) {
    if (!StoreIntConstants(vertexBools_, 1, startRegister, data, boolCount)) return Result::InvalidCall;
    ++intConstantsVersion_;
    return Result::Ok;
}

Result GlDevice::SetPixelShaderConstantI(uint32_t startRegister, const int32_t* data, uint32_t vector4iCount) {
    if (!StoreIntConstants(pixelInts_, 4, startRegister, data, vector4iCount)) return Result::InvalidCall;
    ++intConstantsVersion_;
    return Result::Ok;
}

Result GlDevice::SetPixelShaderConstantB(uint32_t startRegister, const int32_t* data, uint32_t boolCount) {
    if (!StoreIntConstants(pixelBools_, 1, startRegister, data, boolCount)) return Result::InvalidCall;
    ++intConstantsVersion_;
    return Result::Ok;
}

}  // namespace plat::gpu

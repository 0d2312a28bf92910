// Fixed-function programs: a ZVLS file is a small XML description of the fixed-function pipeline
// used in place of program code. The vertex kind says whether lighting is on, which coordinate
// set each texture stage reads and which lights exist (their colours and direction named as
// shader parameters); the pixel kind lists the texture-stage cascade. Applying one sets the
// device's fixed-function state from the description and the current parameter values, sending
// only what differs from what was last sent (FixedFunctionState, shared by every program of the
// device and emptied whenever the device is made or reset).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gpu/GpuTypes.h"
#include "render/ProgramCache.h"

class D3D9Video;

inline constexpr uint32_t kUnknownKeyword = 0x7FFFFFFFu;

struct VertexLight {
    uint32_t type = kUnknownKeyword;  // light-type number
    int32_t ambient = -1;             // parameter ids, -1 when not given
    int32_t diffuse = -1;
    int32_t specular = -1;
    int32_t direction = -1;
};

struct PixelStage {
    int32_t texture = -1;  // texture parameter id; -1: the stage has no texture
    uint32_t resultArg = plat::gpu::kTaCurrent;
    uint32_t colorOp = plat::gpu::kTopModulate;
    uint32_t colorArg[3] = {plat::gpu::kTaCurrent, plat::gpu::kTaTexture, plat::gpu::kTaDiffuse};
    uint32_t alphaOp = plat::gpu::kTopModulate;
    uint32_t alphaArg[3] = {plat::gpu::kTaCurrent, plat::gpu::kTaTexture, plat::gpu::kTaDiffuse};
};

// Keyword readers of the ZVLS format (exposed for tests).
uint32_t ZvlsTextureOp(std::string_view value);
uint32_t ZvlsTextureArg(std::string_view value);
uint32_t ZvlsTexCoordSource(std::string_view value);
uint32_t ZvlsLightType(std::string_view value);

class FixedFunctionVertexProgram : public VertexProgram {
public:
    static constexpr uint32_t kMaxLights = 8;

    // Reads the file; a malformed one keeps what was read before the error.
    FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path);
    // The same from bytes in memory (path only names the program in log lines).
    FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path, std::string_view xml);

    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;

    bool Lighting() const { return lighting_; }
    const std::vector<VertexLight>& Lights() const { return lights_; }
    const std::vector<uint32_t>& TexCoords() const { return texCoords_; }

private:
    static void StartElement(void* self, const char* name, const char** attributes);
    void ApplyTransforms(ParamBindingList& bindings);
    void ApplyMaterial(ParamBindingList& bindings);
    void ApplyLights(ParamBindingList& bindings);

    D3D9Video* video_;
    std::vector<VertexLight> lights_;
    bool lighting_ = false;
    std::vector<uint32_t> texCoords_;
};

class FixedFunctionPixelProgram : public PixelProgram {
public:
    static constexpr uint32_t kMaxStages = 8;

    FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path);
    FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path, std::string_view xml);

    // Whether the device has the stages and texture units the cascade needs.
    bool CheckCaps() const;
    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;

    const std::vector<PixelStage>& Stages() const { return stages_; }

private:
    static void StartElement(void* self, const char* name, const char** attributes);

    D3D9Video* video_;
    std::vector<PixelStage> stages_;
};

// Forgets what the fixed-function programs last sent: the device now holds its defaults
// (identity transforms, a zero material, no lights). Called whenever the device is made or reset.
void ResetFixedFunctionState();

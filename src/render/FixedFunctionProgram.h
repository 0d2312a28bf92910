// Fixed-function programs: programs read from ZVLS files (ZvlsReader.h) that describe the
// fixed-function pipeline in place of program code. Applying one sets the device's fixed-function
// state from the description and the current parameter values, sending only what differs from
// what was last sent (a state shared by every program of the device and emptied whenever the
// device is made or reset).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/ProgramCache.h"
#include "render/ZvlsReader.h"

class D3D9Video;

class FixedFunctionVertexProgram : public VertexProgram {
public:
    static constexpr uint32_t kMaxLights = 8;

    // Reads the file; a malformed one keeps what was read before the error.
    FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path);
    // The same from bytes in memory (path only names the program in log lines).
    FixedFunctionVertexProgram(D3D9Video* video, const SharedName& path, std::string_view xml);

    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;

    bool Lighting() const { return description_.lighting; }
    const std::vector<VertexLight>& Lights() const { return description_.lights; }
    const std::vector<uint32_t>& TexCoords() const { return description_.texCoords; }

private:
    void ApplyTransforms(ParamBindingList& bindings);
    void ApplyMaterial(ParamBindingList& bindings);
    void ApplyLights(ParamBindingList& bindings);

    D3D9Video* video_;
    ZvlsVertexDescription description_;
};

class FixedFunctionPixelProgram : public PixelProgram {
public:
    static constexpr uint32_t kMaxStages = 8;

    FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path);
    FixedFunctionPixelProgram(D3D9Video* video, const SharedName& path, std::string_view xml);

    // Whether the device has the stages and texture units the cascade needs.
    bool CheckCaps() const;
    void Apply(ParamBlock* owner, ParamBindingList& bindings) override;

    const std::vector<PixelStage>& Stages() const { return description_.stages; }

private:
    D3D9Video* video_;
    ZvlsPixelDescription description_;
};

// Forgets what the fixed-function programs last sent: the device now holds its defaults
// (identity transforms, a zero material, no lights). Called whenever the device is made or reset.
void ResetFixedFunctionState();

// Fixed-function program files (ZVLS): small XML descriptions of the fixed-function pipeline,
// read into plain records. A vertex program file gives the lighting switch, the coordinate set of
// each texture stage and the lights with the parameters of their colours and direction; a pixel
// program file gives the texture-stage cascade. Elements are recognised by the start of their
// name, attributes by being a leading part of a keyword, keyword values by their start and
// modifiers (".Alpha", ".Complement", ".SphereMap"...) anywhere in the value, all ignoring case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/SharedName.h"
#include "platform/gpu/GpuTypes.h"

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

// Keyword readers of the format.
uint32_t ZvlsTextureOp(std::string_view value);
uint32_t ZvlsTextureArg(std::string_view value);
uint32_t ZvlsTexCoordSource(std::string_view value);
uint32_t ZvlsLightType(std::string_view value);

// What a vertex program file describes.
struct ZvlsVertexDescription {
    bool lighting = false;
    std::vector<VertexLight> lights;
    std::vector<uint32_t> texCoords;  // entry i: coordinate index of stage i, ORed with a generation mode
};

// What a pixel program file describes: the stage cascade.
struct ZvlsPixelDescription {
    std::vector<PixelStage> stages;
};

// Read the XML of a program file into the description; false when the XML is malformed (what was
// read before the error is kept). Parameter names become registered parameter ids.
bool ReadZvlsVertex(std::string_view xml, ZvlsVertexDescription* out);
bool ReadZvlsPixel(std::string_view xml, ZvlsPixelDescription* out);
// The same from a file (false also when it cannot be read).
bool ReadZvlsVertexFile(const SharedName& path, ZvlsVertexDescription* out);
bool ReadZvlsPixelFile(const SharedName& path, ZvlsPixelDescription* out);


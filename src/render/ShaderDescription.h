// The content of one shader description file (.ZVS): styles, each with techniques in order of
// preference, each with passes (one per render layer), each with fragments naming a vertex and
// a pixel program and carrying fixed render states. One description is shared by every shader
// made from the same file through the ShaderDescriptionCache; the validated flags live here, so
// a technique validated for one shader counts for all of them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/SharedName.h"

class PixelProgram;
class VertexProgram;
class Video;

// One draw of the geometry. Numbers are the Windows values of cull modes, comparison functions,
// stencil operations, blend factors and blend operations.
struct ShaderFragment {
    VertexProgram* vertexProgram = nullptr;  // shared, not owned
    PixelProgram* pixelProgram = nullptr;
    uint32_t cullMode = 3;
    uint32_t depthBias = 0;
    uint32_t slopeScaleDepthBias = 0;
    uint8_t zWrite = 1;
    uint32_t zCompare = 4;
    uint32_t alphaCompare = 8;  // 8 (always): alpha testing off
    uint8_t alphaRef = 255;
    uint8_t stencilEnable = 0;
    uint32_t stencilFail = 1;
    uint32_t stencilZFail = 1;
    uint32_t stencilPass = 1;
    uint32_t stencilCompare = 8;
    uint8_t twoSidedStencil = 0;
    uint32_t ccwStencilFail = 1;
    uint32_t ccwStencilZFail = 1;
    uint32_t ccwStencilPass = 1;
    uint32_t ccwStencilCompare = 8;
    uint8_t stencilRef = 255;
    uint8_t stencilMask = 255;
    uint8_t stencilWriteMask = 255;
    uint8_t alphaBlendEnable = 0;
    uint32_t srcBlend = 5;
    uint32_t destBlend = 6;
    uint32_t blendOp = 1;
};

struct ShaderPass {
    int32_t Index = 0;  // the render layer
    std::vector<ShaderFragment> fragments;
};

struct ShaderTechnique {
    int32_t DetailID = -1;
    uint8_t validated = 0;
    std::vector<ShaderPass> passes;
};

struct ShaderStyle {
    SharedName name;
    std::vector<ShaderTechnique> techniques;
};

struct ShaderDescription {
    Video* video = nullptr;
    SharedName path;
    int32_t useCount = 0;
    std::vector<ShaderStyle> styles;
};

// Reads a description file (logging "D3D9Video: Loading %s", "... contains errors" and
// "... created"); a malformed file keeps what was read before the error. Use count 0.
ShaderDescription* ShaderLoadDescription(Video* video, const SharedName& path);
// The same from bytes in memory (path names the description in the log lines).
ShaderDescription* ShaderLoadDescriptionFromBytes(Video* video, const SharedName& path, std::string_view xml);
// Expat's start-element handler of description files; the description is the user data.
void ShaderStartElement(void* description, const char* name, const char** attributes);

// Keyword tables of description files (0x7FFFFFFF for a keyword in none of them).
uint32_t ZvsBlendKeyword(std::string_view value);
uint32_t ZvsCompareKeyword(std::string_view value);
uint32_t ZvsStencilKeyword(std::string_view value);

// The process-wide list of loaded descriptions, searched by exact path and video.
class ShaderDescriptionCache {
public:
    static ShaderDescription* Find(Video* video, const SharedName& path);
    static void Add(ShaderDescription* description);
    // Takes the description out of the list (it is not deleted).
    static void Remove(ShaderDescription* description);
    static size_t Count();

private:
    static std::vector<ShaderDescription*>& List();
};

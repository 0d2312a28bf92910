// libFuzzer target for the shader file readers. The input is taken as a whole file, read once as
// a .ZVS shader description and once as each kind of ZVLS fixed-function program: the readers
// must keep what they read before any error, nest records only under existing parents and never
// read past the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/Log.h"
#include "render/ProgramCache.h"
#include "render/ShaderDescription.h"
#include "render/ZvlsReader.h"

// Program files are not loaded here: every fragment gets no program.
VertexProgram* LoadVertexProgram(Video*, const SharedName&) {
    return nullptr;
}

PixelProgram* LoadPixelProgram(Video*, const SharedName&) {
    return nullptr;
}

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only messages (severity 0) pass: the loading and error lines of every input would cost more
    // than the parse.
    static const bool quiet = (EngineLog()->SetLevel(0), true);
    (void)quiet;
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ShaderDescription> description(ShaderLoadDescriptionFromBytes(nullptr, "FUZZ.ZVS", xml));
    uint32_t sum = 0;
    for (const ShaderStyle& style : description->styles) {
        sum += static_cast<uint32_t>(style.name.Length());
        for (const ShaderTechnique& technique : style.techniques) {
            Require(technique.validated == 0);
            for (const ShaderPass& pass : technique.passes) {
                for (const ShaderFragment& f : pass.fragments) {
                    Require(f.vertexProgram == nullptr && f.pixelProgram == nullptr);
                    Require(f.cullMode == 3 && f.blendOp == 1 && f.depthBias == 0);
                    sum += f.srcBlend + f.destBlend + f.zCompare + f.stencilRef;
                }
            }
        }
    }
    ZvlsVertexDescription vertex;
    ReadZvlsVertex(xml, &vertex);
    for (const VertexLight& light : vertex.lights) sum += light.type + static_cast<uint32_t>(light.direction);
    for (uint32_t entry : vertex.texCoords) sum += entry;
    ZvlsPixelDescription pixel;
    ReadZvlsPixel(xml, &pixel);
    for (const PixelStage& stage : pixel.stages) sum += stage.colorOp + stage.colorArg[2] + stage.alphaArg[0];
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}

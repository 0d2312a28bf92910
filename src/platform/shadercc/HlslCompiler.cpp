// The HLSL front end: glslang in its DirectX 9-compatible mode turns the source into SPIR-V
// (legalized and optimized, so unread constants disappear); the registers given with
// `register(cN)` are read from its syntax tree, since SPIR-V keeps only the resulting offsets.
#include "platform/shadercc/HlslCompiler.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <cstdio>
#include <mutex>

#include "platform/shadercc/GlslOutput.h"

namespace plat::shadercc {
namespace {

// Stage and version digits of a profile string; the major digit picks the register limits in
// LimitsOf.
struct Profile {
    bool vertex = true;
    uint32_t major = 0;
    uint32_t minor = 0;
};

// sscanf must return exactly 3: the trailing %c counts a fourth conversion when anything follows,
// so "ps_2_0" passes and "ps_2_0x" fails. The bracket set also admits "sp", "vv" or "v", which the
// string check refuses. The major digit must be 1 to 3 and the minor digit 0 to 9.
bool ParseProfile(const char* text, Profile* out) {
    if (text == nullptr) return false;
    char stage[3] = {};
    char major = 0;
    char minor = 0;
    char end = 0;
    if (std::sscanf(text, "%2[vsp]_%c_%c%c", stage, &major, &minor, &end) != 3) return false;
    if (std::string(stage) != "vs" && std::string(stage) != "ps") return false;
    if (major < '1' || major > '3' || minor < '0' || minor > '9') return false;
    out->vertex = stage[0] == 'v';
    out->major = static_cast<uint32_t>(major - '0');
    out->minor = static_cast<uint32_t>(minor - '0');
    return true;
}

// Float constant registers and samplers of a profile.
void LimitsOf(const Profile& p, uint32_t* floatRegisters, uint32_t* samplers) {
    // Vertex profiles get 256 registers and no samplers at any version. A pixel profile gets 8
    // registers and 4 samplers at 1.x, 32 and 16 at 2.x, and 224 and 16 at 3.x.
    if (p.vertex) {
        *floatRegisters = 256;
        *samplers = 0;
    } else {
        *floatRegisters = p.major == 1 ? 8 : p.major == 2 ? 32 : 224;
        *samplers = p.major == 1 ? 4 : 16;
    }
}

// Registers written as `register(cN)` on members of the global constant block and as
// `register(sN)` on samplers.
void ReadExplicitRegisters(const glslang::TIntermediate* tree, std::map<std::string, uint32_t>* out,
                           std::map<std::string, uint32_t>* samplers) {
    if (tree == nullptr || tree->getTreeRoot() == nullptr) return;
    glslang::TIntermAggregate* root = tree->getTreeRoot()->getAsAggregate();
    if (root == nullptr) return;
    // Only the linker-objects aggregates under the root are searched for globals; other top-level
    // nodes are skipped.
    for (TIntermNode* node : root->getSequence()) {
        glslang::TIntermAggregate* objects = node->getAsAggregate();
        if (objects == nullptr || objects->getOp() != glslang::EOpLinkerObjects) continue;
        for (TIntermNode* object : objects->getSequence()) {
            glslang::TIntermSymbol* symbol = object->getAsSymbolNode();
            if (symbol == nullptr) continue;
            const glslang::TType& type = symbol->getType();
            // A sampler's register(sN) arrives as its layout binding, so the binding number is
            // stored as the sampler register.
            if (type.getBasicType() == glslang::EbtSampler && type.getQualifier().hasBinding()) {
                (*samplers)[symbol->getName().c_str()] = type.getQualifier().layoutBinding;
                continue;
            }
            if (type.getBasicType() != glslang::EbtBlock || type.getQualifier().storage != glslang::EvqUniform) continue;
            for (const glslang::TTypeLoc& member : *type.getStruct()) {
                const glslang::TQualifier& q = member.type->getQualifier();
                // Offsets are in bytes and a register holds four floats (16 bytes), so offset 48
                // gives c3. Members without an offset are not recorded. Every uniform block is
                // walked, and a name seen twice keeps the later register.
                if (q.hasOffset() && q.layoutOffset >= 0)
                    (*out)[member.type->getFieldName().c_str()] = static_cast<uint32_t>(q.layoutOffset) / 16;
            }
        }
    }
}

// call_once makes glslang's process-wide setup run a single time, even when several threads
// compile at once.
void InitializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

}  // namespace

std::unique_ptr<CompiledShader> CompileHlsl(std::string_view source, const char* entryPoint, const char* profile,
                                            std::string* errors) {
    // errors may be null; pointing it at a local lets every later step write the reason without a
    // check.
    std::string scratch;
    if (errors == nullptr) errors = &scratch;
    errors->clear();
    Profile p;
    if (!ParseProfile(profile, &p) || entryPoint == nullptr) {
        *errors = "unsupported profile";
        return nullptr;
    }
    InitializeOnce();

    EShLanguage stage = p.vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    // The view is copied into a string, giving glslang a char pointer that lives through parse and
    // link; the explicit length goes with it.
    std::string text(source);
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
    shader.setStringsWithLengths(strings, lengths, 1);
    shader.setEntryPoint(entryPoint);
    shader.setSourceEntryPoint(entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapLocations(true);
    // The same flags go to both parse and link, so both run in HLSL, DX9-compatible, legalizing
    // mode.
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible |
                                                   EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        *errors = shader.getInfoLog();
        return nullptr;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // A failure of link or of I/O mapping reports the program's log, not the shader's.
    if (!program.link(messages) || !program.mapIO()) {
        *errors = program.getInfoLog();
        return nullptr;
    }

    ProgramInput input;
    input.vertex = p.vertex;
    LimitsOf(p, &input.floatRegisters, &input.samplerRegisters);
    // Read from the same stage's linked intermediate that GlslangToSpv converts next.
    ReadExplicitRegisters(program.getIntermediate(stage), &input.explicitRegisters, &input.explicitSamplers);
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    // With validation off, the only failure recognized below is an empty word list.
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), input.spirv, &logger, &options);
    if (input.spirv.empty()) {
        *errors = logger.getAllMessages();
        return nullptr;
    }
    // Integer and boolean members become floats before translation; memberKinds receives each
    // member's original kind, in block order, for TranslateToGlsl.
    if (!MoveIntegersToFloatRegisters(input.spirv, &input.memberKinds)) {
        *errors = "unsupported use of an integer or boolean constant";
        return nullptr;
    }
    auto compiled = std::make_unique<CompiledShader>();
    // input is moved into TranslateToGlsl, which takes it by value. On failure, compiled frees the
    // partly filled shader and errors holds the reason.
    if (!TranslateToGlsl(std::move(input), compiled.get(), errors)) return nullptr;
    return compiled;
}

}  // namespace plat::shadercc

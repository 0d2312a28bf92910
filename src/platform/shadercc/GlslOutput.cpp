// SPIR-V to GLSL 1.20 with SPIRV-Cross, in the GPU device's conventions (GpuDevice.h):
// - the global constant block becomes the register file zvVertexConstants / zvPixelConstants,
//   each constant placed at its own register (offsets rewritten before flattening, so SPIRV-Cross
//   never packs two constants into one register);
// - samplers are renamed zvSamplerN after their register;
// - inputs and outputs go through the compatibility built-ins chosen by their semantics, so a
//   program links with the other stage whether that one is a program or fixed function;
// - the program's entry becomes zvVertexMain (writing gl_Position in Direct3D's clip space) or
//   zvPixelMain (returning the colour); the device supplies main and its own conventions.
#include "platform/shadercc/GlslOutput.h"

#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

namespace plat::shadercc {
namespace {

struct Semantic {
    std::string name;  // upper case, without the index
    uint32_t index = 0;
};

// Upper-cases the text, then splits off trailing digits as the index: "texcoord3" gives TEXCOORD
// and 3, and "COLOR" gives index 0. Only suffixes of one to three digits are converted, so stoul
// never sees more than 999.
Semantic ParseSemantic(const std::string& text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = upper.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1]))) --digits;
    Semantic s;
    s.name = upper.substr(0, digits);
    if (digits < upper.size() && upper.size() - digits < 4) s.index = static_cast<uint32_t>(std::stoul(upper.substr(digits)));
    return s;
}

// Narrows a vec4 built-in to the variable's size. A 2-component input from gl_MultiTexCoord0 reads
// gl_MultiTexCoord0.xy; size 4 or any other passes the expression unchanged.
std::string Swizzled(const std::string& expression, uint32_t size) {
    switch (size) {
        case 1:
            return expression + ".x";
        case 2:
            return expression + ".xy";
        case 3:
            return expression + ".xyz";
        default:
            return expression;
    }
}

// A value of 1 to 4 components widened to a vec4 as Direct3D fills unwritten components.
std::string Widened(const std::string& value, uint32_t size) {
    switch (size) {
        case 1:
            // A float2 value v becomes vec4(v, 0.0, 1.0): z is 0 and w is 1.
            return "vec4(" + value + ", 0.0, 0.0, 1.0)";
        case 2:
            return "vec4(" + value + ", 0.0, 1.0)";
        case 3:
            return "vec4(" + value + ", 1.0)";
        default:
            return value;
    }
}

// Stores the reason and returns false, so a caller can fail with a single return Fail(...).
bool Fail(std::string* errors, const std::string& why) {
    *errors = why;
    return false;
}

// One block member the program reads, with its placement. perElement is the registers per array
// element: 1 for scalars and vectors, one per column or row for a matrix.
struct Placed {
    uint32_t member = 0;
    std::string name;
    ConstantDesc desc{};
    uint32_t perElement = 1;
    bool isMatrix = false;
};

// Places the block's members the program reads on registers, explicit ones first.
bool PlaceConstants(spirv_cross::CompilerGLSL& c, const spirv_cross::Resource& block, const ProgramInput& in,
                    std::vector<Placed>* placed, uint32_t* registersUsed, std::string* errors) {
    const spirv_cross::SPIRType& type = c.get_type(block.base_type_id);
    std::set<uint32_t> active;
    // Only members the program reads get registers. Unread members get offset 0 and are never
    // placed, so they neither take registers nor count toward registersUsed.
    for (const spirv_cross::BufferRange& r : c.get_active_buffer_ranges(block.id)) active.insert(r.index);
    // Marks occupied float registers, one entry per register of the profile.
    std::vector<bool> taken(in.floatRegisters, false);
    std::vector<Placed> list;
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        if (!active.count(i)) {
            c.set_member_decoration(block.base_type_id, i, spv::DecorationOffset, 0);
            continue;
        }
        const spirv_cross::SPIRType& m = c.get_type(type.member_types[i]);
        // Accepted shapes are scalars, vectors, matrices and one-dimensional arrays of a literal
        // size.
        if (m.basetype == spirv_cross::SPIRType::Struct || m.array.size() > 1 ||
            (!m.array.empty() && !m.array_size_literal[0])) {
            return Fail(errors, "unsupported constant type");
        }
        Placed p;
        p.member = i;
        p.name = c.get_member_name(block.base_type_id, i);
        uint32_t elements = m.array.empty() ? 1 : m.array[0];
        // memberKinds is indexed by member; a member past its end is taken as float.
        ScalarKind kind = i < in.memberKinds.size() ? in.memberKinds[i] : ScalarKind::Float;
        ConstantDesc& d = p.desc;
        d.registerSet = kRegisterSetFloat4;
        d.type = kind == ScalarKind::Int ? kTypeInt : kind == ScalarKind::Bool ? kTypeBool : kTypeFloat;
        if (m.columns > 1) {
            // A Direct3D column-major matrix keeps one column per register (SPIR-V row-major).
            bool columnsInRegisters = c.has_member_decoration(block.base_type_id, i, spv::DecorationRowMajor);
            // SPIR-V columns become rows and the vector size becomes columns. For 3 SPIR-V columns
            // of size 4: rows 3, columns 4, and each element takes 4 registers with RowMajor or 3
            // without.
            d.rows = m.columns;
            d.columns = m.vecsize;
            d.parameterClass = columnsInRegisters ? kClassMatrixColumns : kClassMatrixRows;
            p.perElement = columnsInRegisters ? d.columns : d.rows;
            p.isMatrix = true;
        } else {
            d.rows = 1;
            d.columns = m.vecsize;
            d.parameterClass = m.vecsize > 1 ? kClassVector : kClassScalar;
        }
        d.elements = elements;
        // Registers and bytes scale with the element count: 4 rows by 4 columns in 2 elements
        // gives 4*4*4*2 = 128 bytes.
        d.registerCount = p.perElement * elements;
        d.bytes = d.rows * d.columns * 4 * elements;
        // 0xFFFFFFFF marks a constant not yet placed; the second pass below places these.
        d.registerIndex = 0xFFFFFFFFu;
        auto fixed = in.explicitRegisters.find(p.name);
        if (fixed != in.explicitRegisters.end()) {
            d.registerIndex = fixed->second;
            // Widened to 64 bits so a large index cannot wrap past the check; with 256 registers,
            // 250 plus 8 fails.
            if (static_cast<uint64_t>(d.registerIndex) + d.registerCount > in.floatRegisters)
                return Fail(errors, "constant register out of range: " + p.name);
            // Explicit registers are marked first so the automatic pass works around them. Two
            // explicit constants sharing a register fail here.
            for (uint32_t r = d.registerIndex; r < d.registerIndex + d.registerCount; ++r) {
                if (taken[r]) return Fail(errors, "overlapping constant registers: " + p.name);
                taken[r] = true;
            }
        }
        list.push_back(p);
    }
    // First fit in member order: scans from register 0 for the first run of free registers long
    // enough. With 0 to 3 and 6 taken, a constant needing 2 lands at 4.
    for (Placed& p : list) {
        if (p.desc.registerIndex != 0xFFFFFFFFu) continue;
        uint32_t need = p.desc.registerCount;
        uint32_t at = 0;
        while (at + need <= in.floatRegisters &&
               std::any_of(taken.begin() + at, taken.begin() + at + need, [](bool t) { return t; })) {
            ++at;
        }
        // No run of free registers is long enough anywhere in the file.
        if (at + need > in.floatRegisters) return Fail(errors, "too many constant registers");
        std::fill(taken.begin() + at, taken.begin() + at + need, true);
        p.desc.registerIndex = at;
    }
    *registersUsed = 0;
    for (const Placed& p : list) {
        // Byte offsets of 16 per register give each constant its own vec4 slot once the block is
        // flattened. A stride of 16 gives each matrix column or row one register, and an array
        // element perElement registers.
        c.set_member_decoration(block.base_type_id, p.member, spv::DecorationOffset, p.desc.registerIndex * 16);
        if (p.isMatrix) c.set_member_decoration(block.base_type_id, p.member, spv::DecorationMatrixStride, 16);
        if (p.desc.elements > 1 || !c.get_type(type.member_types[p.member]).array.empty())
            c.set_decoration(type.member_types[p.member], spv::DecorationArrayStride, p.perElement * 16);
        *registersUsed = std::max(*registersUsed, p.desc.registerIndex + p.desc.registerCount);
    }
    *placed = std::move(list);
    return true;
}

struct Sampler {
    spirv_cross::ID id = 0;
    std::string name;
    ConstantDesc desc{};
};

bool PlaceSamplers(spirv_cross::CompilerGLSL& c, const spirv_cross::ShaderResources& res, const ProgramInput& in,
                   std::vector<Sampler>* out, std::string* errors) {
    // Only combined image-samplers are supported; separate images, separate samplers and storage
    // images all refuse.
    if (!res.separate_images.empty() || !res.separate_samplers.empty() || !res.storage_images.empty())
        return Fail(errors, "unsupported texture objects");
    if (res.sampled_images.empty()) return true;
    // The program samples, but the profile's sampler file is empty.
    if (in.samplerRegisters == 0) return Fail(errors, "the profile has no samplers");
    std::vector<bool> taken(in.samplerRegisters, false);
    std::vector<Sampler> list;
    for (const spirv_cross::Resource& r : res.sampled_images) {
        const spirv_cross::SPIRType& t = c.get_type(r.type_id);
        if (!t.array.empty()) return Fail(errors, "sampler arrays are not supported");
        Sampler s;
        s.id = r.id;
        s.name = c.get_name(r.id);
        ConstantDesc& d = s.desc;
        d.registerSet = kRegisterSetSampler;
        d.registerCount = 1;
        d.parameterClass = kClassObject;
        d.rows = d.columns = d.elements = 1;
        d.bytes = 4;
        // The image dimension picks the sampler type; other dimensions (such as buffers) refuse.
        switch (t.image.dim) {
            case spv::Dim1D:
                d.type = kTypeSampler1D;
                break;
            case spv::Dim2D:
                d.type = kTypeSampler2D;
                break;
            case spv::Dim3D:
                d.type = kTypeSampler3D;
                break;
            case spv::DimCube:
                d.type = kTypeSamplerCube;
                break;
            default:
                return Fail(errors, "unsupported sampler type");
        }
        d.registerIndex = 0xFFFFFFFFu;
        auto fixed = in.explicitSamplers.find(s.name);
        if (fixed != in.explicitSamplers.end()) {
            d.registerIndex = fixed->second;
            // An explicit sampler register must lie inside the file, and two samplers may not
            // share one.
            if (d.registerIndex >= in.samplerRegisters || taken[d.registerIndex])
                return Fail(errors, "bad sampler register: " + s.name);
            taken[d.registerIndex] = true;
        }
        list.push_back(s);
    }
    for (Sampler& s : list) {
        if (s.desc.registerIndex != 0xFFFFFFFFu) continue;
        // Lowest free register first: with register 1 given explicitly, two unplaced samplers get
        // 0 and 2.
        auto free = std::find(taken.begin(), taken.end(), false);
        if (free == taken.end()) return Fail(errors, "too many samplers");
        *free = true;
        s.desc.registerIndex = static_cast<uint32_t>(free - taken.begin());
    }
    // Renamed only after all are placed, so each GLSL name carries its final register.
    for (const Sampler& s : list) c.set_name(s.id, "zvSampler" + std::to_string(s.desc.registerIndex));
    *out = std::move(list);
    return true;
}

// plainGlobals names the inputs and outputs whose attribute or varying qualifier Finish strips.
// The prologue and epilogue are copied into the generated entry before and after the program's own
// code.
struct Interface {
    std::set<std::string> plainGlobals;  // inputs and outputs that become plain globals
    std::string prologue;
    std::string epilogue;
    std::vector<gpu::ShaderCode::Attribute> attributes;
};

bool MapVertexInputs(spirv_cross::CompilerGLSL& c, const spirv_cross::ShaderResources& res, Interface* io,
                     std::string* errors) {
    uint32_t n = 0;
    for (const spirv_cross::Resource& r : res.stage_inputs) {
        // Inputs are renamed by position, zvIn0, zvIn1 and so on, whatever their semantic.
        std::string name = "zvIn" + std::to_string(n++);
        c.set_name(r.id, name);
        Semantic s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        const spirv_cross::SPIRType& t = c.get_type(r.type_id);
        std::string source;
        // These semantics come from compatibility built-ins: the input becomes a plain global
        // filled in the prologue and gets no vertex attribute.
        if (s.name == "POSITION" && s.index == 0) source = "gl_Vertex";
        if (s.name == "NORMAL" && s.index == 0) source = "vec4(gl_Normal, 0.0)";
        if (s.name == "COLOR" && s.index == 0) source = "gl_Color";
        if (s.name == "COLOR" && s.index == 1) source = "gl_SecondaryColor";
        if (s.name == "TEXCOORD" && s.index < 8) source = "gl_MultiTexCoord" + std::to_string(s.index);
        if (!source.empty()) {
            // Built-ins are float vectors, so only float, non-matrix, non-array inputs can be fed
            // from them.
            if (t.basetype != spirv_cross::SPIRType::Float || t.columns != 1 || !t.array.empty())
                return Fail(errors, "unsupported input type");
            io->plainGlobals.insert(name);
            io->prologue += "    " + name + " = " + Swizzled(source, t.vecsize) + ";\n";
            continue;
        }
        // Any other semantic becomes a generic attribute keyed by usage and index. POSITION0 never
        // reaches here because of the check above, but POSITION1 does.
        static const std::pair<const char*, uint8_t> kUsages[] = {
            {"POSITION", gpu::kDeclUsagePosition}, {"BLENDWEIGHT", gpu::kDeclUsageBlendWeight},
            {"BLENDINDICES", gpu::kDeclUsageBlendIndices}, {"NORMAL", gpu::kDeclUsageNormal},
            {"PSIZE", gpu::kDeclUsagePSize}, {"TEXCOORD", gpu::kDeclUsageTexCoord},
            {"TANGENT", gpu::kDeclUsageTangent}, {"BINORMAL", gpu::kDeclUsageBinormal},
            {"TESSFACTOR", gpu::kDeclUsageTessFactor}, {"POSITIONT", gpu::kDeclUsagePositionT},
            {"COLOR", gpu::kDeclUsageColor}, {"FOG", gpu::kDeclUsageFog},
            {"DEPTH", gpu::kDeclUsageDepth}, {"SAMPLE", gpu::kDeclUsageSample},
        };
        auto usage = std::find_if(std::begin(kUsages), std::end(kUsages),
                                  [&](const auto& u) { return s.name == u.first; });
        // The usage index is stored in 8 bits, so it must not exceed 255.
        if (usage == std::end(kUsages) || s.index > 255) return Fail(errors, "unsupported input semantic: " + s.name);
        io->attributes.push_back({name, usage->second, static_cast<uint8_t>(s.index)});
    }
    return true;
}

bool MapVertexOutputs(spirv_cross::CompilerGLSL& c, const spirv_cross::ShaderResources& res, Interface* io,
                      std::string* errors) {
    uint32_t n = 0;
    for (const spirv_cross::Resource& r : res.stage_outputs) {
        std::string name = "zvOut" + std::to_string(n++);
        c.set_name(r.id, name);
        Semantic s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        const spirv_cross::SPIRType& t = c.get_type(r.type_id);
        // Every output is copied into a vec4 built-in or point size, so each must be a float
        // vector.
        if (t.basetype != spirv_cross::SPIRType::Float || t.columns != 1 || !t.array.empty())
            return Fail(errors, "unsupported output type");
        io->plainGlobals.insert(name);
        std::string target;
        if (s.name == "POSITION" && s.index == 0) target = "gl_Position";
        if (s.name == "COLOR" && s.index == 0) target = "gl_FrontColor";
        if (s.name == "COLOR" && s.index == 1) target = "gl_FrontSecondaryColor";
        if (s.name == "TEXCOORD" && s.index < 8) target = "gl_TexCoord[" + std::to_string(s.index) + "]";
        // Point size is a scalar, so a vector output gives its x component.
        if (s.name == "PSIZE" && s.index == 0) {
            io->epilogue += "    gl_PointSize = " + name + (t.vecsize > 1 ? ".x" : "") + ";\n";
            continue;
        }
        // The device derives fog from the position's depth, as for fixed-function vertices.
        if (s.name == "FOG" && s.index == 0) continue;
        if (target.empty()) return Fail(errors, "unsupported output semantic: " + s.name);
        // A float2 TEXCOORD1 output named zvOut1 adds "gl_TexCoord[1] = vec4(zvOut1, 0.0, 1.0);".
        io->epilogue += "    " + target + " = " + Widened(name, t.vecsize) + ";\n";
    }
    return true;
}

bool MapPixelInputs(spirv_cross::CompilerGLSL& c, const spirv_cross::ShaderResources& res, Interface* io,
                    std::string* errors) {
    uint32_t n = 0;
    // Pixel inputs come only from the varying built-ins that a vertex program or fixed function
    // writes.
    for (const spirv_cross::Resource& r : res.stage_inputs) {
        std::string name = "zvIn" + std::to_string(n++);
        c.set_name(r.id, name);
        Semantic s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        const spirv_cross::SPIRType& t = c.get_type(r.type_id);
        if (t.basetype != spirv_cross::SPIRType::Float || t.columns != 1 || !t.array.empty())
            return Fail(errors, "unsupported input type");
        std::string source;
        if (s.name == "COLOR" && s.index == 0) source = "gl_Color";
        if (s.name == "COLOR" && s.index == 1) source = "gl_SecondaryColor";
        if (s.name == "TEXCOORD" && s.index < 8) source = "gl_TexCoord[" + std::to_string(s.index) + "]";
        if (source.empty()) return Fail(errors, "unsupported input semantic: " + s.name);
        io->plainGlobals.insert(name);
        io->prologue += "    " + name + " = " + Swizzled(source, t.vecsize) + ";\n";
    }
    // Outputs are only checked here: just COLOR0 or SV_TARGET0 is allowed, and Finish routes
    // gl_FragData[0] to zvColor0.
    for (const spirv_cross::Resource& r : res.stage_outputs) {
        Semantic s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        bool color = (s.name == "COLOR" || s.name == "SV_TARGET") && s.index == 0;
        if (!color) return Fail(errors, "unsupported output semantic: " + s.name);
    }
    return true;
}

// Replaces every whole-word occurrence of from; returns how many there were.
size_t ReplaceWord(std::string& text, const std::string& from, const std::string& to) {
    size_t count = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        char before = at > 0 ? text[at - 1] : ' ';
        char after = at + from.size() < text.size() ? text[at + from.size()] : ' ';
        bool word = !(std::isalnum(static_cast<unsigned char>(before)) || before == '_') &&
                    !(std::isalnum(static_cast<unsigned char>(after)) || after == '_');
        if (!word) {
            at += from.size();
            continue;
        }
        text.replace(at, from.size(), to);
        at += to.size();
        ++count;
    }
    return count;
}

// Rewrites the translated text into the device's form.
bool Finish(std::string text, bool vertex, const Interface& io, uint32_t registersUsed, std::string* out,
            std::string* errors) {
    std::istringstream lines(text);
    std::string line;
    std::string body;
    const std::string constants = vertex ? "zvVertexConstants" : "zvPixelConstants";
    while (std::getline(lines, line)) {
        for (const char* qualifier : {"attribute ", "varying "}) {
            if (line.rfind(qualifier, 0) != 0) continue;
            size_t space = line.rfind(' ');
            // The name is the last word with its ';' dropped: "varying vec4 zvOut0;" gives zvOut0.
            // For a plain global the line becomes "vec4 zvOut0;".
            std::string name = line.substr(space + 1, line.size() - space - 2);
            if (io.plainGlobals.count(name)) line = line.substr(std::string(qualifier).size());
        }
        // The flattened array is redeclared with exactly the registers used, and at least one so
        // the size stays valid; registersUsed 0 gives [1].
        if (line.rfind("uniform vec4 " + constants + "[", 0) == 0)
            line = "uniform vec4 " + constants + "[" + std::to_string(std::max(1u, registersUsed)) + "];";
        body += line + "\n";
    }
    // There must be exactly one whole-word main, the program's own. It becomes zvProgram so the
    // device can supply main itself.
    if (ReplaceWord(body, "main", "zvProgram") != 1) return Fail(errors, "no entry point in the output");
    // The first line is the version directive; zvColor0 is declared right after it.
    size_t versionEnd = body.find('\n');
    if (versionEnd == std::string::npos) return Fail(errors, "empty output");
    if (vertex) {
        // Colours the program does not write are white diffuse and black specular.
        body += "\nvoid zvVertexMain()\n{\n" + io.prologue +
                "    gl_FrontColor = vec4(1.0);\n    gl_FrontSecondaryColor = vec4(0.0);\n    zvProgram();\n" +
                io.epilogue + "}\n";
    } else {
        std::string color = "gl_FragData[0]";
        for (size_t at = body.find(color); at != std::string::npos; at = body.find(color, at))
            body.replace(at, color.size(), "zvColor0");
        // Any colour output left after the replacement is one the device cannot take.
        if (body.find("gl_FragData") != std::string::npos || body.find("gl_FragColor") != std::string::npos)
            return Fail(errors, "unsupported colour outputs");
        body.insert(versionEnd + 1, "vec4 zvColor0;\n");
        // zvColor0 starts at zero, so a program that writes no colour returns vec4(0.0).
        body += "\nvec4 zvPixelMain()\n{\n" + io.prologue +
                "    zvColor0 = vec4(0.0);\n    zvProgram();\n    return zvColor0;\n}\n";
    }
    *out = std::move(body);
    return true;
}

bool Translate(ProgramInput& in, CompiledShader* out, std::string* errors) {
    // The SPIR-V is moved into the compiler, so the input's module is consumed here.
    spirv_cross::CompilerGLSL c(std::move(in.spirv));
    spirv_cross::ShaderResources res = c.get_shader_resources();
    // At most one uniform block is accepted, and no storage or push-constant blocks.
    if (res.uniform_buffers.size() > 1 || !res.storage_buffers.empty() || !res.push_constant_buffers.empty())
        return Fail(errors, "unsupported constant buffers");
    std::vector<Placed> placed;
    uint32_t registersUsed = 0;
    if (!res.uniform_buffers.empty()) {
        const spirv_cross::Resource& block = res.uniform_buffers[0];
        // The offsets set by PlaceConstants must be in place before flatten_buffer_block turns the
        // block into one vec4 array, which Finish then resizes.
        if (!PlaceConstants(c, block, in, &placed, &registersUsed, errors)) return false;
        const std::string name = in.vertex ? "zvVertexConstants" : "zvPixelConstants";
        // Both the block variable and its type are renamed, so the flattened array takes the
        // register file's name.
        c.set_name(block.id, name);
        c.set_name(block.base_type_id, name);
        c.flatten_buffer_block(block.id);
    }
    std::vector<Sampler> samplers;
    if (!PlaceSamplers(c, res, in, &samplers, errors)) return false;
    Interface io;
    if (in.vertex) {
        if (!MapVertexInputs(c, res, &io, errors) || !MapVertexOutputs(c, res, &io, errors)) return false;
    } else if (!MapPixelInputs(c, res, &io, errors)) {
        return false;
    }

    spirv_cross::CompilerGLSL::Options options;
    options.version = 120;
    options.es = false;
    options.enable_420pack_extension = false;
    // Clip-space fixup is off, so gl_Position keeps the clip space the program wrote.
    options.vertex.fixup_clipspace = false;
    c.set_common_options(options);
    std::string text = c.compile();
    // Finish works on the text with the names set above: zvIn/zvOut, the register file and
    // zvSamplerN.
    if (!Finish(std::move(text), in.vertex, io, registersUsed, &out->code.glsl, errors)) return false;
    out->code.attributes = std::move(io.attributes);

    // The table lists constants by register set, then register, as the renderer walks them.
    std::vector<std::pair<std::string, ConstantDesc>> table;
    for (const Placed& p : placed) table.push_back({p.name, p.desc});
    for (const Sampler& s : samplers) table.push_back({s.name, s.desc});
    // The sort is stable, so entries with equal set and register keep the order in which they were
    // listed.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) {
        if (a.second.registerSet != b.second.registerSet) return a.second.registerSet < b.second.registerSet;
        return a.second.registerIndex < b.second.registerIndex;
    });
    // Add also builds the element nodes of arrays from their element counts.
    for (const auto& [name, desc] : table) out->constants.Add(name, desc);
    return true;
}

}  // namespace

// Takes the input by value, so Translate can move its SPIR-V away.
bool TranslateToGlsl(ProgramInput input, CompiledShader* out, std::string* errors) {
    // SPIRV-Cross reports what it cannot translate by throwing; that is a failed compilation.
    try {
        return Translate(input, out, errors);
    } catch (const std::exception& e) {
        return Fail(errors, e.what());
    }
}

}  // namespace plat::shadercc

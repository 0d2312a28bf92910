// The OpenGL device's draws: vertex declarations become OpenGL vertex arrays (built-in arrays for
// the fixed-function pipeline, generic attributes for programs), every draw is checked against
// the buffers it reads, pretransformed vertices go through a small built-in vertex program, and
// programs made from GLSL are linked per pair of stages with their register files uploaded.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/GlDevice.h"
#include "platform/gpu/PixelFormats.h"

namespace plat::gpu {
namespace {

// Pretransformed vertices: x and y in render-target pixels (pixel centres on integers), z the
// depth itself, w holding 1 / w. The fog distance is that w, so a pixel program after them
// fogs by a defined depth.
const char* const kPretransformedVertex = R"(#version 120
uniform vec4 zvScreenToClip;
uniform vec2 zvDepthMap;
void main() {
    float w = gl_Vertex.w > 0.0 ? 1.0 / gl_Vertex.w : 1.0;
    vec3 ndc = vec3(gl_Vertex.xy * zvScreenToClip.xy + zvScreenToClip.zw, gl_Vertex.z * zvDepthMap.x + zvDepthMap.y);
    gl_Position = vec4(ndc * w, w);
    gl_FogFragCoord = w;
    gl_FrontColor = gl_Color;
    gl_FrontSecondaryColor = gl_SecondaryColor;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
    gl_TexCoord[2] = gl_MultiTexCoord2;
    gl_TexCoord[3] = gl_MultiTexCoord3;
    gl_TexCoord[4] = gl_MultiTexCoord4;
    gl_TexCoord[5] = gl_MultiTexCoord5;
    gl_TexCoord[6] = gl_MultiTexCoord6;
    gl_TexCoord[7] = gl_MultiTexCoord7;
}
)";

// Generic attributes use locations 1 through 15; ProgramFor binds a program's attributes into this
// range and DisableVertexArrays clears the same range.
constexpr GLuint kFirstGenericAttribute = 1;
constexpr GLuint kMaxGenericAttributes = 15;

// The size, type and normalized arguments that a gl*Pointer or glVertexAttribPointer call takes
// for one declaration type.
struct ArrayFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// Fills the triple for a declaration type and returns false for any type not listed, which makes
// ElementSupported reject the element.
bool ArrayFormatOf(uint32_t type, ArrayFormat* out) {
    switch (type) {
        case kDeclFloat1:
            *out = {1, GL_FLOAT, GL_FALSE};
            return true;
        case kDeclFloat2:
            *out = {2, GL_FLOAT, GL_FALSE};
            return true;
        case kDeclFloat3:
            *out = {3, GL_FLOAT, GL_FALSE};
            return true;
        case kDeclFloat4:
            *out = {4, GL_FLOAT, GL_FALSE};
            return true;
        case kDeclColor:
            *out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
            return true;
        case kDeclUByte4:
            *out = {4, GL_UNSIGNED_BYTE, GL_FALSE};
            return true;
        case kDeclShort2:
            *out = {2, GL_SHORT, GL_FALSE};
            return true;
        case kDeclShort4:
            *out = {4, GL_SHORT, GL_FALSE};
            return true;
        case kDeclUByte4N:
            *out = {4, GL_UNSIGNED_BYTE, GL_TRUE};
            return true;
        case kDeclShort2N:
            *out = {2, GL_SHORT, GL_TRUE};
            return true;
        case kDeclShort4N:
            *out = {4, GL_SHORT, GL_TRUE};
            return true;
        case kDeclUShort2N:
            *out = {2, GL_UNSIGNED_SHORT, GL_TRUE};
            return true;
        case kDeclUShort4N:
            *out = {4, GL_UNSIGNED_SHORT, GL_TRUE};
            return true;
        case kDeclFloat16x2:
            *out = {2, GL_HALF_FLOAT, GL_FALSE};
            return true;
        case kDeclFloat16x4:
            *out = {4, GL_HALF_FLOAT, GL_FALSE};
            return true;
        default:
            return false;
    }
}

// Elements the fixed-function arrays take; every other usage is a generic attribute.
bool IsBuiltIn(const VertexElement& e) {
    switch (e.usage) {
        case kDeclUsagePosition:
        case kDeclUsagePositionT:
        case kDeclUsageNormal:
            // Only index 0 of position, pretransformed position and normal goes to a
            // fixed-function array; higher indices become generic attributes.
            return e.usageIndex == 0;
        case kDeclUsageColor:
            // Colour 0 and 1 map to the primary and secondary colour arrays.
            return e.usageIndex <= 1;
        case kDeclUsageTexCoord:
            // One coordinate array per texture stage, so only indices below kMaxTextureStages are
            // built in.
            return e.usageIndex < kMaxTextureStages;
        default:
            return false;
    }
}

bool ElementSupported(const VertexElement& e) {
    // Rejects streams outside 0..15, any non-default method, and types of size 0 or with no array
    // format.
    if (e.stream >= 16 || e.method != kDeclMethodDefault || DeclTypeSize(e.type) == 0) return false;
    ArrayFormat format;
    if (!ArrayFormatOf(e.type, &format)) return false;
    // A generic attribute takes any format glVertexAttribPointer accepts; built-ins are limited to
    // what their pointer call accepts.
    if (!IsBuiltIn(e)) return true;
    switch (e.usage) {
        case kDeclUsagePosition:
            return e.type == kDeclFloat2 || e.type == kDeclFloat3 || e.type == kDeclFloat4 ||
                   e.type == kDeclShort2 || e.type == kDeclShort4;
        case kDeclUsagePositionT:
            // The built-in vertex program reads x, y, z and 1 / w, so a pretransformed position
            // must be four floats.
            return e.type == kDeclFloat4;
        case kDeclUsageNormal:
            // glNormalPointer always takes three components, so a normal must be three floats.
            return e.type == kDeclFloat3;
        case kDeclUsageColor:
            return e.type == kDeclColor || e.type == kDeclUByte4N || e.type == kDeclFloat3 ||
                   e.type == kDeclFloat4;
        default:  // texture coordinates
            // Admits every type numbered at or below kDeclFloat4, plus the short and half-float
            // pairs and quads.
            return e.type <= kDeclFloat4 || e.type == kDeclShort2 || e.type == kDeclShort4 ||
                   e.type == kDeclFloat16x2 || e.type == kDeclFloat16x4;
    }
}

GLenum GlPrimitive(uint32_t type) {
    switch (type) {
        case kPtPointList:
            return GL_POINTS;
        case kPtLineList:
            return GL_LINES;
        case kPtLineStrip:
            return GL_LINE_STRIP;
        case kPtTriangleStrip:
            return GL_TRIANGLE_STRIP;
        case kPtTriangleFan:
            return GL_TRIANGLE_FAN;
        default:
            // Every type not listed, including triangle lists, draws as GL_TRIANGLES.
            return GL_TRIANGLES;
    }
}

// The size of a uniform array in a linked program, or 0.
GLint UniformArraySize(GLuint program, const char* name) {
    // Walks the active uniforms for one whose name equals the given name or continues with '[', so
    // "zvVertexConstants[0]" matches but "zvVertexConstantsX" does not; the size returned is the
    // array's element count.
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    size_t length = std::strlen(name);
    for (GLint i = 0; i < count; ++i) {
        char buffer[128];
        GLsizei written = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof buffer, &written, &size, &type, buffer);
        if (std::strncmp(buffer, name, length) == 0 && (buffer[length] == '\0' || buffer[length] == '['))
            return size;
    }
    return 0;
}

}  // namespace

std::unique_ptr<VertexDeclaration> GlDevice::CreateVertexDeclaration(
    std::span<const VertexElement> elements) {
    // Returns null without a context; otherwise copies elements up to the end marker, and one
    // unsupported element fails the whole declaration.
    if (!context_) return nullptr;
    std::vector<VertexElement> list;
    for (const VertexElement& e : elements) {
        if (IsDeclEnd(e)) break;
        if (!ElementSupported(e)) return nullptr;
        list.push_back(e);
    }
    return std::make_unique<GlDeclaration>(this, std::move(list));
}

GlShaderStage* GlDevice::PretransformedStage() {
    // Built once; if it fails to compile, the failed stage stays cached and every call returns
    // null.
    if (!pretransformed_)
        pretransformed_ =
            std::make_unique<GlShaderStage>(GL_VERTEX_SHADER, ShaderCode{kPretransformedVertex, {}});
    return pretransformed_->Valid() ? pretransformed_.get() : nullptr;
}

GlDevice::Program* GlDevice::ProgramFor(GlShaderStage* vertex, GlShaderStage* pixel) {
    // Programs are cached by the pair of stage pointers, a null pointer standing for a missing
    // stage.
    std::pair<const GlShaderStage*, const GlShaderStage*> key(vertex, pixel);
    auto found = programs_.find(key);
    if (found != programs_.end()) return &found->second;
    Program& program = programs_[key];
    // A failed entry stays in the map without valid set, so later calls return it as-is and never
    // try to link again.
    if ((vertex && !vertex->Valid()) || (pixel && !pixel->Valid())) return &program;
    program.id = glCreateProgram();
    if (vertex) {
        glAttachShader(program.id, vertex->Id());
        // A vertex stage other than the built-in one is linked with the device's main vertex
        // stage; the built-in source carries its own main.
        if (vertex != pretransformed_.get()) {
            GlShaderStage* main = MainStage(GL_VERTEX_SHADER);
            if (!main) return &program;
            glAttachShader(program.id, main->Id());
        }
        const auto& attributes = vertex->Code().attributes;
        // Locations must be bound before glLinkProgram, which is when they take effect; attribute
        // i gets location 1 + i, and any beyond the fifteenth are left unbound.
        for (size_t i = 0; i < attributes.size() && i < kMaxGenericAttributes; ++i) {
            GLuint location = kFirstGenericAttribute + static_cast<GLuint>(i);
            glBindAttribLocation(program.id, location, attributes[i].name.c_str());
            program.attributes.push_back({location, attributes[i]});
        }
    }
    if (pixel) {
        // A pixel stage is always linked together with the main fragment stage.
        GlShaderStage* main = MainStage(GL_FRAGMENT_SHADER);
        if (!main) return &program;
        glAttachShader(program.id, pixel->Id());
        glAttachShader(program.id, main->Id());
    }
    glLinkProgram(program.id);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    if (!ok) return &program;
    program.valid = true;
    // glUniform1i sets the current program, so it is made current here; each zvSampler uniform is
    // tied once to the texture unit with the same number.
    glUseProgram(program.id);
    for (int unit = 0; unit < static_cast<int>(kMaxSamplers); ++unit) {
        char name[32];
        std::snprintf(name, sizeof name, "zvSampler%d", unit);
        GLint location = glGetUniformLocation(program.id, name);
        if (location >= 0) glUniform1i(location, unit);
    }
    // Locations of uniforms the program lacks come back as -1, which ApplyProgram skips; the
    // counts cap how many registers it uploads.
    program.vertexConstants = glGetUniformLocation(program.id, "zvVertexConstants");
    program.vertexConstantCount = UniformArraySize(program.id, "zvVertexConstants");
    program.pixelConstants = glGetUniformLocation(program.id, "zvPixelConstants");
    program.pixelConstantCount = UniformArraySize(program.id, "zvPixelConstants");
    program.positionFixup = glGetUniformLocation(program.id, "zvPositionFixup");
    program.screenToClip = glGetUniformLocation(program.id, "zvScreenToClip");
    program.depthMap = glGetUniformLocation(program.id, "zvDepthMap");
    LocateProgramExtras(&program);
    // Unbound after setup; ApplyProgram makes the program current when a draw needs it.
    glUseProgram(0);
    return &program;
}

void GlDevice::ApplyProgram(Program* program) {
    // A null program means the fixed-function pipeline.
    if (!program) {
        glUseProgram(0);
        return;
    }
    glUseProgram(program->id);
    // Uploads only when the device's version differs from the one this program last received. The
    // count is the smaller of the program's array and the registers held: 256 floats give 64
    // registers, so a 96-entry array gets 64.
    if (program->vertexConstants >= 0 && program->vertexConstantsVersion != vertexConstantsVersion_) {
        GLsizei count = std::min<GLsizei>(program->vertexConstantCount,
                                          static_cast<GLsizei>(vertexConstants_.size() / 4));
        glUniform4fv(program->vertexConstants, count, vertexConstants_.data());
        program->vertexConstantsVersion = vertexConstantsVersion_;
    }
    if (program->pixelConstants >= 0 && program->pixelConstantsVersion != pixelConstantsVersion_) {
        GLsizei count =
            std::min<GLsizei>(program->pixelConstantCount, static_cast<GLsizei>(pixelConstants_.size() / 4));
        glUniform4fv(program->pixelConstants, count, pixelConstants_.data());
        program->pixelConstantsVersion = pixelConstantsVersion_;
    }
    ApplyProgramExtras(program);
    // Clamped to 1 so an empty viewport never divides by zero.
    float width = static_cast<float>(std::max(1u, viewport_.width));
    float height = static_cast<float>(std::max(1u, viewport_.height));
    if (program->positionFixup >= 0)
        glUniform4f(program->positionFixup, 1.0f / width, -2.0f * kRowShift / height, 0.0f, 0.0f);
    if (program->screenToClip >= 0) {
        // Screen pixel (x, y) sits at OpenGL window position (x + 0.5, y + kRowShift); row 0 is the top.
        float x0 = static_cast<float>(viewport_.x);
        float y0 = static_cast<float>(viewport_.y);
        // Clip x is (x + 0.5 - x0) * 2 / width - 1, so with width 640 and x0 0 pixel 0 lands at -1
        // + 1/640, the centre of the first column; clip y is 1 - (y + kRowShift - y0) * 2 /
        // height, falling as rows go down.
        glUniform4f(program->screenToClip, 2.0f / width, -2.0f / height, (0.5f - x0) * 2.0f / width - 1.0f,
                    1.0f - (kRowShift - y0) * 2.0f / height);
    }
    if (program->depthMap >= 0) {
        // The depth written is z itself, whatever the viewport's depth range.
        float range = viewport_.maxZ - viewport_.minZ;
        if (range != 0.0f) {
            // NDC z is 2 * (z - minZ) / range - 1. With minZ 0.5 and maxZ 1, z 0.75 gives 0, the
            // middle of the range.
            glUniform2f(program->depthMap, 2.0f / range, -2.0f * viewport_.minZ / range - 1.0f);
        } else {
            // A zero range would divide by zero, so every vertex gets NDC z 0 instead.
            glUniform2f(program->depthMap, 0.0f, 0.0f);
        }
    }
}

void GlDevice::DisableVertexArrays() {
    // Undoes everything BindVertexArrays can enable: the array buffer, each fixed array on each
    // texture unit, and generic locations 1 through 15. It leaves unit 0 as the client-active
    // texture and clears arraysBound_, so the next buffer draw rebinds.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    for (GLuint i = 0; i < kMaxGenericAttributes; ++i) glDisableVertexAttribArray(kFirstGenericAttribute + i);
    arraysBound_ = false;
}

bool GlDevice::StreamsHoldVertices(uint64_t firstVertex, uint64_t vertexCount) const {
    // Each element's last byte must lie in its stream's buffer. With offset 0, stride 32, first
    // vertex 10, five vertices and a three-float element at 12, the end is 14 * 32 + 12 + 12 =
    // 472, so a 480-byte buffer passes and a 470-byte one fails. An element on a stream with no
    // buffer fails, and 64-bit sums keep large counts from wrapping.
    if (vertexCount == 0) return true;
    for (const VertexElement& e : declaration_->GetElements()) {
        const Stream& stream = streams_[e.stream];
        if (!stream.buffer) return false;
        uint64_t last =
            stream.offset + (firstVertex + vertexCount - 1) * stream.stride + e.offset + DeclTypeSize(e.type);
        if (last > stream.buffer->GetDesc().length) return false;
    }
    return true;
}

GlDevice::ArraySetup GlDevice::ArraySetupForDraw(Program* program) const {
    // Captures every input BindVertexArrays' result depends on, so comparing it with arraySetup_
    // tells whether the bound arrays still fit. Streams no element uses keep their defaults.
    ArraySetup setup;
    setup.declaration = declaration_;
    setup.program = program;
    // The same tracked-colour rule BindVertexArrays applies to colour elements.
    setup.primaryColor = colorMaterial_ != 0 && !vertexShader_ ? colorMaterialSource_ : 0;
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit)
        setup.texCoordSets[unit] = vertexShader_ ? unit : (states_.stage[unit][kTssTexCoordIndex] & 0xFFFF);
    for (const VertexElement& e : declaration_->GetElements()) {
        const Stream& stream = streams_[e.stream];
        setup.buffers[e.stream] = stream.buffer ? stream.buffer->Buffer().Id() : 0;
        setup.offsets[e.stream] = stream.offset;
        setup.strides[e.stream] = stream.stride;
    }
    return setup;
}

void GlDevice::BindVertexArrays(const void* upData, uint32_t upStride) {
    // Only a user vertex shader's program counts here, so the built-in pretransformed program,
    // which reads only built-in arrays, gets no generic attributes.
    Program* program = vertexShader_ ? ProgramFor(&vertexShader_->Stage(),
                                                  pixelShader_ ? &pixelShader_->Stage() : nullptr)
                                     : nullptr;
    // Draws from buffers with the same setup as the last one find their arrays in place.
    ArraySetup setup;
    // Draws from caller memory always rebind and are never recorded as a setup.
    if (!upData) {
        setup = ArraySetupForDraw(program);
        if (arraysBound_ && setup == arraySetup_) return;
    }
    DisableVertexArrays();
    bool hasNormal = false;
    bool hasColor = false;
    bool hasSpecular = false;
    // Gives the element's pointer and stride: caller memory with no buffer bound, or a byte offset
    // into the stream's buffer. StreamsHoldVertices has already run in PrepareDraw, so the buffer
    // is present.
    auto sourceOf = [&](const VertexElement& e, const uint8_t** pointer, GLsizei* stride) {
        if (upData) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            *pointer = static_cast<const uint8_t*>(upData) + e.offset;
            *stride = static_cast<GLsizei>(upStride);
            return;
        }
        const Stream& stream = streams_[e.stream];
        glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->Buffer().Id());
        *pointer = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(stream.offset + e.offset));
        *stride = static_cast<GLsizei>(stream.stride);
    };
    for (const VertexElement& e : declaration_->GetElements()) {
        // Texture coordinates are bound per unit below, and generic elements through the program's
        // attributes.
        if (!IsBuiltIn(e) || e.usage == kDeclUsageTexCoord) continue;
        ArrayFormat format;
        // The result goes unchecked because CreateVertexDeclaration admitted only types with a
        // format.
        ArrayFormatOf(e.type, &format);
        const uint8_t* pointer = nullptr;
        GLsizei stride = 0;
        sourceOf(e, &pointer, &stride);
        switch (e.usage) {
            case kDeclUsagePosition:
            case kDeclUsagePositionT:
                glVertexPointer(format.size, format.type, stride, pointer);
                glEnableClientState(GL_VERTEX_ARRAY);
                break;
            case kDeclUsageNormal:
                glNormalPointer(format.type, stride, pointer);
                glEnableClientState(GL_NORMAL_ARRAY);
                hasNormal = true;
                break;
            case kDeclUsageColor: {
                // The colour that feeds a tracked material goes where the tracking reads it.
                bool tracked = colorMaterial_ != 0 && !vertexShader_;
                uint32_t primary = tracked ? colorMaterialSource_ : 0;
                // The tracked index feeds the primary array; colour 1 otherwise goes to the
                // secondary. If colorMaterialSource_ is 1, colour 1 becomes primary and colour 0
                // fits neither branch and stays unbound.
                if (e.usageIndex == primary) {
                    glColorPointer(format.size, format.type, stride, pointer);
                    glEnableClientState(GL_COLOR_ARRAY);
                    hasColor = true;
                } else if (e.usageIndex == 1) {
                    // The secondary pointer takes three components or GL_BGRA, so four-component
                    // colours give only their first three.
                    glSecondaryColorPointer(format.size == GL_BGRA ? GL_BGRA : 3, format.type, stride,
                                            pointer);
                    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
                    hasSpecular = true;
                }
                break;
            }
            default:
                break;
        }
    }
    // Without a normal Windows lights with (0, 0, 0); without colours the diffuse is white and the
    // specular black.
    if (!hasNormal) glNormal3f(0.0f, 0.0f, 0.0f);
    if (!hasColor) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!hasSpecular) glSecondaryColor3f(0.0f, 0.0f, 0.0f);

    // Each unit reads the coordinate set its stage names (programs read set n on unit n).
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
        // A set at or past kMaxTextureStages finds no element.
        uint32_t set = vertexShader_ ? unit : (states_.stage[unit][kTssTexCoordIndex] & 0xFFFF);
        const VertexElement* e = set < kMaxTextureStages
                                     ? declaration_->Find(kDeclUsageTexCoord, static_cast<uint8_t>(set))
                                     : nullptr;
        // glTexCoordPointer and the client state act on the client-active unit, so it is chosen
        // before either.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (!e) {
            // A unit with no coordinates reads the constant (0, 0, 0, 1).
            glMultiTexCoord4f(GL_TEXTURE0 + unit, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        ArrayFormat format;
        ArrayFormatOf(e->type, &format);
        const uint8_t* pointer = nullptr;
        GLsizei stride = 0;
        sourceOf(*e, &pointer, &stride);
        glTexCoordPointer(format.size, format.type, stride, pointer);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Restores unit 0 so later client-state calls reach the first unit.
    glClientActiveTexture(GL_TEXTURE0);

    if (program) {
        for (const auto& [location, attribute] : program->attributes) {
            const VertexElement* e = declaration_->Find(attribute.usage, attribute.usageIndex);
            // An attribute the declaration lacks stays disabled and reads its current generic
            // value.
            if (!e) continue;
            ArrayFormat format;
            ArrayFormatOf(e->type, &format);
            const uint8_t* pointer = nullptr;
            GLsizei stride = 0;
            sourceOf(*e, &pointer, &stride);
            glVertexAttribPointer(location, format.size, format.type, format.normalized, stride, pointer);
            glEnableVertexAttribArray(location);
        }
    }
    // Each pointer call has already captured the buffer bound at that time, so unbinding here
    // leaves the arrays intact.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Only buffer draws remember their setup for reuse.
    if (!upData) {
        arraySetup_ = setup;
        arraysBound_ = true;
    }
}

Result GlDevice::PrepareDraw(uint64_t firstVertex, uint64_t vertexCount, const void* upData,
                             uint32_t upStride) {
    // A draw needs a context, an open scene, a declaration and at least one vertex; each check
    // below fails with InvalidCall.
    if (!context_ || !inScene_ || !declaration_ || vertexCount == 0) return Result::InvalidCall;
    bool hasPosition = false;
    bool pretransformed = false;
    bool hasColor = false;
    bool hasSpecular = false;
    for (const VertexElement& e : declaration_->GetElements()) {
        // Caller memory is one block with one stride, so every element must be on stream 0.
        if (upData && e.stream != 0) return Result::InvalidCall;
        if (e.usageIndex == 0 && (e.usage == kDeclUsagePosition || e.usage == kDeclUsagePositionT)) {
            hasPosition = true;
            pretransformed = pretransformed || e.usage == kDeclUsagePositionT;
        }
        if (e.usage == kDeclUsageColor && e.usageIndex == 0) hasColor = true;
        if (e.usage == kDeclUsageColor && e.usageIndex == 1) hasSpecular = true;
    }
    // Without a vertex shader, the fixed pipeline needs a position.
    if (!hasPosition && !vertexShader_) return Result::InvalidCall;
    if (!upData && !StreamsHoldVertices(firstVertex, vertexCount)) return Result::InvalidCall;
    KeepFrontPicture();
    ApplyFramebuffer();
    // Drawing into an incomplete framebuffer is refused before any state is applied.
    if (!FramebufferComplete()) return Result::InvalidCall;

    // Lighting state depends on these three flags, so a change marks it dirty, and the flags must
    // be stored before ApplyState reads them.
    if (drawIsPretransformed_ != (pretransformed && !vertexShader_) || declarationHasColor_ != hasColor ||
        declarationHasSpecular_ != hasSpecular) {
        dirty_ |= kDirtyLighting;
    }
    drawIsPretransformed_ = pretransformed && !vertexShader_;
    declarationHasColor_ = hasColor;
    declarationHasSpecular_ = hasSpecular;
    ApplyState();

    GlShaderStage* vertex =
        vertexShader_ ? &vertexShader_->Stage() : (drawIsPretransformed_ ? PretransformedStage() : nullptr);
    GlShaderStage* pixel = pixelShader_ ? &pixelShader_->Stage() : nullptr;
    Program* program = nullptr;
    if (vertex || pixel) {
        program = ProgramFor(vertex, pixel);
        // A program that failed to link fails the draw, leaving the arrays unbound.
        if (!program->valid) return Result::InvalidCall;
    }
    ApplyProgram(program);
    BindVertexArrays(upData, upStride);
    return Result::Ok;
}

void GlDevice::DrawSent(uint32_t primitiveCount) {
    // Flushes once kPrimitivesPerFlush primitives have piled up, then counts again from zero.
    primitivesSinceFlush_ += primitiveCount;
    if (primitivesSinceFlush_ < kPrimitivesPerFlush) return;
    glFlush();
    primitivesSinceFlush_ = 0;
}

Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    uint32_t count = VertexCountForPrimitives(type, primitiveCount);
    // A zero vertex count is refused before any state is touched.
    if (count == 0) return Result::InvalidCall;
    Result r = PrepareDraw(startVertex, count, nullptr, 0);
    if (r != Result::Ok) return r;
    // The same start vertex that PrepareDraw checked against the buffers is drawn.
    glDrawArrays(GlPrimitive(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    DrawSent(primitiveCount);
    return Result::Ok;
}

Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                      uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
    uint32_t count = VertexCountForPrimitives(type, primitiveCount);
    // The index buffer, context and scene are checked before IndexRange reads any indices.
    if (count == 0 || !indices_ || !context_ || !inScene_) return Result::InvalidCall;
    bool wide = indices_->GetDesc().format == kFmtIndex32;
    uint32_t indexSize = wide ? 4 : 2;
    // The vertices the indices actually reach must lie in the bound buffers.
    uint32_t lowest = 0;
    uint32_t highest = 0;
    // Checks only the vertices the indices reach: base -10 with indices 10..19 checks vertices
    // 0..9, while base -10 with a lowest index of 5 gives -5 and is refused.
    if (!indices_->IndexRange(startIndex, count, &lowest, &highest)) return Result::InvalidCall;
    int64_t first = static_cast<int64_t>(baseVertexIndex) + lowest;
    if (first < 0) return Result::InvalidCall;
    Result r =
        PrepareDraw(static_cast<uint64_t>(first), static_cast<uint64_t>(highest - lowest) + 1, nullptr, 0);
    if (r != Result::Ok) return r;
    // The index buffer is bound only for this call. The offset is startIndex times the index size,
    // so index 6 of 16-bit indices starts at byte 12, and OpenGL adds baseVertexIndex to each
    // index.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->Buffer().Id());
    glDrawElementsBaseVertex(
        GlPrimitive(type), static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize), baseVertexIndex);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    DrawSent(primitiveCount);
    return Result::Ok;
}

Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                 uint32_t stride) {
    uint32_t count = VertexCountForPrimitives(type, primitiveCount);
    if (count == 0 || !vertexData || stride == 0) return Result::InvalidCall;
    if (declaration_) {
        for (const VertexElement& e : declaration_->GetElements()) {
            // Each element must fit inside one vertex: a three-float element at offset 16 ends at
            // 28 and fails with a stride of 24.
            if (e.offset + DeclTypeSize(e.type) > stride) return Result::InvalidCall;
        }
    }
    Result r = PrepareDraw(0, count, vertexData, stride);
    if (r == Result::Ok) {
        glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(count));
        // The arrays point into the caller's memory: never leave them behind.
        DisableVertexArrays();
        DrawSent(primitiveCount);
    }
    // Stream 0 is cleared after every call, successful or not, so a later buffer draw must set it
    // again.
    streams_[0] = {};
    return r;
}

}  // namespace plat::gpu

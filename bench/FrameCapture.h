// The game's frames as plain OpenGL sees them, for a replay without the engine: while capturing,
// every draw and clear the program sends to OpenGL is read back through OpenGL's own queries (the
// vertices and indices it reads, its textures with their mip chains and sampler settings, its
// transforms, lights, material, texture environment, fog, alpha test, blend, depth and raster
// state, the framebuffer it draws into) and kept, with the window's picture after the brightness
// pass. The draw entry points the program links are wrapped here (this program defines them;
// they hand over to libGL's), so the engine is not changed to be measured.
#pragma once

// Defined before the headers so that glext.h declares prototypes for the entry points beyond the
// base set (buffer reads, sampler queries, framebuffer queries) that the code below calls
// directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace frame_capture {

// Texture units read per draw; it sizes Vertex::tex and Draw::units, and state on higher units is
// neither read nor recorded.
constexpr int kUnits = 4;
// Lights GL_LIGHT0 to GL_LIGHT0 + 7 are checked; it also caps Draw::lights.
constexpr int kLights = 8;

// ReadVertices overwrites normal, colour and specular with OpenGL's current values before decoding
// arrays, so a field keeps these initial values only where neither applies; a 3-component position
// array, for example, leaves w at 1.
struct Vertex {
    float position[4] = {0, 0, 0, 1};
    float normal[3] = {0, 0, 0};
    float color[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 1};
    float tex[kUnits][4] = {};
};

// The initial values are OpenGL's initial texture parameters, so a field that a getter leaves
// unwritten still describes the default sampling.
struct Sampler {
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT;
    GLint wrapT = GL_REPEAT;
    float lodBias = 0.0f;
    float minLod = -1000.0f;
    float maxLod = 1000.0f;
    float anisotropy = 1.0f;
    float border[4] = {};
    // Compares raw bytes, which gives a strict order for use as a map key; it says nothing about
    // which sampling is finer.
    bool operator<(const Sampler& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

// A texture as uploaded: its format and every level, read back as RGBA bytes.
struct Texture {
    // Level 0's internal format and the base and max level parameters; the read-back bytes are
    // always RGBA8 whatever this format is.
    GLint internalFormat = GL_RGBA8;
    GLint baseLevel = 0;
    GLint maxLevel = 1000;
    // Parallel vectors: levels[i] holds widths[i] * heights[i] * 4 bytes of mip level i.
    std::vector<int> widths, heights;
    std::vector<std::vector<uint8_t>> levels;
};

// combine, source, operand and scale are indexed [0] colour, [1] alpha, then by combiner argument
// 0 to 2; everything after enabled is only filled for an enabled unit.
struct Unit {
    bool enabled = false;
    int texture = -1;  // index into Capture::textures
    Sampler sampler;
    GLint envMode = GL_MODULATE;
    GLint combine[2] = {GL_MODULATE, GL_MODULATE};  // colour, alpha
    GLint source[2][3] = {};
    GLint operand[2][3] = {};
    float scale[2] = {1, 1};
    float envColor[4] = {};
    bool identityMatrix = true;
    float matrix[16] = {};
};

// Only lights[0] to lights[lightCount - 1] are filled, packed in order of the enabled GL lights,
// so the GL light number is not kept.
struct Light {
    float position[4], ambient[4], diffuse[4], specular[4];
    float attenuation[3];
};

// CaptureDraw picks the kind from the bound program: none gives FixedFunction, and the uniforms
// and source text it finds decide the others.
enum class Kind { FixedFunction, Pretransformed, Sprite, Present, Unknown };

// One draw call with everything read back at the moment it was issued, so it can be replayed on
// its own.
struct Draw {
    Kind kind = Kind::Unknown;
    GLenum mode = GL_TRIANGLES;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // into vertices; empty for a draw of the vertices in order
    // Example: the first framebuffer texture drawn into gets 1, the next distinct one 2, matching
    // Capture::targets[target - 1].
    int target = 0;                 // 0 the window, otherwise 1 + the picture it draws into
    GLint viewport[4] = {};
    float depthRange[2] = {0, 1};
    bool scissor = false;
    GLint scissorBox[4] = {};
    bool depthTest = false;
    GLint depthFunc = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    bool blend = false;
    GLint blendFunc[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};  // source, dest colour; source, dest alpha
    GLint blendEquation[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    bool cull = false;
    GLint cullFace = GL_BACK;
    GLint frontFace = GL_CCW;
    GLint polygonMode = GL_FILL;
    GLint clipOrigin = GL_LOWER_LEFT;
    GLint provokingVertex = GL_LAST_VERTEX_CONVENTION;
    GLint shadeModel = GL_SMOOTH;
    bool alphaTest = false;
    GLint alphaFunc = GL_ALWAYS;
    float alphaRef = 0.0f;
    float modelview[16] = {};
    float projection[16] = {};
    bool lighting = false;
    bool separateSpecular = false;
    bool colorSum = false;
    bool localViewer = false;
    bool normalize = false;
    float sceneAmbient[4] = {};
    int lightCount = 0;
    Light lights[kLights] = {};
    float material[4][4] = {};  // ambient, diffuse, specular, emission
    float shininess = 0.0f;
    bool colorMaterial = false;
    GLint colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    Unit units[kUnits];
    bool fog = false;
    GLint fogMode = GL_EXP;
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    float fogColor[4] = {};
    float screenToClip[4] = {};  // pretransformed vertices: pixels to clip space
    float depthMap[2] = {};
    float positionFixup[4] = {};  // sprite programs: the half-pixel shift
    bool brightnessOnly = false;  // sprite programs: the texture's brightness, not its colour
    float presentOffset[3] = {}, presentStep[3] = {};
    // Reasons are appended as "reason; " pieces, so one draw can carry several.
    std::string unsupported;  // why the replay cannot draw it as the game does; empty when it can
};

// The clear values and masks in force when glClear was called, which decide what the clear writes.
struct Clear {
    int target = 0;
    GLbitfield mask = 0;
    float color[4] = {};
    double depth = 1.0;
    GLint stencil = 0;
    bool scissor = false;
    GLint box[4] = {};
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
};

// order replays draws and clears interleaved as issued: (true, 3) means clears[3], (false, 3)
// means draws[3].
struct Frame {
    std::vector<Draw> draws;
    std::vector<Clear> clears;
    std::vector<std::pair<bool, size_t>> order;  // (is a clear, index)
    std::vector<uint32_t> picture;               // the window after the brightness pass, bottom row first
    int width = 0, height = 0;
};

// Draws and clears go only into frames.back(), so with active set but no frame pushed nothing is
// kept.
struct Capture {
    bool active = false;
    std::vector<Frame> frames;
    std::vector<Texture> textures;
    // Keyed by name and content, so a texture re-uploaded under the same name is stored again, and
    // identical content under two names is stored twice.
    std::map<std::pair<GLuint, uint64_t>, int> textureIndex;  // (game name, content hash)
    std::vector<GLuint> targets;                              // colour attachments seen, by target - 1
    std::vector<GLint> targetFormats;
    // The level-0 size of the most recently first-seen texture target, not of every target.
    int targetWidth = 0, targetHeight = 0;
};

// One capture per process, built on first use and shared by all wrapped entry points.
inline Capture& TheCapture() {
    static Capture capture;
    return capture;
}

namespace detail {

inline bool On(GLenum cap) {
    return glIsEnabled(cap) == GL_TRUE;
}

// Returns 0 for the window, otherwise 1 + the position of colour attachment 0's name in
// Capture::targets, adding it on first sight with its format and size. Example: attachments seen
// as 12, 7, 12 give 1, 2, 1.
inline int TargetOfDrawFramebuffer() {
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    if (fbo == 0) return 0;
    GLint type = 0, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    Capture& c = TheCapture();
    for (size_t i = 0; i < c.targets.size(); ++i) {
        if (c.targets[i] == static_cast<GLuint>(name)) return static_cast<int>(i) + 1;
    }
    c.targets.push_back(static_cast<GLuint>(name));
    GLint format = 0;
    // Renderbuffer attachments keep format 0 and leave the stored size unchanged.
    if (type == GL_TEXTURE) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // Binding the texture is the only way to query its level, so the previous 2D binding is
        // put back before the game's draw runs.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &c.targetWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &c.targetHeight);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    c.targetFormats.push_back(format);
    return static_cast<int>(c.targets.size());
}

// One array as OpenGL reads it for the draw.
struct Array {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    GLsizei stride = 0;
    GLuint buffer = 0;
    const uint8_t* pointer = nullptr;
};

// Only GL_FLOAT, GL_SHORT and GL_UNSIGNED_BYTE reach here from fill; the one-byte default covers
// the byte type.
inline int TypeSize(GLenum type) {
    switch (type) {
        case GL_FLOAT:
        case GL_INT:
        case GL_UNSIGNED_INT:
            return 4;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2;
        default:
            return 1;
    }
}

// The bytes of vertices first..last of an array.
inline std::vector<uint8_t> ReadArray(const Array& a, uint32_t first, uint32_t last) {
    // A size of GL_BGRA means four components in reversed order.
    const int components = a.size == GL_BGRA ? 4 : a.size;
    const size_t element = static_cast<size_t>(components) * TypeSize(a.type);
    // A stride of 0 means tightly packed elements.
    const size_t stride = a.stride != 0 ? static_cast<size_t>(a.stride) : element;
    // With a buffer bound the pointer is a byte offset into it, otherwise a client address; the
    // same sum serves both.
    const size_t begin = reinterpret_cast<uintptr_t>(a.pointer) + first * stride;
    // The last vertex adds only its own element, not a full stride. Example: 3 floats, stride 32,
    // first 2, last 5: begin is pointer + 64 and length is 3 * 32 + 12 = 108.
    const size_t length = (last - first) * stride + element;
    std::vector<uint8_t> bytes(length);
    if (a.buffer != 0) {
        // The copy-read target is used so the game's GL_ARRAY_BUFFER binding stays as it was.
        glBindBuffer(GL_COPY_READ_BUFFER, a.buffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(begin), static_cast<GLsizeiptr>(length),
                           bytes.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
    } else {
        std::memcpy(bytes.data(), reinterpret_cast<const void*>(begin), length);
    }
    return bytes;
}

// Vertex `i` (counted from the first read) of an array as four floats over `out`'s defaults.
inline void Decode(const Array& a, const std::vector<uint8_t>& bytes, uint32_t i, float* out, int count,
                   bool colorArray) {
    const int components = a.size == GL_BGRA ? 4 : a.size;
    const size_t element = static_cast<size_t>(components) * TypeSize(a.type);
    const size_t stride = a.stride != 0 ? static_cast<size_t>(a.stride) : element;
    // i counts from the first vertex read, matching the start of the bytes that ReadArray
    // returned.
    const uint8_t* p = bytes.data() + i * stride;
    float v[4];
    for (int c = 0; c < components; ++c) {
        switch (a.type) {
            case GL_FLOAT: {
                float f;
                std::memcpy(&f, p + c * 4, 4);
                v[c] = f;
                break;
            }
            case GL_SHORT: {
                int16_t s;
                std::memcpy(&s, p + c * 2, 2);
                // Normalized shorts map to -1..1, with -32768 clamped to -1; unnormalized values
                // pass unchanged.
                v[c] = a.normalized ? std::max(-1.0f, s / 32767.0f) : s;
                break;
            }
            case GL_UNSIGNED_BYTE:
                // Colour arrays of unsigned bytes are treated as normalized even without the flag,
                // so 255 becomes 1.0.
                v[c] = (a.normalized || colorArray) ? p[c] / 255.0f : p[c];
                break;
            default:
                v[c] = 0.0f;
                break;
        }
    }
    // Turns BGRA order into RGBA.
    if (a.size == GL_BGRA) std::swap(v[0], v[2]);
    // Writes at most count floats; components the array lacks keep what out already held, such as
    // the current texture coordinates.
    for (int c = 0; c < components && c < count; ++c) out[c] = v[c];
}

// Takes the query enums for one fixed-function array; size 0 means the array has no size query and
// always has 3 components, as for normals. A disabled array comes back with only enabled set.
inline Array BuiltInArray(GLenum array, GLenum size, GLenum type, GLenum stride, GLenum binding,
                          GLenum pointer) {
    Array a;
    a.enabled = On(array);
    if (!a.enabled) return a;
    GLint value = 0;
    if (size != 0) {
        glGetIntegerv(size, &value);
        a.size = value;
    } else {
        a.size = 3;
    }
    glGetIntegerv(type, &value);
    a.type = static_cast<GLenum>(value);
    glGetIntegerv(stride, &value);
    a.stride = value;
    glGetIntegerv(binding, &value);
    a.buffer = static_cast<GLuint>(value);
    void* p = nullptr;
    glGetPointerv(pointer, &p);
    a.pointer = static_cast<const uint8_t*>(p);
    return a;
}

// Each byte of every level, in order, is XORed in and then multiplied, so a change to any byte
// changes the result.
inline uint64_t Hash(const std::vector<std::vector<uint8_t>>& levels) {
    uint64_t h = 1469598103934665603ull;
    for (const auto& level : levels) {
        for (uint8_t b : level) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// The texture bound to the active unit, read back once per content.
inline int CopyTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    Texture t;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.internalFormat);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &t.baseLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &t.maxLevel);
    // At most 16 levels, stopping at the first with zero width or height, which is where an
    // incomplete or ended chain reports nothing.
    for (int level = 0; level < 16; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w == 0 || h == 0) break;
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
        // Rows of w * 4 bytes, with no padding, so the image fills the buffer exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        t.widths.push_back(w);
        t.heights.push_back(h);
        t.levels.push_back(std::move(bytes));
    }
    Capture& c = TheCapture();
    const auto key = std::make_pair(static_cast<GLuint>(name), Hash(t.levels));
    auto found = c.textureIndex.find(key);
    if (found != c.textureIndex.end()) return found->second;
    c.textures.push_back(std::move(t));
    c.textureIndex[key] = static_cast<int>(c.textures.size()) - 1;
    return static_cast<int>(c.textures.size()) - 1;
}

// Reads a sampler's parameters through the two getters (integer and float) of one source.
template <class GetInt, class GetFloat>
void ReadSamplerParameters(Sampler& s, GetInt getInt, GetFloat getFloat) {
    getInt(GL_TEXTURE_MIN_FILTER, &s.minFilter);
    getInt(GL_TEXTURE_MAG_FILTER, &s.magFilter);
    getInt(GL_TEXTURE_WRAP_S, &s.wrapS);
    getInt(GL_TEXTURE_WRAP_T, &s.wrapT);
    getFloat(GL_TEXTURE_LOD_BIAS, &s.lodBias);
    getFloat(GL_TEXTURE_MIN_LOD, &s.minLod);
    getFloat(GL_TEXTURE_MAX_LOD, &s.maxLod);
    getFloat(GL_TEXTURE_MAX_ANISOTROPY_EXT, &s.anisotropy);
    getFloat(GL_TEXTURE_BORDER_COLOR, s.border);
}

// A sampler object bound to the active unit replaces the texture's own parameters, as OpenGL does
// when sampling, so it is read instead of them.
inline Sampler SamplerOfActiveUnit(int unit) {
    Sampler s;
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    if (sampler != 0) {
        const GLuint id = static_cast<GLuint>(sampler);
        ReadSamplerParameters(
            s, [id](GLenum name, GLint* v) { glGetSamplerParameteriv(id, name, v); },
            [id](GLenum name, GLfloat* v) { glGetSamplerParameterfv(id, name, v); });
    } else {
        ReadSamplerParameters(
            s, [](GLenum name, GLint* v) { glGetTexParameteriv(GL_TEXTURE_2D, name, v); },
            [](GLenum name, GLfloat* v) { glGetTexParameterfv(GL_TEXTURE_2D, name, v); });
    }
    // The unit's own bias adds to the sampler's.
    float unitBias = 0.0f;
    // Example: a sampler bias of 0.5 and a unit bias of -1.0 give -0.5.
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &unitBias);
    s.lodBias += unitBias;
    (void)unit;
    return s;
}

// The diagonal entries are 0, 5, 10 and 15, the indices where i % 5 is 0; the comparison is exact.
inline bool IsIdentity(const float* m) {
    for (int i = 0; i < 16; ++i) {
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// The source of one of the program's stages, to tell the device's own stages from the data's.
inline std::string ProgramSources(GLuint program, bool* hasFragment) {
    GLuint shaders[8] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 8, &count, shaders);
    std::string all;
    *hasFragment = false;
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0, length = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (type == GL_FRAGMENT_SHADER) *hasFragment = true;
        glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        // The reported length counts the terminating NUL and can be 0, so at least one character
        // is allocated.
        std::string source(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderSource(shaders[i], length, nullptr, source.data());
        all += source;
        all += "\n";
    }
    return all;
}

// Reads the state that fixed-function drawing depends on; features the replay does not model are
// noted in unsupported rather than recorded.
inline void ReadFixedFunction(Draw& d) {
    glGetFloatv(GL_MODELVIEW_MATRIX, d.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, d.projection);
    d.lighting = On(GL_LIGHTING);
    GLint value = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
    d.separateSpecular = value == GL_SEPARATE_SPECULAR_COLOR;
    d.colorSum = On(GL_COLOR_SUM);
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
    d.localViewer = value != 0;
    d.normalize = On(GL_NORMALIZE);
    if (On(GL_RESCALE_NORMAL)) d.unsupported += "rescaled normals; ";
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, d.sceneAmbient);
    for (int i = 0; i < kLights; ++i) {
        const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        if (!On(light)) continue;
        Light& l = d.lights[d.lightCount++];
        glGetLightfv(light, GL_POSITION, l.position);
        glGetLightfv(light, GL_AMBIENT, l.ambient);
        glGetLightfv(light, GL_DIFFUSE, l.diffuse);
        glGetLightfv(light, GL_SPECULAR, l.specular);
        glGetLightfv(light, GL_CONSTANT_ATTENUATION, &l.attenuation[0]);
        glGetLightfv(light, GL_LINEAR_ATTENUATION, &l.attenuation[1]);
        glGetLightfv(light, GL_QUADRATIC_ATTENUATION, &l.attenuation[2]);
        float cutoff = 180.0f;
        glGetLightfv(light, GL_SPOT_CUTOFF, &cutoff);
        if (cutoff != 180.0f) d.unsupported += "spot light; ";
    }
    // Only the front material is read.
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, d.material[0]);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d.material[1]);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, d.material[2]);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, d.material[3]);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &d.shininess);
    d.colorMaterial = On(GL_COLOR_MATERIAL);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &d.colorMaterialMode);
    d.fog = On(GL_FOG);
    glGetIntegerv(GL_FOG_MODE, &d.fogMode);
    glGetFloatv(GL_FOG_START, &d.fogStart);
    glGetFloatv(GL_FOG_END, &d.fogEnd);
    glGetFloatv(GL_FOG_DENSITY, &d.fogDensity);
    glGetFloatv(GL_FOG_COLOR, d.fogColor);
    // Fog from an explicit fog coordinate is flagged, because only fog from fragment depth is
    // modelled.
    glGetIntegerv(GL_FOG_COORD_SRC, &value);
    if (d.fog && value != GL_FRAGMENT_DEPTH) d.unsupported += "fog coordinates; ";
    d.alphaTest = On(GL_ALPHA_TEST);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &d.alphaFunc);
    glGetFloatv(GL_ALPHA_TEST_REF, &d.alphaRef);
    glGetIntegerv(GL_SHADE_MODEL, &d.shadeModel);
    // Per-unit state is read by switching the active unit, and the game's active unit is restored
    // after the loop.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < kUnits; ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        Unit& unit = d.units[u];
        if (On(GL_TEXTURE_1D) || On(GL_TEXTURE_3D) || On(GL_TEXTURE_CUBE_MAP))
            d.unsupported += "non-2D texture; ";
        if (On(GL_TEXTURE_GEN_S) || On(GL_TEXTURE_GEN_T)) d.unsupported += "generated coordinates; ";
        unit.enabled = On(GL_TEXTURE_2D);
        if (!unit.enabled) continue;
        // The texture and its settings are read only for units with 2D texturing enabled.
        unit.texture = CopyTexture();
        unit.sampler = SamplerOfActiveUnit(u);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &unit.envMode);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &unit.combine[0]);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &unit.combine[1]);
        const GLenum sources[2][3] = {{GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                      {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA}};
        const GLenum operands[2][3] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
                                       {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
        for (int k = 0; k < 2; ++k) {
            for (int s = 0; s < 3; ++s) {
                glGetTexEnviv(GL_TEXTURE_ENV, sources[k][s], &unit.source[k][s]);
                glGetTexEnviv(GL_TEXTURE_ENV, operands[k][s], &unit.operand[k][s]);
            }
        }
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &unit.scale[0]);
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_ALPHA_SCALE, &unit.scale[1]);
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, unit.envColor);
        glGetFloatv(GL_TEXTURE_MATRIX, unit.matrix);
        unit.identityMatrix = IsIdentity(unit.matrix);
    }
    glActiveTexture(static_cast<GLenum>(active));
}

// State used by every kind of draw: viewport, tests, blending, masks and face handling; stencil,
// polygon offset and clip plane 0 are only flagged.
inline void ReadRaster(Draw& d) {
    glGetIntegerv(GL_VIEWPORT, d.viewport);
    glGetFloatv(GL_DEPTH_RANGE, d.depthRange);
    d.scissor = On(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, d.scissorBox);
    d.depthTest = On(GL_DEPTH_TEST);
    glGetIntegerv(GL_DEPTH_FUNC, &d.depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &d.depthMask);
    d.blend = On(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &d.blendFunc[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &d.blendFunc[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &d.blendFunc[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &d.blendFunc[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &d.blendEquation[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &d.blendEquation[1]);
    glGetBooleanv(GL_COLOR_WRITEMASK, d.colorMask);
    d.cull = On(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &d.cullFace);
    glGetIntegerv(GL_FRONT_FACE, &d.frontFace);
    GLint modes[2] = {GL_FILL, GL_FILL};
    // The query can return a front and back pair; only the first is kept.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    d.polygonMode = modes[0];
    glGetIntegerv(GL_CLIP_ORIGIN, &d.clipOrigin);
    glGetIntegerv(GL_PROVOKING_VERTEX, &d.provokingVertex);
    if (On(GL_STENCIL_TEST)) d.unsupported += "stencil; ";
    if (On(GL_POLYGON_OFFSET_FILL)) d.unsupported += "polygon offset; ";
    if (On(GL_CLIP_PLANE0)) d.unsupported += "clip planes; ";
}

// The vertices of the draw's range with their built-in or generic arrays, and its indices.
inline void ReadVertices(Draw& d, GLuint program, uint32_t first, uint32_t last,
                         const std::vector<int64_t>& order) {
    const uint32_t n = last - first + 1;
    // Current attributes are copied in first so that vertices with no array for an attribute get
    // the constant value OpenGL would use.
    d.vertices.assign(n, Vertex{});
    float current[4];
    glGetFloatv(GL_CURRENT_NORMAL, current);
    for (Vertex& v : d.vertices) std::memcpy(v.normal, current, sizeof v.normal);
    glGetFloatv(GL_CURRENT_COLOR, current);
    for (Vertex& v : d.vertices) std::memcpy(v.color, current, sizeof v.color);
    glGetFloatv(GL_CURRENT_SECONDARY_COLOR, current);
    for (Vertex& v : d.vertices) std::memcpy(v.specular, current, sizeof v.specular);
    // slot picks the destination floats in a Vertex and count is how many it holds; types other
    // than the three decoded are flagged, and that array is skipped.
    auto fill = [&](const Array& a, int count, bool colorArray, auto slot) {
        if (!a.enabled) return;
        if (a.type != GL_FLOAT && a.type != GL_SHORT && a.type != GL_UNSIGNED_BYTE) {
            d.unsupported += "vertex format; ";
            return;
        }
        std::vector<uint8_t> bytes = ReadArray(a, first, last);
        for (uint32_t i = 0; i < n; ++i) Decode(a, bytes, i, slot(d.vertices[i]), count, colorArray);
    };
    fill(BuiltInArray(GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE,
                      GL_VERTEX_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_POINTER),
         4, false, [](Vertex& v) { return v.position; });
    fill(BuiltInArray(GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE,
                      GL_NORMAL_ARRAY_BUFFER_BINDING, GL_NORMAL_ARRAY_POINTER),
         3, false, [](Vertex& v) { return v.normal; });
    fill(BuiltInArray(GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
                      GL_COLOR_ARRAY_BUFFER_BINDING, GL_COLOR_ARRAY_POINTER),
         4, true, [](Vertex& v) { return v.color; });
    fill(BuiltInArray(GL_SECONDARY_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_SIZE, GL_SECONDARY_COLOR_ARRAY_TYPE,
                      GL_SECONDARY_COLOR_ARRAY_STRIDE, GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING,
                      GL_SECONDARY_COLOR_ARRAY_POINTER),
         3, true, [](Vertex& v) { return v.specular; });
    // Texture coordinate arrays follow the client active unit and current coordinates the active
    // unit, so both are switched per unit and both restored afterwards.
    GLint clientActive = 0, active = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < kUnits; ++u) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
        // sizeof current is 4 floats, the size of tex[u].
        for (Vertex& v : d.vertices) std::memcpy(v.tex[u], current, sizeof current);
        fill(BuiltInArray(GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
                          GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING,
                          GL_TEXTURE_COORD_ARRAY_POINTER),
             4, false, [u](Vertex& v) { return v.tex[u]; });
    }
    glClientActiveTexture(static_cast<GLenum>(clientActive));
    glActiveTexture(static_cast<GLenum>(active));
    // Programs read the built-in arrays where their stages use them, and generic attributes.
    if (program != 0 && d.kind == Kind::Sprite) {
        GLint attributes = 0;
        glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
        for (GLint i = 0; i < attributes; ++i) {
            char name[128] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
            const GLint location = glGetAttribLocation(program, name);
            // Names starting with "gl_" are built-in arrays, already read above.
            if (location < 0 || std::strncmp(name, "gl_", 3) == 0) continue;
            Array a;
            GLint value = 0;
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
            a.enabled = value != 0;
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
            a.type = static_cast<GLenum>(value);
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
            a.normalized = value != 0;
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
            a.buffer = static_cast<GLuint>(value);
            void* p = nullptr;
            glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
            a.pointer = static_cast<const uint8_t*>(p);
            const std::string upper = [&] {
                std::string s = name;
                for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                return s;
            }();
            if (upper.find("POSITION") != std::string::npos) {
                fill(a, 4, false, [](Vertex& v) { return v.position; });
            } else if (upper.find("COLOR") != std::string::npos) {
                // Not flagged as a colour array, so unsigned byte colours are scaled only when the
                // attribute is marked normalized.
                fill(a, 4, false, [](Vertex& v) { return v.color; });
            } else if (upper.find("TEXCOORD") != std::string::npos) {
                fill(a, 4, false, [](Vertex& v) { return v.tex[0]; });
            } else {
                d.unsupported += "attribute " + upper + "; ";
            }
        }
    }
    // Indices are stored relative to first; an empty list means the vertices are drawn in order.
    d.indices.clear();
    if (!order.empty()) {
        d.indices.reserve(order.size());
        for (int64_t i : order) d.indices.push_back(static_cast<uint32_t>(i - first));
    }
}

// For indexed draws first is 0 and indexType is nonzero, and indexOffset is a buffer offset or a
// client pointer. A draw with no frame to record into or a count of zero or less is ignored.
inline void CaptureDraw(GLenum mode, int64_t first, int64_t count, GLenum indexType, const void* indexOffset,
                        GLint baseVertex) {
    Capture& c = TheCapture();
    if (c.frames.empty() || count <= 0) return;
    Frame& frame = c.frames.back();
    Draw d;
    d.mode = mode;
    d.target = TargetOfDrawFramebuffer();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    bool hasFragment = false;
    const std::string sources =
        program != 0 ? ProgramSources(static_cast<GLuint>(program), &hasFragment) : "";
    const GLuint p = static_cast<GLuint>(program);
    // The tests run in this order: Present needs the window as target and a zvOffset uniform;
    // Pretransformed needs no fragment stage; Sprite is found by its source text.
    if (program == 0) {
        d.kind = Kind::FixedFunction;
    } else if (d.target == 0 && glGetUniformLocation(p, "zvOffset") >= 0) {
        d.kind = Kind::Present;
        // glGetUniformfv writes as many floats as the uniform holds.
        glGetUniformfv(p, glGetUniformLocation(p, "zvOffset"), d.presentOffset);
        glGetUniformfv(p, glGetUniformLocation(p, "zvStep"), d.presentStep);
    } else if (!hasFragment && glGetUniformLocation(p, "zvScreenToClip") >= 0) {
        d.kind = Kind::Pretransformed;
        glGetUniformfv(p, glGetUniformLocation(p, "zvScreenToClip"), d.screenToClip);
        glGetUniformfv(p, glGetUniformLocation(p, "zvDepthMap"), d.depthMap);
    } else if (hasFragment && sources.find("zvPositionFixup") != std::string::npos) {
        d.kind = Kind::Sprite;
        glGetUniformfv(p, glGetUniformLocation(p, "zvPositionFixup"), d.positionFixup);
        float fogMode = 0.0f;
        const GLint fogLocation = glGetUniformLocation(p, "zvFogMode");
        if (fogLocation >= 0) glGetUniformfv(p, fogLocation, &fogMode);
        if (fogMode != 0.0f) d.unsupported += "fog after a program; ";
        // The black-and-white sprite program weighs the channels by their brightness.
        d.brightnessOnly = sources.find("0.587") != std::string::npos;
    } else {
        d.unsupported += "program of unknown kind; ";
    }
    ReadRaster(d);
    // A program with no fragment stage leaves colouring to the fixed-function state, so
    // pretransformed draws read it too.
    if (d.kind == Kind::FixedFunction || d.kind == Kind::Pretransformed) ReadFixedFunction(d);
    if (d.kind == Kind::Sprite) {
        // The program's samplers read unit n for sampler n; the sprite programs sample unit 0.
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE0);
        d.units[0].enabled = true;
        d.units[0].texture = CopyTexture();
        d.units[0].sampler = SamplerOfActiveUnit(0);
        glActiveTexture(static_cast<GLenum>(active));
    }
    // Present draws keep no vertices, only their offset and step.
    if (d.kind != Kind::Present) {
        std::vector<int64_t> order;
        // A non-indexed draw spans first to first + count - 1.
        int64_t lowest = first, highest = first + count - 1;
        if (indexType != 0) {
            GLint buffer = 0;
            glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
            // Any index type other than unsigned int or unsigned short is read as one byte.
            const int size = indexType == GL_UNSIGNED_INT ? 4 : indexType == GL_UNSIGNED_SHORT ? 2 : 1;
            std::vector<uint8_t> bytes(static_cast<size_t>(count) * size);
            if (buffer != 0) {
                // With an element buffer bound, indexOffset is a byte offset into it.
                glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, reinterpret_cast<GLintptr>(indexOffset),
                                   static_cast<GLsizeiptr>(bytes.size()), bytes.data());
            } else {
                std::memcpy(bytes.data(), indexOffset, bytes.size());
            }
            order.resize(static_cast<size_t>(count));
            lowest = INT64_MAX;
            highest = INT64_MIN;
            for (int64_t i = 0; i < count; ++i) {
                uint32_t index = 0;
                std::memcpy(&index, bytes.data() + i * size, static_cast<size_t>(size));
                // baseVertex is added so the order holds real vertex numbers. Example: index 3
                // with base 100 gives 103.
                order[static_cast<size_t>(i)] = static_cast<int64_t>(index) + baseVertex;
                lowest = std::min(lowest, order[static_cast<size_t>(i)]);
                highest = std::max(highest, order[static_cast<size_t>(i)]);
            }
        }
        ReadVertices(d, p, static_cast<uint32_t>(lowest), static_cast<uint32_t>(highest), order);
    }
    // The order entry is made before the push, so its index is the new draw's position.
    frame.order.emplace_back(false, frame.draws.size());
    frame.draws.push_back(std::move(d));
}

// Records the clear values and masks that glClear will use, so the replay clears the same way.
inline void CaptureClear(GLbitfield mask) {
    Capture& c = TheCapture();
    if (c.frames.empty()) return;
    Frame& frame = c.frames.back();
    Clear k;
    k.target = TargetOfDrawFramebuffer();
    k.mask = mask;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, k.color);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &k.depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &k.stencil);
    k.scissor = On(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, k.box);
    glGetBooleanv(GL_COLOR_WRITEMASK, k.colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &k.depthMask);
    frame.order.emplace_back(true, frame.clears.size());
    frame.clears.push_back(k);
}

// The window after the brightness pass, before it is shown.
inline void CapturePicture() {
    Capture& c = TheCapture();
    if (c.frames.empty()) return;
    Frame& frame = c.frames.back();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    frame.width = viewport[2];
    frame.height = viewport[3];
    frame.picture.resize(static_cast<size_t>(frame.width) * frame.height);
    // RGBA rows are multiples of 4 bytes, so alignment 4 adds no padding and the rows fit width *
    // height words.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(viewport[0], viewport[1], frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                 frame.picture.data());
}

// RTLD_NEXT finds the next definition after this one, libGL's, so the wrapper can forward to it.
template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace detail
}  // namespace frame_capture

// The wrapped entry points: libGL's own when not capturing.
extern "C" {

// The real function is looked up once, on the first call. Capture runs before the draw so it reads
// the state the draw will use; the picture is read after it, once a present draw has written the
// window.
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using F = void (*)(GLenum, GLint, GLsizei);
    static const F real = frame_capture::detail::Real<F>("glDrawArrays");
    frame_capture::Capture& c = frame_capture::TheCapture();
    if (c.active) frame_capture::detail::CaptureDraw(mode, first, count, 0, nullptr, 0);
    real(mode, first, count);
    // Checks the draw just recorded, since a present draw is the last one of its frame's
    // brightness pass.
    if (c.active && !c.frames.empty() && !c.frames.back().draws.empty() &&
        c.frames.back().draws.back().kind == frame_capture::Kind::Present) {
        frame_capture::detail::CapturePicture();
    }
}

// Records the draw from the same index data and base vertex that it is about to hand to libGL.
void glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                              GLint baseVertex) {
    using F = void (*)(GLenum, GLsizei, GLenum, const void*, GLint);
    static const F real = frame_capture::detail::Real<F>("glDrawElementsBaseVertex");
    if (frame_capture::TheCapture().active) {
        frame_capture::detail::CaptureDraw(mode, 0, count, type, indices, baseVertex);
    }
    real(mode, count, type, indices, baseVertex);
}

void glClear(GLbitfield mask) {
    using F = void (*)(GLbitfield);
    static const F real = frame_capture::detail::Real<F>("glClear");
    // Recorded before clearing, in the same order as the draws around it.
    if (frame_capture::TheCapture().active) frame_capture::detail::CaptureClear(mask);
    real(mask);
}

}  // extern "C"

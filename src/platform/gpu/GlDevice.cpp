// The OpenGL device: adapter questions, creation on the SDL window, the back buffer as an
// offscreen framebuffer, Reset, Present (flipped, gamma applied), Clear, render targets, screen
// capture and resource creation. State mapping is in GlDeviceState.cpp, draws in GlDeviceDraw.cpp.
#include "platform/gpu/GlDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/PixelFormats.h"

namespace plat::gpu {
namespace {

// The vertex position passes through unchanged, and uv is derived from it: x = -1 gives u = 0 and
// x = 1 gives u = 1, and y maps to v the same way. The quad in DrawThroughGammaRamp spans exactly
// -1..1, so the picture is sampled from edge to edge.
const char* const kPresentVertex = R"(#version 120
varying vec2 uv;
void main() {
    gl_Position = gl_Vertex;
    uv = vec2(0.5 + 0.5 * gl_Vertex.x, 0.5 + 0.5 * gl_Vertex.y);
}
)";

// The picture's row 0 is its top; the window's first row is its bottom, so the quad's texture
// coordinates run against the clip-space y that the upper-left origin maps to window rows.
const char* const kPresentFragment = R"(#version 120
uniform sampler2D zvImage;
uniform sampler1D zvRamp;
varying vec2 uv;
void main() {
    vec3 c = texture2D(zvImage, uv).rgb;
    vec3 i = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
    gl_FragColor = vec4(texture1D(zvRamp, i.r).r, texture1D(zvRamp, i.g).g, texture1D(zvRamp, i.b).b, 1.0);
}
)";

// The same for a ramp that is a straight line in every channel (the brightness setting's ramps):
// arithmetic instead of three dependent lookups, which a software rasteriser pays for at every
// pixel. An 8-bit value v / 257 is never half-way between two levels, so both give equal bytes.
const char* const kPresentLinearFragment = R"(#version 120
uniform sampler2D zvImage;
uniform vec3 zvOffset;
uniform vec3 zvStep;
varying vec2 uv;
void main() {
    vec3 i = floor(texture2D(zvImage, uv).rgb * 255.0 + 0.5);
    gl_FragColor = vec4((zvOffset + zvStep * i) / 65535.0, 1.0);
}
)";

// True when every channel of the ramp is offset + step * i; gives offset and step per channel.
bool LinearRamp(const GammaRamp& ramp, float offset[3], float step[3]) {
    // Each channel's line is fixed by its first two entries, and every later entry must match
    // exactly in integer arithmetic. For example, red {0, 257, 514, ...} gives first 0 and delta
    // 257, so entry 2 must be 514. The largest term, 257 × 255 = 65535, fits easily in int32. One
    // mismatch in any channel returns false, with offset and step written only for the channels
    // checked so far.
    const uint16_t* channels[3] = {ramp.red, ramp.green, ramp.blue};
    for (int c = 0; c < 3; ++c) {
        const int32_t first = channels[c][0];
        const int32_t delta = static_cast<int32_t>(channels[c][1]) - first;
        for (int32_t i = 2; i < 256; ++i) {
            if (channels[c][i] != first + delta * i) return false;
        }
        offset[c] = static_cast<float>(first);
        step[c] = static_cast<float>(delta);
    }
    return true;
}

// Returns 0 when either stage fails to compile or the link fails, and deletes the failed program.
// The GlShaderStage objects are locals and are destroyed on return, so only the linked program
// outlives the call.
GLuint LinkProgram(const char* vertexText, const char* fragmentText) {
    ShaderCode vertexCode{vertexText, {}};
    ShaderCode fragmentCode{fragmentText, {}};
    GlShaderStage vertex(GL_VERTEX_SHADER, vertexCode);
    GlShaderStage fragment(GL_FRAGMENT_SHADER, fragmentCode);
    if (!vertex.Valid() || !fragment.Valid()) return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex.Id());
    glAttachShader(program, fragment.Id());
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The format is chosen by bit depth alone: 15 gives X1R5G5B5, 16 gives R5G6B5, and any other depth
// (24, 32, ...) gives X8R8G8B8. So every deep display mode is counted and enumerated as X8R8G8B8.
Format FormatOfSdl(uint32_t sdlFormat) {
    switch (SDL_BITSPERPIXEL(sdlFormat)) {
        case 15:
            return kFmtX1R5G5B5;
        case 16:
            return kFmtR5G6B5;
        default:
            return kFmtX8R8G8B8;
    }
}

// kFmtUnknown is accepted here. CreateBackBuffer stores it, like A8R8G8B8, as an A8R8G8B8 texture.
bool IsBackBufferFormat(Format format) {
    return format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8 || format == kFmtUnknown;
}

// These are the caps reported before a context exists. CreateDevice later lowers the texture
// units, lights, texture size and anisotropy to what the driver reports, and never raises them.
DeviceCaps FixedCaps() {
    DeviceCaps caps{};
    caps.devCaps = kDevCapsHwTransformAndLight;
    caps.maxTextureWidth = 8192;
    caps.maxTextureHeight = 8192;
    caps.maxAnisotropy = 16;
    caps.maxTextureBlendStages = kMaxTextureStages;
    caps.maxSimultaneousTextures = kMaxTextureStages;
    caps.maxActiveLights = kMaxLights;
    caps.maxStreams = 16;
    caps.maxStreamStride = 255;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.vertexShaderVersion = VertexShaderVersion(2, 0);
    caps.maxVertexShaderConst = 256;
    caps.pixelShaderVersion = PixelShaderVersion(2, 0);
    return caps;
}

// Sizes pixelConstants_ at four floats per register, in the same way vertexConstants_ is sized
// from maxVertexShaderConst.
constexpr uint32_t kPixelConstantRegisters = 224;

}  // namespace

// Makes no OpenGL call. Adapter and format queries therefore work before CreateDevice, as long as
// SDL video is initialised.
GlDevice::GlDevice(std::function<SDL_Window*(WindowHandle*)> windowOf) : windowOf_(std::move(windowOf)) {
    caps_ = FixedCaps();
    vertexConstants_.assign(caps_.maxVertexShaderConst * 4, 0.0f);
    pixelConstants_.assign(kPixelConstantRegisters * 4, 0.0f);
}

GlDevice::~GlDevice() {
    if (!context_) return;
    // The context must be current for DestroyContext's OpenGL deletions. A device that was never
    // created, or whose creation failed, returns before this line.
    SDL_GL_MakeCurrent(window_, context_);
    // Resources still alive lose their device; their OpenGL objects go with the context.
    for (GlResource* resource : resources_) resource->DetachDevice();
    resources_.clear();
    DestroyContext();
}

Result GlDevice::GetAdapterIdentifier(AdapterIdentifier* identifier) {
    if (!identifier) return Result::InvalidCall;
    // Vendor and device ids are always 0. The description becomes GL_RENDERER once a context
    // exists.
    identifier->driver = "libGL";
    identifier->description = "OpenGL";
    if (context_) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (renderer) identifier->description = renderer;
    }
    identifier->vendorId = 0;
    identifier->deviceId = 0;
    return Result::Ok;
}

Result GlDevice::GetAdapterCaps(DeviceCaps* caps) {
    if (!caps) return Result::InvalidCall;
    *caps = caps_;
    return Result::Ok;
}

Result GlDevice::GetAdapterDisplayMode(DisplayMode* mode) {
    if (!mode || !SDL_WasInit(SDL_INIT_VIDEO)) return Result::InvalidCall;
    // Uses the window's display when there is a window, and a negative index from SDL falls back
    // to display 0. The mode reported is the desktop mode, not the window size.
    int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    SDL_DisplayMode sdl;
    if (SDL_GetDesktopDisplayMode(display, &sdl) != 0) return Result::NotAvailable;
    *mode = {static_cast<uint32_t>(sdl.w), static_cast<uint32_t>(sdl.h),
             static_cast<uint32_t>(sdl.refresh_rate), FormatOfSdl(sdl.format)};
    return Result::Ok;
}

// Counts only display 0's modes whose depth classifies to the format. EnumAdapterModes walks the
// same list in the same order, so its index i matches the i-th mode counted here.
uint32_t GlDevice::GetAdapterModeCount(Format format) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    uint32_t count = 0;
    int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(0, i, &sdl) == 0 && FormatOfSdl(sdl.format) == format) ++count;
    }
    return count;
}

Result GlDevice::EnumAdapterModes(Format format, uint32_t index, DisplayMode* mode) {
    if (!mode || !SDL_WasInit(SDL_INIT_VIDEO)) return Result::InvalidCall;
    uint32_t seen = 0;
    int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(0, i, &sdl) != 0 || FormatOfSdl(sdl.format) != format) continue;
        // seen counts matching modes only. For example, with SDL modes at 16, 32 and 32 bits and
        // format X8R8G8B8, index 1 returns the third SDL mode, and index 2 returns InvalidCall.
        if (seen++ == index) {
            *mode = {static_cast<uint32_t>(sdl.w), static_cast<uint32_t>(sdl.h),
                     static_cast<uint32_t>(sdl.refresh_rate), format};
            return Result::Ok;
        }
    }
    return Result::InvalidCall;
}

Result GlDevice::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type, Format format) {
    // Checks run in order: depth-stencil usage is allowed only for depth surface formats, vertex
    // buffers always pass, and index buffers need a 16- or 32-bit format. Everything else needs a
    // GL format mapping and then the capability tests below.
    if (usage & kUsageDepthStencil) {
        return (type == kRtypeSurface && IsDepthSurfaceFormat(format)) ? Result::Ok : Result::NotAvailable;
    }
    if (type == kRtypeVertexBuffer) return Result::Ok;
    if (type == kRtypeIndexBuffer) {
        return (format == kFmtIndex16 || format == kFmtIndex32) ? Result::Ok : Result::NotAvailable;
    }
    GlFormat gl;
    if (!GlFormatOf(format, &gl)) return Result::NotAvailable;
    // Before the context exists the compressed formats are assumed present (Mesa has them).
    if (gl.compressed && context_ && !hasS3tc_) return Result::NotAvailable;
    if ((usage & kUsageRenderTarget) && !gl.renderable) return Result::NotAvailable;
    if ((usage & kUsageAutoGenMipMap) && gl.compressed) return Result::NotAvailable;
    switch (type) {
        case kRtypeSurface:
        case kRtypeTexture:
        case kRtypeCubeTexture:
            return Result::Ok;
        case kRtypeVolumeTexture:
            // Volume textures refuse compressed formats and render-target use, even where a 2D
            // texture of the same format passes.
            return (gl.compressed || (usage & kUsageRenderTarget)) ? Result::NotAvailable : Result::Ok;
        default:
            return Result::NotAvailable;
    }
}

Result GlDevice::CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                        Format depthStencilFormat) {
    return IsDepthSurfaceFormat(depthStencilFormat) ? Result::Ok : Result::NotAvailable;
}

bool GlDevice::CheckExtensions() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // Reads major.minor from the start of the version string, so "2.1 Mesa ..." gives 2 and 1. A
    // string that does not start with two numbers fails, as does anything below 2.1.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    if (major < 2 || (major == 2 && minor < 1)) return false;
    const char* required[] = {
        "GL_ARB_framebuffer_object", "GL_ARB_sampler_objects",      "GL_ARB_clip_control",
        "GL_ARB_vertex_array_bgra",  "GL_ATI_texture_env_combine3", "GL_ARB_draw_elements_base_vertex",
        "GL_ARB_texture_rg"};
    for (const char* name : required) {
        if (!SDL_GL_ExtensionSupported(name)) return false;
    }
    // The optional extensions are recorded only after every required one is present.
    // CheckDeviceFormat and the caps read these flags.
    hasS3tc_ = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc");
    hasAnisotropy_ = SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic");
    if (hasAnisotropy_) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
    return true;
}

Result GlDevice::CreateDevice(WindowHandle* window, uint32_t behaviourFlags,
                              const PresentParameters& params) {
    // A second CreateDevice on a live device is refused; Reset is the way to change its
    // parameters.
    if (context_) return Result::InvalidCall;
    if (!IsBackBufferFormat(params.backBufferFormat)) return Result::NotAvailable;
    if (params.enableAutoDepthStencil && !IsDepthSurfaceFormat(params.autoDepthStencilFormat)) {
        return Result::NotAvailable;
    }
    SDL_Window* sdlWindow = windowOf_ ? windowOf_(window) : nullptr;
    // A context can only be made on a window created with SDL_WINDOW_OPENGL, so any other window
    // is rejected before anything is allocated.
    if (!sdlWindow || !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) return Result::InvalidCall;
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) return Result::NotAvailable;
    window_ = sdlWindow;
    context_ = context;
    SDL_GL_MakeCurrent(window_, context_);
    if (!CheckExtensions()) {
        // The context is torn down directly rather than through DestroyContext, because no fixed
        // objects or back buffer exist yet.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        window_ = nullptr;
        return Result::NotAvailable;
    }
    GLint units = 0;
    GLint lights = 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Clamps to the driver's limit. For example, if the driver reports 8 units, both simultaneous
    // textures and blend stages become 8 (or kMaxTextureStages, if that is smaller).
    caps_.maxSimultaneousTextures =
        std::min<uint32_t>(caps_.maxSimultaneousTextures, static_cast<uint32_t>(units));
    caps_.maxTextureBlendStages = caps_.maxSimultaneousTextures;
    caps_.maxActiveLights = std::min<uint32_t>(caps_.maxActiveLights, static_cast<uint32_t>(lights));
    caps_.maxTextureWidth = caps_.maxTextureHeight =
        std::min<uint32_t>(caps_.maxTextureWidth, static_cast<uint32_t>(size));
    // The driver's float is truncated, so 16.0 gives 16. Without the anisotropy extension the
    // value is 1.
    caps_.maxAnisotropy = hasAnisotropy_ ? static_cast<uint32_t>(maxAnisotropy_) : 1;

    behaviourFlags_ = behaviourFlags;
    params_ = params;
    // On either failure DestroyContext releases whatever fixed objects were created and deletes
    // the context, and window_ is cleared so the device reads as uncreated.
    if (!CreateFixedObjects() || !CreateBackBuffer()) {
        DestroyContext();
        window_ = nullptr;
        return Result::NotAvailable;
    }
    // Immediate presentation turns vsync off. Any other interval waits for one vertical blank per
    // swap.
    SDL_GL_SetSwapInterval(params.presentationInterval == kPresentIntervalImmediate ? 0 : 1);
    ApplyDisplayMode();
    RegisterWindowDevice(true);
    // Defaults are set before everything is marked dirty, so the first draw sends every default
    // state to OpenGL.
    ResetStateToDefaults();
    InvalidateGlState();
    return Result::Ok;
}

bool GlDevice::CreateFixedObjects() {
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(1, &spareDrawFbo_);
    // Both draw framebuffers start with no attachments recorded, so ApplyFramebuffer writes every
    // attachment the first time it uses either of them.
    ForgetAttachments();
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &copyFbo_);
    glGenSamplers(kMaxSamplers, samplers_);

    // Unit contents for stages without a texture: one white texel.
    const uint8_t white[4] = {255, 255, 255, 255};
    // Object creation and edits happen on kEditUnit, so the bindings of the units that draws use
    // are not disturbed.
    glActiveTexture(kEditUnit);
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenTextures(1, &rampTexture_);
    glBindTexture(GL_TEXTURE_1D, rampTexture_);
    // The ramp holds 256 RGB16 texels, and SetGammaRamp fills them. Nearest filtering and clamping
    // let the fragment shader's texel-centre coordinates, (level + 0.5) / 256, read exactly one
    // entry each.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB16, 256, 0, GL_RGB, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);

    // Sampler bindings are fixed once here: the picture is on unit 0 and the ramp on unit 1, which
    // is where DrawThroughGammaRamp binds them. If either program fails, device creation fails.
    presentProgram_ = LinkProgram(kPresentVertex, kPresentFragment);
    if (!presentProgram_) return false;
    glUseProgram(presentProgram_);
    glUniform1i(glGetUniformLocation(presentProgram_, "zvImage"), 0);
    glUniform1i(glGetUniformLocation(presentProgram_, "zvRamp"), 1);
    presentLinearProgram_ = LinkProgram(kPresentVertex, kPresentLinearFragment);
    if (!presentLinearProgram_) return false;
    glUseProgram(presentLinearProgram_);
    glUniform1i(glGetUniformLocation(presentLinearProgram_, "zvImage"), 0);
    linearOffsetLocation_ = glGetUniformLocation(presentLinearProgram_, "zvOffset");
    linearStepLocation_ = glGetUniformLocation(presentLinearProgram_, "zvStep");
    glUseProgram(0);

    // Row 0 of every framebuffer is the top of the picture; depth keeps OpenGL's range (the
    // projection is fixed up instead, as compiled programs expect).
    glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    // Flat shading takes the first vertex's colour, as on Windows.
    if (SDL_GL_ExtensionSupported("GL_ARB_provoking_vertex")) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // With alignment 1, rows of any width upload and read back tightly packed. For example, a
    // 3-pixel RGB row is 9 bytes with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Camera-space position generation: eye planes given while the modelview is the identity.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Eye planes are multiplied by the inverse of the modelview that is current when they are
    // given. With the identity loaded they are stored as given, so eye-linear generation yields
    // the eye-space position.
    const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
        glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
        glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
        glTexGenfv(GL_Q, GL_EYE_PLANE, planes[3]);
    }
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // Any OpenGL error raised by the calls above fails device creation.
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::DestroyFixedObjects() {
    // Deletes the linked programs and drops the main and pretransformed shader objects first, then
    // the present programs, textures, samplers and framebuffers. OpenGL ignores name 0, so objects
    // that were never created do no harm here. Every name is zeroed afterwards.
    for (auto& [stages, program] : programs_) {
        if (program.id) glDeleteProgram(program.id);
    }
    programs_.clear();
    pretransformed_.reset();
    vertexMain_.reset();
    pixelMain_.reset();
    if (presentProgram_) glDeleteProgram(presentProgram_);
    if (presentLinearProgram_) glDeleteProgram(presentLinearProgram_);
    presentProgram_ = presentLinearProgram_ = 0;
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    if (rampTexture_) glDeleteTextures(1, &rampTexture_);
    whiteTexture_ = rampTexture_ = 0;
    glDeleteSamplers(kMaxSamplers, samplers_);
    std::fill(std::begin(samplers_), std::end(samplers_), 0u);
    GLuint fbos[4] = {drawFbo_, spareDrawFbo_, readFbo_, copyFbo_};
    glDeleteFramebuffers(4, fbos);
    drawFbo_ = spareDrawFbo_ = readFbo_ = copyFbo_ = 0;
}

void GlDevice::ApplyDisplayMode() {
    // Fullscreen here is desktop fullscreen, with no mode change. The back buffer keeps its own
    // size, and Present scales it to fit.
    bool fullscreen = !params_.windowed;
    // Compares against the whole FULLSCREEN_DESKTOP value, because that value includes the plain
    // fullscreen bit. A window in exclusive fullscreen therefore does not count as desktop
    // fullscreen.
    bool isFullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (fullscreen && !isFullscreen) {
        // Sized to the screen first: without a window manager nobody else would resize it.
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) == 0) {
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (!fullscreen && isFullscreen) {
        SDL_SetWindowFullscreen(window_, 0);
        // Leaving fullscreen gives the window the back buffer's size again.
        SDL_SetWindowSize(window_, static_cast<int>(params_.backBufferWidth), static_cast<int>(params_.backBufferHeight));
    }
    if (fullscreen) {
        SetWindowPictureSize(window_, static_cast<int>(params_.backBufferWidth), static_cast<int>(params_.backBufferHeight));
    } else {
        ForgetWindowPicture(window_);
    }
}

void GlDevice::DestroyContext() {
    // Surfaces and fixed objects are deleted while the context is still current, and only then is
    // the context released and deleted. window_ is left set, and callers clear it themselves.
    ForgetWindowPicture(window_);
    RegisterWindowDevice(false);
    backBuffer_.reset();
    autoDepth_.reset();
    DestroyFixedObjects();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
}

bool GlDevice::CreateBackBuffer() {
    uint32_t width = params_.backBufferWidth;
    uint32_t height = params_.backBufferHeight;
    // A zero width or height takes the drawable size, at least 1, and is written back into
    // params_. Present, the default viewport and Clear then see the real size. For example, 0×0 on
    // a 1280×720 drawable becomes 1280×720.
    if (width == 0 || height == 0) {
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (width == 0) width = static_cast<uint32_t>(std::max(w, 1));
        if (height == 0) height = static_cast<uint32_t>(std::max(h, 1));
        params_.backBufferWidth = width;
        params_.backBufferHeight = height;
    }
    // Storage is always RGBA8. Only the format tag reported to callers differs between X8R8G8B8
    // and everything else.
    Format format = params_.backBufferFormat == kFmtX8R8G8B8 ? kFmtX8R8G8B8 : kFmtA8R8G8B8;
    auto object = std::make_unique<GlTextureObject>();
    object->format = format;
    object->usage = kUsageRenderTarget;
    object->pool = kPoolDefault;
    object->levels = 1;
    glGenTextures(1, &object->id);
    BindForEdit(object.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    SurfaceDesc desc{format, kRtypeSurface, kUsageRenderTarget, kPoolDefault, width, height};
    // The surface is built on the raw pointer and then takes ownership, so the texture lives
    // exactly as long as backBuffer_.
    backBuffer_ = std::make_unique<GlSurface>(this, object.get(), GL_TEXTURE_2D, 0, desc);
    backBuffer_->OwnTexture(std::move(object));

    // frontTexture_ has the same size and storage as the back buffer, and KeepFrontPicture swaps
    // the two names. No picture is held yet, so both flags start false.
    glGenTextures(1, &frontTexture_);
    glBindTexture(GL_TEXTURE_2D, frontTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    hasFrontPicture_ = false;
    frontInBack_ = false;

    if (params_.enableAutoDepthStencil) {
        SurfaceDesc depth{
            params_.autoDepthStencilFormat, kRtypeSurface, kUsageDepthStencil, kPoolDefault, width, height};
        autoDepth_ = std::make_unique<GlSurface>(this, GlSurface::Kind::Renderbuffer, depth);
        // If the depth renderbuffer cannot be made, the whole back buffer creation fails.
        if (!autoDepth_->CreateRenderbuffer()) return false;
    }
    renderTarget_ = backBuffer_.get();
    depthStencil_ = autoDepth_.get();
    // The new targets are attached at once, so completeness can be reported before returning.
    framebufferDirty_ = true;
    ApplyFramebuffer();
    return FramebufferComplete() && glGetError() == GL_NO_ERROR;
}

void GlDevice::DestroyBackBuffer() {
    // The targets are cleared before the surfaces they point to are destroyed. ForgetAttachments
    // drops the cached attachments that name textures about to be deleted.
    renderTarget_ = nullptr;
    depthStencil_ = nullptr;
    backBuffer_.reset();
    autoDepth_.reset();
    if (frontTexture_) glDeleteTextures(1, &frontTexture_);
    frontTexture_ = 0;
    framebufferDirty_ = true;
    ForgetAttachments();
}

void GlDevice::BindForEdit(const GlTextureObject* texture) {
    glActiveTexture(kEditUnit);
    glBindTexture(texture->target, texture->id);
    // Marks the edit unit dirty, so the draw path rebinds that unit's own texture before the next
    // draw.
    dirtyTextureUnits_ |= 1u << (kEditUnit - GL_TEXTURE0);
}

void GlDevice::Forget(GlResource* resource, const void* object) {
    // Called as a resource goes away. It clears every reference the device holds to it, matching
    // on the object's address. A lost render target falls back to the back buffer, and a lost
    // depth surface leaves none attached.
    resources_.erase(resource);
    // A new object may reuse the address or the OpenGL name of the one going away.
    arraysBound_ = false;
    ForgetAttachments();
    for (BaseTexture*& texture : textures_) {
        if (texture == object) {
            texture = nullptr;
            // Both flags are needed because the texture change also changes which stages have a
            // texture to combine.
            dirty_ |= kDirtyTextures | kDirtyStages;
        }
    }
    for (Stream& stream : streams_) {
        if (stream.buffer == object) stream = {};
    }
    if (indices_ == object) indices_ = nullptr;
    if (declaration_ == object) declaration_ = nullptr;
    if (vertexShader_ == object) vertexShader_ = nullptr;
    if (pixelShader_ == object) pixelShader_ = nullptr;
    if (renderTarget_ == object) {
        renderTarget_ = backBuffer_.get();
        framebufferDirty_ = true;
    }
    if (depthStencil_ == object) {
        depthStencil_ = nullptr;
        framebufferDirty_ = true;
    }
}

void GlDevice::ForgetShaderStage(const GlShaderStage* stage) {
    arraysBound_ = false;
    // Programs are keyed by their pair of stages, so every program linked with this stage is
    // deleted. Iteration uses erase's returned iterator, so it stays valid.
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == stage || it->first.second == stage) {
            if (it->second.id) glDeleteProgram(it->second.id);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlDevice::ApplyFramebuffer() {
    if (!framebufferDirty_) return;
    framebufferDirty_ = false;
    Attachments wanted;
    // A render target without a texture object leaves the colour attachment empty.
    GlTextureObject* color = renderTarget_ ? renderTarget_->TextureObject() : nullptr;
    if (color) {
        wanted.colorTarget = renderTarget_->FaceTarget();
        wanted.color = color->id;
        wanted.colorLevel = static_cast<GLint>(renderTarget_->Level());
    }
    if (depthStencil_ && depthStencil_->Renderbuffer()) {
        // Formats with stencil use the combined attachment point; depth-only formats use the depth
        // point.
        wanted.depthAttachment = depthStencil_->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        wanted.depth = depthStencil_->Renderbuffer();
    }
    // Two framebuffers, each keeping its attachments: the back buffer alternates between two
    // textures (Present swaps them), and a changed attachment makes OpenGL check the framebuffer
    // again. Only attachments that changed are sent.
    uint32_t slot = 1 - drawSlot_;
    // By default the slot not used last is rewritten, so a new combination replaces the older one.
    // A slot whose attachments already match wins instead. For example, with drawSlot_ 0 and no
    // match, slot 1 is rewritten and slot 0 is kept for when the swapped textures come back.
    for (uint32_t i = 0; i < 2; ++i) {
        if (attachmentsKnown_[i] && attached_[i] == wanted) slot = i;
    }
    drawSlot_ = slot;
    glBindFramebuffer(GL_FRAMEBUFFER, slot == 0 ? drawFbo_ : spareDrawFbo_);
    Attachments& attached = attached_[slot];
    bool known = attachmentsKnown_[slot];
    if (known && attached == wanted) {
        // For a matching slot the cached completeness is used and nothing is re-attached.
        framebufferComplete_ = slotComplete_[slot];
        return;
    }
    if (!known || wanted.colorTarget != attached.colorTarget || wanted.color != attached.color ||
        wanted.colorLevel != attached.colorLevel) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, wanted.colorTarget, wanted.color,
                               wanted.colorLevel);
    }
    if (!known || wanted.depthAttachment != attached.depthAttachment || wanted.depth != attached.depth) {
        // Detaching the combined point removes both depth and stencil. A switch between depth-only
        // and depth-stencil formats therefore leaves no stale attachment behind.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (wanted.depth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, wanted.depthAttachment, GL_RENDERBUFFER, wanted.depth);
    }
    attached = wanted;
    attachmentsKnown_[slot] = true;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Completeness is checked only when the attachments change, and is cached per slot.
    slotComplete_[slot] = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    framebufferComplete_ = slotComplete_[slot];
}

void GlDevice::KeepFrontPicture() {
    // Acts only at the first clear or draw to the back buffer after a Present. When captures have
    // been asked for, it keeps the presented picture; otherwise hasFrontPicture_ is left false.
    if (!frontInBack_ || renderTarget_ != backBuffer_.get()) return;
    frontInBack_ = false;
    hasFrontPicture_ = capturesAsked_;
    if (!capturesAsked_) return;
    // The presented picture becomes the front buffer and the old front texture the back buffer:
    // no copy.
    std::swap(backBuffer_->TextureObject()->id, frontTexture_);
    // The back buffer's texture name has changed, so the framebuffer must be attached again.
    framebufferDirty_ = true;
}

bool GlDevice::FramebufferComplete() {
    return framebufferComplete_;
}

void GlDevice::FinishRenderTarget(GlSurface* target) {
    // Rendering into a level of a texture with automatic mipmaps makes its other levels stale, so
    // they are marked for regeneration.
    if (target && target->TextureObject() && target->TextureObject()->autoGenMips) {
        target->TextureObject()->mipsDirty = true;
    }
}

void GlDevice::InvalidateGlState() {
    dirty_ = kDirtyAll;
    dirtySamplers_ = 0xFFFFFFFFu;
    framebufferDirty_ = true;
    arraysBound_ = false;
    ForgetAttachments();
    // An invalid enum can never equal a real colour-material mode, so the next comparison always
    // resends the mode.
    colorMaterial_ = GL_INVALID_ENUM;
}

void GlDevice::ResetStateToDefaults() {
    states_.ResetToDefaults(params_.enableAutoDepthStencil);
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    world_ = view_ = projection_ = IdentityMatrix();
    material_ = {};
    // Every light returns to a disabled directional light with white diffuse, pointing along +z.
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        lights_[i] = {};
        lights_[i].type = kLightDirectional;
        lights_[i].diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        lights_[i].direction = {0.0f, 0.0f, 1.0f};
        lightEnabled_[i] = false;
    }
    gamma_ = IdentityGammaRamp();
    // Goes through SetGammaRamp so the ramp texture and gammaIsIdentity_ match the identity ramp.
    // SetGammaRamp needs context_, which both callers have.
    SetGammaRamp(0, kGammaNoCalibration, gamma_);
    softwareVertexProcessing_ = (behaviourFlags_ & kCreateSoftwareVertexProcessing) != 0;
    for (Stream& stream : streams_) stream = {};
    indices_ = nullptr;
    declaration_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    std::fill(vertexConstants_.begin(), vertexConstants_.end(), 0.0f);
    std::fill(pixelConstants_.begin(), pixelConstants_.end(), 0.0f);
    // The version counters are bumped so the constant caches upload the zeroed values.
    ++vertexConstantsVersion_;
    ++pixelConstantsVersion_;
    for (auto* ints : {&vertexInts_, &vertexBools_, &pixelInts_, &pixelBools_}) std::fill(ints->begin(), ints->end(), 0);
    ++intConstantsVersion_;
    renderTarget_ = backBuffer_.get();
    depthStencil_ = autoDepth_.get();
    // The viewport covers the whole back buffer, using the size CreateBackBuffer may have filled
    // in from the drawable.
    viewport_ = {0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
    inScene_ = false;
}

Result GlDevice::GetDeviceCaps(DeviceCaps* caps) {
    if (!caps || !context_) return Result::InvalidCall;
    *caps = caps_;
    return Result::Ok;
}

Result GlDevice::TestCooperativeLevel() {
    // An OpenGL context is never lost.
    return context_ ? Result::Ok : Result::InvalidCall;
}

Result GlDevice::Reset(const PresentParameters& params) {
    if (!context_) return Result::InvalidCall;
    // All checks happen before anything is destroyed, so a rejected call leaves the device as it
    // was. A failure after DestroyBackBuffer returns DeviceNotReset with no back buffer.
    if (!IsBackBufferFormat(params.backBufferFormat)) return Result::InvalidCall;
    if (params.enableAutoDepthStencil && !IsDepthSurfaceFormat(params.autoDepthStencilFormat)) {
        return Result::InvalidCall;
    }
    DestroyBackBuffer();
    params_ = params;
    if (!CreateBackBuffer()) return Result::DeviceNotReset;
    SDL_GL_SetSwapInterval(params.presentationInterval == kPresentIntervalImmediate ? 0 : 1);
    ApplyDisplayMode();
    ResetStateToDefaults();
    InvalidateGlState();
    return Result::Ok;
}

Result GlDevice::Present() {
    // Refused inside a scene. EndScene has to come first.
    if (!context_ || inScene_) return Result::InvalidCall;
    GLint width = static_cast<GLint>(params_.backBufferWidth);
    GLint height = static_cast<GLint>(params_.backBufferHeight);
    GlTextureObject* back = backBuffer_->TextureObject();

    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    // A fullscreen picture is scaled to fit the screen with its aspect kept; a window shows it whole.
    PictureRect fit = params_.windowed ? PictureRect{0, 0, drawableWidth, drawableHeight}
                                       : FitPicture(width, height, drawableWidth, drawableHeight);
    // A scaled picture uses linear filtering and an unscaled one uses nearest, so 1:1 pixels are
    // copied exactly.
    bool scaled = fit.width != width || fit.height != height;
    // The rectangle in the window's rows, which count from the bottom.
    GLint bottom = drawableHeight - (fit.y + fit.height);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window is cleared to black only when the fitted picture leaves bars around it.
    if (fit.x != 0 || fit.y != 0 || fit.width != drawableWidth || fit.height != drawableHeight) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (gammaIsIdentity_) {
        // The identity ramp changes nothing: a flipped blit is all the picture needs. It reads
        // from the draw framebuffer that already holds the back buffer, when one does: attaching
        // it to the read framebuffer every frame makes OpenGL check that framebuffer each time.
        GLuint source = 0;
        // Searches both draw slots for a complete framebuffer whose colour attachment is level 0
        // of the current back buffer texture.
        for (uint32_t i = 0; i < 2; ++i) {
            const Attachments& a = attached_[i];
            if (attachmentsKnown_[i] && slotComplete_[i] && a.colorTarget == GL_TEXTURE_2D && a.color == back->id &&
                a.colorLevel == 0) {
                source = i == 0 ? drawFbo_ : spareDrawFbo_;
            }
        }
        if (source) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back->id, 0);
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // The destination y bounds are given top first, so the blit flips vertically and picture
        // row 0 lands at the window's top row.
        glBlitFramebuffer(0, 0, width, height, fit.x, bottom + fit.height, fit.x + fit.width, bottom,
                          GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    } else {
        DrawThroughGammaRamp(back->id, fit, bottom, scaled);
    }
    // The window is read before the swap, while its back buffer still holds this frame.
    if (keepWindowPictures_) KeepWindowPicture(drawableWidth, drawableHeight);
    SDL_GL_SwapWindow(window_);
    primitivesSinceFlush_ = 0;

    // The back buffer holds the presented picture until the next clear or draw there.
    frontInBack_ = true;
    // Present left framebuffer 0 bound and changed the scissor, colour mask and draw buffer, so
    // the next draw rebinds its framebuffer and resends raster state.
    framebufferDirty_ = true;
    dirty_ |= kDirtyRaster;
    // The gamma path also changed the program, textures, viewport and client arrays, so every
    // cached state is resent.
    if (!gammaIsIdentity_) InvalidateGlState();
    return Result::Ok;
}

void GlDevice::DrawThroughGammaRamp(GLuint picture, const PictureRect& fit, GLint bottom, bool scaled) {
    // Draws into the fitted rectangle with every fragment test, blend and fog disabled, so the
    // ramp output is written unchanged.
    glViewport(fit.x, bottom, fit.width, fit.height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    float offset[3];
    float step[3];
    // A straight ramp uses arithmetic. For example, entries 257 × i give offset 0 and step 257,
    // and byte 128 becomes 32896 / 65535 ≈ 0.502. Any other ramp uses the lookup program.
    if (LinearRamp(gamma_, offset, step)) {
        glUseProgram(presentLinearProgram_);
        glUniform3fv(linearOffsetLocation_, 1, offset);
        glUniform3fv(linearStepLocation_, 1, step);
    } else {
        glUseProgram(presentProgram_);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture);
    GLint filter = scaled ? GL_LINEAR : GL_NEAREST;
    // The filter is set on the texture object, and sampler 0 is unbound, so these parameters are
    // the ones applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, rampTexture_);
    glBindSampler(1, 0);
    DisableVertexArrays();
    static const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no array buffer bound, the vertex pointer reads the client-side quad directly.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glUseProgram(0);
}

void GlDevice::KeepWindowPicture(int drawableWidth, int drawableHeight) {
    // Nothing is kept for an empty drawable, and the previous picture stays.
    if (drawableWidth <= 0 || drawableHeight <= 0) return;
    // The window's first row is its bottom.
    std::vector<uint32_t> bottomUp(static_cast<size_t>(drawableWidth) * drawableHeight);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, drawableWidth, drawableHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
    windowPicture_.resize(bottomUp.size());
    // Flips the rows to top-down. For example, with height 3, result row 0 is row 2 of the
    // read-back data.
    for (int y = 0; y < drawableHeight; ++y) {
        std::memcpy(windowPicture_.data() + static_cast<size_t>(y) * drawableWidth,
                    bottomUp.data() + static_cast<size_t>(drawableHeight - 1 - y) * drawableWidth,
                    static_cast<size_t>(drawableWidth) * 4);
    }
    windowPictureWidth_ = static_cast<uint32_t>(drawableWidth);
    windowPictureHeight_ = static_cast<uint32_t>(drawableHeight);
}

bool GlDevice::WindowPicture(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) const {
    // Returns false until a window picture has been kept. The pixels are copied out.
    if (windowPicture_.empty() || !pixels) return false;
    *pixels = windowPicture_;
    *width = windowPictureWidth_;
    *height = windowPictureHeight_;
    return true;
}

Result GlDevice::BeginScene() {
    // Only tracks the flag. Present and a nested BeginScene are refused while it is set.
    if (!context_ || inScene_) return Result::InvalidCall;
    inScene_ = true;
    return Result::Ok;
}

Result GlDevice::EndScene() {
    if (!inScene_) return Result::InvalidCall;
    inScene_ = false;
    return Result::Ok;
}

Result GlDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) {
    if (!context_) return Result::InvalidCall;
    // Depth or stencil clears need a depth surface, and stencil clears also need a format with
    // stencil.
    if ((flags & (kClearZBuffer | kClearStencil)) && !depthStencil_) return Result::InvalidCall;
    if ((flags & kClearStencil) && !depthStencil_->HasStencil()) return Result::InvalidCall;
    // Must come before ApplyFramebuffer, because it may swap the back buffer's texture name and
    // mark the framebuffer dirty.
    KeepFrontPicture();
    ApplyFramebuffer();
    if (!FramebufferComplete()) return Result::InvalidCall;
    GLbitfield mask = 0;
    if (flags & kClearTarget) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & kClearZBuffer) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & kClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0) return Result::Ok;

    // Windows clears ignore the write masks and the scissor, and never leave the viewport.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is unpacked from 0xAARRGGBB. For example, 0xFF204080 gives red 32/255, green
    // 64/255, blue 128/255 and alpha 1.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    // Only the low 8 bits of the stencil value are used.
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    Rect view{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
              static_cast<int32_t>(viewport_.x + viewport_.width),
              static_cast<int32_t>(viewport_.y + viewport_.height)};
    auto clearRect = [&](const Rect& r) {
        // Each rectangle is cut to the viewport, and rectangles that end up empty are skipped.
        // Rows count from the top, which matches framebuffer rows because clip control puts row 0
        // at the top.
        Rect c{std::max(r.left, view.left), std::max(r.top, view.top), std::min(r.right, view.right),
               std::min(r.bottom, view.bottom)};
        if (c.left >= c.right || c.top >= c.bottom) return;
        // A clear of the whole target needs no scissor (and takes OpenGL's fast path).
        if (renderTarget_ && c.left == 0 && c.top == 0 &&
            c.right >= static_cast<int32_t>(renderTarget_->GetDesc().width) &&
            c.bottom >= static_cast<int32_t>(renderTarget_->GetDesc().height)) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            glScissor(c.left, c.top, c.right - c.left, c.bottom - c.top);
        }
        glClear(mask);
    };
    // With no rectangles, or a null list, the whole viewport is cleared.
    if (rectCount == 0 || !rects) {
        clearRect(view);
    } else {
        for (uint32_t i = 0; i < rectCount; ++i) clearRect(rects[i]);
    }
    glDisable(GL_SCISSOR_TEST);
    // The write masks and scissor were changed for the clear, so those states are resent before
    // the next draw.
    dirty_ |= kDirtyRaster | kDirtyDepthStencil | kDirtyBlend;
    return Result::Ok;
}

Result GlDevice::SetGammaRamp(uint32_t swapChain, uint32_t flags, const GammaRamp& ramp) {
    if (!context_ || swapChain != 0) return Result::InvalidCall;
    gamma_ = ramp;
    // The ramp counts as the identity only when it matches identityRamp_ byte for byte. Only then
    // does Present blit without a shader.
    gammaIsIdentity_ = std::memcmp(&ramp, &identityRamp_, sizeof(GammaRamp)) == 0;
    // Interleaves the channels into RGB texels, so entry i of each channel is texel i.
    uint16_t texels[256 * 3];
    for (int i = 0; i < 256; ++i) {
        texels[i * 3] = ramp.red[i];
        texels[i * 3 + 1] = ramp.green[i];
        texels[i * 3 + 2] = ramp.blue[i];
    }
    glActiveTexture(kEditUnit);
    glBindTexture(GL_TEXTURE_1D, rampTexture_);
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 256, GL_RGB, GL_UNSIGNED_SHORT, texels);
    // Binding on the edit unit changed a unit's texture, so the bound textures are resent before
    // the next draw.
    dirty_ |= kDirtyTextures;
    return Result::Ok;
}

Result GlDevice::GetGammaRamp(uint32_t swapChain, GammaRamp* ramp) {
    // Works without a context and returns the ramp last set.
    if (swapChain != 0 || !ramp) return Result::InvalidCall;
    *ramp = gamma_;
    return Result::Ok;
}

}  // namespace plat::gpu

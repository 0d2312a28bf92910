// The OpenGL device's state: setters keep the Windows values; before a draw, the groups that
// changed are sent to OpenGL (raster, depth and stencil, blending, fog, lights and transforms,
// samplers, textures; the texture stages are in GlDeviceStages.cpp). ValidateDevice refuses
// values OpenGL cannot express.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/GlDevice.h"

namespace plat::gpu {
namespace {

// The OpenGL face that holds the faces Windows calls clockwise (its front faces).
constexpr GLenum kClockwiseFront = GL_CW;

// Float render and sampler states arrive as their bit patterns in a uint32_t; memcpy reads them
// back as float without breaking aliasing rules.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Packed ARGB becomes RGBA floats; 0x80FF8000 gives 1, 0.502, 0, 0.502.
void ColorToFloats(uint32_t argb, GLfloat out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

bool ValidCompare(uint32_t v) {
    return v >= kCmpNever && v <= kCmpAlways;
}

GLenum GlCompare(uint32_t v) {
    // Values outside the compare range become GL_ALWAYS. The offset v - 1 takes the valid values
    // to run from 1 in OpenGL's order, from never to always.
    return ValidCompare(v) ? GL_NEVER + (v - 1) : GL_ALWAYS;
}

bool ValidStencilOp(uint32_t v) {
    return v >= kStencilOpKeep && v <= kStencilOpDecr;
}

GLenum GlStencilOp(uint32_t v) {
    // Keep and any unknown value give GL_KEEP. The saturating forms clamp (GL_INCR, GL_DECR),
    // while the plain ones wrap.
    switch (v) {
        case kStencilOpZero:
            return GL_ZERO;
        case kStencilOpReplace:
            return GL_REPLACE;
        case kStencilOpIncrSat:
            return GL_INCR;
        case kStencilOpDecrSat:
            return GL_DECR;
        case kStencilOpInvert:
            return GL_INVERT;
        case kStencilOpIncr:
            return GL_INCR_WRAP;
        case kStencilOpDecr:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

bool ValidBlendFactor(uint32_t v) {
    return v >= kBlendZero && v <= kBlendInvBlendFactor;
}

// Unknown factors become GL_ONE; the blend-factor pair uses the constant colour sent by
// glBlendColor.
GLenum GlBlendFactor(uint32_t v) {
    switch (v) {
        case kBlendZero:
            return GL_ZERO;
        case kBlendOne:
            return GL_ONE;
        case kBlendSrcColor:
            return GL_SRC_COLOR;
        case kBlendInvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha:
            return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha:
            return GL_DST_ALPHA;
        case kBlendInvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor:
            return GL_DST_COLOR;
        case kBlendInvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case kBlendSrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
        case kBlendBlendFactor:
            return GL_CONSTANT_COLOR;
        case kBlendInvBlendFactor:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

GLenum GlBlendOp(uint32_t v) {
    switch (v) {
        case kBlendOpSubtract:
            return GL_FUNC_SUBTRACT;
        case kBlendOpRevSubtract:
            return GL_FUNC_REVERSE_SUBTRACT;
        case kBlendOpMin:
            return GL_MIN;
        case kBlendOpMax:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// Source and destination factors; the "both" factors set the destination as well.
void BlendPair(uint32_t src, uint32_t dst, GLenum* glSrc, GLenum* glDst) {
    // kBlendBothSrcAlpha as source gives source alpha and one minus source alpha, whatever dst
    // holds.
    if (src == kBlendBothSrcAlpha) {
        *glSrc = GL_SRC_ALPHA;
        *glDst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == kBlendBothInvSrcAlpha) {
        *glSrc = GL_ONE_MINUS_SRC_ALPHA;
        *glDst = GL_SRC_ALPHA;
    } else {
        *glSrc = GlBlendFactor(src);
        *glDst = GlBlendFactor(dst);
    }
}

// Wrap and any unknown mode repeat.
GLenum GlAddress(uint32_t v) {
    switch (v) {
        case kAddressMirror:
            return GL_MIRRORED_REPEAT;
        case kAddressClamp:
            return GL_CLAMP_TO_EDGE;
        case kAddressBorder:
            return GL_CLAMP_TO_BORDER;
        case kAddressMirrorOnce:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

// The min filter picks linear or nearest within a level, and the mip filter picks how levels mix;
// no mip filter or an unknown one means no mipmapping. For example, linear with point mips gives
// GL_LINEAR_MIPMAP_NEAREST.
GLenum GlMinFilter(uint32_t min, uint32_t mip) {
    bool linear = min == kFilterLinear || min == kFilterAnisotropic;
    switch (mip) {
        case kFilterPoint:
            return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        case kFilterLinear:
        case kFilterAnisotropic:
            return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        default:
            return linear ? GL_LINEAR : GL_NEAREST;
    }
}

void SendColor(GLenum light, GLenum pname, const ColorValue& c) {
    const GLfloat v[4] = {c.r, c.g, c.b, c.a};
    glLightfv(light, pname, v);
}

void SendMaterialColor(GLenum pname, const ColorValue& c) {
    const GLfloat v[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, pname, v);
}

}  // namespace

// Maps a render state to the group ApplyState sends it with; 0 means the state marks no group. The
// texture factor belongs to the stages because it is sent as each stage's environment colour.
uint32_t GlDevice::DirtyOfRenderState(uint32_t state) {
    switch (state) {
        case kRsFillMode:
        case kRsShadeMode:
        case kRsCullMode:
        case kRsDepthBias:
        case kRsSlopeScaleDepthBias:
        case kRsPointSize:
        case kRsColorWriteEnable:
        case kRsAlphaTestEnable:
        case kRsAlphaFunc:
        case kRsAlphaRef:
            return kDirtyRaster;
        case kRsZEnable:
        case kRsZWriteEnable:
        case kRsZFunc:
        case kRsStencilEnable:
        case kRsStencilFail:
        case kRsStencilZFail:
        case kRsStencilPass:
        case kRsStencilFunc:
        case kRsStencilRef:
        case kRsStencilMask:
        case kRsStencilWriteMask:
        case kRsTwoSidedStencilMode:
        case kRsCcwStencilFail:
        case kRsCcwStencilZFail:
        case kRsCcwStencilPass:
        case kRsCcwStencilFunc:
            return kDirtyDepthStencil;
        case kRsAlphaBlendEnable:
        case kRsSrcBlend:
        case kRsDestBlend:
        case kRsBlendOp:
        case kRsBlendFactor:
        case kRsSeparateAlphaBlendEnable:
        case kRsSrcBlendAlpha:
        case kRsDestBlendAlpha:
        case kRsBlendOpAlpha:
            return kDirtyBlend;
        case kRsFogEnable:
        case kRsFogColor:
        case kRsFogTableMode:
        case kRsFogVertexMode:
        case kRsFogStart:
        case kRsFogEnd:
        case kRsFogDensity:
            return kDirtyFog;
        case kRsLighting:
        case kRsAmbient:
        case kRsLocalViewer:
        case kRsNormalizeNormals:
        case kRsSpecularEnable:
        case kRsColorVertex:
        case kRsDiffuseMaterialSource:
        case kRsSpecularMaterialSource:
        case kRsAmbientMaterialSource:
        case kRsEmissiveMaterialSource:
            return kDirtyLighting;
        case kRsTextureFactor:
            return kDirtyStages;
        default:
            return 0;
    }
}

Result GlDevice::SetViewport(const Viewport& viewport) {
    // A viewport needs a render target to be checked against.
    if (!context_ || !renderTarget_) return Result::InvalidCall;
    SurfaceDesc desc = renderTarget_->GetDesc();
    // The sums are taken in 64 bits so a large width cannot wrap past the check. On a 640-wide
    // target, x 600 with width 100 reaches 700 and is refused.
    if (static_cast<uint64_t>(viewport.x) + viewport.width > desc.width ||
        static_cast<uint64_t>(viewport.y) + viewport.height > desc.height) {
        return Result::InvalidCall;
    }
    viewport_ = viewport;
    // Transforms are marked too, since the projection's half-pixel shift depends on the viewport
    // size.
    dirty_ |= kDirtyViewport | kDirtyTransforms;
    return Result::Ok;
}

Result GlDevice::GetViewport(Viewport* viewport) {
    if (!viewport) return Result::InvalidCall;
    *viewport = viewport_;
    return Result::Ok;
}

Result GlDevice::SetRenderState(RenderState state, uint32_t value) {
    // Only the index is checked; the value is stored as given and judged later by ValidateDevice.
    if (state >= kRenderStateCount) return Result::InvalidCall;
    states_.render[state] = value;
    dirty_ |= DirtyOfRenderState(state);
    return Result::Ok;
}

Result GlDevice::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    if (sampler >= kMaxSamplers || type >= kSamplerStateCount) return Result::InvalidCall;
    states_.sampler[sampler][type] = value;
    // One bit per sampler marks it for ApplySamplers.
    dirtySamplers_ |= 1u << sampler;
    return Result::Ok;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount) return Result::InvalidCall;
    states_.stage[stage][type] = value;
    // Any stage change resends all stages.
    dirty_ |= kDirtyStages;
    return Result::Ok;
}

Result GlDevice::SetTexture(uint32_t stage, BaseTexture* texture) {
    // A texture must come from this device and have an OpenGL texture object; nullptr empties the
    // unit.
    if (stage >= kMaxSamplers) return Result::InvalidCall;
    if (texture) {
        auto* resource = dynamic_cast<GlResource*>(texture);
        if (!resource || resource->Device() != this || !GlTextureOf(texture)) return Result::InvalidCall;
    }
    // Only this unit is bound again; the stage combiners are sent again only when the unit's
    // texture target (2D, cube, volume) changes, since that is all they take from the texture.
    GlTextureObject* before = GlTextureOf(textures_[stage]);
    GlTextureObject* after = GlTextureOf(texture);
    if ((before ? before->target : GL_TEXTURE_2D) != (after ? after->target : GL_TEXTURE_2D))
        dirty_ |= kDirtyStages;
    textures_[stage] = texture;
    dirtyTextureUnits_ |= 1u << stage;
    if (after && after->autoGenMips) {
        // Units holding automatically mipmapped textures are revisited by ApplyTextures on every
        // draw, even when they are not rebound.
        autoMipUnits_ |= 1u << stage;
    } else {
        autoMipUnits_ &= ~(1u << stage);
    }
    return Result::Ok;
}

Result GlDevice::SetTransform(TransformState state, const Matrix& matrix) {
    switch (state) {
        case kTsWorld:
            world_ = matrix;
            break;
        case kTsView:
            view_ = matrix;
            // A new view also moves the lights, which are sent through the view.
            dirty_ |= kDirtyView;
            break;
        case kTsProjection:
            projection_ = matrix;
            break;
        default:
            return Result::Ok;  // texture and blend matrices are not used by this device
    }
    dirty_ |= kDirtyTransforms;
    return Result::Ok;
}

Result GlDevice::SetMaterial(const Material& material) {
    material_ = material;
    dirty_ |= kDirtyMaterial;
    return Result::Ok;
}

Result GlDevice::SetLight(uint32_t index, const Light& light) {
    // Types outside kLightPoint to kLightDirectional are refused.
    if (index >= kMaxLights || light.type < kLightPoint || light.type > kLightDirectional)
        return Result::InvalidCall;
    lights_[index] = light;
    dirty_ |= kDirtyLighting;
    return Result::Ok;
}

Result GlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kMaxLights) return Result::InvalidCall;
    lightEnabled_[index] = enable;
    dirty_ |= kDirtyLighting;
    return Result::Ok;
}

Result GlDevice::SetSoftwareVertexProcessing(bool software) {
    // Only a mixed device switches; the others keep the processing they were created with.
    if (!(behaviourFlags_ & kCreateMixedVertexProcessing) && software != softwareVertexProcessing_) {
        return Result::InvalidCall;
    }
    // Setting the same value is always allowed.
    softwareVertexProcessing_ = software;
    return Result::Ok;
}

Result GlDevice::SetVertexShader(VertexShader* shader) {
    auto* gl = dynamic_cast<GlVertexShader*>(shader);
    // nullptr unbinds, and a shader from another device or of another kind is refused. The stage
    // group is marked because the fixed-function path, colour-material tracking included, depends
    // on whether a shader is set.
    if (shader && (!gl || gl->Device() != this)) return Result::InvalidCall;
    vertexShader_ = gl;
    dirty_ |= kDirtyStages;
    return Result::Ok;
}

Result GlDevice::SetPixelShader(PixelShader* shader) {
    auto* gl = dynamic_cast<GlPixelShader*>(shader);
    if (shader && (!gl || gl->Device() != this)) return Result::InvalidCall;
    pixelShader_ = gl;
    dirty_ |= kDirtyStages;
    return Result::Ok;
}

Result GlDevice::SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t vector4fCount) {
    if (!StoreShaderConstants(vertexConstants_, startRegister, data, vector4fCount))
        return Result::InvalidCall;
    // Each successful store bumps the version; a refused store leaves the version as it was.
    ++vertexConstantsVersion_;
    return Result::Ok;
}

Result GlDevice::SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t vector4fCount) {
    if (!StoreShaderConstants(pixelConstants_, startRegister, data, vector4fCount))
        return Result::InvalidCall;
    ++pixelConstantsVersion_;
    return Result::Ok;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetInBytes,
                                 uint32_t stride) {
    auto* gl = dynamic_cast<GlVertexBuffer*>(buffer);
    // Streams 0 to 15 exist. nullptr clears a stream's buffer but still records the offset and
    // stride given.
    if (stream >= 16 || (buffer && (!gl || gl->Device() != this))) return Result::InvalidCall;
    streams_[stream] = {gl, offsetInBytes, stride};
    return Result::Ok;
}

Result GlDevice::SetIndices(IndexBuffer* buffer) {
    auto* gl = dynamic_cast<GlIndexBuffer*>(buffer);
    if (buffer && (!gl || gl->Device() != this)) return Result::InvalidCall;
    indices_ = gl;
    return Result::Ok;
}

Result GlDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    auto* gl = dynamic_cast<GlDeclaration*>(declaration);
    if (declaration && (!gl || gl->Device() != this)) return Result::InvalidCall;
    declaration_ = gl;
    return Result::Ok;
}

void GlDevice::ApplyState() {
    // Framebuffer and colour-material tracking are checked on every draw. Colour material runs
    // before the material is sent because it can mark the material dirty.
    ApplyFramebuffer();
    ApplyColorMaterial();
    if (dirty_ & kDirtyViewport) {
        glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                   static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
        glDepthRange(viewport_.minZ, viewport_.maxZ);
    }
    if (dirty_ & kDirtyRaster) ApplyRasterState();
    if (dirty_ & kDirtyDepthStencil) ApplyDepthStencilState();
    if (dirty_ & kDirtyBlend) ApplyBlendState();
    if (dirty_ & kDirtyFog) ApplyFog();
    // Lighting runs before transforms: it leaves only the view on the modelview and marks
    // transforms, which the next test then sees.
    if (dirty_ & (kDirtyLighting | kDirtyMaterial | kDirtyView)) ApplyLighting();
    if (dirty_ & (kDirtyTransforms | kDirtyViewport | kDirtyLighting | kDirtyView)) ApplyTransforms();
    // Samplers have their own mask rather than a dirty_ bit.
    if (dirtySamplers_) ApplySamplers();
    // Textures are bound before the stages are set up, since a stage without a texture relies on
    // the white texture bound here.
    ApplyTextures();
    if (dirty_ & (kDirtyStages | kDirtyTextures)) ApplyStages();
    // Samplers and texture units clear their own masks; everything in dirty_ has now been sent.
    dirty_ = 0;
}

void GlDevice::ApplyRasterState() {
    static const GLenum fill[] = {GL_FILL, GL_POINT, GL_LINE, GL_FILL};
    uint32_t fillMode = states_.render[kRsFillMode];
    // Out-of-range fill modes fall back to solid.
    glPolygonMode(GL_FRONT_AND_BACK, fill[fillMode <= kFillSolid ? fillMode : kFillSolid]);
    glShadeModel(states_.render[kRsShadeMode] == kShadeFlat ? GL_FLAT : GL_SMOOTH);
    // Clockwise faces are front faces, so culling clockwise culls GL_FRONT and culling
    // counter-clockwise culls GL_BACK.
    glFrontFace(kClockwiseFront);
    switch (states_.render[kRsCullMode]) {
        case kCullCw:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case kCullCcw:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
    }
    float slope = AsFloat(states_.render[kRsSlopeScaleDepthBias]);
    float bias = AsFloat(states_.render[kRsDepthBias]);
    if (slope != 0.0f || bias != 0.0f) {
        // Windows gives the bias in depth units of [0, 1]; OpenGL in steps of the depth buffer.
        float steps = (depthStencil_ && depthStencil_->GetDesc().format == kFmtD16) ? 65535.0f : 16777215.0f;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(slope, bias * steps);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    // Point sizes below 1, including 0, are raised to 1.
    glPointSize(std::max(1.0f, AsFloat(states_.render[kRsPointSize])));
    // Each colour-write flag enables its own channel; with mask 0 nothing is written.
    uint32_t mask = states_.render[kRsColorWriteEnable];
    glColorMask((mask & kColorWriteRed) != 0, (mask & kColorWriteGreen) != 0, (mask & kColorWriteBlue) != 0,
                (mask & kColorWriteAlpha) != 0);
    if (states_.render[kRsAlphaTestEnable]) {
        glEnable(GL_ALPHA_TEST);
        // The reference is the low byte scaled to [0, 1]; 0x80 gives 0.502.
        glAlphaFunc(GlCompare(states_.render[kRsAlphaFunc]), (states_.render[kRsAlphaRef] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // Scissor is turned off with every raster update.
    glDisable(GL_SCISSOR_TEST);
}

void GlDevice::ApplyDepthStencilState() {
    // Any Z enable value other than false turns the depth test on.
    if (states_.render[kRsZEnable] != kZbFalse) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(states_.render[kRsZFunc]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Depth writes follow their state even when the depth test is off.
    glDepthMask(states_.render[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (!states_.render[kRsStencilEnable]) {
        glDisable(GL_STENCIL_TEST);
        // The write mask is sent even with the stencil test off, since it still limits stencil
        // clears.
        glStencilMask(states_.render[kRsStencilWriteMask] & 0xFF);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // Reference and masks use only the low 8 bits.
    GLint ref = static_cast<GLint>(states_.render[kRsStencilRef] & 0xFF);
    GLuint mask = states_.render[kRsStencilMask] & 0xFF;
    bool twoSided = states_.render[kRsTwoSidedStencilMode] != 0;
    // Front faces, the clockwise ones, always use the first set of stencil states.
    glStencilFuncSeparate(GL_FRONT, GlCompare(states_.render[kRsStencilFunc]), ref, mask);
    glStencilOpSeparate(GL_FRONT, GlStencilOp(states_.render[kRsStencilFail]),
                        GlStencilOp(states_.render[kRsStencilZFail]),
                        GlStencilOp(states_.render[kRsStencilPass]));
    // Without two-sided mode, back faces use the same function and operations as front faces; with
    // it, they use the counter-clockwise set.
    RenderState func = twoSided ? kRsCcwStencilFunc : kRsStencilFunc;
    RenderState fail = twoSided ? kRsCcwStencilFail : kRsStencilFail;
    RenderState zfail = twoSided ? kRsCcwStencilZFail : kRsStencilZFail;
    RenderState pass = twoSided ? kRsCcwStencilPass : kRsStencilPass;
    glStencilFuncSeparate(GL_BACK, GlCompare(states_.render[func]), ref, mask);
    glStencilOpSeparate(GL_BACK, GlStencilOp(states_.render[fail]), GlStencilOp(states_.render[zfail]),
                        GlStencilOp(states_.render[pass]));
    glStencilMask(states_.render[kRsStencilWriteMask] & 0xFF);
}

void GlDevice::ApplyBlendState() {
    // With blending off nothing else is sent; enabling it later marks the blend group, which sends
    // the factors then.
    if (!states_.render[kRsAlphaBlendEnable]) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    GLenum src;
    GLenum dst;
    BlendPair(states_.render[kRsSrcBlend], states_.render[kRsDestBlend], &src, &dst);
    // The alpha factors and operation copy the colour ones unless separate alpha blending is on.
    GLenum srcAlpha = src;
    GLenum dstAlpha = dst;
    GLenum op = GlBlendOp(states_.render[kRsBlendOp]);
    GLenum opAlpha = op;
    if (states_.render[kRsSeparateAlphaBlendEnable]) {
        BlendPair(states_.render[kRsSrcBlendAlpha], states_.render[kRsDestBlendAlpha], &srcAlpha, &dstAlpha);
        opAlpha = GlBlendOp(states_.render[kRsBlendOpAlpha]);
    }
    glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
    glBlendEquationSeparate(op, opAlpha);
    GLfloat factor[4];
    // The blend factor is ARGB turned into RGBA floats for glBlendColor.
    ColorToFloats(states_.render[kRsBlendFactor], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
}

void GlDevice::ApplyFog() {
    // A table fog mode wins over the vertex mode; table none with vertex linear gives linear.
    uint32_t mode = states_.render[kRsFogTableMode] != kFogNone ? states_.render[kRsFogTableMode]
                                                                : states_.render[kRsFogVertexMode];
    // Fog is off when disabled, when no mode is set, or when the mode lies beyond linear.
    if (!states_.render[kRsFogEnable] || mode == kFogNone || mode > kFogLinear) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    // Exp and exp2 map directly; linear is the remaining case once the range check has passed.
    glFogi(GL_FOG_MODE, mode == kFogExp ? GL_EXP : mode == kFogExp2 ? GL_EXP2 : GL_LINEAR);
    // Fog distance comes from fragment depth, not a fog coordinate.
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    glFogf(GL_FOG_START, AsFloat(states_.render[kRsFogStart]));
    glFogf(GL_FOG_END, AsFloat(states_.render[kRsFogEnd]));
    glFogf(GL_FOG_DENSITY, AsFloat(states_.render[kRsFogDensity]));
    GLfloat color[4];
    ColorToFloats(states_.render[kRsFogColor], color);
    glFogfv(GL_FOG_COLOR, color);
}

void GlDevice::ApplyColorMaterial() {
    // Each material colour may come from the first vertex colour (COLOR1), the second (COLOR2) or
    // the material; a source colour the declaration lacks means the material. OpenGL tracks one
    // vertex colour, so the properties of the first vertex colour win over those of the second.
    GLenum mode = 0;
    uint32_t source = 0;
    // Tracking applies only to fixed-function vertices that are not pretransformed, with lighting
    // and colour vertex both on.
    bool fixedVertex = !vertexShader_ && !drawIsPretransformed_;
    if (fixedVertex && states_.render[kRsLighting] && states_.render[kRsColorVertex]) {
        const bool present[2] = {declarationHasColor_, declarationHasSpecular_};
        auto from = [&](RenderState state, uint32_t colour) {
            uint32_t v = states_.render[state];
            return present[colour] && v == (colour == 0 ? kMcsColor1 : kMcsColor2);
        };
        // The first colour that feeds any material property decides the mode. Diffuse and ambient
        // come before emissive, and emissive before specular. For example, diffuse and ambient
        // both from COLOR1, with a vertex colour present, give GL_AMBIENT_AND_DIFFUSE from colour
        // 0.
        for (uint32_t colour = 0; colour < 2 && mode == 0; ++colour) {
            bool diffuse = from(kRsDiffuseMaterialSource, colour);
            bool ambient = from(kRsAmbientMaterialSource, colour);
            if (diffuse && ambient) {
                mode = GL_AMBIENT_AND_DIFFUSE;
            } else if (diffuse) {
                mode = GL_DIFFUSE;
            } else if (ambient) {
                mode = GL_AMBIENT;
            } else if (from(kRsEmissiveMaterialSource, colour)) {
                mode = GL_EMISSION;
            } else if (from(kRsSpecularMaterialSource, colour)) {
                mode = GL_SPECULAR;
            }
            // source keeps the index of the last colour looked at, which is the deciding one when
            // a mode was found.
            source = colour;
        }
    }
    // With no mode, the source is reset to 0 so the cached pair compares equal across draws.
    if (mode == 0) source = 0;
    // An unchanged mode and source send nothing.
    if (mode == colorMaterial_ && source == colorMaterialSource_) return;
    if (mode) {
        glColorMaterial(GL_FRONT_AND_BACK, mode);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    // Tracking wrote vertex colours into the material: send the material again.
    colorMaterial_ = mode;
    colorMaterialSource_ = source;
    dirty_ |= kDirtyMaterial;
}

void GlDevice::ApplyLighting() {
    // Specular is read once for both the colour sum and each light's specular colour.
    bool specular = states_.render[kRsSpecularEnable] != 0;
    // The material is sent only when it changed or colour tracking may have overwritten it.
    if (dirty_ & kDirtyMaterial) {
        SendMaterialColor(GL_AMBIENT, material_.ambient);
        SendMaterialColor(GL_DIFFUSE, material_.diffuse);
        SendMaterialColor(GL_SPECULAR, material_.specular);
        SendMaterialColor(GL_EMISSION, material_.emissive);
        // Shininess is clamped to OpenGL's range of 0 to 128.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.power, 0.0f, 128.0f));
    }
    // A new world matrix changes neither the lights nor the material.
    if (!(dirty_ & (kDirtyLighting | kDirtyView))) return;
    if (states_.render[kRsLighting]) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    GLfloat ambient[4];
    ColorToFloats(states_.render[kRsAmbient], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, states_.render[kRsLocalViewer] ? GL_TRUE : GL_FALSE);
    if (states_.render[kRsNormalizeNormals]) {
        glEnable(GL_NORMALIZE);
    } else {
        glDisable(GL_NORMALIZE);
    }
    if (specular) {
        glEnable(GL_COLOR_SUM);
    } else {
        glDisable(GL_COLOR_SUM);
    }
    // Without specular the lights' specular colours are black: one lit colour gives the same
    // pixels and spares every lit pixel the separate specular colour's interpolation and sum.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    // Lights are given in world space: OpenGL takes them through the modelview, so the view
    // alone is loaded while they are sent.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view_.m[0][0]);
    for (uint32_t i = 0; i < kMaxLights; ++i) {
        GLenum light = GL_LIGHT0 + i;
        // Disabled lights are switched off in OpenGL as well, so a light that was once enabled
        // does not linger.
        if (!lightEnabled_[i]) {
            glDisable(light);
            continue;
        }
        const Light& l = lights_[i];
        // A point or spot light reaches only as far as its range: with none it lights nothing.
        if (l.type != kLightDirectional && !(l.range > 0.0f)) {
            glDisable(light);
            continue;
        }
        glEnable(light);
        SendColor(light, GL_AMBIENT, l.ambient);
        SendColor(light, GL_DIFFUSE, l.diffuse);
        SendColor(light, GL_SPECULAR, specular ? l.specular : ColorValue{0, 0, 0, 0});
        if (l.type == kLightDirectional) {
            // OpenGL's directional position points toward the light, so the Windows direction is
            // negated and w is 0.
            const GLfloat towards[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0.0f};
            glLightfv(light, GL_POSITION, towards);
            // A directional light has no cone and no attenuation.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        // Point and spot positions have w 1, so OpenGL treats them as positional.
        const GLfloat position[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
        glLightfv(light, GL_POSITION, position);
        // All-zero attenuation would make OpenGL's factor 1 / (k0 + k1 d + k2 d squared) divide by
        // zero, so the constant term becomes 1.
        bool noAttenuation = l.attenuation0 == 0.0f && l.attenuation1 == 0.0f && l.attenuation2 == 0.0f;
        glLightf(light, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.attenuation0);
        glLightf(light, GL_LINEAR_ATTENUATION, l.attenuation1);
        glLightf(light, GL_QUADRATIC_ATTENUATION, l.attenuation2);
        if (l.type == kLightSpot) {
            const GLfloat direction[3] = {l.direction.x, l.direction.y, l.direction.z};
            glLightfv(light, GL_SPOT_DIRECTION, direction);
            // phi is the full cone angle in radians, while OpenGL wants half of it in degrees, at
            // most 90. phi 1.0 gives 0.5 * 57.29578, about 28.6 degrees.
            glLightf(light, GL_SPOT_CUTOFF, std::clamp(l.phi * 0.5f * 57.29578f, 0.0f, 90.0f));
            // The exponent is clamped to OpenGL's range of 0 to 128.
            glLightf(light, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
        } else {
            // A point light has no cone: 180 degrees means light in every direction.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    // The modelview still holds only the view, so the transforms must be sent again.
    dirty_ |= kDirtyTransforms;
}

void GlDevice::ApplyTransforms() {
    // Projection: the Windows matrix, then z' = 2z - w for OpenGL's depth range and a shift of
    // half a pixel, because Windows puts pixel centres on integer coordinates.
    float halfX = viewport_.width ? 1.0f / static_cast<float>(viewport_.width) : 0.0f;
    float halfY = viewport_.height ? -2.0f * kRowShift / static_cast<float>(viewport_.height) : 0.0f;
    // The matrix is column-major: the third column doubles z, and the fourth adds halfX, halfY and
    // -w, giving z' = 2z - w and the pixel shift. An 800-wide viewport gives halfX 0.00125, half a
    // pixel in clip units.
    const GLfloat fixup[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, halfX, halfY, -1, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(fixup);
    // The fixup is applied after the Windows projection.
    glMultMatrixf(&projection_.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    // Windows matrices are for row vectors; read column-major by OpenGL, they are the transposes
    // it needs. Loading the view and then multiplying by the world yields the world followed by
    // the view.
    glLoadMatrixf(&view_.m[0][0]);
    glMultMatrixf(&world_.m[0][0]);
}

void GlDevice::ApplySamplers() {
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
        // Only samplers marked by SetSamplerState are sent.
        if (!(dirtySamplers_ & (1u << s))) continue;
        const uint32_t* state = states_.sampler[s];
        GLuint sampler = samplers_[s];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlAddress(state[kSampAddressU])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlAddress(state[kSampAddressV])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(GlAddress(state[kSampAddressW])));
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            static_cast<GLint>(GlMinFilter(state[kSampMinFilter], state[kSampMipFilter])));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            state[kSampMagFilter] == kFilterPoint ? GL_NEAREST : GL_LINEAR);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(state[kSampMipMapLodBias]));
        // The Windows largest mip level index becomes the minimum level of detail; 2 keeps levels
        // 0 and 1 from being sampled.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(state[kSampMaxMipLevel]));
        GLfloat border[4];
        ColorToFloats(state[kSampBorderColor], border);
        // The border colour is ARGB turned into RGBA floats.
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        if (hasAnisotropy_) {
            bool anisotropic =
                state[kSampMinFilter] == kFilterAnisotropic || state[kSampMagFilter] == kFilterAnisotropic;
            // Anisotropy applies only when the min or mag filter asks for it, clamped from 1 to
            // the device maximum; otherwise 1 turns it off.
            float amount =
                anisotropic ? std::clamp(static_cast<float>(state[kSampMaxAnisotropy]), 1.0f, maxAnisotropy_)
                            : 1.0f;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
        // Sampler objects override the texture's own parameters on unit s.
        glBindSampler(s, sampler);
    }
    dirtySamplers_ = 0;
}

void GlDevice::ApplyTextures() {
    // kDirtyTextures: every unit may have been disturbed; otherwise only the units named.
    // Units holding an automatically mipmapped texture are looked at too: its mips may be stale.
    uint32_t units = (dirty_ & kDirtyTextures) ? 0xFFFFFFFFu : dirtyTextureUnits_;
    dirtyTextureUnits_ = 0;
    uint32_t look = units | autoMipUnits_;
    // look != 0 skips the loop when nothing is marked.
    for (uint32_t unit = 0; unit < kMaxSamplers && look != 0; ++unit) {
        if (!(look & (1u << unit))) continue;
        GlTextureObject* texture = GlTextureOf(textures_[unit]);
        bool rebind = (units & (1u << unit)) != 0;
        // Units visited only for their mipmaps are skipped unless the texture's mips are stale.
        if (!rebind && !(texture && texture->mipsDirty)) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        if (rebind) {
            GLenum target = texture ? texture->target : GL_TEXTURE_2D;
            // Other targets are unbound so the unit holds only one target.
            for (GLenum other : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D}) {
                if (other != target) glBindTexture(other, 0);
            }
            if (!texture) {
                // An empty unit samples the white texture, so its stage reads white.
                glBindTexture(GL_TEXTURE_2D, whiteTexture_);
                continue;
            }
            glBindTexture(target, texture->id);
        }
        if (texture->mipsDirty) {
            // Stale mips are rebuilt here, at most once per draw, and then the flag is cleared.
            glGenerateMipmap(texture->target);
            texture->mipsDirty = false;
        }
    }
}

Result GlDevice::ValidateRenderStates() const {
    const uint32_t* rs = states_.render;
    // Cull and fill modes are always checked. Other groups are checked only when their feature is
    // enabled, and sampler states only for units holding a texture.
    if (rs[kRsCullMode] < kCullNone || rs[kRsCullMode] > kCullCcw) return Result::ConflictingRenderState;
    if (rs[kRsFillMode] < kFillPoint || rs[kRsFillMode] > kFillSolid) return Result::ConflictingRenderState;
    if (rs[kRsZEnable] != kZbFalse && !ValidCompare(rs[kRsZFunc])) return Result::ConflictingRenderState;
    if (rs[kRsAlphaTestEnable] && !ValidCompare(rs[kRsAlphaFunc])) return Result::ConflictingRenderState;
    if (rs[kRsAlphaBlendEnable]) {
        // Invalid blend factors give UnsupportedFactorValue; other bad values give
        // ConflictingRenderState.
        if (!ValidBlendFactor(rs[kRsSrcBlend]) || !ValidBlendFactor(rs[kRsDestBlend])) {
            return Result::UnsupportedFactorValue;
        }
        if (rs[kRsBlendOp] < kBlendOpAdd || rs[kRsBlendOp] > kBlendOpMax)
            return Result::ConflictingRenderState;
    }
    if (rs[kRsStencilEnable]) {
        if (!ValidCompare(rs[kRsStencilFunc]) || !ValidStencilOp(rs[kRsStencilFail]) ||
            !ValidStencilOp(rs[kRsStencilZFail]) || !ValidStencilOp(rs[kRsStencilPass])) {
            return Result::ConflictingRenderState;
        }
        if (rs[kRsTwoSidedStencilMode] &&
            (!ValidCompare(rs[kRsCcwStencilFunc]) || !ValidStencilOp(rs[kRsCcwStencilFail]) ||
             !ValidStencilOp(rs[kRsCcwStencilZFail]) || !ValidStencilOp(rs[kRsCcwStencilPass]))) {
            return Result::ConflictingRenderState;
        }
    }
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
        if (!textures_[s]) continue;
        const uint32_t* st = states_.sampler[s];
        if (st[kSampMinFilter] < kFilterPoint || st[kSampMinFilter] > kFilterAnisotropic ||
            st[kSampMagFilter] < kFilterPoint || st[kSampMagFilter] > kFilterAnisotropic ||
            st[kSampMipFilter] > kFilterAnisotropic) {
            return Result::UnsupportedTextureFilter;
        }
        for (SamplerState address : {kSampAddressU, kSampAddressV, kSampAddressW}) {
            // Address modes must lie between wrap and mirror-once for each of U, V and W.
            if (st[address] < kAddressWrap || st[address] > kAddressMirrorOnce)
                return Result::ConflictingRenderState;
        }
    }
    return Result::Ok;
}

Result GlDevice::ValidateDevice(uint32_t* numPasses) {
    if (!context_) return Result::InvalidCall;
    // This device always reports one pass.
    if (numPasses) *numPasses = 1;
    Result r = ValidateRenderStates();
    if (r != Result::Ok) return r;
    // Texture stages matter only without a pixel shader.
    if (!pixelShader_) {
        r = ValidateStages();
        if (r != Result::Ok) return r;
    }
    if (vertexShader_ || pixelShader_) {
        // With either shader set, the pair must link into a valid program; a missing stage is
        // passed as nullptr.
        Program* program = ProgramFor(vertexShader_ ? &vertexShader_->Stage() : nullptr,
                                      pixelShader_ ? &pixelShader_->Stage() : nullptr);
        // A missing or unlinked program is reported as a conflicting state.
        if (!program || !program->valid) return Result::ConflictingRenderState;
    }
    return Result::Ok;
}

}  // namespace plat::gpu

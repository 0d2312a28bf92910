// The texture stages of the OpenGL device: each enabled stage becomes a GL_COMBINE environment
// on its texture unit (with a white texture where the stage has none), the coordinate index
// chooses texture-coordinate generation, and validation refuses what the combiners cannot do
// (the specular and temporary arguments, the per-stage constant, bump mapping...).
#include <algorithm>
#include <iterator>

#include "platform/gpu/GlDevice.h"

namespace plat::gpu {
namespace {

// One texture-stage operation as an OpenGL combiner.
struct Combiner {
    // Defaults are GL_MODULATE of texture and previous, with colour operands and scale 1;
    // ApplyStages falls back to them when a stage cannot be mapped.
    GLenum mode = GL_MODULATE;
    GLenum source[3] = {GL_TEXTURE, GL_PREVIOUS, GL_PREVIOUS};
    GLenum operand[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR};
    GLfloat scale = 1.0f;
};

// Diffuse, current, texture and texture factor become primary colour, previous, texture and the
// constant colour; any other selector, or any flag beyond complement and alpha replicate, is
// refused. For example, texture with complement on the colour channel gives GL_TEXTURE with
// GL_ONE_MINUS_SRC_COLOR, and on the alpha channel or with alpha replicate it gives
// GL_ONE_MINUS_SRC_ALPHA.
bool MapArgument(uint32_t arg, bool alpha, GLenum* source, GLenum* operand) {
    switch (arg & kTaSelectMask) {
        case kTaDiffuse:
            *source = GL_PRIMARY_COLOR;
            break;
        case kTaCurrent:
            *source = GL_PREVIOUS;
            break;
        case kTaTexture:
            *source = GL_TEXTURE;
            break;
        case kTaTFactor:
            *source = GL_CONSTANT;
            break;
        default:
            return false;  // specular, temporary register and per-stage constant
    }
    if (arg & ~(kTaSelectMask | kTaComplement | kTaAlphaReplicate)) return false;
    bool complement = (arg & kTaComplement) != 0;
    bool useAlpha = alpha || (arg & kTaAlphaReplicate);
    if (useAlpha) {
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    } else {
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
    return true;
}

// Maps op(arg0, arg1, arg2) of the colour or alpha channel. Returns Ok, or the validation error
// (operation or argument) when OpenGL's combiners cannot express it.
Result MapCombiner(uint32_t op, uint32_t arg0, uint32_t arg1, uint32_t arg2, bool alpha, Combiner* out) {
    // Alpha combiners take only alpha operands, so the unused source slots are preset to
    // GL_SRC_ALPHA as well.
    if (alpha) std::fill(std::begin(out->operand), std::end(out->operand), static_cast<GLenum>(GL_SRC_ALPHA));
    Result badOp = alpha ? Result::UnsupportedAlphaOperation : Result::UnsupportedColorOperation;
    Result badArg = alpha ? Result::UnsupportedAlphaArg : Result::UnsupportedColorArg;
    // Sources in OpenGL order with the Windows argument each one takes.
    uint32_t args[3] = {arg1, arg2, arg0};
    // count is how many of the three OpenGL sources the operation reads; only those are checked
    // and mapped.
    int count = 2;
    bool complementThird = false;
    // Each operation reorders the Windows arguments into OpenGL's source slots; the two-source
    // modes keep the default order, with arg1 first and arg2 second.
    switch (op) {
        case kTopDisable:  // the alpha channel of an enabled stage passes through
            out->mode = GL_REPLACE;
            args[0] = kTaCurrent;
            count = 1;
            break;
        case kTopSelectArg1:
            out->mode = GL_REPLACE;
            count = 1;
            break;
        case kTopSelectArg2:
            out->mode = GL_REPLACE;
            args[0] = arg2;
            count = 1;
            break;
        case kTopModulate:
            out->mode = GL_MODULATE;
            break;
        case kTopModulate2x:
            out->mode = GL_MODULATE;
            out->scale = 2.0f;
            break;
        case kTopModulate4x:
            out->mode = GL_MODULATE;
            out->scale = 4.0f;
            break;
        case kTopAdd:
            out->mode = GL_ADD;
            break;
        case kTopAddSigned:
            out->mode = GL_ADD_SIGNED;
            break;
        case kTopAddSigned2x:
            out->mode = GL_ADD_SIGNED;
            out->scale = 2.0f;
            break;
        case kTopSubtract:
            out->mode = GL_SUBTRACT;
            break;
        case kTopAddSmooth:  // arg1 + arg2 (1 - arg1) = arg2 * (1 - arg1) + arg1
            // GL_MODULATE_ADD_ATI computes src0 * src2 + src1, so src0 = arg2, src1 = arg1 and
            // src2 = arg1 complemented gives the smooth add.
            out->mode = GL_MODULATE_ADD_ATI;
            args[0] = arg2;
            args[1] = arg1;
            args[2] = arg1;
            // The complement flag is XORed, so an arg1 already complemented becomes plain arg1 in
            // the third slot.
            complementThird = true;
            count = 3;
            break;
        case kTopDotProduct3:
            // Dot product has no alpha form here and is refused on the alpha channel.
            if (alpha) return badOp;
            out->mode = GL_DOT3_RGBA;
            break;
        case kTopMultiplyAdd:  // arg0 + arg1 arg2
            // With src0 = arg1, src1 = arg0 and src2 = arg2, the same ATI mode gives arg1 arg2 +
            // arg0.
            out->mode = GL_MODULATE_ADD_ATI;
            args[0] = arg1;
            args[1] = arg0;
            args[2] = arg2;
            count = 3;
            break;
        case kTopLerp:  // arg0 arg1 + (1 - arg0) arg2
            // GL_INTERPOLATE is src0 src2 + src1 (1 - src2), so src2 = arg0 acts as the weight.
            out->mode = GL_INTERPOLATE;
            args[0] = arg1;
            args[1] = arg2;
            args[2] = arg0;
            count = 3;
            break;
        default:
            return badOp;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t arg = args[i];
        if (i == 2 && complementThird) arg ^= kTaComplement;
        if (!MapArgument(arg, alpha, &out->source[i], &out->operand[i])) return badArg;
    }
    return Result::Ok;
}

void SendCombiner(const Combiner& c, bool alpha) {
    // All three slots are sent, including unused ones still at their defaults.
    static const GLenum rgbSources[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    static const GLenum rgbOperands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum alphaSources[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    static const GLenum alphaOperands[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(c.mode));
    for (int i = 0; i < 3; ++i) {
        glTexEnvi(GL_TEXTURE_ENV, alpha ? alphaSources[i] : rgbSources[i], static_cast<GLint>(c.source[i]));
        glTexEnvi(GL_TEXTURE_ENV, alpha ? alphaOperands[i] : rgbOperands[i],
                  static_cast<GLint>(c.operand[i]));
    }
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, c.scale);
}

}  // namespace

// Stages from the first one with a disabled colour operation onward are off; kMaxTextureStages
// means all stages are on.
uint32_t GlDevice::FirstDisabledStage() const {
    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        if (states_.stage[stage][kTssColorOp] == kTopDisable) return stage;
    }
    return kMaxTextureStages;
}

void GlDevice::ApplyStages() {
    uint32_t first = FirstDisabledStage();
    uint32_t tfactor = states_.render[kRsTextureFactor];
    // The texture factor is ARGB while OpenGL wants RGBA floats; 0x80FF0000 gives 1, 0, 0, 0.502.
    const GLfloat factor[4] = {((tfactor >> 16) & 0xFF) / 255.0f, ((tfactor >> 8) & 0xFF) / 255.0f,
                               (tfactor & 0xFF) / 255.0f, ((tfactor >> 24) & 0xFF) / 255.0f};
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
        const uint32_t* s = states_.stage[unit];
        glActiveTexture(GL_TEXTURE0 + unit);
        // Every target is switched off first, so only the one enabled below is active on the unit.
        // Units from the first disabled stage onward stay off.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_3D);
        if (unit < first) {
            GlTextureObject* texture = GlTextureOf(textures_[unit]);
            // A stage without a texture enables 2D, where ApplyTextures binds the white texture.
            glEnable(texture ? texture->target : GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            Combiner color;
            if (MapCombiner(s[kTssColorOp], s[kTssColorArg0], s[kTssColorArg1], s[kTssColorArg2], false,
                            &color) != Result::Ok) {
                // A stage the combiners cannot express is drawn as texture times previous rather
                // than keeping its old setting; ValidateStages reports the error.
                color = Combiner{};
            }
            Combiner alpha;
            if (MapCombiner(s[kTssAlphaOp], s[kTssAlphaArg0], s[kTssAlphaArg1], s[kTssAlphaArg2], true,
                            &alpha) != Result::Ok) {
                alpha = Combiner{};
                // The default alpha combiner must use alpha operands to be valid.
                std::fill(std::begin(alpha.operand), std::end(alpha.operand),
                          static_cast<GLenum>(GL_SRC_ALPHA));
            }
            SendCombiner(color, false);
            SendCombiner(alpha, true);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        }
        // Texture-coordinate generation from the stage's coordinate index.
        for (GLenum coord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(coord);
        GLint mode = 0;
        // The upper 16 bits of the coordinate index choose generation; other values leave it off.
        switch (s[kTssTexCoordIndex] & 0xFFFF0000u) {
            case kTciCameraSpaceNormal:
                mode = GL_NORMAL_MAP;
                break;
            case kTciCameraSpacePosition:
                mode = GL_EYE_LINEAR;
                break;
            case kTciCameraSpaceReflectionVector:
                mode = GL_REFLECTION_MAP;
                break;
            case kTciSphereMap:
                mode = GL_SPHERE_MAP;
                break;
            default:
                break;
        }
        if (mode) {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            // GL_SPHERE_MAP is accepted only for S and T, so R is generated only for the other
            // modes; Q is never generated.
            if (mode != GL_SPHERE_MAP) {
                glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
                glEnable(GL_TEXTURE_GEN_R);
            }
        }
    }
}

// Checks each enabled stage with the same mapping ApplyStages uses and returns its colour or alpha
// error. A result argument other than current is refused, because a combiner's output always
// becomes the next stage's previous value.
Result GlDevice::ValidateStages() const {
    uint32_t first = FirstDisabledStage();
    for (uint32_t stage = 0; stage < first; ++stage) {
        const uint32_t* s = states_.stage[stage];
        Combiner unused;
        Result r =
            MapCombiner(s[kTssColorOp], s[kTssColorArg0], s[kTssColorArg1], s[kTssColorArg2], false, &unused);
        if (r != Result::Ok) return r;
        r = MapCombiner(s[kTssAlphaOp], s[kTssAlphaArg0], s[kTssAlphaArg1], s[kTssAlphaArg2], true, &unused);
        if (r != Result::Ok) return r;
        if (s[kTssResultArg] != kTaCurrent) return Result::UnsupportedColorArg;
    }
    return Result::Ok;
}

}  // namespace plat::gpu

// Shared pieces of the GPU device interface: texture lock helpers, small tables and the state a
// device starts with.
#include "platform/gpu/GpuDevice.h"

#include <cstring>

namespace plat::gpu {

const char* ResultName(Result r) {
    switch (r) {
        case Result::Ok:
            return "Ok";
        case Result::False:
            return "False";
        case Result::InvalidCall:
            return "InvalidCall";
        case Result::NotAvailable:
            return "NotAvailable";
        case Result::OutOfVideoMemory:
            return "OutOfVideoMemory";
        case Result::DeviceLost:
            return "DeviceLost";
        case Result::DeviceNotReset:
            return "DeviceNotReset";
        case Result::DriverInternalError:
            return "DriverInternalError";
        case Result::UnsupportedColorOperation:
            return "UnsupportedColorOperation";
        case Result::UnsupportedColorArg:
            return "UnsupportedColorArg";
        case Result::UnsupportedAlphaOperation:
            return "UnsupportedAlphaOperation";
        case Result::UnsupportedAlphaArg:
            return "UnsupportedAlphaArg";
        case Result::TooManyOperations:
            return "TooManyOperations";
        case Result::UnsupportedFactorValue:
            return "UnsupportedFactorValue";
        case Result::ConflictingRenderState:
            return "ConflictingRenderState";
        case Result::UnsupportedTextureFilter:
            return "UnsupportedTextureFilter";
    }
    return "Unknown";
}

// Returns the bytes one vertex element of this type occupies. For example kDeclFloat3 is three
// 4-byte floats, so 12. The packed types share a size: kDeclColor, kDeclUByte4 and the
// two-component 16-bit types take 4, and the four-component 16-bit types take 8. kDeclUnused and
// any number outside the table give 0.
uint32_t DeclTypeSize(uint32_t type) {
    switch (type) {
        case kDeclFloat1:
            return 4;
        case kDeclFloat2:
            return 8;
        case kDeclFloat3:
            return 12;
        case kDeclFloat4:
            return 16;
        case kDeclColor:
        case kDeclUByte4:
        case kDeclShort2:
        case kDeclUByte4N:
        case kDeclShort2N:
        case kDeclUShort2N:
        case kDeclUDec3:
        case kDeclDec3N:
        case kDeclFloat16x2:
            return 4;
        case kDeclShort4:
        case kDeclShort4N:
        case kDeclUShort4N:
        case kDeclFloat16x4:
            return 8;
        default:
            return 0;
    }
}

namespace {

// Copies the float's bytes into an integer through memcpy, which avoids a pointer cast. The
// render-state table is all uint32_t, so float-valued states are stored as their IEEE bit
// patterns.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// Any state not listed, including the unnamed numbers between the enumerators, returns 0. For
// float states such as kRsFogStart, 0 is also the bit pattern of 0.0f. zEnable alone decides
// kRsZEnable, so a device without an automatic depth surface starts with depth testing off.
uint32_t DefaultRenderState(uint32_t state, bool zEnable) {
    switch (state) {
        case kRsZEnable:
            return zEnable ? kZbTrue : kZbFalse;
        case kRsFillMode:
            return kFillSolid;
        case kRsShadeMode:
            return kShadeGouraud;
        case kRsZWriteEnable:
        case kRsLastPixel:
        case kRsClipping:
        case kRsLighting:
        case kRsColorVertex:
        case kRsLocalViewer:
        case kRsMultisampleAntialias:
            return 1;
        case kRsSrcBlend:
        case kRsSrcBlendAlpha:
            return kBlendOne;
        case kRsDestBlend:
        case kRsDestBlendAlpha:
            return kBlendZero;
        case kRsCullMode:
            return kCullCcw;
        case kRsZFunc:
            return kCmpLessEqual;
        case kRsAlphaFunc:
        case kRsStencilFunc:
        case kRsCcwStencilFunc:
            return kCmpAlways;
        case kRsFogEnd:
        case kRsFogDensity:
        case kRsPointSize:
        case kRsPointSizeMin:
        case kRsPointScaleA:
        case kRsMinTessellationLevel:
        case kRsMaxTessellationLevel:
        case kRsAdaptiveTessZ:
            return FloatBits(1.0f);
        case kRsPointSizeMax:
            return FloatBits(64.0f);
        case kRsStencilFail:
        case kRsStencilZFail:
        case kRsStencilPass:
        case kRsCcwStencilFail:
        case kRsCcwStencilZFail:
        case kRsCcwStencilPass:
            return kStencilOpKeep;
        case kRsStencilMask:
        case kRsStencilWriteMask:
        case kRsTextureFactor:
        case kRsBlendFactor:
        case kRsMultisampleMask:
            // All 32 bits set. For the colour states this is opaque white, and for the masks every
            // bit passes.
            return 0xFFFFFFFFu;
        case kRsColorWriteEnable:
        case kRsColorWriteEnable1:
        case kRsColorWriteEnable2:
        case kRsColorWriteEnable3:
            // kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha = 1 + 2 + 4 +
            // 8. Every channel is written.
            return 0xF;
        case kRsDiffuseMaterialSource:
            return kMcsColor1;
        case kRsSpecularMaterialSource:
            return kMcsColor2;
        case kRsBlendOp:
        case kRsBlendOpAlpha:
            return kBlendOpAdd;
        default:
            return 0;
    }
}

// Takes no sampler index, so all samplers start alike. States not listed, such as kSampMipFilter
// (kFilterNone) and kSampMaxMipLevel, start at 0.
uint32_t DefaultSamplerState(uint32_t type) {
    switch (type) {
        case kSampAddressU:
        case kSampAddressV:
        case kSampAddressW:
            return kAddressWrap;
        case kSampMagFilter:
        case kSampMinFilter:
            return kFilterPoint;
        case kSampMaxAnisotropy:
            return 1;
        default:
            return 0;
    }
}

// Stage 0 modulates the texture (arg1) with the current colour (arg2) and passes the texture's
// alpha. Every later stage starts disabled. kTssTexCoordIndex equals the stage number with no
// generation bits (kTciPassThru), so stage 3 reads coordinate set 3.
uint32_t DefaultTextureStageState(uint32_t stage, uint32_t type) {
    switch (type) {
        case kTssColorOp:
            return stage == 0 ? kTopModulate : kTopDisable;
        case kTssAlphaOp:
            return stage == 0 ? kTopSelectArg1 : kTopDisable;
        case kTssColorArg1:
        case kTssAlphaArg1:
            return kTaTexture;
        case kTssColorArg2:
        case kTssAlphaArg2:
        case kTssColorArg0:
        case kTssAlphaArg0:
        case kTssResultArg:
            return kTaCurrent;
        case kTssTexCoordIndex:
            return stage;
        default:
            return 0;
    }
}

// Fills every slot from the Default* functions. The render numbers are 0 to kRenderStateCount - 1,
// and the gaps between named states get 0. Each of the kMaxSamplers sampler rows receives
// identical values.
void DeviceStateTables::ResetToDefaults(bool zEnable) {
    for (uint32_t s = 0; s < kRenderStateCount; ++s) render[s] = DefaultRenderState(s, zEnable);
    for (auto& samplerStates : sampler) {
        for (uint32_t t = 0; t < kSamplerStateCount; ++t) samplerStates[t] = DefaultSamplerState(t);
    }
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        for (uint32_t t = 0; t < kTextureStageStateCount; ++t) stage[s][t] = DefaultTextureStageState(s, t);
    }
}

GammaRamp IdentityGammaRamp() {
    GammaRamp ramp{};
    // i × 257 spreads 0..255 over the full 16-bit range: 1 becomes 257 and 255 becomes 65535,
    // which still fits in uint16_t.
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i * 257);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    return ramp;
}

bool StoreShaderConstants(std::vector<float>& registers, uint32_t startRegister, const float* data,
                          uint32_t vector4fCount) {
    // Counts only whole four-float registers, so a trailing partial register can never be written.
    size_t count = registers.size() / 4;
    // The start is tested against count before count - startRegister is computed, so the
    // subtraction cannot wrap. Comparing against the remaining space also avoids overflow in
    // startRegister + vector4fCount. For example, with 64 registers a start of 60 and a count of 4
    // is accepted, but a count of 5 is refused. A count of 0 with a start inside the range
    // succeeds and copies nothing.
    if (!data || startRegister > count || vector4fCount > count - startRegister) return false;
    std::memcpy(registers.data() + static_cast<size_t>(startRegister) * 4, data,
                static_cast<size_t>(vector4fCount) * 16);
    return true;
}

bool StoreIntConstants(std::vector<int32_t>& registers, uint32_t width, uint32_t startRegister,
                       const int32_t* data, uint32_t count) {
    // A width of 0 gives total 0, so only a start of 0 with a count of 0 passes. That case copies
    // zero bytes. With width 4 and 64 ints there are 16 registers; with width 1 each int is one
    // boolean register.
    size_t total = width ? registers.size() / width : 0;
    if (!data || startRegister > total || count > total - startRegister) return false;
    std::memcpy(registers.data() + static_cast<size_t>(startRegister) * width, data,
                static_cast<size_t>(count) * width * sizeof(int32_t));
    return true;
}

Matrix IdentityMatrix() {
    Matrix m{};
    // Matrix{} has already zeroed all sixteen entries, so only the diagonal is set.
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

uint32_t VertexCountForPrimitives(uint32_t type, uint32_t primitiveCount) {
    // Zero primitives gives 0 up front. Without it, the strip and fan cases below would report 1
    // or 2 vertices for an empty draw.
    if (primitiveCount == 0) return 0;
    switch (type) {
        case kPtPointList:
            return primitiveCount;
        case kPtLineList:
            return primitiveCount * 2;
        case kPtLineStrip:
            return primitiveCount + 1;
        case kPtTriangleList:
            return primitiveCount * 3;
        case kPtTriangleStrip:
        case kPtTriangleFan:
            // Each primitive after the first adds one vertex. For example, 3 triangles in a strip
            // or fan need 3 + 2 = 5 vertices.
            return primitiveCount + 2;
        default:
            return 0;
    }
}

Result Texture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
    // Range checking of level is left to GetSurfaceLevel. A level it does not return becomes
    // InvalidCall here rather than a null dereference.
    Surface* surface = GetSurfaceLevel(level);
    return surface ? surface->LockRect(locked, rect, flags) : Result::InvalidCall;
}

Result Texture::UnlockRect(uint32_t level) {
    Surface* surface = GetSurfaceLevel(level);
    return surface ? surface->UnlockRect() : Result::InvalidCall;
}

Result CubeTexture::LockRect(uint32_t face, uint32_t level, LockedRect* locked, const Rect* rect,
                             uint32_t flags) {
    // Both face and level are checked by GetCubeMapSurface. A null surface for either an unknown
    // face or an unknown level yields InvalidCall.
    Surface* surface = GetCubeMapSurface(face, level);
    return surface ? surface->LockRect(locked, rect, flags) : Result::InvalidCall;
}

Result CubeTexture::UnlockRect(uint32_t face, uint32_t level) {
    Surface* surface = GetCubeMapSurface(face, level);
    return surface ? surface->UnlockRect() : Result::InvalidCall;
}

}  // namespace plat::gpu

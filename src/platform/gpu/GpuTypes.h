// Numbers and records of the GPU device stand-in. Every enumeration keeps the numeric values of the
// Windows video device it stands in for, because the renderer and its data files (shader
// descriptions, fixed-function programs, vertex layouts in mesh files) carry those numbers.
#pragma once

#include <cstdint>
#include <string>

namespace plat::gpu {

// Outcome of a device call.
enum class Result : int32_t {
    Ok = 0,
    False,         // succeeded, but the answer is "not yet" (query data not available)
    InvalidCall,   // bad arguments or a call in the wrong state
    NotAvailable,  // format or feature not supported
    OutOfVideoMemory,
    DeviceLost,      // lost and cannot be reset yet
    DeviceNotReset,  // lost and can be reset now
    DriverInternalError,
    // Answers of ValidateDevice.
    UnsupportedColorOperation,
    UnsupportedColorArg,
    UnsupportedAlphaOperation,
    UnsupportedAlphaArg,
    TooManyOperations,
    UnsupportedFactorValue,
    ConflictingRenderState,
    UnsupportedTextureFilter,
};

inline bool Succeeded(Result r) {
    return r == Result::Ok || r == Result::False;
}
const char* ResultName(Result r);

// Pixel and index formats.
enum Format : uint32_t {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtA8 = 28,
    kFmtX4R4G4B4 = 30,
    kFmtA8B8G8R8 = 32,
    kFmtX8B8G8R8 = 33,
    kFmtL8 = 50,
    kFmtA8L8 = 51,
    kFmtD16Lockable = 70,
    kFmtD32 = 71,
    kFmtD15S1 = 73,
    kFmtD24S8 = 75,
    kFmtD24X8 = 77,
    kFmtD24X4S4 = 79,
    kFmtD16 = 80,
    kFmtIndex16 = 101,
    kFmtIndex32 = 102,
    kFmtR32F = 114,
    kFmtDxt1 = 0x31545844,  // the four characters "DXT1", little-endian
    kFmtDxt2 = 0x32545844,
    kFmtDxt3 = 0x33545844,
    kFmtDxt4 = 0x34545844,
    kFmtDxt5 = 0x35545844,
};

// Resource usage bits.
enum Usage : uint32_t {
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageWriteOnly = 0x8,
    kUsageSoftwareProcessing = 0x10,
    kUsageDoNotClip = 0x20,
    kUsagePoints = 0x40,
    kUsageDynamic = 0x200,
    kUsageAutoGenMipMap = 0x400,
};

enum Pool : uint32_t {
    kPoolDefault = 0,
    kPoolManaged = 1,
    kPoolSystemMem = 2,
    kPoolScratch = 3,
};

enum ResourceType : uint32_t {
    kRtypeSurface = 1,
    kRtypeVolume = 2,
    kRtypeTexture = 3,
    kRtypeVolumeTexture = 4,
    kRtypeCubeTexture = 5,
    kRtypeVertexBuffer = 6,
    kRtypeIndexBuffer = 7,
};

// Lock flags.
enum LockFlags : uint32_t {
    kLockReadOnly = 0x10,
    kLockNoSysLock = 0x800,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
    kLockDoNotWait = 0x4000,
    kLockNoDirtyUpdate = 0x8000,
};

// Clear flags.
enum ClearFlags : uint32_t {
    kClearTarget = 0x1,
    kClearZBuffer = 0x2,
    kClearStencil = 0x4,
};

enum PrimitiveType : uint32_t {
    kPtPointList = 1,
    kPtLineList = 2,
    kPtLineStrip = 3,
    kPtTriangleList = 4,
    kPtTriangleStrip = 5,
    kPtTriangleFan = 6,
};

// Render states.
enum RenderState : uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsShadeMode = 9,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsLastPixel = 16,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsRangeFogEnable = 48,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsTextureFactor = 60,
    kRsWrap0 = 128,
    kRsWrap7 = 135,
    kRsClipping = 136,
    kRsLighting = 137,
    kRsAmbient = 139,
    kRsFogVertexMode = 140,
    kRsColorVertex = 141,
    kRsLocalViewer = 142,
    kRsNormalizeNormals = 143,
    kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
    kRsVertexBlend = 151,
    kRsClipPlaneEnable = 152,
    kRsPointSize = 154,
    kRsPointSizeMin = 155,
    kRsPointSpriteEnable = 156,
    kRsPointScaleEnable = 157,
    kRsPointScaleA = 158,
    kRsPointScaleB = 159,
    kRsPointScaleC = 160,
    kRsMultisampleAntialias = 161,
    kRsMultisampleMask = 162,
    kRsPatchEdgeStyle = 163,
    kRsDebugMonitorToken = 165,
    kRsPointSizeMax = 166,
    kRsIndexedVertexBlendEnable = 167,
    kRsColorWriteEnable = 168,
    kRsTweenFactor = 170,
    kRsBlendOp = 171,
    kRsPositionDegree = 172,
    kRsNormalDegree = 173,
    kRsScissorTestEnable = 174,
    kRsSlopeScaleDepthBias = 175,
    kRsAntialiasedLineEnable = 176,
    kRsMinTessellationLevel = 178,
    kRsMaxTessellationLevel = 179,
    kRsAdaptiveTessX = 180,
    kRsAdaptiveTessY = 181,
    kRsAdaptiveTessZ = 182,
    kRsAdaptiveTessW = 183,
    kRsEnableAdaptiveTessellation = 184,
    kRsTwoSidedStencilMode = 185,
    kRsCcwStencilFail = 186,
    kRsCcwStencilZFail = 187,
    kRsCcwStencilPass = 188,
    kRsCcwStencilFunc = 189,
    kRsColorWriteEnable1 = 190,
    kRsColorWriteEnable2 = 191,
    kRsColorWriteEnable3 = 192,
    kRsBlendFactor = 193,
    kRsSrgbWriteEnable = 194,
    kRsDepthBias = 195,
    kRsWrap8 = 198,
    kRsWrap15 = 205,
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};
// Render-state numbers run from 0 to kRenderStateCount - 1.
inline constexpr uint32_t kRenderStateCount = 210;

// Values of render states.
enum ZBufferType : uint32_t { kZbFalse = 0, kZbTrue = 1, kZbUseW = 2 };
enum FillMode : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum ShadeMode : uint32_t { kShadeFlat = 1, kShadeGouraud = 2, kShadePhong = 3 };
enum CullMode : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum CompareFunc : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};
enum BlendFactor : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
    kBlendBothSrcAlpha = 12,
    kBlendBothInvSrcAlpha = 13,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
};
enum BlendOp : uint32_t {
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};
enum StencilOp : uint32_t {
    kStencilOpKeep = 1,
    kStencilOpZero = 2,
    kStencilOpReplace = 3,
    kStencilOpIncrSat = 4,
    kStencilOpDecrSat = 5,
    kStencilOpInvert = 6,
    kStencilOpIncr = 7,
    kStencilOpDecr = 8,
};
enum FogMode : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
enum MaterialColorSource : uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };
// Bits of kRsColorWriteEnable.
enum ColorWriteBits : uint32_t {
    kColorWriteRed = 1,
    kColorWriteGreen = 2,
    kColorWriteBlue = 4,
    kColorWriteAlpha = 8,
};

// Texture-stage states.
enum TextureStageState : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssBumpEnvMat00 = 7,
    kTssBumpEnvMat01 = 8,
    kTssBumpEnvMat10 = 9,
    kTssBumpEnvMat11 = 10,
    kTssTexCoordIndex = 11,
    kTssBumpEnvLScale = 22,
    kTssBumpEnvLOffset = 23,
    kTssTextureTransformFlags = 24,
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
    kTssConstant = 32,
};
inline constexpr uint32_t kTextureStageStateCount = 33;
inline constexpr uint32_t kMaxTextureStages = 8;

// Texture-stage operations.
enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,
    kTopBlendCurrentAlpha = 16,
    kTopPremodulate = 17,
    kTopModulateAlphaAddColor = 18,
    kTopModulateColorAddAlpha = 19,
    kTopModulateInvAlphaAddColor = 20,
    kTopModulateInvColorAddAlpha = 21,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLuminance = 23,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};

// Texture-stage arguments and their modifier bits.
enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaConstant = 6,
    kTaSelectMask = 0xF,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

// Texture-coordinate generation modes, ORed into kTssTexCoordIndex.
enum TexCoordGen : uint32_t {
    kTciPassThru = 0,
    kTciCameraSpaceNormal = 0x10000,
    kTciCameraSpacePosition = 0x20000,
    kTciCameraSpaceReflectionVector = 0x30000,
    kTciSphereMap = 0x40000,
};

// Sampler states.
enum SamplerState : uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampAddressW = 3,
    kSampBorderColor = 4,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    kSampMipMapLodBias = 8,
    kSampMaxMipLevel = 9,
    kSampMaxAnisotropy = 10,
    kSampSrgbTexture = 11,
    kSampElementIndex = 12,
    kSampDMapOffset = 13,
};
inline constexpr uint32_t kSamplerStateCount = 14;
inline constexpr uint32_t kMaxSamplers = 16;

enum TextureAddress : uint32_t {
    kAddressWrap = 1,
    kAddressMirror = 2,
    kAddressClamp = 3,
    kAddressBorder = 4,
    kAddressMirrorOnce = 5,
};
enum TextureFilter : uint32_t {
    kFilterNone = 0,
    kFilterPoint = 1,
    kFilterLinear = 2,
    kFilterAnisotropic = 3,
};

// Transform slots.
enum TransformState : uint32_t {
    kTsView = 2,
    kTsProjection = 3,
    kTsTexture0 = 16,
    kTsTexture7 = 23,
    kTsWorld = 256,
};

enum LightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };
inline constexpr uint32_t kMaxLights = 8;

// Vertex element types, methods and usages.
enum DeclType : uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColor = 4,  // packed 32-bit colour, bytes B, G, R, A in memory
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUByte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUShort2N = 11,
    kDeclUShort4N = 12,
    kDeclUDec3 = 13,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};
enum DeclMethod : uint8_t { kDeclMethodDefault = 0 };
enum DeclUsage : uint8_t {
    kDeclUsagePosition = 0,
    kDeclUsageBlendWeight = 1,
    kDeclUsageBlendIndices = 2,
    kDeclUsageNormal = 3,
    kDeclUsagePSize = 4,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageBinormal = 7,
    kDeclUsageTessFactor = 8,
    kDeclUsagePositionT = 9,  // pretransformed: x, y in render-target pixels, z, 1/w
    kDeclUsageColor = 10,
    kDeclUsageFog = 11,
    kDeclUsageDepth = 12,
    kDeclUsageSample = 13,
};

// One element of a vertex declaration, in the Windows layout (8 bytes).
struct VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(VertexElement) == 8);
// The element that ends a declaration list.
inline constexpr VertexElement kDeclEnd = {0xFF, 0, kDeclUnused, 0, 0, 0};
inline bool IsDeclEnd(const VertexElement& e) {
    return e.stream == 0xFF;
}
// Bytes a vertex element of this type occupies; 0 for kDeclUnused and unknown types.
uint32_t DeclTypeSize(uint32_t type);

// Device creation.
enum CreateFlags : uint32_t {
    kCreateFpuPreserve = 0x2,
    kCreateMultithreaded = 0x4,
    kCreatePureDevice = 0x10,
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
    kCreateMixedVertexProcessing = 0x80,
};
enum SwapEffect : uint32_t { kSwapEffectDiscard = 1, kSwapEffectFlip = 2, kSwapEffectCopy = 3 };
enum PresentFlags : uint32_t { kPresentFlagDiscardDepthStencil = 0x2 };
enum PresentInterval : uint32_t {
    kPresentIntervalDefault = 0,
    kPresentIntervalOne = 1,
    kPresentIntervalImmediate = 0x80000000,
};
enum MultisampleType : uint32_t { kMultisampleNone = 0 };

// Capability bits.
enum DevCaps : uint32_t {
    kDevCapsHwTransformAndLight = 0x10000,
};

// Packed shader versions as the device reports them.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t ShaderVersionMajor(uint32_t version) {
    return (version >> 8) & 0xFF;
}
constexpr uint32_t ShaderVersionMinor(uint32_t version) {
    return version & 0xFF;
}

enum CubeFace : uint32_t {
    kCubeFacePositiveX = 0,
    kCubeFaceNegativeX = 1,
    kCubeFacePositiveY = 2,
    kCubeFaceNegativeY = 3,
    kCubeFacePositiveZ = 4,
    kCubeFaceNegativeZ = 5,
};

enum QueryType : uint32_t { kQueryEvent = 8, kQueryOcclusion = 9 };
enum IssueFlags : uint32_t { kIssueEnd = 0x1, kIssueBegin = 0x2 };
enum GetDataFlags : uint32_t { kGetDataFlush = 0x1 };

enum GammaFlags : uint32_t { kGammaNoCalibration = 0, kGammaCalibrate = 1 };

// Filters of the surface loader (LoadSurfaceFromMemory).
enum LoadFilter : uint32_t {
    kLoadFilterNone = 1,
    kLoadFilterPoint = 2,
    kLoadFilterLinear = 3,
    kLoadFilterTriangle = 4,
    kLoadFilterBox = 5,
};

// The values a device starts with and returns to after Reset, on the Windows model (texture
// factor and blend factor white, no ambient light, lighting on, local viewer on, stage 0
// modulating texture and diffuse, the other stages disabled, point filtering, wrap addressing).
// zEnable: whether the device has an automatic depth surface.
uint32_t DefaultRenderState(uint32_t state, bool zEnable);
uint32_t DefaultSamplerState(uint32_t type);
uint32_t DefaultTextureStageState(uint32_t stage, uint32_t type);

// The render, sampler and texture-stage states a device keeps, indexed by the state numbers.
struct DeviceStateTables {
    uint32_t render[kRenderStateCount] = {};
    uint32_t sampler[kMaxSamplers][kSamplerStateCount] = {};
    uint32_t stage[kMaxTextureStages][kTextureStageStateCount] = {};

    // Puts every entry back to the value a device starts with (the Default* values above).
    void ResetToDefaults(bool zEnable);
};

// Records.
struct ColorValue {
    float r, g, b, a;
};
struct Vector3 {
    float x, y, z;
};
// A 4 × 4 matrix in the row-vector convention (v' = v · M), rows in memory order.
struct Matrix {
    float m[4][4];
};
Matrix IdentityMatrix();

struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;
};

struct Light {
    uint32_t type;  // LightType
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    Vector3 position;
    Vector3 direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};

struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct Rect {
    int32_t left, top, right, bottom;
};

struct LockedRect {
    int32_t pitch;
    void* bits;
};

struct SurfaceDesc {
    Format format;
    ResourceType type;
    uint32_t usage;
    Pool pool;
    uint32_t width;
    uint32_t height;
};

struct VertexBufferDesc {
    uint32_t length;
    uint32_t usage;
    Pool pool;
};

struct IndexBufferDesc {
    uint32_t length;
    Format format;  // kFmtIndex16 or kFmtIndex32
    uint32_t usage;
    Pool pool;
};

struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    Format format;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description;
    uint32_t vendorId;
    uint32_t deviceId;
};

// The capabilities the renderer reads.
struct DeviceCaps {
    uint32_t devCaps;  // DevCaps bits
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxAnisotropy;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t maxActiveLights;
    uint32_t maxStreams;
    uint32_t maxStreamStride;
    uint32_t maxPrimitiveCount;
    uint32_t maxVertexIndex;
    uint32_t vertexShaderVersion;  // VertexShaderVersion(major, minor)
    uint32_t maxVertexShaderConst;
    uint32_t pixelShaderVersion;  // PixelShaderVersion(major, minor)
};

struct PresentParameters {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    Format backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t swapEffect;
    bool windowed;
    bool enableAutoDepthStencil;
    Format autoDepthStencilFormat;
    uint32_t flags;  // PresentFlags
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

// A gamma ramp: 256 entries per channel, 0 to 65535.
struct GammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};
// The ramp a device starts with: every channel maps i to i × 257, so 255 becomes 65535.
GammaRamp IdentityGammaRamp();

}  // namespace plat::gpu

// Pixel tests of the mappings the fixed-function programs rely on, each worked out from the
// Windows rule and chosen so that a wrong mapping gives another picture: the "current" argument
// through cascades of two and three stages, the alpha-test function, two-sided stencil with the
// wrapping increment, a stage's coordinate index, clamp addressing, colour-material tracking
// (also from the second vertex colour), the viewport's depth range, the specular sum only when
// it is switched on, and point lights that reach only as far as their range.
#include <cmath>
#include <cstring>

#include "platform/gpu/GlDeviceFixture.h"

namespace {

using namespace plat::gpu;
using zvtest::GlDeviceTest;
using zvtest::ScreenVertex;

// A 2 × 1 texture: red on the left, green on the right.
std::unique_ptr<Texture> RedGreenTexture(Device* device) {
    auto texture = device->CreateTexture(2, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    if (!texture) return texture;
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    LockedRect locked{};
    if (texture->LockRect(0, &locked, nullptr, 0) != Result::Ok) return nullptr;
    std::memcpy(locked.bits, texels, sizeof texels);
    texture->UnlockRect(0);
    return texture;
}

void StageSelect(Device* device, uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2 = kTaCurrent) {
    device->SetTextureStageState(stage, kTssColorOp, op);
    device->SetTextureStageState(stage, kTssColorArg1, arg1);
    device->SetTextureStageState(stage, kTssColorArg2, arg2);
    device->SetTextureStageState(stage, kTssAlphaOp, kTopSelectArg1);
    device->SetTextureStageState(stage, kTssAlphaArg1, kTaDiffuse);
}

TEST_F(GlDeviceTest, CurrentArgumentCarriesEachStageIntoTheNext) {
    // Factor f, diffuse d. Two stages: f, then f · d. Three stages: f, then f + d (clamped), then
    // (f + d) · d. Reading "current" as the diffuse or the (white) texture gives other colours.
    const double f[3] = {40, 80, 120};
    const double d[3] = {128, 255, 64};
    auto clampByte = [](double v) { return std::fmin(255.0, v); };
    struct Case {
        int stages;
        double expected[3];
    };
    const Case cases[] = {
        {2, {f[0] * d[0] / 255, f[1] * d[1] / 255, f[2] * d[2] / 255}},
        {3,
         {clampByte(f[0] + d[0]) * d[0] / 255, clampByte(f[1] + d[1]) * d[1] / 255,
          clampByte(f[2] + d[2]) * d[2] / 255}},
    };
    for (const Case& c : cases) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsTextureFactor, 0xFF285078);
        StageSelect(device_.get(), 0, kTopSelectArg1, kTaTFactor);
        if (c.stages == 2) {
            StageSelect(device_.get(), 1, kTopModulate, kTaCurrent, kTaDiffuse);
        } else {
            StageSelect(device_.get(), 1, kTopAdd, kTaDiffuse, kTaCurrent);
            StageSelect(device_.get(), 2, kTopModulate, kTaCurrent, kTaDiffuse);
        }
        device_->SetTextureStageState(c.stages, kTssColorOp, kTopDisable);
        uint32_t passes = 0;
        EXPECT_EQ(device_->ValidateDevice(&passes), Result::Ok);
        DrawRect(0, 0, 16, 16, 0xFF80FF40);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(c.stages);
        EXPECT_RGB_NEAR(At(pixels, 8, 8), c.expected[0], c.expected[1], c.expected[2], 2);
    }
}

TEST_F(GlDeviceTest, AlphaTestKeepsThePixelsItsFunctionPasses) {
    struct Case {
        uint32_t function;
        bool at127;  // shown for alpha 127 against the reference 128
        bool at128;
        bool at129;
    };
    const Case cases[] = {{kCmpGreater, false, false, true},
                          {kCmpLess, true, false, false},
                          {kCmpEqual, false, true, false},
                          {kCmpGreaterEqual, false, true, true}};
    for (const Case& c : cases) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsAlphaTestEnable, 1);
        device_->SetRenderState(kRsAlphaFunc, c.function);
        device_->SetRenderState(kRsAlphaRef, 128);
        StageSelect(device_.get(), 0, kTopSelectArg1, kTaDiffuse);
        DrawRect(0, 0, 16, 16, 0x7FFFFFFF);
        DrawRect(16, 0, 32, 16, 0x80FFFFFF);
        DrawRect(32, 0, 48, 16, 0x81FFFFFF);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(c.function);
        EXPECT_EQ((At(pixels, 8, 8) & 0xFFFFFF) != 0, c.at127);
        EXPECT_EQ((At(pixels, 24, 8) & 0xFFFFFF) != 0, c.at128);
        EXPECT_EQ((At(pixels, 40, 8) & 0xFFFFFF) != 0, c.at129);
    }
}

TEST_F(GlDeviceTest, TwoSidedStencilGivesEachWindingItsOwnOperations) {
    // Stencil starts at 255. Clockwise triangles increment with wrapping (255 → 0), counter-
    // clockwise ones with saturation (255 stays). A second pass shows where the stencil is 0.
    ScreenVertex clockwise[3] = {{4, 4, 0.5f, 1, 0xFF000000, 0, 0},
                                 {28, 4, 0.5f, 1, 0xFF000000, 0, 0},
                                 {4, 28, 0.5f, 1, 0xFF000000, 0, 0}};
    ScreenVertex counter[3] = {{36, 4, 0.5f, 1, 0xFF000000, 0, 0},
                               {36, 28, 0.5f, 1, 0xFF000000, 0, 0},
                               {60, 4, 0.5f, 1, 0xFF000000, 0, 0}};
    ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000, 1.0f, 255),
              Result::Ok);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetRenderState(kRsCullMode, kCullNone);
    StageSelect(device_.get(), 0, kTopSelectArg1, kTaDiffuse);
    device_->SetRenderState(kRsStencilEnable, 1);
    device_->SetRenderState(kRsStencilFunc, kCmpAlways);
    device_->SetRenderState(kRsStencilPass, kStencilOpIncr);
    device_->SetRenderState(kRsTwoSidedStencilMode, 1);
    device_->SetRenderState(kRsCcwStencilFunc, kCmpAlways);
    device_->SetRenderState(kRsCcwStencilPass, kStencilOpIncrSat);
    device_->SetVertexDeclaration(declaration_.get());
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, clockwise, sizeof(ScreenVertex)), Result::Ok);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, counter, sizeof(ScreenVertex)), Result::Ok);
    device_->SetRenderState(kRsTwoSidedStencilMode, 0);
    device_->SetRenderState(kRsStencilFunc, kCmpEqual);
    device_->SetRenderState(kRsStencilRef, 0);
    device_->SetRenderState(kRsStencilPass, kStencilOpKeep);
    DrawRect(0, 0, 64, 32, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 8, 8) & 0xFFFFFF, 0xFFFFFFu);  // clockwise: wrapped to 0
    EXPECT_EQ(At(pixels, 40, 8) & 0xFFFFFF, 0u);        // counter-clockwise: saturated at 255
    EXPECT_EQ(At(pixels, 30, 30) & 0xFFFFFF, 0u);       // untouched: 255
}

// A pretransformed vertex with two coordinate sets.
struct TwoSetVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u0, v0;
    float u1, v1;
};

TEST_F(GlDeviceTest, StageReadsTheCoordinateSetItsIndexNamesAndClampsOrWraps) {
    const VertexElement elements[] = {{0, 0, kDeclFloat4, 0, kDeclUsagePositionT, 0},
                                      {0, 16, kDeclColor, 0, kDeclUsageColor, 0},
                                      {0, 20, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                      {0, 28, kDeclFloat2, 0, kDeclUsageTexCoord, 1},
                                      kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(elements);
    auto texture = RedGreenTexture(device_.get());
    ASSERT_NE(declaration, nullptr);
    ASSERT_NE(texture, nullptr);
    // Set 0 is u = 0.25 everywhere (red); set 1 is u = 1.25 everywhere: green when clamped, red
    // when wrapped.
    auto quad = [](float x0, float x1) {
        std::vector<TwoSetVertex> v;
        for (float y : {0.0f, 16.0f}) {
            for (float x : {x0, x1}) v.push_back({x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0.25f, 0.5f, 1.25f, 0.5f});
        }
        return v;
    };
    struct Case {
        uint32_t index;
        uint32_t address;
        uint32_t expected;
    };
    const Case cases[] = {{0, kAddressClamp, 0xFF0000}, {1, kAddressClamp, 0x00FF00}, {1, kAddressWrap, 0xFF0000}};
    for (const Case& c : cases) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetTexture(0, texture.get());
        device_->SetSamplerState(0, kSampMinFilter, kFilterPoint);
        device_->SetSamplerState(0, kSampMagFilter, kFilterPoint);
        device_->SetSamplerState(0, kSampAddressU, c.address);
        StageSelect(device_.get(), 0, kTopSelectArg1, kTaTexture);
        device_->SetTextureStageState(0, kTssTexCoordIndex, c.index);
        device_->SetVertexDeclaration(declaration.get());
        std::vector<TwoSetVertex> v = quad(0, 16);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleStrip, 2, v.data(), sizeof(TwoSetVertex)), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        EXPECT_EQ(At(pixels, 8, 8) & 0xFFFFFF, c.expected) << "set " << c.index << ", address " << c.address;
    }
}

TEST_F(GlDeviceTest, ViewportDepthRangeMapsTheDepthOfADraw) {
    // A full-screen triangle at clip depth 0 lands at the viewport's minimum depth: with the range
    // 0.5 to 1 it lies behind a depth buffer cleared to 0.4, with 0 to 1 in front of it.
    auto declaration = device_->CreateVertexDeclaration(zvtest::kColorVertexElements);
    ASSERT_NE(declaration, nullptr);
    zvtest::ColorVertex vertices[3] = {{-1, 1, 0, 0xFFFFFFFF}, {3, 1, 0, 0xFFFFFFFF}, {-1, -3, 0, 0xFFFFFFFF}};
    for (float minZ : {0.5f, 0.0f}) {
        ASSERT_EQ(device_->SetViewport(Viewport{0, 0, kWidth, kHeight, minZ, 1.0f}), Result::Ok);
        ASSERT_EQ(device_->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 0.4f, 0), Result::Ok);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetVertexDeclaration(declaration.get());
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 1, vertices, sizeof(zvtest::ColorVertex)), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        EXPECT_EQ(At(pixels, 32, 24) & 0xFFFFFF, minZ > 0.4f ? 0u : 0xFFFFFFu) << "minimum depth " << minZ;
    }
}

// A lit vertex: position, normal, diffuse and specular colours.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    uint32_t specular;
};

const VertexElement kLitElements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                      {0, 24, kDeclColor, 0, kDeclUsageColor, 0},
                                      {0, 28, kDeclColor, 0, kDeclUsageColor, 1},
                                      kDeclEnd};

// Material diffuse (102, 0, 0) and specular (0, 153, 0), power 1, under a white directional light
// along +z (light 0, switched on).
void UseRedGreenMaterialUnderWhiteLight(Device* device) {
    Material material{};
    material.diffuse = {0.4f, 0, 0, 1};
    material.specular = {0, 0.6f, 0, 1};
    material.power = 1.0f;
    Light light{};
    light.type = kLightDirectional;
    light.diffuse = {1, 1, 1, 1};
    light.specular = {1, 1, 1, 1};
    light.direction = {0, 0, 1};
    device->SetMaterial(material);
    device->SetLight(0, light);
    device->LightEnable(0, true);
}

// A full-screen triangle 100 units in front of the eye, facing it, with the two vertex colours.
// Lighting is worked out per vertex: from this far every vertex sees the eye and a light at the
// eye straight ahead (within 2 degrees). The projection brings z = 100 to depth 0.5.
void DrawLitTriangle(Device* device, VertexDeclaration* declaration, uint32_t diffuse, uint32_t specular) {
    LitVertex v[3] = {{-1, 1, 100, 0, 0, -1, diffuse, specular},
                      {3, 1, 100, 0, 0, -1, diffuse, specular},
                      {-1, -3, 100, 0, 0, -1, diffuse, specular}};
    Matrix projection = IdentityMatrix();
    projection.m[2][2] = 0.005f;
    device->SetTransform(kTsProjection, projection);
    device->SetVertexDeclaration(declaration);
    ASSERT_EQ(device->DrawPrimitiveUP(kPtTriangleList, 1, v, sizeof(LitVertex)), Result::Ok);
}

TEST_F(GlDeviceTest, MaterialColoursFollowTheirSources) {
    // A white light along +z onto normals facing it (N·L = 1, N·H ≈ 1). Material diffuse (102, 0,
    // 0) and specular (0, 153, 0); vertex diffuse (0, 0, 200) and specular (0, 100, 0). The lit
    // colour is diffuse + specular, each from the material or the vertex colour its source names.
    auto declaration = device_->CreateVertexDeclaration(kLitElements);
    ASSERT_NE(declaration, nullptr);
    struct Case {
        const char* name;
        uint32_t colorVertex, diffuseSource, specularSource, specularEnable;
        double expected[3];
    };
    const Case cases[] = {
        {"material", 1, kMcsMaterial, kMcsMaterial, 1, {102, 153, 0}},
        {"diffuse from the first colour", 1, kMcsColor1, kMcsMaterial, 1, {0, 153, 200}},
        {"specular from the second colour", 1, kMcsMaterial, kMcsColor2, 1, {102, 100, 0}},
        {"no colour vertex", 0, kMcsColor1, kMcsColor2, 1, {102, 153, 0}},
        {"specular off", 1, kMcsColor1, kMcsColor2, 0, {0, 0, 200}},
    };
    for (const Case& c : cases) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsLighting, 1);
        device_->SetRenderState(kRsColorVertex, c.colorVertex);
        device_->SetRenderState(kRsDiffuseMaterialSource, c.diffuseSource);
        device_->SetRenderState(kRsSpecularMaterialSource, c.specularSource);
        device_->SetRenderState(kRsSpecularEnable, c.specularEnable);
        UseRedGreenMaterialUnderWhiteLight(device_.get());
        DrawLitTriangle(device_.get(), declaration.get(), 0xFF0000C8, 0xFF006400);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(c.name);
        EXPECT_RGB_NEAR(At(pixels, 32, 24), c.expected[0], c.expected[1], c.expected[2], 3);
    }
}

TEST_F(GlDeviceTest, UnlitSpecularColourIsAddedOnlyWhenSwitchedOn) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
        uint32_t specular;
    };
    const VertexElement elements[] = {{0, 0, kDeclFloat4, 0, kDeclUsagePositionT, 0},
                                      {0, 16, kDeclColor, 0, kDeclUsageColor, 0},
                                      {0, 20, kDeclColor, 0, kDeclUsageColor, 1},
                                      kDeclEnd};
    auto declaration = device_->CreateVertexDeclaration(elements);
    ASSERT_NE(declaration, nullptr);
    Vertex v[4] = {{0, 0, 0.5f, 1, 0xFF640000, 0xFF003200},
                   {16, 0, 0.5f, 1, 0xFF640000, 0xFF003200},
                   {0, 16, 0.5f, 1, 0xFF640000, 0xFF003200},
                   {16, 16, 0.5f, 1, 0xFF640000, 0xFF003200}};
    for (uint32_t enable : {0u, 1u}) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetRenderState(kRsSpecularEnable, enable);
        StageSelect(device_.get(), 0, kTopSelectArg1, kTaDiffuse);
        device_->SetVertexDeclaration(declaration.get());
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleStrip, 2, v, sizeof(Vertex)), Result::Ok);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(enable);
        EXPECT_RGB_NEAR(At(pixels, 8, 8), 100, enable ? 50 : 0, 0, 1);
    }
}

TEST_F(GlDeviceTest, LitSpecularIsAddedAfterTheStagesOnlyWhenSwitchedOn) {
    // Material diffuse (102, 0, 0) and specular (0, 153, 0) under a white light facing the
    // surface; the stage halves the lit diffuse with the texture factor. Specular joins after the
    // stages: (51, 153, 0). Inside the lit colour it would be halved too: (51, 76, 0).
    auto declaration = device_->CreateVertexDeclaration(kLitElements);
    ASSERT_NE(declaration, nullptr);
    // Switched on, off, and on again: the lit colour's form follows the switch both ways.
    for (uint32_t enable : {1u, 0u, 1u}) {
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsLighting, 1);
        device_->SetRenderState(kRsColorVertex, 0);
        device_->SetRenderState(kRsSpecularEnable, enable);
        device_->SetRenderState(kRsTextureFactor, 0xFF808080);
        StageSelect(device_.get(), 0, kTopModulate, kTaDiffuse, kTaTFactor);
        UseRedGreenMaterialUnderWhiteLight(device_.get());
        DrawLitTriangle(device_.get(), declaration.get(), 0xFFFFFFFF, 0xFF000000);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(enable);
        EXPECT_RGB_NEAR(At(pixels, 32, 24), 51, enable ? 153 : 0, 0, 3);
    }
}

TEST_F(GlDeviceTest, PointAndSpotLightsReachOnlyAsFarAsTheirRange) {
    // A light at the eye, 100 in front of a surface facing it: N·L ≈ 1. Without a range the light
    // reaches nothing, whatever its attenuation.
    auto declaration = device_->CreateVertexDeclaration(kLitElements);
    ASSERT_NE(declaration, nullptr);
    Material material{};
    material.diffuse = {0.8f, 0.4f, 0.2f, 1};
    struct Case {
        uint32_t type;
        float range;
        float attenuation0;
        bool lit;
    };
    const Case cases[] = {{kLightPoint, 0, 0, false},
                          {kLightPoint, 0, 1, false},
                          {kLightSpot, 0, 1, false},
                          {kLightPoint, 1000, 1, true},
                          {kLightSpot, 1000, 1, true}};
    for (const Case& c : cases) {
        Light light{};
        light.type = c.type;
        light.diffuse = {1, 1, 1, 1};
        light.direction = {0, 0, 1};
        light.range = c.range;
        light.attenuation0 = c.attenuation0;
        light.theta = 1.0f;
        light.phi = 2.0f;
        light.falloff = 1.0f;
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsLighting, 1);
        device_->SetRenderState(kRsColorVertex, 0);
        device_->SetMaterial(material);
        ASSERT_EQ(device_->SetLight(0, light), Result::Ok);
        device_->LightEnable(0, true);
        DrawLitTriangle(device_.get(), declaration.get(), 0xFFFFFFFF, 0xFF000000);
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", range " << c.range);
        if (c.lit) {
            EXPECT_RGB_NEAR(At(pixels, 32, 24), 204, 102, 51, 3);
        } else {
            EXPECT_EQ(At(pixels, 32, 24) & 0xFFFFFF, 0u);
        }
    }
}

}  // namespace

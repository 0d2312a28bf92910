// Compiled HLSL programs on the OpenGL device: constants read from the registers the constant
// table names, samplers by register, each programmable stage linked with a fixed-function other
// stage, Direct3D's pixel centres and fog under programs. Expected colours are worked out from
// the constants and the rules of the pipeline.
#include <cstring>

#include "GlDeviceFixture.h"
#include "platform/shadercc/ShaderCompiler.h"

using namespace plat::gpu;
using plat::shadercc::CompileShader;
using plat::shadercc::CompiledShader;
using plat::shadercc::ConstantDesc;
using zvtest::ColorVertex;
using zvtest::kColorVertexElements;

namespace {

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

class GlProgramTest : public zvtest::GlDeviceTest {
protected:
    std::unique_ptr<CompiledShader> Compile(const char* source, const char* profile) {
        std::string errors;
        auto compiled = CompileShader(source, "main", profile, &errors);
        EXPECT_NE(compiled, nullptr) << errors;
        return compiled;
    }

    // The first register of a constant, as the table gives it.
    static uint32_t RegisterOf(const CompiledShader& shader, const char* name) {
        ConstantDesc desc{};
        uint32_t count = 1;
        EXPECT_TRUE(shader.constants.GetConstantDesc(shader.constants.GetConstantByName(name), &desc, &count))
            << name;
        return desc.registerIndex;
    }

    // Every pixel register starts as a marker that no expected colour contains.
    void FillPixelRegistersWithMarker() {
        std::vector<float> marker(32 * 4, 0.9f);
        device_->SetPixelShaderConstantF(0, marker.data(), 32);
    }

    // A rectangle in clip space through the vertex program in use, in one colour.
    void DrawClipRect(float x0, float y0, float x1, float y1, uint32_t color) {
        ColorVertex v[6] = {{x0, y0, 0.5f, color}, {x1, y0, 0.5f, color}, {x0, y1, 0.5f, color},
                            {x1, y0, 0.5f, color}, {x1, y1, 0.5f, color}, {x0, y1, 0.5f, color}};
        ASSERT_EQ(device_->SetVertexDeclaration(colorDeclaration_.get()), Result::Ok);
        ASSERT_EQ(device_->DrawPrimitiveUP(kPtTriangleList, 2, v, sizeof(ColorVertex)), Result::Ok);
    }

    void SetUp() override {
        zvtest::GlDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        colorDeclaration_ = device_->CreateVertexDeclaration(kColorVertexElements);
        ASSERT_NE(colorDeclaration_, nullptr);
    }

    void TearDown() override {
        colorDeclaration_.reset();
        zvtest::GlDeviceTest::TearDown();
    }

    std::unique_ptr<VertexDeclaration> colorDeclaration_;
};

const char* const kPassThroughVertex = R"(
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = pos;
    o.col = col;
    return o;
}
)";

}  // namespace

TEST_F(GlProgramTest, VertexProgramTransformsByTheMatrixInItsConstants) {
    auto compiled = Compile(R"(
float4x4 WorldViewProj;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.col = col;
    return o;
}
)",
                            "vs_1_1");
    ASSERT_NE(compiled, nullptr);
    auto shader = device_->CreateVertexShader(compiled->code);
    ASSERT_NE(shader, nullptr);

    // p' = p M with M scaling by 0.5 and moving by (0.5, -0.25); each register holds a column.
    const float columns[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, -0.25f, 0, 0, 1, 0, 0, 0, 0, 1};
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetVertexShader(shader.get());
    device_->SetVertexShaderConstantF(RegisterOf(*compiled, "WorldViewProj"), columns, 4);
    DrawClipRect(-1, -1, 1, 1, 0xFFC08040);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    // Clip x 0..1, y -0.75..0.25: screen columns 32..63, rows 18..41; the fixed-function pixel
    // stage shows the vertex colour.
    EXPECT_RGB_NEAR(At(pixels, 40, 30), 192, 128, 64, 1);
    EXPECT_RGB_NEAR(At(pixels, 32, 18), 192, 128, 64, 1);
    EXPECT_EQ(At(pixels, 31, 30) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, 40, 17) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, 40, 42) & 0xFFFFFF, 0u);
}

TEST_F(GlProgramTest, PixelProgramSamplesItsTextureTimesAConstantColour) {
    auto compiled = Compile(R"(
sampler2D Tex0 : register(s1);
float4 Tint;
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Tex0, uv) * Tint; }
)",
                            "ps_2_0");
    ASSERT_NE(compiled, nullptr);
    auto shader = device_->CreatePixelShader(compiled->code);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(RegisterOf(*compiled, "Tex0"), 1u);

    // Two texels: red on the left, green on the right.
    auto texture = device_->CreateTexture(2, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged);
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
    std::memcpy(locked.bits, texels, sizeof texels);
    ASSERT_EQ(texture->UnlockRect(0), Result::Ok);

    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    FillPixelRegistersWithMarker();
    device_->SetPixelShader(shader.get());
    device_->SetPixelShaderConstantF(RegisterOf(*compiled, "Tint"), tint, 1);
    device_->SetTexture(1, texture.get());
    DrawRect(0, 0, 32, 32, 0xFFFFFFFF);
    // After fixed-function transforms (identity) too; without coordinates the first texel is read.
    Matrix identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    for (TransformState t : {kTsWorld, kTsView, kTsProjection}) device_->SetTransform(t, identity);
    DrawClipRect(0, 0, 1, -1, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_RGB_NEAR(At(pixels, 8, 8), 128, 0, 0, 1);
    EXPECT_RGB_NEAR(At(pixels, 24, 8), 0, 64, 0, 1);
    EXPECT_RGB_NEAR(At(pixels, 48, 36), 128, 0, 0, 1);
    EXPECT_EQ(At(pixels, 40, 8) & 0xFFFFFF, 0u);
}

TEST_F(GlProgramTest, ConstantsAreReadFromTheStartOfTheirOwnRegisters) {
    // A float2 after a float, an array read by element, an integer and a boolean: each from the
    // register the table gives, every other register holding the marker 0.9.
    auto compiled = Compile(R"(
float Red;
float2 GreenBlue;
float4 Colors[3];
int Count;
bool Flag;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    if (uv.x > 0.5)
        return Flag ? Colors[1] * Count : float4(0, 0, 0, 1);
    return float4(Red, GreenBlue, 1);
}
)",
                            "ps_2_0");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(RegisterOf(*compiled, "Red"), 0u);
    EXPECT_EQ(RegisterOf(*compiled, "GreenBlue"), 1u);
    EXPECT_EQ(RegisterOf(*compiled, "Colors"), 2u);
    EXPECT_EQ(RegisterOf(*compiled, "Count"), 5u);
    EXPECT_EQ(RegisterOf(*compiled, "Flag"), 6u);
    auto shader = device_->CreatePixelShader(compiled->code);
    ASSERT_NE(shader, nullptr);

    const float red[4] = {0.25f, 0.9f, 0.9f, 0.9f};
    const float greenBlue[4] = {0.5f, 0.75f, 0.9f, 0.9f};
    const float color1[4] = {0.125f, 0.25f, 0.0625f, 1.0f};
    const float count[4] = {3.0f, 0.9f, 0.9f, 0.9f};
    const float flagOn[4] = {1.0f, 0.9f, 0.9f, 0.9f};
    const float flagOff[4] = {0.0f, 0.9f, 0.9f, 0.9f};
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    FillPixelRegistersWithMarker();
    device_->SetPixelShader(shader.get());
    device_->SetPixelShaderConstantF(0, red, 1);
    device_->SetPixelShaderConstantF(1, greenBlue, 1);
    device_->SetPixelShaderConstantF(3, color1, 1);
    device_->SetPixelShaderConstantF(5, count, 1);
    device_->SetPixelShaderConstantF(6, flagOn, 1);
    DrawRect(0, 0, 32, 16, 0xFFFFFFFF);
    device_->SetPixelShaderConstantF(6, flagOff, 1);
    DrawRect(0, 16, 32, 32, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_RGB_NEAR(At(pixels, 4, 4), 64, 128, 191, 1);
    // Colors[1] times 3: (0.375, 0.75, 0.1875).
    EXPECT_RGB_NEAR(At(pixels, 28, 4), 96, 191, 48, 1);
    EXPECT_RGB_NEAR(At(pixels, 28, 20), 0, 0, 0, 0);
}

TEST_F(GlProgramTest, PixelCentresFollowWindowsOnEveryVertexPath) {
    // A rectangle with its edges on screen columns 16 and 48 and rows 12 and 36 covers columns
    // 16 to 47 and rows 12 to 35 (Windows' pixel centres on integers, top-left rule), whether
    // drawn by a vertex program, by fixed-function transforms or from pretransformed vertices.
    auto compiled = Compile(kPassThroughVertex, "vs_1_1");
    ASSERT_NE(compiled, nullptr);
    auto shader = device_->CreateVertexShader(compiled->code);
    ASSERT_NE(shader, nullptr);
    Matrix identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    enum Path { kProgram, kFixedFunction, kPretransformed };
    for (Path path : {kProgram, kFixedFunction, kPretransformed}) {
        SCOPED_TRACE(path);
        ClearTo(0xFF000000);
        ASSERT_EQ(device_->BeginScene(), Result::Ok);
        device_->SetRenderState(kRsCullMode, kCullNone);
        device_->SetRenderState(kRsLighting, 0);
        device_->SetVertexShader(path == kProgram ? shader.get() : nullptr);
        for (TransformState t : {kTsWorld, kTsView, kTsProjection}) device_->SetTransform(t, identity);
        if (path == kPretransformed) {
            DrawRect(16, 12, 48, 36, 0xFFFFFFFF);
        } else {
            DrawClipRect(-0.5f, 0.5f, 0.5f, -0.5f, 0xFFFFFFFF);
        }
        ASSERT_EQ(device_->EndScene(), Result::Ok);
        std::vector<uint32_t> pixels = PresentAndCapture();
        for (auto [x, y] : {std::pair{16u, 12u}, {47u, 12u}, {16u, 35u}, {47u, 35u}})
            EXPECT_EQ(At(pixels, x, y) & 0xFFFFFF, 0xFFFFFFu) << x << ", " << y;
        for (auto [x, y] : {std::pair{15u, 12u}, {48u, 12u}, {16u, 11u}, {16u, 36u}})
            EXPECT_EQ(At(pixels, x, y) & 0xFFFFFF, 0u) << x << ", " << y;
    }
}

TEST_F(GlProgramTest, DepthUnderAVertexProgramIsWindowsDepth) {
    auto compiled = Compile(kPassThroughVertex, "vs_1_1");
    ASSERT_NE(compiled, nullptr);
    auto shader = device_->CreateVertexShader(compiled->code);
    ASSERT_NE(shader, nullptr);
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetRenderState(kRsZEnable, 1);
    device_->SetRenderState(kRsZFunc, kCmpLess);
    device_->SetVertexShader(shader.get());
    // z = 0.5 of Windows' 0..1 range passes against 0.6 and fails against 0.4.
    ASSERT_EQ(device_->Clear(0, nullptr, kClearZBuffer, 0, 0.6f, 0), Result::Ok);
    DrawClipRect(-1, 1, 0, -1, 0xFFFFFFFF);
    ASSERT_EQ(device_->Clear(0, nullptr, kClearZBuffer, 0, 0.4f, 0), Result::Ok);
    DrawClipRect(0, 1, 1, -1, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(At(pixels, 16, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 48, 20) & 0xFFFFFF, 0u);
}

TEST_F(GlProgramTest, FogUnderProgramsUsesThePositionsDepth) {
    // Linear fog from 0 to 2 at w = 1 leaves half of the colour: red over blue gives purple,
    // with a fixed-function pixel stage and after a pixel program.
    auto vertex = Compile(kPassThroughVertex, "vs_1_1");
    auto pixel = Compile("float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_2_0");
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    auto vertexShader = device_->CreateVertexShader(vertex->code);
    auto pixelShader = device_->CreatePixelShader(pixel->code);
    ASSERT_NE(vertexShader, nullptr);
    ASSERT_NE(pixelShader, nullptr);
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsCullMode, kCullNone);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetRenderState(kRsFogEnable, 1);
    device_->SetRenderState(kRsFogTableMode, kFogLinear);
    device_->SetRenderState(kRsFogStart, FloatBits(0.0f));
    device_->SetRenderState(kRsFogEnd, FloatBits(2.0f));
    device_->SetRenderState(kRsFogColor, 0xFF0000FF);
    device_->SetVertexShader(vertexShader.get());
    DrawClipRect(-1, 1, 0, -1, 0xFFFF0000);
    device_->SetPixelShader(pixelShader.get());
    DrawClipRect(0, 1, 1, -1, 0xFFFF0000);
    // Pretransformed vertices with 1 / w = 1 before the pixel program: the same depth.
    device_->SetVertexShader(nullptr);
    DrawRect(0, 40, 32, 48, 0xFFFF0000);
    // Fog off: the program's colour unchanged.
    device_->SetVertexShader(vertexShader.get());
    device_->SetRenderState(kRsFogEnable, 0);
    DrawClipRect(0, 1, 1, 0.5f, 0xFFFF0000);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_RGB_NEAR(At(pixels, 16, 30), 128, 0, 128, 2);
    EXPECT_RGB_NEAR(At(pixels, 48, 30), 128, 0, 128, 2);
    EXPECT_RGB_NEAR(At(pixels, 16, 44), 128, 0, 128, 2);
    EXPECT_RGB_NEAR(At(pixels, 48, 2), 255, 0, 0, 1);
}

TEST_F(GlProgramTest, IntegerAndBooleanRegistersReachPrograms) {
    ShaderCode code;
    code.glsl = R"(#version 120
uniform ivec4 zvPixelIntConstants[16];
uniform bool zvPixelBoolConstants[16];
vec4 zvPixelMain() {
    float g = zvPixelBoolConstants[3] ? 1.0 : 0.0;
    return vec4(float(zvPixelIntConstants[2].y) / 4.0, g, 0.0, 1.0);
}
)";
    auto shader = device_->CreatePixelShader(code);
    ASSERT_NE(shader, nullptr);
    const int32_t ints[4] = {0, 1, 9, 9};
    const int32_t bools[2] = {0, 1};
    EXPECT_EQ(device_->SetPixelShaderConstantI(15, ints, 2), Result::InvalidCall);
    EXPECT_EQ(device_->SetPixelShaderConstantB(0, nullptr, 1), Result::InvalidCall);
    ClearTo(0xFF000000);
    ASSERT_EQ(device_->BeginScene(), Result::Ok);
    device_->SetRenderState(kRsLighting, 0);
    device_->SetPixelShader(shader.get());
    device_->SetPixelShaderConstantI(2, ints, 1);
    device_->SetPixelShaderConstantB(2, bools, 2);
    DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), Result::Ok);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_RGB_NEAR(At(pixels, 8, 8), 64, 255, 0, 1);
}

// Shaders from real description files drawn through the video device on the OpenGL device, read
// back through CaptureScreen. Expected colours are worked out from the rules: blends of the
// fragments of each layer in the order the layers are drawn, a technique the device refuses giving
// way to the next, a sphere lit by a directional light and its material, a two-stage texture
// combination, lights switched off by the next program, the state sent again after a reset, and
// the depth tests, depth writes and blend factors the game's own shaders use.
// Geometry is wound clockwise on screen, so it is drawn with the fragments' culling on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/Math3D.h"
#include "render/ColorRGBA.h"
#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/D3D9Shader.h"
#include "render/D3D9Video.h"
#include "render/ParamBlock.h"
#include "render/ShaderDescription.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::WriteFile;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

constexpr zvtest::PixelWindowSpec kWindow{"zvShaderPixelTest", "shader test", 60, 50, kWidth, kHeight};

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};

const VertexElement kElements[] = {
    {0, 0, gpu::kDeclFloat3, 0, gpu::kDeclUsagePosition, 0},
    {0, 12, gpu::kDeclFloat3, 0, gpu::kDeclUsageNormal, 0},
    {0, 24, gpu::kDeclColor, 0, gpu::kDeclUsageColor, 0},
    {0, 28, gpu::kDeclFloat2, 0, gpu::kDeclUsageTexCoord, 0},
};

// A rectangle in clip space (identity transforms) facing the viewer, wound clockwise on screen.
std::vector<Vertex> Rect(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
    Vertex tl{x0, y1, z, 0, 0, -1, color, 0, 0};
    Vertex tr{x1, y1, z, 0, 0, -1, color, 1, 0};
    Vertex bl{x0, y0, z, 0, 0, -1, color, 0, 1};
    Vertex br{x1, y0, z, 0, 0, -1, color, 1, 1};
    return {tl, tr, bl, tr, br, bl};
}

// A sphere of radius r about (0, 0, cz), its outside wound clockwise as seen from the viewer.
std::vector<Vertex> Sphere(float r, float cz, int rings, int segments, uint32_t color) {
    auto point = [&](int ring, int segment) {
        float theta = static_cast<float>(M_PI) * ring / rings;  // from +y down
        float phi = 2.0f * static_cast<float>(M_PI) * segment / segments;
        float nx = std::sin(theta) * std::cos(phi);
        float ny = std::cos(theta);
        float nz = std::sin(theta) * std::sin(phi);
        return Vertex{r * nx, r * ny, cz + r * nz, nx, ny, nz, color, 0, 0};
    };
    std::vector<Vertex> out;
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            Vertex a = point(i, j), b = point(i, j + 1), c = point(i + 1, j), d = point(i + 1, j + 1);
            // Seen from the viewer, b lies right of a and c below it: a → b → c turns clockwise.
            out.insert(out.end(), {a, b, c, b, d, c});
        }
    }
    return out;
}

uint8_t Channel(uint32_t argb, int shift) {
    return static_cast<uint8_t>(argb >> shift);
}

#define EXPECT_PIXEL_NEAR(pixel, r, g, b, tolerance)                   \
    do {                                                               \
        uint32_t p_ = (pixel);                                         \
        EXPECT_NEAR(Channel(p_, 16), (r), (tolerance)) << "red";      \
        EXPECT_NEAR(Channel(p_, 8), (g), (tolerance)) << "green";     \
        EXPECT_NEAR(Channel(p_, 0), (b), (tolerance)) << "blue";      \
    } while (0)

class ShaderPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        format_ = video_->CreateVertexFormat(kElements);
        buffer_ = video_->CreateVertexBuffer(sizeof(Vertex), 20000, false, true);
        identity_ = Matrix4::Identity();
        for (const char* name : {"World", "View", "Proj"})
            frame_.SetMatrix(frame_.Add(name, kParamMatrix, false), &identity_);
        WriteFile(dir_ / "unlit.zvls", "<Root><Stage/></Root>");
        WriteFile(dir_ / "diffuse.zvls",
                  R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Diffuse" AlphaOp="SelectArg1" AlphaArg1="Diffuse"/></P>)");
    }

    void TearDown() override {
        shaders_.clear();
        textures_.clear();
        delete format_;
        delete buffer_;
        video_.reset();
        ShaderFactory().ClearFolders();
    }

    D3D9Shader* Make(const std::string& file, const std::string& xml) {
        if (!xml.empty()) WriteFile(dir_ / file, xml);
        auto* shader = static_cast<D3D9Shader*>(video_->CreateShader(file.c_str()));
        shaders_.emplace_back(shader);
        return shader;
    }

    void BeginFrame() {
        video_->BeginScene();
        video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    }

    // Draws the triangles with the shader for the layer; the shader's parent is the block given
    // (the frame block when none).
    void Draw(Shader* shader, uint32_t layer, const std::vector<Vertex>& vertices, ParamBlock* parent = nullptr) {
        auto* v = static_cast<Vertex*>(buffer_->Lock(Range{0, static_cast<uint32_t>(vertices.size())}, 0));
        ASSERT_NE(v, nullptr);
        std::memcpy(v, vertices.data(), vertices.size() * sizeof(Vertex));
        buffer_->Unlock();
        shader->SetParent(parent != nullptr ? parent : &frame_);
        video_->SetVertexBuffer(0, buffer_);
        video_->SetVertexFormat(format_);
        video_->SetShader(shader, layer);
        video_->Draw(Range{0, static_cast<uint32_t>(vertices.size())}, kPrimTriangleList);
    }

    std::vector<uint32_t> PresentAndCapture() {
        std::vector<uint32_t> pixels = zvtest::PresentAndCapture(*video_, kWidth, kHeight);
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) pixels.assign(kWidth * kHeight, 0);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kWidth + x]; }

    // A 1 × 1 texture of one colour, made in memory.
    Texture* SolidTexture(uint32_t argb) {
        TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 1, 1, 1, 1, 1, 0, 0, 0};
        Texture* texture = video_->CreateTexture(desc);
        if (texture == nullptr) return nullptr;
        TextureBits bits = texture->Lock(gpu::Rect{0, 0, 1, 1}, 0);
        if (bits.bits != nullptr) std::memcpy(bits.bits, &argb, 4);
        texture->Unlock(0);
        textures_.emplace_back(texture);
        return texture;
    }

    void SetColor(ParamBlock& block, const char* name, const float (&value)[4]) {
        block.SetValue(block.Add(name, kParamData, false), reinterpret_cast<uintptr_t>(value), 16);
    }

    zvtest::TempDir dir_;
    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    VertexFormat* format_ = nullptr;
    VertexBuffer* buffer_ = nullptr;
    Matrix4 identity_{};
    ParamBlock frame_;
    std::vector<std::unique_ptr<Texture>> textures_;
    std::vector<std::unique_ptr<Shader>> shaders_;
};

TEST_F(ShaderPixelTest, LayersDrawTheirPassesFragmentByFragmentInOrder) {
    // Layer 1 draws the vertex colour d; layer 2 adds the texture t, then multiplies the picture
    // by the texture u. In that order: (d + t) · u.
    WriteFile(dir_ / "tex.zvls", R"(<P><Stage Texture="Tex0" ColorOp="SelectArg1" ColorArg1="Texture"/></P>)");
    WriteFile(dir_ / "tex1.zvls", R"(<P><Stage Texture="Tex1" ColorOp="SelectArg1" ColorArg1="Texture"/></P>)");
    Shader* shader = Make("layers.zvs", R"(<Shader><Style Name="Default"><Technique>
        <Pass Index="1"><Fragment VShader="unlit.zvls" PShader="diffuse.zvls"/></Pass>
        <Pass Index="2">
          <Fragment VShader="unlit.zvls" PShader="tex.zvls" ZWrite="0" AlphaBlend="1" SrcBlend="One" DestBlend="One"/>
          <Fragment VShader="unlit.zvls" PShader="tex1.zvls" ZWrite="0" AlphaBlend="1" SrcBlend="DestColor" DestBlend="Zero"/>
        </Pass></Technique></Style></Shader>)");
    ASSERT_EQ(shader->GetPassMask(), (1u << 1) | (1u << 2));
    shader->SetTexture(shader->Add("Tex0", kParamTexture, false), SolidTexture(0xFF14283C));  // (20, 40, 60)
    shader->SetTexture(shader->Add("Tex1", kParamTexture, false), SolidTexture(0xFF80FFFF));  // (128, 255, 255)
    std::vector<Vertex> quad = Rect(-1, -1, 1, 1, 0xFFC86432);                                // (200, 100, 50)

    BeginFrame();
    Draw(shader, 1, quad);
    Draw(shader, 2, quad);
    EXPECT_EQ(video_->Stats().renderCalls, 3u);
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_PIXEL_NEAR(At(pixels, 80, 60), 220 * 128 / 255.0, 140, 110, 2);

    // Drawn the other way round, the opaque layer covers the other.
    BeginFrame();
    Draw(shader, 2, quad);
    Draw(shader, 1, quad);
    pixels = PresentAndCapture();
    EXPECT_PIXEL_NEAR(At(pixels, 80, 60), 200, 100, 50, 1);
}

// The depth and blend states of the game's shaders, spelt as their description files spell them:
// sprites test depth "Always", sky, particles, decals and sprites write no depth, and the
// darkening particles blend with a source factor of "Zero".
TEST_F(ShaderPixelTest, DepthTestsCompareAsTheirKeywordsSay) {
    // A grey quad writes depth 0.5 everywhere; then green quads at depths 0.25, 0.5 and 0.75 over
    // the left, middle and right thirds are tested with the keyword (writing no depth).
    struct Case {
        const char* keyword;
        bool passes[3];
    };
    const Case cases[] = {{"Never", {false, false, false}},   {"Less", {true, false, false}},
                          {"Equal", {false, true, false}},    {"LessEqual", {true, true, false}},
                          {"Greater", {false, false, true}},  {"NotEqual", {true, false, true}},
                          {"GreaterEqual", {false, true, true}}, {"Always", {true, true, true}}};
    Shader* base = Make("base.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="unlit.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    std::vector<Vertex> thirds;
    const float depths[3] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i) {
        std::vector<Vertex> third = Rect(-1.0f + 2.0f * i / 3.0f, -1.0f, -1.0f + 2.0f * (i + 1) / 3.0f, 1.0f,
                                         0xFF00FF00, depths[i]);
        thirds.insert(thirds.end(), third.begin(), third.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        Shader* tested = Make(std::string("z") + c.keyword + ".zvs",
                              std::string(R"(<Shader><Style><Technique><Pass><Fragment VShader="unlit.zvls"
                                  PShader="diffuse.zvls" ZWrite="0" ZTest=")") + c.keyword +
                                  R"("/></Pass></Technique></Style></Shader>)");
        BeginFrame();
        Draw(base, 0, Rect(-1, -1, 1, 1, 0xFF808080, 0.5f));
        Draw(tested, 0, thirds);
        std::vector<uint32_t> pixels = PresentAndCapture();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(At(pixels, kWidth * (2 * i + 1) / 6, kHeight / 2) & 0xFFFFFF, c.passes[i] ? 0x00FF00u : 0x808080u)
                << "depth " << depths[i] << " against 0.5";
        }
    }
}

TEST_F(ShaderPixelTest, FragmentsThatWriteNoDepthLeaveItAsItWas) {
    // A red quad in front (depth 0.25) and then a green one behind it (0.75), both tested with
    // "LessEqual": the red one hides the green one only when it wrote its depth.
    const char* kFragments[2] = {R"(ZTest="LessEqual" ZWrite="0")", R"(ZTest="LessEqual")"};
    Shader* behind = Make("behind.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="unlit.zvls" PShader="diffuse.zvls" ZTest="LessEqual"/></Pass></Technique></Style></Shader>)");
    for (int writes = 0; writes < 2; ++writes) {
        Shader* front = Make("front" + std::to_string(writes) + ".zvs",
                             std::string(R"(<Shader><Style><Technique><Pass><Fragment VShader="unlit.zvls"
                                 PShader="diffuse.zvls" )") + kFragments[writes] + "/></Pass></Technique></Style></Shader>");
        BeginFrame();
        Draw(front, 0, Rect(-1, -1, 1, 1, 0xFFFF0000, 0.25f));
        Draw(behind, 0, Rect(-1, -1, 1, 1, 0xFF00FF00, 0.75f));
        std::vector<uint32_t> pixels = PresentAndCapture();
        EXPECT_EQ(At(pixels, 80, 60) & 0xFFFFFF, writes ? 0xFF0000u : 0x00FF00u) << kFragments[writes];
    }
}

TEST_F(ShaderPixelTest, ASourceFactorOfZeroKeepsOnlyTheDarkenedPicture) {
    // zvParticle_Mod's fragment over a picture p: p × (1 − source alpha), nothing of the source
    // colour. White at alpha 64 over (128, 64, 192).
    Shader* base = Make("base.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="unlit.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    Shader* mod = Make("mod.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="unlit.zvls" PShader="diffuse.zvls" ZTest="LessEqual" ZWrite="0"
                  AlphaBlend="1" SrcBlend="Zero" DestBlend="InvSrcAlpha"/></Pass></Technique></Style></Shader>)");
    BeginFrame();
    Draw(base, 0, Rect(-1, -1, 1, 1, 0xFF8040C0, 0.5f));
    Draw(mod, 0, Rect(-1, -1, 1, 1, 0x40FFFFFF, 0.25f));
    std::vector<uint32_t> pixels = PresentAndCapture();
    const double keep = 1.0 - 64 / 255.0;
    EXPECT_PIXEL_NEAR(At(pixels, 80, 60), 128 * keep, 64 * keep, 192 * keep, 2);
}

TEST_F(ShaderPixelTest, ATechniqueTheDeviceRefusesGivesWayToTheNext) {
    // The specular argument has no combiner: the device refuses the first technique.
    WriteFile(dir_ / "specular.zvls", R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Specular"/></P>)");
    zvtest::LogCapture log;
    D3D9Shader* shader = Make("fallback.zvs", R"(<Shader><Style Name="Default">
        <Technique DetailID="1"><Pass><Fragment VShader="unlit.zvls" PShader="specular.zvls"/></Pass></Technique>
        <Technique DetailID="0"><Pass><Fragment VShader="unlit.zvls" PShader="diffuse.zvls"/></Pass></Technique>
        </Style></Shader>)");
    BeginFrame();
    Draw(shader, 0, Rect(-1, -1, 1, 1, 0xFF20C040));
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_EQ(shader->CurrentTechnique(), 1);
    EXPECT_EQ(At(pixels, 80, 60) & 0xFFFFFF, 0x20C040u);
    EXPECT_FALSE(log.Contains("failed to validate"));
}

TEST_F(ShaderPixelTest, LitSphereShowsTheLightAndTheMaterial) {
    WriteFile(dir_ / "lit.zvls", R"(<Root Lighting="1"><Stage/>
        <Light Type="Directional" Ambient="LightAmbient" Diffuse="LightDiffuse[0]" Direction="LightDir[0]"/></Root>)");
    Shader* shader = Make("lit.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="lit.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    const float towardsLight[4] = {0.48f, 0.6f, -0.64f, 0.0f};  // unit length
    const float lightDiffuse[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    const float lightAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const float vertexColour[4] = {0.8f, 0.6f, 0.4f, 1.0f};  // 0xFFCC9966
    const float matDiffuse[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const float matAmbient[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    SetColor(frame_, "LightDir[0]", towardsLight);
    SetColor(frame_, "LightDiffuse[0]", lightDiffuse);
    SetColor(frame_, "LightAmbient", lightAmbient);
    SetColor(*shader, "MatDiffuse", matDiffuse);
    SetColor(*shader, "MatAmbient", matAmbient);
    const float r = 0.8f;
    const float cz = 0.85f;  // the near side at depth 0.05, inside the depth range
    BeginFrame();
    // As on Windows by default, the vertex colour stands for the material's diffuse colour; the
    // ambient colour is the material's.
    Draw(shader, 0, Sphere(r, cz, 40, 80, 0xFFCC9966));
    std::vector<uint32_t> pixels = PresentAndCapture();

    // Pixel (i, j) sees the sphere at clip (x, y); the normal there is (x, y, -sqrt(r² - x² - y²)) / r.
    int checked = 0;
    for (int j = 10; j < kHeight; j += 9) {
        for (int i = 10; i < kWidth; i += 11) {
            float x = 2.0f * i / kWidth - 1.0f;
            float y = 1.0f - 2.0f * j / kHeight;
            float rest = r * r - x * x - y * y;
            if (rest < 0.05f) {
                if (x * x + y * y > (r + 0.05f) * (r + 0.05f)) EXPECT_EQ(At(pixels, i, j) & 0xFFFFFF, 0u);
                continue;
            }
            float n[3] = {x / r, y / r, -std::sqrt(rest) / r};
            float lambert = std::max(0.0f, n[0] * towardsLight[0] + n[1] * towardsLight[1] + n[2] * towardsLight[2]);
            double expected[3];
            for (int c = 0; c < 3; ++c) {
                expected[c] = 255.0 * std::min(1.0f, matAmbient[c] * lightAmbient[c] + vertexColour[c] * lightDiffuse[c] * lambert);
            }
            SCOPED_TRACE(testing::Message() << "pixel " << i << ", " << j);
            EXPECT_PIXEL_NEAR(At(pixels, i, j), expected[0], expected[1], expected[2], 6);
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

TEST_F(ShaderPixelTest, TwoTextureStagesCombine) {
    // Stage 0: texture a times the vertex colour d; stage 1: plus texture b.
    WriteFile(dir_ / "two.zvls", R"(<P>
        <Stage Texture="TexA" ColorOp="Modulate" ColorArg1="Texture" ColorArg2="Diffuse"/>
        <Stage Texture="TexB" ColorOp="Add" ColorArg1="Texture" ColorArg2="Current"/></P>)");
    Shader* shader = Make("two.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="unlit.zvls" PShader="two.zvls"/></Pass></Technique></Style></Shader>)");
    shader->SetTexture(shader->Add("TexA", kParamTexture, false), SolidTexture(0xFF80C0FF));  // (128, 192, 255)
    shader->SetTexture(shader->Add("TexB", kParamTexture, false), SolidTexture(0xFF302010));  // (48, 32, 16)
    BeginFrame();
    Draw(shader, 0, Rect(-1, -1, 1, 1, 0xFFC86432));  // (200, 100, 50)
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_PIXEL_NEAR(At(pixels, 80, 60), 128 * 200 / 255.0 + 48, 192 * 100 / 255.0 + 32, 50 + 16, 2);
}

TEST_F(ShaderPixelTest, TheNextProgramSwitchesOffTheLightsItDoesNotHave) {
    WriteFile(dir_ / "two-lights.zvls", R"(<Root Lighting="1">
        <Light Type="Directional" Diffuse="Red" Direction="Front"/>
        <Light Type="Directional" Diffuse="Green" Direction="Front"/></Root>)");
    WriteFile(dir_ / "one-light.zvls", R"(<Root Lighting="1"><Light Type="Directional" Diffuse="Red" Direction="Front"/></Root>)");
    Shader* two = Make("two-lights.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="two-lights.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    Shader* one = Make("one-light.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="one-light.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float front[4] = {0, 0, -1, 0};
    const float white[4] = {1, 1, 1, 1};
    SetColor(frame_, "Red", red);
    SetColor(frame_, "Green", green);
    SetColor(frame_, "Front", front);
    SetColor(frame_, "MatDiffuse", white);
    BeginFrame();
    Draw(two, 0, Rect(-1, -1, 0, 1, 0xFFFFFFFF));
    Draw(one, 0, Rect(0, -1, 1, 1, 0xFFFFFFFF));
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_PIXEL_NEAR(At(pixels, 40, 60), 255, 255, 0, 1);
    EXPECT_PIXEL_NEAR(At(pixels, 120, 60), 255, 0, 0, 1);
}

TEST_F(ShaderPixelTest, FixedFunctionStateIsSentAgainAfterADeviceReset) {
    WriteFile(dir_ / "lit1.zvls", R"(<Root Lighting="1"><Light Type="Directional" Diffuse="Grey" Direction="Front"/></Root>)");
    Shader* shader = Make("reset.zvs", R"(<Shader><Style><Technique><Pass>
        <Fragment VShader="lit1.zvls" PShader="diffuse.zvls"/></Pass></Technique></Style></Shader>)");
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const float front[4] = {0, 0, -1, 0};
    const float white[4] = {1, 1, 1, 1};
    SetColor(frame_, "Grey", grey);
    SetColor(frame_, "Front", front);
    SetColor(frame_, "MatDiffuse", white);
    // The object's world matrix moves the left half of the screen to the right half.
    Matrix4 world = Matrix4::Identity();
    world.m[0][3] = 1.0f;  // parameters hold transposed matrices
    ParamBlock object;
    object.SetParent(&frame_);
    object.SetMatrix(object.Add("World", kParamMatrix, false), &world);
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            const int size[2] = {kWidth, kHeight};
            video_->Init(nullptr, size);  // a reset: the device returns to its defaults
            ASSERT_TRUE(video_->IsDeviceCreated());
        }
        BeginFrame();
        Draw(shader, 0, Rect(-1, -1, 0, 1, 0xFFFFFFFF), &object);
        std::vector<uint32_t> pixels = PresentAndCapture();
        SCOPED_TRACE(round == 0 ? "before the reset" : "after the reset");
        EXPECT_EQ(At(pixels, 40, 60) & 0xFFFFFF, 0u);
        EXPECT_PIXEL_NEAR(At(pixels, 120, 60), 128, 128, 128, 1);
    }
}

TEST_F(ShaderPixelTest, LineHelpersDrawWithTheDemoLineShader) {
    // The device made its line shader at creation: bring up a device that finds the demo shaders.
    ShaderFactory().AddFolder(ZV_DATA_DIR "/Shaders");
    delete format_;
    delete buffer_;
    format_ = nullptr;
    buffer_ = nullptr;
    video_.reset();
    video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
    const int size[2] = {kWidth, kHeight};
    video_->Init(window_, size);
    ASSERT_NE(video_->LineShader(), nullptr);
    ASSERT_NE(static_cast<D3D9Shader*>(video_->LineShader())->Description(), nullptr);
    const float rect[4] = {0, 0, kWidth, kHeight};
    video_->SetViewport(&frame_, rect, 0.0f, 1.0f);  // the matrices of the line shapes
    BeginFrame();
    // Clockwise on screen; half transparent blue over black, then an opaque red line along y = -0.5.
    video_->DrawTriangle(Vec3{-1, 1, 0.5f}, Vec3{1, 1, 0.5f}, Vec3{-1, 0, 0.5f}, ColorRGBA{0, 0, 1, 0.5f});
    video_->DrawLine(Vec3{-1, -0.5f, 0.5f}, Vec3{1, -0.5f, 0.5f}, ColorRGBA{1, 0, 0, 1});
    std::vector<uint32_t> pixels = PresentAndCapture();
    EXPECT_PIXEL_NEAR(At(pixels, 20, 10), 0, 0, 128, 1);
    EXPECT_EQ(At(pixels, 140, 50) & 0xFFFFFF, 0u);  // beyond the hypotenuse
    int redRow = -1;
    for (int y = 85; y <= 95; ++y) {
        if ((At(pixels, 80, y) & 0xFFFFFF) == 0xFF0000u) redRow = y;
    }
    EXPECT_EQ(redRow, 90);  // clip y = -0.5 is pixel row 90 of 120
}

TEST_F(ShaderPixelTest, EveryDemoShaderHasATechniqueTheDeviceAccepts) {
    ShaderFactory().AddFolder(ZV_DATA_DIR "/Shaders");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ZV_DATA_DIR "/Shaders")) {
        if (entry.path().extension() == ".ZVS") files.push_back(entry.path().filename().string());
    }
    ASSERT_GE(files.size(), 10u);
    zvtest::LogCapture log;
    for (const std::string& file : files) {
        D3D9Shader* shader = Make(file, "");
        ASSERT_NE(shader->Description(), nullptr) << file;
        for (size_t s = 0; s < shader->Description()->styles.size(); ++s) {
            ASSERT_TRUE(shader->SelectStyle(shader->Description()->styles[s].name));
            uint32_t mask = shader->GetPassMask();
            EXPECT_NE(mask, 0u) << file;
            for (uint32_t layer = 0; layer < 32; ++layer) {
                if (mask & (1u << layer)) shader->ValidateForLayer(layer);
            }
            EXPECT_GE(shader->CurrentTechnique(), 0) << file;
        }
    }
    EXPECT_FALSE(log.Contains("failed to validate"));
    EXPECT_FALSE(log.Contains("contains errors"));
    EXPECT_FALSE(log.Contains("not found!"));
}

}  // namespace

// Compiled programs through real shader description files on the video device over OpenGL,
// read back through CaptureScreen: the demo sprite programs drawing clip-space quads (texture
// times vertex colour), a failing program falling back to the next technique with nothing
// logged, a matrix and an array constant found by name in the parameter chain. Expected pixels
// are worked out from the constants. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "PixelTestWindow.h"
#include "TestSupport.h"
#include "core/Math3D.h"
#include "core/ResourceFactory.h"
#include "core/Window.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/window/Windowing.h"
#include "render/CompiledShader.h"
#include "render/D3D9Shader.h"
#include "render/ShaderDescription.h"
#include "render/D3D9Video.h"
#include "render/IndexBuffer.h"
#include "render/ParamBlock.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

constexpr zvtest::PixelWindowSpec kWindow{"zvProgramTest", "program test", 60, 50, kWidth, kHeight};

// The sprite renderer's vertex: clip-space position, packed colour, texture coordinates.
struct SpriteVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

const VertexElement kSpriteElements[] = {
    {0, 0, gpu::kDeclFloat2, 0, gpu::kDeclUsagePosition, 0},
    {0, 8, gpu::kDeclColor, 0, gpu::kDeclUsageColor, 0},
    {0, 12, gpu::kDeclFloat2, 0, gpu::kDeclUsageTexCoord, 0},
};

class ProgramPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = zvtest::PixelTestWindow::Get(kWindow);
        if (window_ == nullptr) GTEST_SKIP() << "no display: " << plat::LastWindowError();
        for (const char* name : {"zvSprite.vsh", "zvSprite.psh"})
            zvtest::WriteFile(dir_ / name, zvtest::ReadFile(std::string(ZV_SOURCE_DIR "/data/shaders/") + name));
        video_ = std::make_unique<D3D9Video>(gpu::CreateGlDevice());
        ASSERT_TRUE(zvtest::InitPixelVideo(*video_, window_, kWidth, kHeight));
        format_ = video_->CreateVertexFormat(kSpriteElements);
        vertices_ = video_->CreateDynamicVertexBuffer(sizeof(SpriteVertex), 64, true);
        indices_ = video_->CreateDynamicIndexBuffer(64, 64, true);
        ASSERT_NE(format_, nullptr);
    }

    void TearDown() override {
        if (!video_) return;
        video_->SetVertexBuffer(0, nullptr);
        video_->SetIndexBuffer(nullptr);
        video_->SetVertexFormat(nullptr);
        delete vertices_->vertices;
        delete vertices_;
        delete indices_->indices;
        delete indices_;
        delete format_;
    }

    std::unique_ptr<D3D9Shader> MakeShader(const char* file, const std::string& xml) {
        zvtest::WriteFile(dir_ / file, xml);
        return std::unique_ptr<D3D9Shader>(static_cast<D3D9Shader*>(video_->CreateShader(file)));
    }

    // A quad in clip space, u and v from 0 to 1, drawn with the shader.
    void DrawQuad(Shader* shader, float x0, float y0, float x1, float y1, uint32_t color) {
        const SpriteVertex quad[4] = {
            {x0, y0, color, 0, 0}, {x0, y1, color, 0, 1}, {x1, y1, color, 1, 1}, {x1, y0, color, 1, 0}};
        const uint32_t order[6] = {0, 2, 1, 0, 3, 2};
        auto* v = static_cast<SpriteVertex*>(DynamicBufferLock(vertices_, 4));
        ASSERT_NE(v, nullptr);
        std::memcpy(v, quad, sizeof quad);
        vertices_->vertices->Unlock();
        ASSERT_NE(DynamicBufferLock(indices_, 6), nullptr);
        for (uint32_t i = 0; i < 6; ++i) *indices_->indices->ElementAddress(i) = order[i];
        indices_->indices->Unlock();
        vertices_->vertices->SetBase(vertices_->cursor);
        indices_->indices->SetBase(indices_->cursor);
        vertices_->cursor += 4;
        indices_->cursor += 6;
        video_->SetVertexBuffer(0, vertices_->vertices);
        video_->SetIndexBuffer(indices_->indices);
        video_->SetVertexFormat(format_);
        video_->SetShader(shader, 0);
        video_->DrawIndexed(Range{0, 6}, Range{0, 4}, kPrimTriangleList);
    }

    std::vector<uint32_t> PresentAndCapture() {
        return zvtest::PresentAndCapture(*video_, kWidth, kHeight);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kWidth + x] & 0xFFFFFF; }

    zvtest::TempDir dir_;
    zvtest::PixelTestWindow* window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    VertexFormat* format_ = nullptr;
    DynamicBuffer* vertices_ = nullptr;
    DynamicBuffer* indices_ = nullptr;
};

TEST_F(ProgramPixelTest, SpriteProgramsDrawTextureTimesColourAfterAFailedTechnique) {
    zvtest::WriteFile(dir_ / "Broken.vsh", "float4 main(float4 p : POSITION) : POSITION { return oops; }");
    zvtest::LogCapture log;
    auto shader = MakeShader("Sprite.zvs",
                             "<Shader><Style Name='Default'>"
                             "<Technique><Pass><Fragment VShader='Broken.vsh' PShader='zvSprite.psh'/></Pass></Technique>"
                             "<Technique><Pass><Fragment VShader='zvSprite.vsh' PShader='zvSprite.psh' ZTest='Always'"
                             " ZWrite='0'/></Pass></Technique></Style></Shader>");
    ASSERT_NE(shader, nullptr);

    // Four red texels then four green ones (filtered, so only the middle of each half is pure);
    // the colour 0x80 of 255 halves them.
    TextureDesc desc{kPixelA8R8G8B8, kTexture2D, 8, 1, 8, 1, 1, 0, 0, 0};
    std::unique_ptr<Texture> texture(video_->CreateTexture(desc));
    ASSERT_NE(texture, nullptr);
    uint32_t texels[8];
    for (int i = 0; i < 8; ++i) texels[i] = i < 4 ? 0xFFFF0000u : 0xFF00FF00u;
    texture->Upload(gpu::Rect{0, 0, 8, 1}, 0, TextureSource{texels, 32}, kPixelA8R8G8B8);
    ParamBlock frame;
    frame.SetTexture(frame.Add("Tex0", kParamTexture, false), texture.get());
    shader->SetParent(&frame);

    video_->BeginScene();
    video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    DrawQuad(shader.get(), -1, 1, 0, 0, 0xFF808080u);
    EXPECT_EQ(shader->CurrentTechnique(), 1);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    // Clip x -1..0, y 1..0: columns 0 to 79, rows 0 to 59; u 0..1 across, so red then green.
    EXPECT_EQ(At(pixels, 20, 30), 0x800000u);
    EXPECT_EQ(At(pixels, 60, 30), 0x008000u);
    EXPECT_NE(At(pixels, 0, 0), 0u);
    EXPECT_NE(At(pixels, 79, 59), 0u);
    EXPECT_EQ(At(pixels, 80, 30), 0u);
    EXPECT_EQ(At(pixels, 20, 60), 0u);
    EXPECT_EQ(log.CountContaining("Broken"), 0);
    EXPECT_EQ(log.CountContaining("oops"), 0);
    EXPECT_EQ(log.CountContaining("not found"), 0);
}

TEST_F(ProgramPixelTest, MatrixAndArrayConstantsComeFromParametersOfTheirNames) {
    zvtest::WriteFile(dir_ / "Moved.vsh", R"(
float4x4 WorldViewProj;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.col = col;
    return o;
}
)");
    zvtest::WriteFile(dir_ / "Pick.psh", R"(
float4 Colors[3];
float4 main(float4 col : COLOR0) : COLOR { return Colors[2] * col; }
)");
    auto shader = MakeShader("Pick.zvs",
                             "<Shader><Style><Technique><Pass><Fragment VShader='Moved.vsh' PShader='Pick.psh'"
                             " ZTest='Always' ZWrite='0'/></Pass></Technique></Style></Shader>");
    ASSERT_NE(shader, nullptr);

    // p' = p M, M moving by (1, -1) and halving: registers hold M's columns (the parameter holds
    // the transpose of the engine's row-major matrix).
    Matrix4 transposed{};
    const float columns[4][4] = {{0.5f, 0, 0, 1}, {0, 0.5f, 0, -1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(&transposed, columns, sizeof columns);
    const float colors[3][4] = {{0.9f, 0.9f, 0.9f, 1}, {0.9f, 0.9f, 0.9f, 1}, {64 / 255.0f, 128 / 255.0f, 1.0f, 1}};
    ParamBlock frame;
    frame.SetMatrix(frame.Add("WorldViewProj", kParamMatrix, false), &transposed);
    for (int k = 0; k < 3; ++k) {
        int32_t id = frame.Add(SharedName::Format("Colors[%d]", k), kParamData, false);
        frame.SetValue(id, reinterpret_cast<uintptr_t>(colors[k]), 16);
    }
    shader->SetParent(&frame);

    zvtest::LogCapture log;
    video_->BeginScene();
    video_->Clear(7, ColorRGBA{0, 0, 0, 1}, 1.0f, 0);
    DrawQuad(shader.get(), -1, 1, 1, -1, 0xFFFFFFFFu);
    std::vector<uint32_t> pixels = PresentAndCapture();
    ASSERT_FALSE(pixels.empty());
    // The whole clip square becomes x 0.5..1.5, y -1.5..-0.5: columns 120 to 159, rows 90 to 119.
    EXPECT_EQ(At(pixels, 140, 100), 0x4080FFu);
    EXPECT_EQ(At(pixels, 120, 90), 0x4080FFu);
    EXPECT_EQ(At(pixels, 119, 100), 0u);
    EXPECT_EQ(At(pixels, 140, 89), 0u);
    EXPECT_EQ(log.CountContaining("not found"), 0);
}

TEST_F(ProgramPixelTest, TheDemoSpriteShadersRunTheirPrograms) {
    // Each sprite shader's first technique (the sprite programs) validates, so its fixed-function
    // technique is only a fallback; its fragment holds compiled programs.
    ShaderFactory().AddFolder(ZV_DATA_DIR "/Shaders");
    for (const char* file : {"zvSprite_Solid.ZVS", "zvSprite_Alpha.ZVS", "zvSprite_Add.ZVS", "zvSprite_BW_Alpha.ZVS",
                             "zvSprite_Map.ZVS", "zvSprite_MapMask.ZVS"}) {
        std::unique_ptr<D3D9Shader> shader(static_cast<D3D9Shader*>(video_->CreateShader(file)));
        ASSERT_NE(shader, nullptr) << file;
        ASSERT_NE(shader->Description(), nullptr) << file;
        shader->ValidateForLayer(0);
        EXPECT_EQ(shader->CurrentTechnique(), 0) << file;
        const auto& fragment = shader->Description()->styles[0].techniques[0].passes[0].fragments[0];
        EXPECT_NE(dynamic_cast<CompiledVertexShader*>(fragment.vertexProgram), nullptr) << file;
        EXPECT_NE(dynamic_cast<CompiledPixelShader*>(fragment.pixelProgram), nullptr) << file;
    }
}

}  // namespace

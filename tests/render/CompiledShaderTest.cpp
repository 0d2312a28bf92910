// Programs compiled from HLSL files over the recording device: constants bound by name (arrays as
// "Name[k]"), uploads to their registers, samplers bound by register, the warnings for missing
// parameters, sharing through the caches, and the failure path (null, nothing cached, nothing
// logged but a compiler program that cannot be started, the next technique used).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "VideoFixture.h"
#include "core/Math3D.h"
#include "render/CompiledShader.h"
#include "render/D3D9Shader.h"
#include "render/ParamBlock.h"
#include "render/ParamRegistry.h"
#include "render/ProgramCache.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::WriteFile;

// Registers are given in declaration order: the 4x4 matrix takes four registers from 0, the three
// array elements take 4 to 6, and Missing takes 7. No test ever supplies Missing, so each Apply
// warns about it.
const char* const kLitVertex = R"(
float4x4 WorldViewProj;
float4 LightDiffuse[3];
float4 Missing;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float3 n : NORMAL) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    o.col = LightDiffuse[0] * n.x + LightDiffuse[1] * n.y + LightDiffuse[2] * n.z + Missing;
    return o;
}
)";

// The sampler is placed at s1 explicitly, so its texture must land on stage 1 and stage 0 stays
// empty. Tint is the only float constant and takes register 0.
const char* const kTexturedPixel = R"(
sampler2D Tex0 : register(s1);
float4 Tint;
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Tex0, uv) * Tint; }
)";

class CompiledShaderTest : public zvtest::RecordingVideoTest {
protected:
    // Each test starts with a device already created by InitVideo, so loads and Apply calls reach
    // the recording device.
    void SetUp() override { InitVideo(); }

    // Programs are cached per resolved path: every test uses its own names.
    std::string Path(const char* name) const { return dir_ / name; }

    // Each test writes its shader files into this temporary directory, and Path builds their names
    // from it.
    zvtest::TempDir dir_;
    // The block and the binding list are kept across Apply calls within a test. Apply fills the
    // list with one entry per program constant, found or not.
    ParamBlock block;
    ParamBindingList bindings;
};

TEST_F(CompiledShaderTest, ArrayConstantsAreBoundElementByElementAndUploadedToTheirRegisters) {
    WriteFile(Path("lit.vsh"), kLitVertex);
    // The cast reaches the concrete type, which exposes Constants(). A failed load or a different
    // type gives null, and the ASSERT stops the test there.
    auto* program = dynamic_cast<CompiledVertexShader*>(LoadVertexProgram(video.get(), Path("lit.vsh").c_str()));
    ASSERT_NE(program, nullptr);
    struct Expected {
        const char* name;
        uint32_t first;
        uint32_t count;
    };
    // Each array element is its own constant, named "LightDiffuse[k]", with one register. Missing
    // still has register 7 even though no parameter backs it.
    const Expected expected[] = {{"WorldViewProj", 0, 4},   {"LightDiffuse[0]", 4, 1}, {"LightDiffuse[1]", 5, 1},
                                 {"LightDiffuse[2]", 6, 1}, {"Missing", 7, 1}};
    ASSERT_EQ(program->Constants().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const VertexShaderConstant& c = program->Constants()[i];
        EXPECT_EQ(ParamRegistry::GetName(c.parameterId), SharedName(expected[i].name)) << i;
        EXPECT_EQ(c.firstRegister, expected[i].first) << expected[i].name;
        EXPECT_EQ(c.registerCount, expected[i].count) << expected[i].name;
    }

    Matrix4 matrix = Matrix4::Identity();
    const float diffuse[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    block.SetMatrix(block.Add("WorldViewProj", kParamMatrix, false), &matrix);
    for (int k = 0; k < 3; ++k) {
        // The parameter names are formatted exactly like the program's element names, so each
        // element's lookup by name finds its own float4 (16 bytes).
        SharedName name = SharedName::Format("LightDiffuse[%d]", k);
        block.SetValue(block.Add(name, kParamData, false), reinterpret_cast<uintptr_t>(diffuse[k]), 16);
    }
    zvtest::LogCapture log;
    program->Apply(&block, bindings);
    EXPECT_EQ(bindings.size(), 5u);
    // There are five bindings but only four uploads, because Missing has no parameter and register
    // 7 is never sent. Register 6 holds {0, 0, 1, 1}, so float 6 × 4 + 2 is its z, which is 1.
    EXPECT_EQ(Texts(gpu::Call::SetVertexShaderConstantF),
              (std::vector<std::string>{"SetVertexShaderConstantF(0, 4)", "SetVertexShaderConstantF(4, 1)",
                                        "SetVertexShaderConstantF(5, 1)", "SetVertexShaderConstantF(6, 1)"}));
    EXPECT_EQ(device->VertexConstants()[6 * 4 + 2], 1.0f);
    EXPECT_EQ(log.Count("VertexShader Constant Missing not found"), 1);
    EXPECT_NE(device->CurrentVertexShader(), nullptr);
    // After Apply, each of the eight stages takes the texture coordinate set numbered like the
    // stage.
    for (uint32_t stage = 0; stage < 8; ++stage)
        EXPECT_EQ(device->GetTextureStageStateValue(stage, gpu::kTssTexCoordIndex), stage);

    // Unchanged values are not sent again; the missing parameter is looked for again.
    device->ClearCalls();
    program->Apply(&block, bindings);
    EXPECT_EQ(device->Count(gpu::Call::SetVertexShaderConstantF), 0u);
    // The warning count rises to 2, showing that a parameter not found is not remembered as
    // absent.
    EXPECT_EQ(log.Count("VertexShader Constant Missing not found"), 2);
}

TEST_F(CompiledShaderTest, SamplersBindTheTextureOfTheirParameterToTheirStage) {
    WriteFile(Path("tex.psh"), kTexturedPixel);
    auto* program = dynamic_cast<CompiledPixelShader*>(LoadPixelProgram(video.get(), Path("tex.psh").c_str()));
    ASSERT_NE(program, nullptr);
    // The unique_ptr owns the texture loaded through the video and deletes it when the test ends.
    std::unique_ptr<Texture> texture(video->GetTexture("checker.zvt"));
    ASSERT_NE(texture, nullptr);
    const float tint[4] = {1, 0.5f, 0.25f, 1};
    int32_t texId = block.Add("Tex0", kParamTexture, false);
    block.SetTexture(texId, texture.get());
    block.SetValue(block.Add("Tint", kParamData, false), reinterpret_cast<uintptr_t>(tint), 16);
    zvtest::LogCapture log;
    program->Apply(&block, bindings);
    EXPECT_EQ(device->GetTextureAt(0), nullptr);
    EXPECT_NE(device->GetTextureAt(1), nullptr);
    EXPECT_EQ(Texts(gpu::Call::SetPixelShaderConstantF), std::vector<std::string>{"SetPixelShaderConstantF(0, 1)"});
    // Tint sits in register 0, so float 1 is its y component, 0.5.
    EXPECT_EQ(device->PixelConstants()[1], 0.5f);
    // Both parameters were supplied, so no "not found" warning appears.
    EXPECT_EQ(log.CountContaining("not found"), 0);

    // A parameter of that name that is no texture leaves the stage empty.
    ParamBlock other;
    // Tex0 is added as an inline float instead of a texture. The sampler then finds the name but
    // no texture, and stage 1 is cleared.
    other.SetFloat(other.Add("Tex0", kParamInline, false), 1.0f);
    other.SetValue(other.Add("Tint", kParamData, false), reinterpret_cast<uintptr_t>(tint), 16);
    ParamBindingList otherBindings;
    program->Apply(&other, otherBindings);
    EXPECT_EQ(device->GetTextureAt(1), nullptr);
}

TEST_F(CompiledShaderTest, ProgramsAreSharedAndFailuresAreNeitherCachedNorLogged) {
    WriteFile(Path("shared.vsh"), kLitVertex);
    WriteFile(Path("broken.vsh"), "float4 main() : POSITION { return oops; }");
    zvtest::LogCapture log;
    // The program cache outlives a single test, so the count is compared with its value before
    // this test rather than with zero.
    size_t before = CachedVertexProgramCount();
    VertexProgram* first = LoadVertexProgram(video.get(), Path("shared.vsh").c_str());
    EXPECT_NE(first, nullptr);
    // A second load of the same path returns the same pointer, and the device created the shader
    // only once.
    EXPECT_EQ(LoadVertexProgram(video.get(), Path("shared.vsh").c_str()), first);
    EXPECT_EQ(device->Count(gpu::Call::CreateVertexShader), 1u);

    // A compile error and a file that does not exist both give null, and neither adds an entry:
    // only shared.vsh raised the count.
    EXPECT_EQ(LoadVertexProgram(video.get(), Path("broken.vsh").c_str()), nullptr);
    EXPECT_EQ(LoadVertexProgram(video.get(), Path("missing.vsh").c_str()), nullptr);
    EXPECT_EQ(CachedVertexProgramCount(), before + 1);
    // Not cached: once the file compiles, the next load gives a program.
    WriteFile(Path("broken.vsh"), kLitVertex);
    EXPECT_NE(LoadVertexProgram(video.get(), Path("broken.vsh").c_str()), nullptr);

    // A device that refuses the shader gives null as well.
    WriteFile(Path("refused.psh"), kTexturedPixel);
    // The recording device fails every CreatePixelShader while the call is in failingCalls. After
    // the set is cleared, the same file loads, so the refusal was not cached.
    device->failingCalls.insert(gpu::Call::CreatePixelShader);
    EXPECT_EQ(LoadPixelProgram(video.get(), Path("refused.psh").c_str()), nullptr);
    device->failingCalls.clear();
    EXPECT_NE(LoadPixelProgram(video.get(), Path("refused.psh").c_str()), nullptr);
    // None of the failures above left a log line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CompiledShaderTest, ACompilerProgramThatCannotBeStartedIsLoggedOnceAsAnError) {
    // The compiler program is pointed at a path in the temporary directory that does not exist, so
    // starting it fails.
    const std::string missing = dir_ / "no-such-compiler";
    plat::shadercc::SetCompilerProgram({missing, 5000});
    WriteFile(Path("unstarted.vsh"), kLitVertex);
    WriteFile(Path("unstarted.psh"), kTexturedPixel);
    {
        zvtest::LogCapture log(1);
        EXPECT_EQ(LoadVertexProgram(video.get(), Path("unstarted.vsh").c_str()), nullptr);
        EXPECT_EQ(LoadPixelProgram(video.get(), Path("unstarted.psh").c_str()), nullptr);
        // Both the vertex load and the pixel load fail, yet the start failure is logged only once.
        EXPECT_EQ(log.Count("ShaderCompiler: rotorwatch-shadercc (" + missing +
                            ") cannot be started: No such file or directory"),
                  1);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    // Restoring the default compiler lets the rest of the tests compile. The same file then loads,
    // so the earlier failure was not cached.
    plat::shadercc::SetCompilerProgram(plat::shadercc::DefaultCompilerProgram());
    EXPECT_NE(LoadVertexProgram(video.get(), Path("unstarted.vsh").c_str()), nullptr);
}

// The techniques are tried in order: index 0 uses crash.vsh and index 1 uses bad.vsh. Both fail to
// compile, so validation settles on index 2, the first whose programs compile.
TEST_F(CompiledShaderTest, AProgramThatDoesNotCompileMakesTheShaderUseTheNextTechnique) {
    WriteFile(dir_ / "good.vsh", kLitVertex);
    WriteFile(dir_ / "bad.vsh", "float4 main() : POSITION { return oops; }");
    // Source that crashes the compiler libraries fails the same way.
    WriteFile(dir_ / "crash.vsh", "sampler Tex;float Tex");
    WriteFile(dir_ / "flat.psh", "float4 Tint;\nfloat4 main() : COLOR { return Tint; }");
    WriteFile(dir_ / "fallback.zvs",
              "<S><Style>"
              "<Technique><Pass><Fragment VShader='crash.vsh' PShader='flat.psh'/></Pass></Technique>"
              "<Technique><Pass><Fragment VShader='bad.vsh' PShader='flat.psh'/></Pass></Technique>"
              "<Technique><Pass><Fragment VShader='good.vsh' PShader='flat.psh'/></Pass></Technique>"
              "</Style></S>");
    zvtest::LogCapture log;
    std::unique_ptr<D3D9Shader> shader(static_cast<D3D9Shader*>(video->CreateShader("fallback.zvs")));
    ASSERT_NE(shader, nullptr);
    shader->ValidateForLayer(0);
    EXPECT_EQ(shader->CurrentTechnique(), 2);
    // Applying the fragments during validation warns about parameters this test never made;
    // the failed compilation itself leaves no line.
    EXPECT_EQ(log.CountContaining("bad.vsh"), 0);
    EXPECT_EQ(log.CountContaining("crash.vsh"), 0);
    EXPECT_EQ(log.CountContaining("oops"), 0);
    EXPECT_EQ(log.CountContaining("failed to validate"), 0);
}

// Each case builds its own recording device and video, so the capabilities are set before Init,
// which makes the vertex-processing choice.
TEST(CompiledShaderProcessingTest, VertexProcessingFollowsTheDeviceAndMixedDevicesConvertBoundBuffers) {
    struct Case {
        const char* name;
        uint32_t vertexShaderMajor;
        bool hardwareTransform;
        bool software;          // the switch after Apply
        bool bufferConverted;   // the bound buffer gained the software usage
    };
    // With vertex shader major 2 and T&L, processing stays in hardware. With major 0 and T&L, the
    // mixed device switches to software and converts the bound buffer. With no T&L, the software
    // device leaves the buffer alone.
    const Case cases[] = {
        {"hardware vertex processing", 2, true, false, false},
        {"mixed device", 0, true, true, true},
        {"software device", 0, false, true, false},
    };
    zvtest::TempDir dir;
    WriteFile(dir / "lit.vsh", kLitVertex);
    zvtest::FakeWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = std::make_unique<gpu::RecordingDevice>();
        gpu::RecordingDevice* device = recording.get();
        device->caps.vertexShaderVersion = gpu::VertexShaderVersion(c.vertexShaderMajor, 0);
        device->caps.devCaps = c.hardwareTransform ? static_cast<uint32_t>(gpu::kDevCapsHwTransformAndLight) : 0u;
        D3D9Video video(std::move(recording));
        const int size[2] = {640, 480};
        video.Init(&window, size);
        VertexProgram* program = LoadVertexProgram(&video, "lit.vsh");
        ASSERT_NE(program, nullptr);
        VertexBuffer* buffer = video.CreateVertexBuffer(16, 4, false, true);
        ASSERT_NE(buffer, nullptr);
        // The buffer is bound to stream 0 so that Apply finds it when it switches processing.
        video.SetVertexBuffer(0, buffer);
        ParamBindingList bindings;
        // A null block supplies no parameters, so the binding list stays empty.
        program->Apply(nullptr, bindings);
        EXPECT_EQ(device->SoftwareVertexProcessing(), c.software);
        EXPECT_EQ((buffer->Usage() & gpu::kUsageSoftwareProcessing) != 0, c.bufferConverted);
        EXPECT_TRUE(bindings.empty());
        // The buffer is unbound before it is deleted, so the video keeps no binding to freed
        // memory when the next case starts.
        video.SetVertexBuffer(0, nullptr);
        delete buffer;
    }
}

}  // namespace

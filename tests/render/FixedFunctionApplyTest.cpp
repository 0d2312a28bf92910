// Applying fixed-function programs over the recording device: transforms, material and lights
// are sent only when they changed (and again after a device reset), light directions are
// negated, lights a former program enabled are switched off, short colour values are not
// over-read, and the pixel cascade is ended, checked against the device's stages and given its
// textures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "VideoFixture.h"
#include "core/Math3D.h"
#include "render/FixedFunctionProgram.h"
#include "render/ParamBlock.h"
#include "render/Texture.h"

namespace {

namespace gpu = plat::gpu;

// Copies a recorded call's payload into a T. The size check makes a call recorded with another
// structure fail the test.
template <typename T>
T DataOf(const plat::gpu::RecordedCall& call) {
    T value;
    EXPECT_EQ(call.data.size(), sizeof value);
    std::memcpy(&value, call.data.data(), sizeof value);
    return value;
}

// Programs are built from the XML given. A test reuses one binding list for a program across its
// Apply calls and gives every other program a list of its own.
class FixedFunctionApplyTest : public zvtest::RecordingVideoTest {
protected:
    void SetUp() override { InitVideo(); }

    std::unique_ptr<FixedFunctionVertexProgram> Vertex(const char* xml) {
        return std::make_unique<FixedFunctionVertexProgram>(video.get(), "T.ZVLS", xml);
    }
    std::unique_ptr<FixedFunctionPixelProgram> Pixel(const std::string& xml) {
        return std::make_unique<FixedFunctionPixelProgram>(video.get(), "T.ZVLS", xml);
    }
    // Adds a data parameter holding the array's address with a size of 16 bytes, four floats.
    void SetColor(const char* name, const float (&value)[4]) {
        block.SetValue(block.Add(name, kParamData, false), reinterpret_cast<uintptr_t>(value), 16);
    }

    // Shared by the test's programs; parameters are added by name before Apply reads them.
    ParamBlock block;
    ParamBindingList bindings;
};

TEST_F(FixedFunctionApplyTest, TransformsAreSentTransposedAndOnlyWhenTheyDiffer) {
    Matrix4 identity = Matrix4::Identity();
    Matrix4 world = Matrix4::Identity();
    world.m[1][3] = 5.0f;
    int32_t worldId = block.Add("World", kParamMatrix, false);
    block.SetMatrix(worldId, &identity);
    block.SetMatrix(block.Add("View", kParamMatrix, false), &identity);
    block.SetMatrix(block.Add("Proj", kParamMatrix, false), &identity);
    // The empty program still reads World, View and Proj.
    auto program = Vertex("<Root/>");

    // All three are identity, the value the device starts with, so no transform is sent; the one
    // render state set is 137, to 0.
    program->Apply(&block, bindings);
    EXPECT_EQ(device->Count(gpu::Call::SetTransform), 0u);
    EXPECT_EQ(Texts(gpu::Call::SetRenderState), std::vector<std::string>{"SetRenderState(137, 0)"});

    block.SetMatrix(worldId, &world);
    program->Apply(&block, bindings);
    auto calls = device->CallsOf(gpu::Call::SetTransform);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], static_cast<uint32_t>(gpu::kTsWorld));
    // The 5 set at m[1][3] arrives at m[3][1]: transforms are sent transposed.
    EXPECT_EQ(DataOf<gpu::Matrix>(calls[0]).m[3][1], 5.0f);

    // The same value again, even through a moved change counter, is not sent.
    block.SetMatrix(worldId, &world);
    program->Apply(&block, bindings);
    EXPECT_EQ(device->Count(gpu::Call::SetTransform), 1u);

    // A reset device holds identity again, and the caches know it.
    InitVideo();
    program->Apply(&block, bindings);
    // The one call counted after the reset is the world matrix again; view and projection are
    // identity and stay unsent.
    EXPECT_EQ(device->Count(gpu::Call::SetTransform), 1u);
}

TEST_F(FixedFunctionApplyTest, LightsTakeTheirParametersAndOnlyWhatChangedIsSent) {
    const float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const float down[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    SetColor("SunDiffuse", diffuse);
    SetColor("SunDir", down);
    // The second light names parameters the block lacks and gives no direction. Only light 0 is
    // enabled, and only one SetLight is recorded.
    auto program = Vertex(R"(<Root Lighting="1"><Light Type="Directional" Diffuse="SunDiffuse" Direction="SunDir"/>
        <Light Type="Directional" Ambient="NoAmbient" Diffuse="NoDiffuse"/></Root>)");
    program->Apply(&block, bindings);
    EXPECT_EQ(Texts(gpu::Call::LightEnable), std::vector<std::string>{"LightEnable(0, 1)"});
    auto lights = device->CallsOf(gpu::Call::SetLight);
    ASSERT_EQ(lights.size(), 1u);
    auto light = DataOf<gpu::Light>(lights[0]);
    EXPECT_EQ(light.type, static_cast<uint32_t>(gpu::kLightDirectional));
    EXPECT_EQ(light.diffuse.g, 0.5f);
    // Ambient and specular were not given and stay zero.
    EXPECT_EQ(light.ambient.a, 0.0f);
    EXPECT_EQ(light.specular.a, 0.0f);
    EXPECT_EQ(light.direction.x, 0.0f);
    // The direction (0, −1, 0) is negated to (0, 1, 0).
    EXPECT_EQ(light.direction.y, 1.0f);
    EXPECT_EQ(light.direction.z, 0.0f);
    EXPECT_EQ(light.range, 0.0f);
    EXPECT_EQ(device->Count(gpu::Call::SetMaterial), 0u);  // no material parameter seen yet
    EXPECT_EQ(device->GetRenderStateValue(gpu::kRsLighting), 1u);

    // A new world matrix sends the world and nothing else.
    Matrix4 world = Matrix4::Identity();
    world.m[0][3] = 2.0f;
    // The World parameter is added after the first Apply and is picked up on the next without
    // rebuilding the program.
    block.SetMatrix(block.Add("World", kParamMatrix, false), &world);
    device->ClearCalls();
    program->Apply(&block, bindings);
    EXPECT_EQ(device->Count(gpu::Call::SetTransform), 1u);
    // The lights and their enable flags are unchanged, so only the transform goes out.
    EXPECT_EQ(device->Count(gpu::Call::SetLight), 0u);
    EXPECT_EQ(device->Count(gpu::Call::LightEnable), 0u);
    EXPECT_EQ(device->Count(gpu::Call::SetMaterial), 0u);
}

TEST_F(FixedFunctionApplyTest, ALaterProgramSwitchesOffTheLightsItDoesNotHave) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    SetColor("D0", white);
    SetColor("D1", white);
    SetColor("Dir", up);
    auto two = Vertex(R"(<Root Lighting="1"><Light Type="Directional" Diffuse="D0" Direction="Dir"/>
        <Light Type="Directional" Diffuse="D1" Direction="Dir"/></Root>)");
    auto one = Vertex(R"(<Root Lighting="1"><Light Type="Directional" Diffuse="D0" Direction="Dir"/></Root>)");
    ParamBindingList oneBindings;
    two->Apply(&block, bindings);
    // Both lights are enabled the first time.
    EXPECT_EQ(Texts(gpu::Call::LightEnable), (std::vector<std::string>{"LightEnable(0, 1)", "LightEnable(1, 1)"}));
    device->ClearCalls();
    // This program has its own binding list. Light 0 is already on with the same values, so the
    // only call switches off light 1.
    one->Apply(&block, oneBindings);
    EXPECT_EQ(Texts(gpu::Call::LightEnable), std::vector<std::string>{"LightEnable(1, 0)"});
    device->ClearCalls();
    two->Apply(&block, bindings);
    // Only light 1's enable flag is sent again.
    EXPECT_EQ(Texts(gpu::Call::LightEnable), std::vector<std::string>{"LightEnable(1, 1)"});
    EXPECT_EQ(device->Count(gpu::Call::SetLight), 0u);  // its values were sent before
}

TEST_F(FixedFunctionApplyTest, MaterialTakesShortValuesWithoutReadingPastThem) {
    // Two floats with a size of 8 bytes: the material may read only these.
    auto* shortColor = new float[2]{0.25f, 0.75f};
    block.SetValue(block.Add("MatDiffuse", kParamData, false), reinterpret_cast<uintptr_t>(shortColor), 8);
    block.SetFloat(block.Add("MatShininess", kParamInline, false), 12.0f);
    auto program = Vertex("<Root/>");
    program->Apply(&block, bindings);
    auto calls = device->CallsOf(gpu::Call::SetMaterial);
    ASSERT_EQ(calls.size(), 1u);
    auto material = DataOf<gpu::Material>(calls[0]);
    EXPECT_EQ(material.diffuse.r, 0.25f);
    EXPECT_EQ(material.diffuse.g, 0.75f);
    // The missing blue takes 0 and alpha takes 1.
    EXPECT_EQ(material.diffuse.b, 0.0f);
    EXPECT_EQ(material.diffuse.a, 1.0f);
    // MatShininess becomes the power.
    EXPECT_EQ(material.power, 12.0f);
    EXPECT_EQ(material.ambient.a, 0.0f);  // never given: the cached zero stays
    program->Apply(&block, bindings);
    // Nothing changed, so the material is not sent twice.
    EXPECT_EQ(device->Count(gpu::Call::SetMaterial), 1u);
    // MatDiffuse was added first, so it is the front entry. It is removed before the array is
    // freed, so no later Apply reads the freed floats.
    block.Remove(block.Entries().front()->id);
    delete[] shortColor;
    // The parameter is gone: the material's diffuse is (0, 0, 0, 1) now.
    ParamBindingList fresh;
    program->Apply(&block, fresh);
    ASSERT_EQ(device->Count(gpu::Call::SetMaterial), 2u);
    // With a new binding list, the missing parameter leaves diffuse red at 0.
    EXPECT_EQ(DataOf<gpu::Material>(device->CallsOf(gpu::Call::SetMaterial)[1]).diffuse.r, 0.0f);
}

TEST_F(FixedFunctionApplyTest, TexCoordEntriesReachTheirStages) {
    auto program = Vertex(R"(<Root><Stage TexCoordSource="1"/><Stage TexCoordSource="0.CamSpaceReflection"/></Root>)");
    program->Apply(&block, bindings);
    // A plain number is the index itself; the suffixed form gives 0x30000 for source 0.
    EXPECT_EQ(device->GetTextureStageStateValue(0, gpu::kTssTexCoordIndex), 1u);
    EXPECT_EQ(device->GetTextureStageStateValue(1, gpu::kTssTexCoordIndex), 0x30000u);
}

TEST_F(FixedFunctionApplyTest, PixelCascadeIsEndedAfterItsLastStage) {
    auto two = Pixel(R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Diffuse"/><Stage ColorOp="Add"/></P>)");
    two->Apply(&block, bindings);
    // Stage 0 takes the values recorded for SelectArg1 and Diffuse; stage 1 takes the one for Add.
    EXPECT_EQ(device->GetTextureStageStateValue(0, gpu::kTssColorOp), 2u);
    EXPECT_EQ(device->GetTextureStageStateValue(0, gpu::kTssColorArg1), 0u);
    EXPECT_EQ(device->GetTextureStageStateValue(1, gpu::kTssColorOp), 7u);
    // Stage 2, one past the last, gets colour and alpha operation 1, which ends the cascade.
    EXPECT_EQ(device->GetTextureStageStateValue(2, gpu::kTssColorOp), 1u);
    EXPECT_EQ(device->GetTextureStageStateValue(2, gpu::kTssAlphaOp), 1u);

    std::string eight = "<P>";
    for (int i = 0; i < 8; ++i) eight += "<Stage ColorOp='Add'/>";
    device->ClearCalls();
    ParamBindingList eightBindings;
    Pixel(eight + "</P>")->Apply(&block, eightBindings);
    // With all eight stages in use there is no stage after the last to end, and no call names a
    // stage of 8 or more.
    for (const auto& call : device->CallsOf(gpu::Call::SetTextureStageState)) EXPECT_LT(call.args[0], 8u);
    EXPECT_EQ(device->GetTextureStageStateValue(7, gpu::kTssColorOp), 7u);
}

TEST_F(FixedFunctionApplyTest, CapsCheckAllowsEveryStageTheDeviceHas) {
    // Builds count empty stages with a texture on stage textured; −1 puts a texture on none.
    auto stages = [](int count, int textured) {
        std::string xml = "<P>";
        for (int i = 0; i < count; ++i) xml += i == textured ? "<Stage Texture='Tex'/>" : "<Stage/>";
        return xml + "</P>";
    };
    struct CapsCase {
        uint32_t blendStages;
        uint32_t textures;
        int stages;
        int textured;
        bool passes;
    };
    // Traced: 9 stages exceed 8 blend stages. A texture on stage 2 needs 3 textures where 2 exist,
    // while on stage 1 it needs 2. No texture needs none, even with 0 available. An empty program
    // passes.
    const CapsCase cases[] = {
        {8, 8, 8, 7, true},  {8, 8, 9, -1, false}, {8, 2, 4, 2, false},
        {8, 2, 4, 1, true},  {2, 0, 2, -1, true},  {8, 8, 0, -1, true},
    };
    for (const CapsCase& c : cases) {
        // Each case gets its own device and video, so its caps hold from Init on.
        auto recording = std::make_unique<gpu::RecordingDevice>();
        recording->caps.maxTextureBlendStages = c.blendStages;
        recording->caps.maxSimultaneousTextures = c.textures;
        D3D9Video limited(std::move(recording));
        const int size[2] = {64, 64};
        limited.Init(&window, size);
        // The program is checked against the limited video, not the fixture's.
        FixedFunctionPixelProgram program(&limited, "T.ZVLS", stages(c.stages, c.textured));
        EXPECT_EQ(program.CheckCaps(), c.passes)
            << c.stages << " stages, textured " << c.textured << " on " << c.blendStages << "/" << c.textures;
    }
}

TEST_F(FixedFunctionApplyTest, StageTexturesComeFromTheirParametersOrTheStageGetsNone) {
    // The test owns the texture that GetTexture returns.
    std::unique_ptr<Texture> texture(video->GetTexture("checker.zvt"));
    ASSERT_NE(texture, nullptr);
    block.SetTexture(block.Add("Tex0", kParamTexture, false), texture.get());
    block.SetFloat(block.Add("NotATexture", kParamInline, false), 1.0f);
    Matrix4 matrix = Matrix4::Identity();
    block.SetMatrix(block.Add("AMatrix", kParamMatrix, false), &matrix);
    // A texture is stored under a matrix-kind parameter.
    block.SetTexture(block.Add("SpriteTex", kParamMatrix, false), texture.get());  // as the sprite renderer does
    auto program = Pixel(R"(<P><Stage Texture="Tex0"/><Stage Texture="Tex9"/><Stage Texture="NotATexture"/><Stage/>
        <Stage Texture="AMatrix"/><Stage Texture="SpriteTex"/></P>)");
    // Stages 3 and 4 are bound beforehand, so the checks below show Apply clearing them.
    video->BindTexture(3, texture.get());
    video->BindTexture(4, texture.get());
    zvtest::LogCapture log;
    program->Apply(&block, bindings);
    EXPECT_NE(device->GetTextureAt(0), nullptr);
    EXPECT_EQ(device->GetTextureAt(1), nullptr);
    // A missing parameter, an inline float, no Texture attribute and a matrix each leave their
    // stage with no texture.
    EXPECT_EQ(device->GetTextureAt(2), nullptr);
    EXPECT_EQ(device->GetTextureAt(3), nullptr);
    EXPECT_EQ(device->GetTextureAt(4), nullptr);
    // The matrix-kind parameter that holds a texture is bound.
    EXPECT_NE(device->GetTextureAt(5), nullptr);
    EXPECT_EQ(log.CountContaining("PixelShader Constant Tex9 not found"), 1);
    // Only the missing name is logged; parameters of the wrong kind are silent.
    EXPECT_EQ(log.CountContaining("not found"), 1);
    program->Apply(&block, bindings);
    // The warning is written again on each Apply.
    EXPECT_EQ(log.CountContaining("PixelShader Constant Tex9 not found"), 2);
}

}  // namespace

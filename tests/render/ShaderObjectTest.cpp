// Shader objects over the recording device, made from real description files in a temporary
// working folder: styles and techniques chosen by name and detail, pass masks and layers,
// validation that falls back to the next technique, shared descriptions, the render states of a
// fragment in their order through the device caches, and the bindings a new parent clears.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "VideoFixture.h"
#include "core/Math3D.h"
#include "render/D3D9Shader.h"
#include "render/ParamBlock.h"
#include "render/ProgramCache.h"
#include "render/ShaderDescription.h"

namespace {

namespace gpu = plat::gpu;
using zvtest::WriteFile;

// Vertex program with no attributes, so lighting is off. The first state of the fragment test
// below shows this.
constexpr const char* kUnlit = "<Root/>";
// One stage that passes the diffuse colour and alpha straight through. It is the pixel program
// every Fragment() uses.
constexpr const char* kFlat =
    R"(<P><Stage ColorOp="SelectArg1" ColorArg1="Diffuse" AlphaOp="SelectArg1" AlphaArg1="Diffuse"/></P>)";

// A fragment element with the two working programs and extra attributes.
std::string Fragment(const std::string& extra = "") {
    // Both program files are written in SetUp, so any fragment built here has two programs that
    // load.
    return R"(<Fragment VShader="v.zvls" PShader="p.zvls" )" + extra + "/>";
}

class ShaderObjectTest : public zvtest::RecordingVideoTest {
protected:
    // The programs are written to the working folder before the video starts, so any shader made
    // in a test can find them.
    void SetUp() override {
        WriteFile(dir_ / "v.zvls", kUnlit);
        WriteFile(dir_ / "p.zvls", kFlat);
        InitVideo();
    }

    // Writes the description, then loads it by file name. The static_cast assumes CreateShader
    // returns a D3D9Shader.
    std::unique_ptr<D3D9Shader> Make(const std::string& file, const std::string& xml) {
        WriteFile(dir_ / file, xml);
        return std::unique_ptr<D3D9Shader>(static_cast<D3D9Shader*>(video->CreateShader(file.c_str())));
    }

    zvtest::TempDir dir_;
};

// A missing file still gives a shader object. Every query reports nothing, and validation never
// reaches the device.
TEST_F(ShaderObjectTest, MissingFileGivesAShaderThatDrawsNothing) {
    std::unique_ptr<Shader> shader(video->CreateShader("nothing.zvs"));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetPassMask(), 0u);
    for (uint32_t layer : {0u, 5u, 31u}) EXPECT_EQ(shader->GetFragmentCount(layer), 0);
    EXPECT_FALSE(shader->SelectStyle("Default"));
    shader->SelectDetail(3);
    shader->ValidateForLayer(0);
    EXPECT_FALSE(shader->ApplyFragment(0, 0));
    EXPECT_EQ(device->Count(gpu::Call::ValidateDevice), 0u);
}

TEST_F(ShaderObjectTest, StylesDetailsPassMasksAndLayers) {
    auto shader = Make("s.zvs", "<S><Style Name='A'>"
                                "<Technique DetailID='0'><Pass Index='1'>" + Fragment() + Fragment() +
                                "</Pass><Pass Index='36'>" + Fragment() + "</Pass></Technique>"
                                "<Technique DetailID='5'><Pass Index='2'>" + Fragment() + "</Pass></Technique>"
                                "</Style><Style Name='B'/></S>");
    // Pass 1 sets bit 1 and pass 36 sets bit 36 & 31 = 4, giving 2 + 16 = 18.
    EXPECT_EQ(shader->GetPassMask(), (1u << 1) | (1u << 4));  // layer 36 counts as 36 & 31
    EXPECT_EQ(shader->GetFragmentCount(1), 2);
    EXPECT_EQ(shader->GetFragmentCount(36), 1);
    EXPECT_EQ(shader->GetFragmentCount(9), 2);  // no pass for the layer: the first pass

    struct DetailCase {
        int32_t level;
        int32_t technique;
    };
    // Levels 3, 5 and 99 pick the DetailID 5 technique; levels -5 and 0 pick the DetailID 0
    // technique.
    for (DetailCase c : {DetailCase{3, 1}, DetailCase{99, 1}, DetailCase{-5, 0}, DetailCase{0, 0},
                         DetailCase{5, 1}}) {
        shader->SelectDetail(c.level);
        EXPECT_EQ(shader->CurrentTechnique(), c.technique) << c.level;
    }
    shader->SelectDetail(5);
    // The DetailID 5 technique has one pass, Index 2, so the mask is 4.
    EXPECT_EQ(shader->GetPassMask(), 1u << 2);

    EXPECT_FALSE(shader->SelectStyle("b"));  // names compare case-sensitively
    EXPECT_EQ(shader->CurrentStyle(), 0);
    EXPECT_TRUE(shader->SelectStyle("B"));
    EXPECT_EQ(shader->CurrentStyle(), 1);
    EXPECT_EQ(shader->GetPassMask(), 0u);  // a style without techniques
    EXPECT_EQ(shader->GetFragmentCount(0), 0);
}

TEST_F(ShaderObjectTest, ValidationFallsBackAndGivesUpWithOneErrorLine) {
    // The device refuses blending with a factor it does not know.
    device->validator = [](const gpu::RecordingDevice& d) {
        return d.GetRenderStateValue(gpu::kRsAlphaBlendEnable) == 1 &&
                       d.GetRenderStateValue(gpu::kRsSrcBlend) == 0x7FFFFFFFu
                   ? gpu::Result::UnsupportedFactorValue
                   : gpu::Result::Ok;
    };
    zvtest::LogCapture log;
    // In "Good", technique 0 names a missing vertex program, technique 1 is refused by the
    // validator and technique 2 passes. In "Bad", the first technique is refused and the second
    // has no pixel program.
    auto shader = Make("fb.zvs", "<S><Style Name='Good'>"
                                 "<Technique><Pass><Fragment VShader='missing.vsh' PShader='p.zvls'/></Pass></Technique>"
                                 "<Technique><Pass>" + Fragment("AlphaBlend='1' SrcBlend='Fancy'") + "</Pass></Technique>"
                                 "<Technique><Pass>" + Fragment() + "</Pass></Technique>"
                                 "</Style><Style Name='Bad'>"
                                 "<Technique><Pass>" + Fragment("AlphaBlend='1' SrcBlend='Fancy'") + "</Pass></Technique>"
                                 "<Technique><Pass><Fragment VShader='v.zvls'/></Pass></Technique>"
                                 "</Style></S>");
    shader->ValidateForLayer(0);
    // Skipping techniques 0 and 1 logs nothing. Only the exhausted style below writes an error
    // line.
    EXPECT_EQ(shader->CurrentTechnique(), 2);
    EXPECT_TRUE(shader->ApplyFragment(0, 0));

    ASSERT_TRUE(shader->SelectStyle("Bad"));
    shader->ValidateForLayer(0);
    // With no technique left the shader chooses -1, and every query reports nothing.
    EXPECT_EQ(shader->CurrentTechnique(), -1);
    EXPECT_EQ(shader->GetPassMask(), 0u);
    EXPECT_EQ(shader->GetFragmentCount(0), 0);
    EXPECT_EQ(log.CountContaining("Shader 'fb.zvs', style 'Bad' failed to validate"), 1);
    EXPECT_EQ(log.CountContaining("failed to validate"), 1);

    // No further attempts until a detail level is chosen again.
    device->ClearCalls();
    // A style that failed is not tried again: no ValidateDevice call.
    shader->ValidateForLayer(0);
    EXPECT_EQ(device->Count(gpu::Call::ValidateDevice), 0u);
    shader->SelectDetail(-1);  // every DetailID is -1: the first technique
    shader->ValidateForLayer(0);
    EXPECT_EQ(device->Count(gpu::Call::ValidateDevice), 1u);  // the second fragment lacks a program
    EXPECT_EQ(log.CountContaining("failed to validate"), 2);
}

// Two shaders of one file load it once and share one cache entry. The entry lives until the last
// of them is destroyed.
TEST_F(ShaderObjectTest, ShadersOfOneFileShareTheDescriptionAndItsValidation) {
    zvtest::LogCapture log;
    size_t before = ShaderDescriptionCache::Count();
    auto first = Make("shared.zvs", "<S><Style><Technique><Pass>" + Fragment() + "</Pass></Technique></Style></S>");
    std::unique_ptr<Shader> second(video->CreateShader("shared.zvs"));
    EXPECT_EQ(log.CountContaining("D3D9Video: Loading shared.zvs"), 1);
    EXPECT_EQ(ShaderDescriptionCache::Count(), before + 1);

    first->ValidateForLayer(0);
    EXPECT_EQ(device->Count(gpu::Call::ValidateDevice), 1u);
    // The second shader reuses the shared validation result and makes no new device call.
    second->ValidateForLayer(0);
    EXPECT_EQ(device->Count(gpu::Call::ValidateDevice), 1u);

    first.reset();
    EXPECT_EQ(ShaderDescriptionCache::Count(), before + 1);
    EXPECT_EQ(second->GetFragmentCount(0), 1);
    second.reset();
    EXPECT_EQ(ShaderDescriptionCache::Count(), before);
}

TEST_F(ShaderObjectTest, FragmentStatesReachTheDeviceInOrderAndOnlyWhenChanged) {
    auto shader = Make("st.zvs", "<S><Style><Technique><Pass>" +
                                     Fragment("AlphaTest='Greater' RefAlpha='128' StencilEnable='1' "
                                              "StencilPass='Incr' StencilEnable2='1' StencilPass2='Decr' "
                                              "StencilTest2='NotEqual' AlphaBlend='1' SrcBlend='One' "
                                              "DestBlend='One' ZWrite='0'") +
                                     Fragment() + "</Pass></Technique></Style></S>");
    device->ClearCalls();
    // Lighting from the vertex program comes first, then the fragment's states in the order
    // listed.
    ASSERT_TRUE(shader->ApplyFragment(0, 0));
    const std::vector<std::string> expected = {
        "SetRenderState(137, 0)",  // the vertex program: lighting off
        "SetRenderState(22, 3)",   "SetRenderState(195, 0)", "SetRenderState(175, 0)",
        "SetRenderState(14, 0)",   "SetRenderState(23, 4)",  "SetRenderState(15, 1)",
        "SetRenderState(25, 5)",   "SetRenderState(24, 128)", "SetRenderState(52, 1)",
        "SetRenderState(53, 1)",   "SetRenderState(54, 1)",  "SetRenderState(55, 7)",
        "SetRenderState(56, 8)",   "SetRenderState(185, 1)", "SetRenderState(186, 1)",
        "SetRenderState(187, 1)",  "SetRenderState(188, 8)", "SetRenderState(189, 6)",
        "SetRenderState(57, 255)", "SetRenderState(58, 255)", "SetRenderState(59, 255)",
        "SetRenderState(27, 1)",   "SetRenderState(19, 2)",  "SetRenderState(20, 2)",
        "SetRenderState(171, 1)",
    };
    EXPECT_EQ(Texts(gpu::Call::SetRenderState), expected);

    device->ClearCalls();
    // The second fragment has only defaults. The states that hold the same value skip the device,
    // and only the four that differ from the first fragment are sent.
    ASSERT_TRUE(shader->ApplyFragment(0, 1));
    const std::vector<std::string> changed = {"SetRenderState(14, 1)", "SetRenderState(15, 0)",
                                              "SetRenderState(52, 0)", "SetRenderState(27, 0)"};
    EXPECT_EQ(Texts(gpu::Call::SetRenderState), changed);
    // The pass has two fragments, so index 2 is refused.
    EXPECT_FALSE(shader->ApplyFragment(0, 2));
}

Matrix4 Translation(float x) {
    Matrix4 m = Matrix4::Identity();
    // The offset goes in row 0, column 3. The device matrix read back by sentX has it at m[3][0].
    m.m[0][3] = x;  // parameters hold transposed matrices
    return m;
}

TEST_F(ShaderObjectTest, ANewParentClearsTheBindingsTheSameParentKeepsThem) {
    auto shader = Make("w.zvs", "<S><Style><Technique><Pass>" + Fragment() + "</Pass></Technique></Style></S>");
    Matrix4 first = Translation(3.0f);
    Matrix4 second = Translation(7.0f);
    ParamBlock a;
    ParamBlock b;
    a.SetMatrix(a.Add("World", kParamMatrix, false), &first);
    b.SetMatrix(b.Add("World", kParamMatrix, false), &second);
    // Reads the x offset from the last SetTransform sent, or gives -1 when none was sent.
    auto sentX = [&] {
        auto calls = device->CallsOf(gpu::Call::SetTransform);
        if (calls.empty()) return -1.0f;
        gpu::Matrix m;
        std::memcpy(&m, calls.back().data.data(), sizeof m);
        return m.m[3][0];
    };

    shader->SetParent(&a);
    shader->ApplyFragment(0, 0);
    EXPECT_EQ(sentX(), 3.0f);
    device->ClearCalls();
    // Setting the same parent again keeps the binding. The unchanged matrix then sends no
    // SetTransform.
    shader->SetParent(&a);
    shader->ApplyFragment(0, 0);
    EXPECT_EQ(device->Count(gpu::Call::SetTransform), 0u);
    // A new parent clears the bindings, so "World" is looked up again and b's offset, 7, is sent.
    shader->SetParent(&b);
    shader->ApplyFragment(0, 0);
    EXPECT_EQ(sentX(), 7.0f);
}

TEST_F(ShaderObjectTest, ProgramsAreSharedAndTheirKindComesFromTheSuffix) {
    size_t vertexBefore = CachedVertexProgramCount();
    size_t pixelBefore = CachedPixelProgramCount();
    WriteFile(dir_ / "Lower.zvls", kUnlit);
    WriteFile(dir_ / "prog.vsh", "float4 main() : POSITION { return 0; }");
    // Nine stages are built to exceed the eight a pixel program can hold.
    std::string nine = "<P>";
    for (int i = 0; i < 9; ++i) nine += "<Stage/>";
    WriteFile(dir_ / "nine.zvls", nine + "</P>");
    // The program kind follows the suffix: ".zvls" gives a fixed-function program and ".vsh" a
    // compiled one.
    auto one = Make("one.zvs", "<S><Style><Technique><Pass>" + Fragment() +
                                   "<Fragment VShader='Lower.zvls' PShader='nine.zvls'/>"
                                   "<Fragment VShader='prog.vsh' PShader='p.zvls'/></Pass></Technique></Style></S>");
    auto two = Make("two.zvs", "<S><Style><Technique><Pass>" + Fragment() + "</Pass></Technique></Style></S>");
    EXPECT_EQ(CachedVertexProgramCount(), vertexBefore + 3);  // v.zvls once, Lower.zvls, prog.vsh
    // p.zvls is shared by both shaders. nine.zvls gives no program, which fragment 1's null pixel
    // program confirms.
    EXPECT_EQ(CachedPixelProgramCount(), pixelBefore + 1);    // nine stages do not fit 8
    const auto& fragments = one->Description()->styles[0].techniques[0].passes[0].fragments;
    // Both shaders reference v.zvls, so they hold the same vertex program object.
    EXPECT_EQ(fragments[0].vertexProgram, two->Description()->styles[0].techniques[0].passes[0].fragments[0].vertexProgram);
    EXPECT_NE(fragments[1].vertexProgram, nullptr);
    EXPECT_EQ(fragments[1].pixelProgram, nullptr);
    EXPECT_NE(fragments[2].vertexProgram, nullptr);
    EXPECT_NE(fragments[2].vertexProgram, fragments[0].vertexProgram);
}

}  // namespace

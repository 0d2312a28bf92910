// Reading .ZVS shader descriptions and ZVLS fixed-function programs: the keyword tables, the
// attribute rules (whole names for descriptions, leading parts for programs), nesting by order,
// and malformed files keeping what was read before the error.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "render/FixedFunctionProgram.h"
#include "render/ParamRegistry.h"
#include "render/ShaderDescription.h"

namespace {

namespace gpu = plat::gpu;
// Readers return this for text that matches no keyword, and a fragment keeps it in the field. In
// the description test below, SrcBlend="Bogus" leaves srcBlend equal to it.
constexpr uint32_t kUnknown = 0x7FFFFFFFu;

// One table row: the reader to call, its input and the number it must give. Rows for every reader
// share one loop.
struct KeywordCase {
    uint32_t (*read)(std::string_view);
    const char* text;
    uint32_t expected;
};

// Description readers need the whole word, so "SrcAlphaX" is unknown and "Less" gives 2 rather
// than LessEqual's 4. Program readers take the longest keyword the value begins with, so
// "Modulate4x" gives 6, not Modulate's 4. Argument modifiers add bits: Texture is 2, ".Complement"
// adds 0x10 and ".Alpha" adds 0x20, so 2 + 0x10 + 0x20 = 0x32. A texture coordinate source keeps
// the stage index in the low half and the source in the high half: "2.SphereMap" gives 0x40002.
TEST(ShaderFileTest, KeywordTablesGiveTheWindowsNumbers) {
    const KeywordCase cases[] = {
        // Description files: whole keywords, any case, in table order.
        {ZvsBlendKeyword, "srcalpha", 5},
        {ZvsBlendKeyword, "INVSRCALPHA", 6},
        {ZvsBlendKeyword, "One", 2},
        {ZvsBlendKeyword, "InvBlendFactor", 15},
        {ZvsBlendKeyword, "SrcAlphaX", kUnknown},
        {ZvsCompareKeyword, "LessEqual", 4},
        {ZvsCompareKeyword, "Less", 2},
        {ZvsCompareKeyword, "greaterequal", 7},
        {ZvsCompareKeyword, "Greater", 5},
        {ZvsCompareKeyword, "NotEqual", 6},
        {ZvsCompareKeyword, "", kUnknown},
        {ZvsStencilKeyword, "Incr", 7},
        {ZvsStencilKeyword, "IncrSat", 4},
        {ZvsStencilKeyword, "Set", 3},
        {ZvsStencilKeyword, "decr", 8},
        // Fixed-function programs: values that begin with a keyword.
        {ZvlsTextureOp, "modulate4x", 6},
        {ZvlsTextureOp, "Modulate2x", 5},
        {ZvlsTextureOp, "Modulate", 4},
        {ZvlsTextureOp, "Add", 7},
        {ZvlsTextureOp, "AddSmooth", 11},
        {ZvlsTextureOp, "AddSigned2x", 9},
        {ZvlsTextureOp, "Lerp", 26},
        {ZvlsTextureOp, "Mad", 25},
        {ZvlsTextureOp, "Blend", kUnknown},
        {ZvlsTextureArg, "Texture.Alpha.Complement", 0x32},
        {ZvlsTextureArg, "texture.complement", 0x12},
        {ZvlsTextureArg, "Temp", 5},
        {ZvlsTextureArg, "TFactor", 3},
        {ZvlsTextureArg, "Diffuse", 0},
        {ZvlsTextureArg, "Specular.Alpha", 0x24},
        {ZvlsTextureArg, "Nothing.Alpha", kUnknown},
        {ZvlsTexCoordSource, "1.CamSpaceReflection", 0x30001},
        {ZvlsTexCoordSource, "0", 0},
        {ZvlsTexCoordSource, "2.SphereMap", 0x40002},
        {ZvlsTexCoordSource, "0.camspacenormal", 0x10000},
        {ZvlsLightType, "Directional", 3},
        {ZvlsLightType, "Positional", 1},
        {ZvlsLightType, "spot", 2},
        {ZvlsLightType, "Ambient", kUnknown},
    };
    // Streaming the text makes a failing row name its input.
    for (const KeywordCase& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(ShaderFileTest, DescriptionReadsFragmentsWithTheirDefaultsAndNestsByOrder) {
    // Attribute names match in any case ("srcblend", "DESTBLEND"). Numbers read their leading
    // digits, so "2abc" is 2. Attributes the reader does not know, such as Unknown="1", are
    // skipped.
    const char* xml = R"(<Anything>
  <Technique DetailID="9"/>
  <Style Name="Plain">
    <Technique DetailID="2abc"><Pass Index="3">
      <Fragment srcblend="srcalpha" DESTBLEND="INVSRCALPHA" ZTest="LessEqual" RefAlpha="300"
                AlphaTest="Greater" ZWrite="0" AlphaBlend="1" StencilEnable="1" StencilPass="Incr"
                StencilTest2="Equal" StencilEnable2="7" RefStencil="-1" StencilMask="15"
                StencilWriteMask="256" Unknown="1"/>
      <Fragment SrcBlend="Bogus"/>
    </Pass></Technique>
  </Style>
  <Style Name="Second"><Technique/><Pass/><Technique DetailID="-4"/></Style>
</Anything>)";
    std::unique_ptr<ShaderDescription> d(ShaderLoadDescriptionFromBytes(nullptr, "T.ZVS", xml));
    ASSERT_EQ(d->styles.size(), 2u);
    EXPECT_STREQ(d->styles[0].name.CStr(), "Plain");
    ASSERT_EQ(d->styles[0].techniques.size(), 1u);  // the technique before any style is ignored
    const ShaderTechnique& t = d->styles[0].techniques[0];
    EXPECT_EQ(t.DetailID, 2);
    ASSERT_EQ(t.passes.size(), 1u);
    EXPECT_EQ(t.passes[0].Index, 3);
    ASSERT_EQ(t.passes[0].fragments.size(), 2u);
    const ShaderFragment& f = t.passes[0].fragments[0];
    EXPECT_EQ(f.srcBlend, 5u);
    EXPECT_EQ(f.destBlend, 6u);
    EXPECT_EQ(f.zCompare, 4u);
    // RefAlpha keeps only the low byte: 300 - 256 = 44.
    EXPECT_EQ(f.alphaRef, 44);
    EXPECT_EQ(f.alphaCompare, 5u);
    EXPECT_EQ(f.zWrite, 0);
    EXPECT_EQ(f.alphaBlendEnable, 1);
    EXPECT_EQ(f.stencilEnable, 1);
    EXPECT_EQ(f.stencilPass, 7u);
    // StencilFail is never given, so this 1 is its default.
    EXPECT_EQ(f.stencilFail, 1u);
    EXPECT_EQ(f.ccwStencilCompare, 3u);
    // Any nonzero StencilEnable2, here 7, becomes 1.
    EXPECT_EQ(f.twoSidedStencil, 1);
    // RefStencil -1 keeps its low byte, 255, and StencilWriteMask 256 keeps its low byte, 0.
    EXPECT_EQ(f.stencilRef, 255);
    EXPECT_EQ(f.stencilMask, 15);
    EXPECT_EQ(f.stencilWriteMask, 0);
    // What the file cannot set keeps its default.
    EXPECT_EQ(f.cullMode, 3u);
    EXPECT_EQ(f.blendOp, 1u);
    EXPECT_EQ(f.depthBias, 0u);
    EXPECT_EQ(f.vertexProgram, nullptr);
    // An unknown keyword gives kUnknown. The fragment's unset DestBlend still shows the default,
    // 6.
    EXPECT_EQ(t.passes[0].fragments[1].srcBlend, kUnknown);
    EXPECT_EQ(t.passes[0].fragments[1].destBlend, 6u);

    // The pass goes to the last technique of the last style; each technique to its own style.
    const ShaderStyle& second = d->styles[1];
    // In "Second" the empty <Pass/> lands in the first technique, the last one open when it is
    // read. The later technique keeps its negative DetailID and has no passes.
    ASSERT_EQ(second.techniques.size(), 2u);
    EXPECT_EQ(second.techniques[0].passes.size(), 1u);
    EXPECT_EQ(second.techniques[1].DetailID, -4);
    EXPECT_TRUE(second.techniques[1].passes.empty());
}

// The Pass is never closed, so the stray </Technique> is an error. Style A, read before it,
// survives with its pass, and style B after it is dropped.
TEST(ShaderFileTest, MalformedDescriptionKeepsWhatWasReadBeforeTheError) {
    zvtest::LogCapture log;
    std::unique_ptr<ShaderDescription> d(ShaderLoadDescriptionFromBytes(
        nullptr, "BAD.ZVS", "<Root><Style Name=\"A\"><Technique><Pass Index=\"1\"></Technique><Style Name=\"B\">"));
    ASSERT_EQ(d->styles.size(), 1u);
    EXPECT_STREQ(d->styles[0].name.CStr(), "A");
    EXPECT_EQ(d->styles[0].techniques[0].passes.size(), 1u);
    // All three log lines appear, so a file with errors still yields a description.
    EXPECT_TRUE(log.Contains("D3D9Video: Loading BAD.ZVS"));
    EXPECT_TRUE(log.Contains("D3D9Video: BAD.ZVS contains errors"));
    EXPECT_TRUE(log.Contains("D3D9Video: BAD.ZVS created"));

    // Empty input gives a description with no styles, not a null pointer; the test dereferences
    // it.
    std::unique_ptr<ShaderDescription> empty(ShaderLoadDescriptionFromBytes(nullptr, "EMPTY.ZVS", ""));
    EXPECT_TRUE(empty->styles.empty());
}

TEST(ShaderFileTest, VertexProgramReadsPrefixedElementsAndShortenedAttributes) {
    // Element names match by leading part, so <Stages/> counts as a stage and <Lights> and
    // <Light/> count as lights.
    const char* xml = R"(<Root Light="1">
  <Stage/><Stage TexCoord="1.CamSpacePosition"/><Stages/>
  <Lights Type="Directional" Amb="LightAmbient" D="LightDiffuse" Spec="" Dir="SunDir"/>
  <Light/>
</Root>)";
    FixedFunctionVertexProgram program(nullptr, "V.ZVLS", xml);
    EXPECT_TRUE(program.Lighting());
    ASSERT_EQ(program.TexCoords().size(), 3u);
    // A stage without TexCoord uses its own index, so the third stage reads 2.
    // "1.CamSpacePosition" puts source 2 in the high half over index 1.
    EXPECT_EQ(program.TexCoords()[0], 0u);
    EXPECT_EQ(program.TexCoords()[1], 0x20001u);
    EXPECT_EQ(program.TexCoords()[2], 2u);
    ASSERT_EQ(program.Lights().size(), 2u);
    const VertexLight& sun = program.Lights()[0];
    EXPECT_EQ(sun.type, 3u);
    EXPECT_EQ(sun.ambient, ParamRegistry::FindId("LightAmbient"));
    // "D" is a leading part of "Diffuse" before "Direction".
    EXPECT_EQ(sun.diffuse, ParamRegistry::FindId("LightDiffuse"));
    // An empty attribute binds no parameter and leaves -1.
    EXPECT_EQ(sun.specular, -1);
    EXPECT_EQ(sun.direction, ParamRegistry::FindId("SunDir"));
    // A light with no attributes has an unknown type and no direction binding.
    EXPECT_EQ(program.Lights()[1].type, kUnknown);
    EXPECT_EQ(program.Lights()[1].direction, -1);

    // Without a Light attribute on the root, lighting stays off.
    FixedFunctionVertexProgram unlit(nullptr, "U.ZVLS", "<Program><Stage/></Program>");
    EXPECT_FALSE(unlit.Lighting());
}

TEST(ShaderFileTest, PixelProgramReadsStagesWithDefaultsAndKeepsStagesBeforeAnError) {
    // The third Stage is never closed before </P>. Stages read up to that point are kept and the
    // Stage after </P> is not read.
    const char* xml = R"(<P><Stage Texture="Tex0" ColorOp="Modulate2x" ColorArg="Texture.Alpha"
        ColorArg2="Diffuse" AlphaArg1="TFactor" A="SelectArg1" ResultArg="Temp"/>
        <Stage/><Stage ColorOp="Unknown"></P><Stage/>)";
    zvtest::LogCapture log;
    FixedFunctionPixelProgram program(nullptr, "P.ZVLS", xml);
    EXPECT_TRUE(log.Contains("P.ZVLS contains errors"));
    ASSERT_EQ(program.Stages().size(), 3u);
    const PixelStage& s = program.Stages()[0];
    EXPECT_EQ(s.texture, ParamRegistry::FindId("Tex0"));
    // "Modulate2x" gives 5, as in the keyword table.
    EXPECT_EQ(s.colorOp, 5u);
    EXPECT_EQ(s.colorArg[0], 0x22u);  // "ColorArg" is a leading part of "ColorArg0"
    // ColorArg2 gives Texture (2). ColorArg0 has no value here, so its default 0 is kept.
    EXPECT_EQ(s.colorArg[1], 2u);
    EXPECT_EQ(s.colorArg[2], 0u);
    // "AlphaArg1" names index 1, giving TFactor's 3.
    EXPECT_EQ(s.alphaArg[1], 3u);
    EXPECT_EQ(s.alphaOp, 2u);  // "A" is a leading part of "AlphaOp" first
    EXPECT_EQ(s.resultArg, 5u);
    const PixelStage& plain = program.Stages()[1];
    EXPECT_EQ(plain.texture, -1);
    // An empty stage shows the defaults: operation 4, arguments 1, 2 and 0, and result 1.
    EXPECT_EQ(plain.colorOp, 4u);
    EXPECT_EQ(plain.colorArg[0], 1u);
    EXPECT_EQ(plain.colorArg[1], 2u);
    EXPECT_EQ(plain.colorArg[2], 0u);
    EXPECT_EQ(plain.resultArg, 1u);
    // An unknown operation still keeps the stage, with kUnknown as its operation.
    EXPECT_EQ(program.Stages()[2].colorOp, kUnknown);
}

}  // namespace

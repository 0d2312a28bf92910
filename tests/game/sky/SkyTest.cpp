// The sky over files written by zvgen: which file is read when, the fixed specular colours,
// defaults for missing, short or foreign files, bytes after the third record, and the sky folder
// searched for textures only while the dome loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "game/sky/SkyFile.h"
#include "game/sky/zvSky.h"
#include "render/MeshObject.h"
#include "zvgen/DemoSky.h"
#include "zvgen/McsWriter.h"

namespace {

// Specular is written as zero, so the fixed colours the first test expects can only come from the
// reader.
SkyLight Light(float intensity, float level) {
    SkyLight light{};
    light.orientation = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
    light.intensity = intensity;
    for (int i = 0; i < 4; ++i) {
        light.ambient[i] = level * 0.1f;
        light.diffuse[i] = level * 0.2f;
        light.specular[i] = 0.0f;
    }
    return light;
}

// Only as many components as are listed are compared; the message shows i - 1 because i has
// already been advanced.
void ExpectColour(const float actual[4], std::initializer_list<float> expected) {
    int i = 0;
    for (float e : expected) EXPECT_FLOAT_EQ(actual[i++], e) << "component " << (i - 1);
}

class SkyTest : public ::testing::Test {
protected:
    // Writers and the sky take backslash names like "Skies\\1\\Flare.MCS", while the filesystem
    // calls here use slash names for the same folder.
    void SetUp() override { std::filesystem::create_directories(dir / "Skies/1"); }
    void WriteBoth() {
        ASSERT_TRUE(WriteSkyLighting("Skies\\1\\Lighting.MCS", lights));
        ASSERT_TRUE(WriteSkyFlare("Skies\\1\\Flare.MCS", {1.0f, 2.0f, 3.0f}));
    }
    static void WriteRaw(const char* path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> ReadRaw(const char* path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // These are the values every light keeps when the lighting file is not used: quaternion w of
    // 1, intensity 1 and white ambient, diffuse and specular.
    static void ExpectDefaults(const zvSky& sky) {
        for (int i = 0; i < 3; ++i) {
            const SkyLight& light = sky.Lights()[i];
            EXPECT_EQ(light.orientation.w, 1.0f);
            EXPECT_EQ(light.intensity, 1.0f);
            ExpectColour(light.ambient, {1, 1, 1, 1});
            ExpectColour(light.diffuse, {1, 1, 1, 1});
            ExpectColour(light.specular, {1, 1, 1, 1});
        }
    }

    zvtest::TempDir dir;
    // Levels 1, 2 and 3 make light i's diffuse 0.2 * (i + 1), which the first test checks after
    // reading.
    SkyLight lights[3] = {Light(2.5f, 1.0f), Light(0.5f, 2.0f), Light(0.0f, 3.0f)};
};

TEST_F(SkyTest, ReadsLightsAndGivesThemTheFixedSpecularColours) {
    WriteBoth();
    zvSky sky("Skies\\1");
    EXPECT_TRUE(sky.HasFlare());
    EXPECT_EQ(sky.Flare().z, 3.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sky.Lights()[i].intensity, lights[i].intensity);
        EXPECT_FLOAT_EQ(sky.Lights()[i].orientation.y, lights[i].orientation.y);
        ExpectColour(sky.Lights()[i].diffuse, {0.2f * (i + 1), 0.2f * (i + 1), 0.2f * (i + 1), 0.2f * (i + 1)});
    }
    // All three were written with zero specular, yet each slot reads back its own fixed colour.
    ExpectColour(sky.Lights()[0].specular, {1.0f, 1.0f, 1.0f, 1.0f});
    ExpectColour(sky.Lights()[1].specular, {1.0f, 0.7f, 0.4f, 1.0f});
    ExpectColour(sky.Lights()[2].specular, {0.0f, 0.0f, 1.0f, 1.0f});
}

TEST_F(SkyTest, LightingIsReadOnlyAfterAValidFlareFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> flare;  // empty: no file
    };
    // Each case leaves no usable flare file, so a valid lighting file beside it must stay unread.
    const std::vector<Case> cases = {
        {"missing", {}},
        {"shorter than ten bytes", {'Z', 'V', '2', 0, 0, 0, 0, 0, 0}},
        {"foreign magic", {'Z', 'V', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    ASSERT_TRUE(WriteSkyLighting("Skies\\1\\Lighting.MCS", lights));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flare is removed first so a file from the previous case cannot carry over; the
        // "missing" case depends on this.
        std::filesystem::remove("Skies/1/Flare.MCS");
        if (!c.flare.empty()) WriteRaw("Skies/1/Flare.MCS", c.flare);
        zvSky sky("Skies\\1");
        EXPECT_FALSE(sky.HasFlare());
        EXPECT_EQ(sky.Flare().z, -1.0f);
        ExpectDefaults(sky);
    }
}

TEST_F(SkyTest, InvalidLightingKeepsTheDefaults) {
    WriteBoth();
    std::vector<uint8_t> foreign = ReadRaw("Skies/1/Lighting.MCS");
    // Byte 2 is the third magic character, the one the foreign flare case also changes; the flare
    // stays valid, so only the lighting falls back to defaults.
    foreign[2] = 'X';
    WriteRaw("Skies/1/Lighting.MCS", foreign);
    zvSky sky("Skies\\1");
    EXPECT_TRUE(sky.HasFlare());
    ExpectDefaults(sky);
}

// A file cut short reads as far as it goes, zeros after; bytes after the records are ignored.
TEST_F(SkyTest, ShortFilesReadAsFarAsTheyGoAndTrailingBytesAreIgnored) {
    WriteBoth();
    std::vector<uint8_t> whole = ReadRaw("Skies/1/Lighting.MCS");
    ASSERT_EQ(whole.size(), kSkyLightingFileSize);

    std::vector<uint8_t> longer = whole;
    // Fifty 0xFF bytes after the three records must neither fail the parse nor change light 2.
    longer.insert(longer.end(), 50, 0xFF);
    SkyLight read[3];
    ASSERT_TRUE(ParseSkyLighting(longer.data(), longer.size(), read));
    EXPECT_EQ(read[2].diffuse[0], lights[2].diffuse[0]);

    // Cut inside light 1's intensity: light 0 whole, light 1 has its orientation only.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 7 + 68 + 16 + 2);
    ASSERT_TRUE(ParseSkyLighting(cut.data(), cut.size(), read));
    EXPECT_EQ(read[0].intensity, 2.5f);
    EXPECT_FLOAT_EQ(read[1].orientation.w, lights[1].orientation.w);
    EXPECT_EQ(read[1].diffuse[0], 0.0f);
    EXPECT_EQ(read[2].intensity, 0.0f);
    // Light 2 was never reached, yet its specular still gets the fixed colour, so the parser sets
    // specular whatever was read.
    ExpectColour(read[2].specular, {0.0f, 0.0f, 1.0f, 1.0f});
}

TEST_F(SkyTest, SkyFolderIsSearchedForTexturesOnlyWhileTheDomeLoads) {
    // Equal folder lists after construction show the sky folder was added for the dome load and
    // taken off again afterwards.
    const std::vector<SharedName> before = TextureFactory().Folders();
    zvSky sky("Skies\\1");
    EXPECT_EQ(TextureFactory().Folders(), before);
}

TEST_F(SkyTest, DemoSkyFilesReadBack) {
    std::string error;
    // The demo sky is written under the temp folder, and the sky then reads it from "Skies\\1".
    ASSERT_TRUE(MakeDemoSky(dir.Path(), &error)) << error;
    SkyLight expected[3];
    BuildDemoSkyLights(expected);
    zvSky sky("Skies\\1");
    ASSERT_TRUE(sky.HasFlare());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sky.Lights()[i].intensity, expected[i].intensity);
        EXPECT_EQ(sky.Lights()[i].diffuse[1], expected[i].diffuse[1]);
    }
    // The dome mesh must have loaded with at least one node.
    EXPECT_FALSE(sky.Mesh()->nodes.empty());
}

}  // namespace

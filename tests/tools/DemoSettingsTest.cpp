// The first-run settings: a valid settings file whose nine controls are all bound, each code to
// one action only, with volumes that can be heard; written only where no settings file exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "TestSupport.h"
#include "zvgen/DemoSettings.h"

namespace {

SettingsRecord ReadBack(const std::string& path) {
    const std::string bytes = zvtest::ReadFile(path);
    SettingsRecord record;
    SettingsParseResult result =
        ParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record);
    EXPECT_EQ(result.state, SettingsFileState::Valid) << result.stop;
    return record;
}

TEST(DemoSettings, BindsEveryControlOnceAndIsWrittenOnlyWhereNoSettingsExist) {
    zvtest::TempDir dir;
    std::filesystem::create_directory(dir / "Textures");
    std::string error;
    ASSERT_TRUE(MakeDemoSettings(dir.Path(), &error)) << error;
    const SettingsRecord record = ReadBack(dir / "Textures/crete07.ZVT");

    std::set<int32_t> codes;
    for (int action = 0; action < 9; ++action) {
        EXPECT_NE(record.keyCodes[2 * action], -1) << "action " << action;
        for (int column = 0; column < 2; ++column) {
            int32_t code = record.keyCodes[2 * action + column];
            if (code != -1) {
                EXPECT_TRUE(codes.insert(code).second) << "code " << code << " bound twice";
            }
        }
    }
    EXPECT_GT(record.effectsVolume, 0.0f);
    EXPECT_GT(record.musicVolume, 0.0f);
    EXPECT_GT(record.voiceCount, 0);

    // A player's file, in another letter case, is kept as it is.
    std::filesystem::remove(dir / "Textures/crete07.ZVT");
    zvtest::WriteFile(dir / "textures/CRETE07.zvt", "the player's own");
    std::filesystem::remove(dir / "Textures");
    ASSERT_TRUE(MakeDemoSettings(dir.Path(), &error)) << error;
    EXPECT_EQ(zvtest::ReadFile(dir / "textures/CRETE07.zvt"), "the player's own");
    EXPECT_FALSE(std::filesystem::exists(dir / "Textures/crete07.ZVT"));
}

}  // namespace

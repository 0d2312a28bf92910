// The first-run settings: a valid settings file whose nine controls are all bound, each code to
// one action only, none to a key the game reads for itself, each to a key of the keyboard's main
// block, with volumes that can be heard; written only where no settings file exists.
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
    // Keys the game reads for itself fire no action: Esc, grave, Q (the visibility freeze and the
    // preset editor's hold), X and F1 to F12 (the cameras), Scroll Lock, PrintScreen.
    const std::set<int32_t> gameKeys = {0x01, 0x29, 0x10, 0x2D, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                        0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x46, 0xB7};
    // Keys of the main block every keyboard has: the letters, Space, Left Ctrl and the arrows.
    std::set<int32_t> common = {0x39, 0x1D, 0xC8, 0xCB, 0xCD, 0xD0};
    for (int32_t first : {0x10, 0x1E, 0x2C}) {
        for (int32_t code = first; code < first + 10; ++code) common.insert(code);
    }
    for (int action = 0; action < 9; ++action) {
        bool onKeyboard = false;
        for (int column = 0; column < 2; ++column) {
            const int32_t code = record.keyCodes[2 * action + column];
            EXPECT_EQ(gameKeys.count(code), 0u) << "action " << action << " is bound to the game's key " << code;
            onKeyboard = onKeyboard || common.count(code) != 0;
        }
        EXPECT_TRUE(onKeyboard) << "action " << action << " has no key of the main block";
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

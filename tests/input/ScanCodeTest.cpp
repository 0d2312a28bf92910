// The table between SDL's key positions and the keyboard scan codes: one SDL key per scan code
// (so a key name and a binding find their key again), within the codes the device answers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/hid/Hid.h"

namespace {

TEST(ScanCodes, EachScanCodeBelongsToOneKeyAndLeadsBackToIt) {
    std::map<int, int> firstKeyOf;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        int scan = plat::ScanCodeOfSdl(sdl);
        if (scan == 0) continue;
        EXPECT_LT(scan, 255) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
        auto [it, first] = firstKeyOf.emplace(scan, sdl);
        // The one key sharing its code: the key beside Enter on keyboards without a backslash.
        if (!first) EXPECT_EQ(sdl, SDL_SCANCODE_NONUSHASH) << "scan code " << scan << " twice";
        EXPECT_EQ(plat::ScanCodeOfSdl(plat::SdlScancodeOf(static_cast<uint8_t>(scan))), scan);
    }
    EXPECT_GE(firstKeyOf.size(), 100u);
    EXPECT_EQ(plat::SdlScancodeOf(0), 0);
    EXPECT_EQ(plat::SdlScancodeOf(0x54), 0);
}

}  // namespace

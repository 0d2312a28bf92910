/*
 * Tests the reference-counted string SharedName and the engine random helpers. Copies share one
 * block and raise RefCount. ToUpper changes the block in place, and Copy splits it off.
 * Comparisons and searches work on the stored length rather than on a terminator. The splitting,
 * trimming, number-parsing and Format helpers are also checked.
 */
#include "core/SharedName.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/Rand.h"

TEST(SharedName, CopiesShareTheBlockAndLiteralsDoNot) {
    SharedName a("Chopper");
    SharedName b("Chopper");
    // Two names built from equal literals get separate blocks but still compare equal.
    EXPECT_FALSE(a.SharesBlockWith(b));
    EXPECT_TRUE(a.Equals(b));

    SharedName c(a);
    EXPECT_TRUE(c.SharesBlockWith(a));
    EXPECT_EQ(a.RefCount(), 2u);
    // Assigning b releases c's share of a's block, so a's count falls back to 1 and c now shares
    // b's block.
    c = b;
    EXPECT_EQ(a.RefCount(), 1u);
    SharedName& same = c;
    // Self-assignment must not release the block before taking it again; b's count stays at 2 (b
    // and c).
    c = same;  // self-assignment keeps the block
    EXPECT_TRUE(c.SharesBlockWith(b));
    EXPECT_EQ(b.RefCount(), 2u);
}

TEST(SharedName, ToUpperChangesEverySharerButNotACopy) {
    SharedName a("Textures\\a.zvt");
    SharedName shared(a);
    SharedName copy = a.Copy();
    // ToUpper writes through the shared block, so a changes too. The block made by Copy does not.
    shared.ToUpper();
    EXPECT_STREQ(a.CStr(), "TEXTURES\\A.ZVT");
    EXPECT_STREQ(copy.CStr(), "Textures\\a.zvt");
}

TEST(SharedName, ComparisonsCountTheLengthNotTheTerminator) {
    // Length 4 keeps the embedded zero, so the name is not equal to "ab".
    SharedName withZero("ab\0c", 4);
    EXPECT_FALSE(withZero.EqualsCString("ab"));
    // A null C string counts as equal to an empty name, whether it is default-built or built from
    // "".
    EXPECT_TRUE(SharedName().EqualsCString(nullptr));
    EXPECT_TRUE(SharedName("").EqualsCString(nullptr));
    EXPECT_FALSE(SharedName("x").EqualsCString(nullptr));

    EXPECT_TRUE(SharedName("Textures\\A.ZVT").EndsWith(".ZVT"));
    // A suffix longer than the name never matches, while an empty prefix or suffix always does.
    EXPECT_FALSE(SharedName("ZVT").EndsWith(".ZVT"));
    EXPECT_TRUE(SharedName("abc").StartsWith(""));
    EXPECT_TRUE(SharedName("abc").EndsWith(""));
    EXPECT_FALSE(SharedName("ab").StartsWith("abc"));

    // A shorter prefix sorts first. Otherwise the first differing byte decides, so "ABC" is less
    // than "B".
    EXPECT_TRUE(SharedName::Less("AB", "ABC"));
    EXPECT_FALSE(SharedName::Less("B", "ABC"));
    EXPECT_TRUE(SharedName::Less("ABC", "B"));
    // The byte 0xE9 compares as 233, which is above 'A'; a signed compare would put it below.
    EXPECT_TRUE(SharedName::Less("A", SharedName("\xE9")));  // bytes compare unsigned
    EXPECT_FALSE(SharedName::Less("A", "A"));
}

TEST(SharedName, SearchesFindTheNthOccurrence) {
    // When the character is absent, FindChar returns the length (4 for "EXIT"). The second
    // argument picks the nth occurrence, so index 9 is the second space.
    EXPECT_EQ(SharedName("EXIT").FindChar(' '), 4);
    EXPECT_EQ(SharedName("SET LEVEL 3").FindChar(' '), 3);
    EXPECT_EQ(SharedName("SET LEVEL 3").FindChar(' ', 2), 9);
    EXPECT_EQ(SharedName("Textures\\a.ZVT").ReverseFindChar('\\'), 8);
    // ReverseFindChar counts occurrences from the end: the second backslash from the end of
    // "a\b\c" is at index 1.
    EXPECT_EQ(SharedName("a\\b\\c").ReverseFindChar('\\', 2), 1);
    EXPECT_EQ(SharedName("abc").ReverseFindChar('x'), -1);
    EXPECT_EQ(SharedName("abcabc").ReverseFind("bc"), 4);
    EXPECT_EQ(SharedName("abcabc").ReverseFind("bc", 2), 1);
    EXPECT_EQ(SharedName("abcabc").ReverseFind("bcd"), -1);
    // An empty needle gives the last index of "abc", which is 2.
    EXPECT_EQ(SharedName("abc").ReverseFind(""), 2);
}

TEST(SharedName, PartsAndTrimming) {
    EXPECT_STREQ(SharedName("SETWARNINGLEVEL 3").Mid(0, 15).CStr(), "SETWARNINGLEVEL");
    EXPECT_STREQ(SharedName("SETWARNINGLEVEL 3").MidToEnd(16).CStr(), "3");
    SharedName field("abc\0\0\0", 6);
    // TrimRight drops trailing zero bytes as well, cutting the length from 6 to 3.
    SharedName trimmed = field.TrimRight();
    EXPECT_EQ(trimmed.Length(), 3);
    EXPECT_STREQ(trimmed.CStr(), "abc");
    EXPECT_STREQ(SharedName("  exit  ").Trim().CStr(), "exit");
    EXPECT_STREQ(SharedName("    ").Trim().CStr(), "");
    // ToInt skips leading spaces and stops at the first non-digit. Its argument is the index to
    // start from, so index 6 of "LEVEL 3" reads 3.
    EXPECT_EQ(SharedName("  12x").ToInt(), 12);
    EXPECT_EQ(SharedName("LEVEL 3").ToInt(6), 3);
    EXPECT_EQ(SharedName("none").ToInt(), 0);
    EXPECT_FLOAT_EQ(SharedName("0.25").ToFloat(), 0.25f);
}

TEST(SharedName, FormatIsBoundedByItsBuffer) {
    EXPECT_STREQ(SharedName::Format("%s\\%s", "Textures", "a.ZVT").CStr(), "Textures\\a.ZVT");
    EXPECT_STREQ(SharedName::Format("%d*%d@%d", 800, 600, 32).CStr(), "800*600@32");
    std::string huge(5000, 'x');
    SharedName cut = SharedName::Format("%s", huge.c_str());
    // Format output is capped at kFormatBufferSize - 1 characters, so the 5000-character argument
    // is cut.
    EXPECT_EQ(cut.Length(), kFormatBufferSize - 1);
}

TEST(SharedName, RandomFloatCoversBothEnds) {
    // A range of zero width always yields its bound.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomFloat(1.0f, 1.0f), 1.0f);
    // Run the generator to a known 32767: look ahead on a private copy of the sequence.
    plat::SeedRand(1);
    // This replays the generator's multiply-add step on a local copy seeded with 1. It counts the
    // steps until bits 16 to 30 equal 32767.
    unsigned x = 1;
    int steps = 0;
    for (;;) {
        x = x * 214013u + 2531011u;
        ++steps;
        if (((x >> 16) & 0x7FFF) == 32767) break;
    }
    // After steps - 1 draws, the next draw, made inside RandomFloat, is the top value 32767. It
    // must map exactly to the upper bound of 10.
    for (int i = 0; i < steps - 1; ++i) EngineRand();
    EXPECT_EQ(RandomFloat(0.0f, 10.0f), 10.0f);
    plat::SeedRand(1);
    // Reseeding with 1 restarts the sequence, whose first value is 41.
    EXPECT_EQ(EngineRand(), 41);
}

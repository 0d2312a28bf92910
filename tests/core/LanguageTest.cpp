/*
 * Checks the language-text layer. UntransformText and TransformText must be inverses up to the
 * first zero byte. Load merges ZVL files into one shared TextTable and keeps whichever text
 * arrived first for each key. A damaged file leaves only the texts read before the damage, and
 * GetText answers an unknown key with a coloured placeholder.
 */
#include "core/Language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"

TEST(Language, TransformRecoversTextsAndCutsAtZero) {
    // The cases cover colour codes, a caret pair, bytes above 0x7F and trailing spaces, so the
    // stored form must keep every byte; the spaces survive here even though Load trims them.
    for (std::string text : {"Single Player", "ab", "^1Red^7 and ^^", "\xE9\xFF\x80 high bytes", "xy  "}) {
        std::string stored(text.size(), '\0');
        Language::UntransformText(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                                  reinterpret_cast<unsigned char*>(stored.data()));
        SharedName back = Language::TransformText(reinterpret_cast<const unsigned char*>(stored.data()),
                                                  static_cast<int>(stored.size()));
        EXPECT_EQ(std::string(back.CStr(), static_cast<size_t>(back.Length())), text);
    }
    EXPECT_TRUE(Language::TransformText(nullptr, 0).IsEmpty());
    // A text holding a zero byte is cut there.
    std::string text("ab\0cd", 5);
    std::string stored(5, '\0');
    Language::UntransformText(reinterpret_cast<const unsigned char*>(text.data()), 5,
                              reinterpret_cast<unsigned char*>(stored.data()));
    EXPECT_STREQ(Language::TransformText(reinterpret_cast<const unsigned char*>(stored.data()), 5).CStr(), "ab");
}

TEST(Language, LoadingAddsOnlyMissingKeys) {
    zvtest::TempDir dir;
    // Key 5 appears twice in one file and key 6 in both files; because one table serves both
    // loads, later duplicates are skipped instead of overwriting.
    zvtest::WriteLanguageFile("First.ZVL", {{5, "first"}, {5, "second"}, {6, "six  "}, {7, ""}});
    zvtest::WriteLanguageFile("Second.ZVL", {{6, "other six"}, {8, "eight"}});
    TextTable table;
    Language::Load("First.ZVL", &table);
    Language language = Language::Load("Second.ZVL", &table);
    EXPECT_STREQ(language.GetText(5).CStr(), "first");
    EXPECT_STREQ(language.GetText(6).CStr(), "six");  // trailing spaces trimmed, first file kept
    EXPECT_STREQ(language.GetText(7).CStr(), "");
    EXPECT_STREQ(language.GetText(8).CStr(), "eight");
}

TEST(Language, BadFilesAddNothing) {
    zvtest::TempDir dir;
    zvtest::WriteFile(dir / "Bad.ZVL", "XYZ whatever");
    zvtest::WriteLanguageFile("Cut.ZVL", {{1, "one"}, {2, "two"}});
    std::string cut = zvtest::ReadFile(dir / "Cut.ZVL");
    zvtest::WriteFile(dir / "Cut.ZVL", cut.substr(0, cut.size() - 2));  // second text runs past the end
    // This file passes the header check, unlike Bad.ZVL, yet it must add nothing and log nothing
    // at this level.
    zvtest::WriteFile(dir / "Huge.ZVL", std::string("ZV2\0\0\0\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\x7F", 19));

    zvtest::LogCapture log(0);
    TextTable table;
    Language::Load("Bad.ZVL", &table);
    Language::Load("Cut.ZVL", &table);
    Language::Load("Huge.ZVL", &table);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Bad.ZVL is NOT a ZVL File"}));
    // Only the first text of Cut.ZVL stays: a text running past the end stops that file's load,
    // but texts read before it are kept.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_STREQ(table[1].CStr(), "one");
}

TEST(Language, MissingKeyWarnsOnceAndStoresThePlaceholder) {
    // At level 2 the first miss logs a warning; the second call finds the stored placeholder in
    // the table, so it adds no line.
    zvtest::LogCapture log(2);
    TextTable table;
    Language language(&table);
    EXPECT_STREQ(language.GetText(9999).CStr(), "Undefined key ^19999^7");
    EXPECT_STREQ(language.GetText(9999).CStr(), "Undefined key ^19999^7");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"zvEngine: Requested key 9999 is not in language"}));
}

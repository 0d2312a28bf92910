/*
 * Tests the file streams and helpers. Values written little-endian are read back exactly, and
 * short or corrupt input never reads past the end but sets Failed. Case-insensitive file lookup,
 * the byte-at-a-time token search, sorted file listings and the FixedArray and OwnedPtrArray
 * helpers are also covered. Every test works inside a TempDir, and relative file names resolve
 * against it.
 */
#include "core/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using zvtest::ReadFile;
using zvtest::TempDir;
using zvtest::WriteFile;

TEST(Stream, WritesLittleEndianValuesAndReadsThemBack) {
    TempDir dir;
    {
        FileOutputStream out("Values.BIN");
        ASSERT_TRUE(out.IsOpen());
        // The stream is closed at the end of the inner block, before the raw bytes are read back.
        out.WriteMagic();
        out.WriteChar(-2);
        out.WriteShort(0x1234);
        out.WriteInt(-5);
        out.WriteFloat(1.5f);
        out.WriteDouble(1.0);
        out.WriteString("abc");
        out.WriteString("abcdef", 2);
        EXPECT_TRUE(out.Close());
    }
    std::string bytes = ReadFile(dir / "Values.BIN");
    // The sizes add up field by field: magic 3, char 1, short 2, int 4, float 4, double 8. Each
    // string has a 4-byte count followed by its bytes, giving 7 for "abc" and 6 for the two bytes
    // kept from "abcdef". The explicit length is needed because the literal holds zero bytes.
    std::string expected("ZV2\xFE\x34\x12\xFB\xFF\xFF\xFF\x00\x00\xC0\x3F"
                         "\x00\x00\x00\x00\x00\x00\xF0\x3F"
                         "\x03\x00\x00\x00" "abc" "\x02\x00\x00\x00" "ab",
                         3 + 1 + 2 + 4 + 4 + 8 + 7 + 6);
    EXPECT_EQ(bytes, expected);

    FileInputStream in("values.bin");  // any letter case finds the file
    ASSERT_EQ(in.Size(), static_cast<int>(expected.size()));
    EXPECT_TRUE(in.ReadMagic());
    EXPECT_EQ(in.ReadChar(), -2);
    EXPECT_EQ(in.ReadShort(), 0x1234);
    EXPECT_EQ(in.ReadInt(), -5);
    EXPECT_EQ(in.ReadFloat(), 1.5f);
    EXPECT_EQ(in.ReadDouble(), 1.0);
    EXPECT_STREQ(in.ReadString().CStr(), "abc");
    EXPECT_STREQ(in.ReadString().CStr(), "ab");
    // The reads consumed exactly the file, and none of them failed.
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_FALSE(in.Failed());
}

TEST(Stream, ShortFilesAndBadCountsNeverReadPastTheEnd) {
    TempDir dir;
    WriteFile(dir / "short.bin", std::string("\x01\x02", 2));
    FileInputStream in("short.bin");
    // Only 2 of the 4 bytes exist, so the high bytes read as zero. Failed is set, yet Position
    // still moves on by the full 4.
    EXPECT_EQ(in.ReadInt(), 0x0201);  // the missing bytes read as zeros
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.Position(), 4);

    struct Case {
        const char* name;
        std::string bytes;
    };
    // A string count that is negative, that exceeds the bytes left, or that is huge all yield an
    // empty string and set Failed.
    std::vector<Case> cases = {
        {"negative", std::string("\xFF\xFF\xFF\xFF" "abc", 7)},
        {"past end", std::string("\x10\x00\x00\x00" "abc", 7)},
        {"huge", std::string("\xFF\xFF\xFF\x7F", 4)},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "s.bin", c.bytes);
        FileInputStream s("s.bin");
        SharedName text = s.ReadString();
        EXPECT_TRUE(text.IsEmpty()) << c.name;
        EXPECT_TRUE(s.Failed()) << c.name;
    }

    FileInputStream missing("nothing.bin");
    // A file that cannot be opened reports a size of -1.
    EXPECT_EQ(missing.Size(), -1);
    EXPECT_FALSE(FileExists("nothing.bin"));
    // FileExists matches the name in any letter case.
    EXPECT_TRUE(FileExists("SHORT.BIN"));
}

TEST(Stream, FindTokenRestartsAfterTheMismatchingByte) {
    TempDir dir;
    WriteFile(dir / "aab.bin", "aab");
    WriteFile(dir / "abab.bin", "abab");
    WriteFile(dir / "long.bin", "xxxxxxxxab");
    FileInputStream aab("aab.bin");
    // After a mismatch the search restarts after the mismatching byte. In "aab" the second 'a' is
    // consumed by the failed match, so "ab" at index 1 is missed.
    EXPECT_FALSE(aab.FindToken("ab"));
    FileInputStream abab("abab.bin");
    EXPECT_TRUE(abab.FindToken("ab"));
    // A successful search leaves the position just past the token.
    EXPECT_EQ(abab.Position(), 2);
    FileInputStream limited("long.bin");
    // The limit counts bytes from the start of the search. The token begins at byte 8, beyond a
    // limit of 4 but within a limit of 20.
    EXPECT_FALSE(limited.FindTokenWithin("ab", 4));
    FileInputStream unlimited("long.bin");
    EXPECT_TRUE(unlimited.FindTokenWithin("ab", 20));
}

TEST(Stream, ListingsAreSortedAndCarryTheFolder) {
    TempDir dir;
    WriteFile(dir / "Maps/World.ZVW", "x");
    WriteFile(dir / "Maps/arena.zvw", "x");
    WriteFile(dir / "Maps/notes.txt", "x");
    // The folder and pattern match in any case. The names come back without the folder and sorted
    // by byte value, so upper case sorts first.
    FixedArray<SharedName> names = ListFiles("maps\\*.zvw", true);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_STREQ(names[0].CStr(), "World.ZVW");  // 'W' sorts before 'a'
    EXPECT_STREQ(names[1].CStr(), "arena.zvw");

    std::vector<SharedName> list = {SharedName("Zed")};
    // The listed paths carry the folder and are merged into the existing list, which is then
    // sorted as a whole, so "Maps\..." comes before "Zed".
    EXPECT_TRUE(ListFilesWithPath(list, "Maps\\*.ZVW", true, true));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].CStr(), "Maps\\World.ZVW");
    EXPECT_STREQ(list[1].CStr(), "Maps\\arena.zvw");
    EXPECT_STREQ(list[2].CStr(), "Zed");

    EXPECT_EQ(ListFiles("Maps\\*.ZVM", true).Count(), 0);
    // When nothing matches, the call returns false and leaves the list unchanged.
    EXPECT_FALSE(ListFilesWithPath(list, "Maps\\*.ZVM", true, true));
    EXPECT_EQ(list.size(), 3u);
}

TEST(Stream, ArrayHelpers) {
    FixedArray<int> a(3);
    a[0] = 1;
    a[1] = 2;
    a[2] = 3;
    a.ResizeKeep(5, 9);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3, 9, 9}));
    a.ResizeKeep(2, 0);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2}));

    struct Tracked {
        explicit Tracked(int* counter) : counter(counter) {}
        virtual ~Tracked() { ++*counter; }
        int* counter;
    };
    int deleted = 0;
    // Tracked has a virtual destructor that counts deletions.
    OwnedPtrArray<Tracked> owned;
    owned.Resize(3);
    owned[0] = new Tracked(&deleted);
    owned[2] = new Tracked(&deleted);
    // Resize deletes every held object, the kept slot 0 included, and leaves the slots null: two
    // deletions for the two objects set.
    owned.Resize(1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(owned[0], nullptr);
    Tracked* single = new Tracked(&deleted);
    // SafeDelete deletes the object and nulls the caller's pointer.
    SafeDelete(single);
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(deleted, 3);
}

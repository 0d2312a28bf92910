// Path resolution, file opening (regular files only, never waiting), new files made only where the
// name is free and for their owner alone, links followed by reading them, paths from the system used
// as they are, what a name holds itself, the check of a file's bytes and owner, renames and wildcard
// listings on engine (Windows-style) paths, each test in its own temporary folder that is also the
// working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/os/Files.h"

namespace {

namespace fs = std::filesystem;

plat::FilePath Game(const char* enginePath) {
    return plat::FilePath::FromGame(enginePath);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zvFilesXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
    }

    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    static void WriteText(const fs::path& path, const std::string& text) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The names in a folder as the disk spells them, sorted.
    static std::vector<std::string> NamesOnDisk(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every entry of a listing in the order delivered; the search is closed afterwards.
    static std::vector<plat::FindData> List(const char* pattern) {
        std::vector<plat::FindData> entries;
        plat::FindData data;
        const intptr_t handle = plat::FindFirst(pattern, &data);
        if (handle == -1) return entries;
        do {
            entries.push_back(data);
        } while (plat::FindNext(handle, &data) == 0);
        EXPECT_EQ(plat::FindClose(handle), 0);
        return entries;
    }

    static std::vector<std::string> ListNames(const char* pattern) {
        std::vector<std::string> names;
        for (const plat::FindData& entry : List(pattern)) names.push_back(entry.name);
        return names;
    }

    fs::path root_;
    fs::path previous_;
};

TEST_F(FilesTest, ResolvesEveryComponentCaseInsensitivelyToItsDiskSpelling) {
    WriteText("textures/CRETE07.zvt", "x");
    WriteText("Models/Sub Folder/Deep/Chopper.ZVM", "x");

    EXPECT_EQ(plat::ResolvePath("Textures\\crete07.ZVT"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("TEXTURES\\CRETE07.ZVT"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("textures/crete07.zvt"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("MODELS\\sub folder\\DEEP\\chopper.zvm"),
              "Models/Sub Folder/Deep/Chopper.ZVM");
    EXPECT_EQ(plat::ResolvePath("Textures\\\\crete07.ZVT"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("Textures\\"), "textures/");

    const std::string absolute = root_.string() + "\\TEXTURES\\Crete07.zvt";
    EXPECT_EQ(plat::ResolvePath(absolute.c_str()), root_.string() + "/textures/CRETE07.zvt");

    FILE* file = plat::OpenFile("Textures\\crete07.ZVT", "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

TEST_F(FilesTest, PrefersTheExactSpellingThenTheFirstInByteOrder) {
    WriteText("menu.zvt", "lower");
    WriteText("Menu.ZVT", "mixed");
    WriteText("MENU.zvt", "upper");

    EXPECT_EQ(plat::ResolvePath("Menu.ZVT"), "Menu.ZVT");
    EXPECT_EQ(plat::ResolvePath("menu.zvt"), "menu.zvt");
    EXPECT_EQ(plat::ResolvePath("MeNu.ZvT"), "MENU.zvt");
}

TEST_F(FilesTest, KeepsMissingComponentsAndAppliesDotComponents) {
    WriteText("textures/CRETE07.zvt", "x");

    EXPECT_EQ(plat::ResolvePath("Textures\\New\\Brick.ZVT"), "textures/New/Brick.ZVT");
    EXPECT_EQ(plat::ResolvePath("Missing\\crete07.zvt"), "Missing/crete07.zvt");
    EXPECT_EQ(plat::ResolvePath("Textures\\.\\..\\TEXTURES\\crete07.zvt"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("Missing\\..\\Textures\\crete07.zvt"), "textures/CRETE07.zvt");
    EXPECT_EQ(plat::ResolvePath("Textures\\.."), ".");
    EXPECT_EQ(plat::ResolvePath(""), "");

    // ".." above the working folder stays, and the folder beyond it is still looked up.
    const std::string outside = "..\\" + root_.filename().string() + "\\TEXTURES\\crete07.ZVT";
    EXPECT_EQ(plat::ResolvePath(outside.c_str()),
              "../" + root_.filename().string() + "/textures/CRETE07.zvt");
    // ".." above the root stays at the root.
    const std::string aboveRoot = "\\..\\.." + root_.string() + "\\Textures\\CRETE07.ZVT";
    EXPECT_EQ(plat::ResolvePath(aboveRoot.c_str()), root_.string() + "/textures/CRETE07.zvt");
}

TEST_F(FilesTest, WritingAnExistingFileKeepsItsSpelling) {
    WriteText("Settings/Player.CFG", "old");

    FILE* file = plat::OpenFile("SETTINGS\\player.cfg", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    file = plat::OpenFile("settings\\PLAYER.CFG", "a");
    ASSERT_NE(file, nullptr);
    std::fputs("+more", file);
    std::fclose(file);

    EXPECT_EQ(NamesOnDisk("."), std::vector<std::string>{"Settings"});
    EXPECT_EQ(NamesOnDisk("Settings"), std::vector<std::string>{"Player.CFG"});
    EXPECT_EQ(ReadText("Settings/Player.CFG"), "new+more");
}

TEST_F(FilesTest, CreatesANewFileUnderTheResolvedFolder) {
    fs::create_directories("screenshots");

    FILE* file = plat::OpenFile("ScreenShots\\Shot0001.BMP", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("pixels", file);
    std::fclose(file);

    EXPECT_EQ(NamesOnDisk("."), std::vector<std::string>{"screenshots"});
    EXPECT_EQ(NamesOnDisk("screenshots"), std::vector<std::string>{"Shot0001.BMP"});
    EXPECT_EQ(plat::OpenFile("Missing\\Shot.BMP", "wb"), nullptr);
    EXPECT_EQ(plat::OpenFile("screenshots\\shot0002.bmp", "rb"), nullptr);
}

TEST_F(FilesTest, AnOpenTakesRegularFilesOnlyAndNeverWaitsOnAFifo) {
    WriteText("Textures/crete07.ZVT", "ZV2");
    WriteText("Saved/mine.ZVT", "ZV2");
    ASSERT_EQ(mkfifo("Textures/pipe.ZVT", 0600), 0);
    fs::create_directory("Textures/Folder.ZVT");
    fs::create_symlink("/dev/null", "Textures/null.ZVT");
    fs::create_symlink("../Saved/mine.ZVT", "Textures/mine.ZVT");
    fs::create_symlink("../Saved/gone.ZVT", "Textures/gone.ZVT");
    fs::create_symlink("self.ZVT", "Textures/self.ZVT");
    // A chain of 50 links to the file: more than the system follows in one lookup.
    fs::create_symlink("../Saved/mine.ZVT", "Textures/chain50.ZVT");
    for (int i = 49; i >= 1; --i)
        fs::create_symlink("chain" + std::to_string(i + 1) + ".ZVT",
                           "Textures/chain" + std::to_string(i) + ".ZVT");
    struct Case {
        const char* path;
        plat::PathKind kind;
        const char* fileOnDisk;  // what a read and a write open: a link opens the file it leads to
    };
    const Case cases[] = {
        {"textures\\CRETE07.zvt", plat::PathKind::kFile, "Textures/crete07.ZVT"},
        {"Textures\\MINE.zvt", plat::PathKind::kFile,
         "Saved/mine.ZVT"},  // a link to a regular file is a file
        {"Textures\\PIPE.ZVT", plat::PathKind::kOther, nullptr},
        {"Textures\\folder.zvt", plat::PathKind::kOther, nullptr},
        {"Textures\\NULL.zvt", plat::PathKind::kOther, nullptr},  // a link to a device
        {"Textures\\missing.zvt", plat::PathKind::kMissing, nullptr},
        {"Textures\\GONE.zvt", plat::PathKind::kBrokenLink, nullptr},  // a link that leads nowhere
        {"Textures\\self.zvt", plat::PathKind::kLinkLoop, nullptr},    // a link to itself
        {"Textures\\chain1.zvt", plat::PathKind::kLinkLoop, nullptr},  // too many links
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plat::GetPathKind(c.path), c.kind);
        FILE* file = nullptr;
        EXPECT_TRUE(zvtest::RunBesideFifo("Textures/pipe.ZVT", [&] { file = plat::OpenFile(c.path, "rb"); }));
        EXPECT_EQ(file != nullptr, c.fileOnDisk != nullptr);
        if (file != nullptr) {
            // What opens reads as any file does, blocking.
            EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
            char text[4] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u);
            EXPECT_STREQ(text, "ZV2");
            std::fclose(file);
        }
        if (c.kind == plat::PathKind::kMissing || c.kind == plat::PathKind::kBrokenLink ||
            c.kind == plat::PathKind::kLinkLoop)
            continue;
        // A write replaces only a file, and never waits for a reader at a FIFO.
        for (const char* mode : {"wb", "ab"}) {
            SCOPED_TRACE(mode);
            EXPECT_TRUE(zvtest::RunBesideFifo("Textures/pipe.ZVT", [&] { file = plat::OpenFile(c.path, mode); }));
            EXPECT_EQ(file != nullptr, c.fileOnDisk != nullptr);
            if (file == nullptr) continue;
            if (c.fileOnDisk == nullptr) {
                std::fclose(file);
                continue;
            }
            EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
            std::fputs(mode, file);
            std::fclose(file);
        }
        if (c.fileOnDisk != nullptr) EXPECT_EQ(ReadText(c.fileOnDisk), "wbab");
    }
    EXPECT_EQ(fs::status("Textures/pipe.ZVT").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status("Textures/mine.ZVT").type(), fs::file_type::symlink);
    EXPECT_TRUE(fs::is_empty("Textures/Folder.ZVT"));
}

// Links are followed by reading them, so the path holds whether or not the file at the end is
// there. Where a link leads is the system's path, used as it is; any other name stays the game's.
TEST_F(FilesTest, FollowingALinkGivesThePathItsLastLinkNames) {
    WriteText("Textures/crete07.ZVT", "ZV2");
    WriteText("Saved/mine.ZVT", "ZV2");
    WriteText("Saved\\old/mine.ZVT", "ZV2");  // a folder whose name holds a backslash
    fs::create_symlink("../Saved/mine.ZVT", "Textures/mine.ZVT");
    fs::create_symlink("mine.ZVT", "Textures/chain.ZVT");
    fs::create_symlink(root_ / "Saved/mine.ZVT", "Textures/absolute.ZVT");
    fs::create_symlink("../Saved\\old/mine.ZVT", "Textures/backslash.ZVT");
    fs::create_symlink("../Saved/gone.ZVT", "Textures/gone.ZVT");
    fs::create_symlink("Missing/gone.ZVT", "Textures/nofolder.ZVT");
    fs::create_symlink("self.ZVT", "Textures/self.ZVT");
    fs::create_symlink("round2.ZVT", "Textures/round1.ZVT");
    fs::create_symlink("round1.ZVT", "Textures/round2.ZVT");
    const std::string saved = fs::canonical(root_).string() + "/Saved";
    struct Case {
        const char* name;
        std::string path;
        bool fromSystem;
    };
    const Case cases[] = {
        {"Textures\\CRETE07.zvt", "Textures\\CRETE07.zvt", false},  // a file: as given
        {"Textures\\none.ZVT", "Textures\\none.ZVT", false},        // a missing name: as given
        {"TEXTURES", "TEXTURES", false},                            // a folder: as given
        {"Textures\\MINE.zvt", saved + "/mine.ZVT", true},
        {"Textures\\chain.ZVT", saved + "/mine.ZVT", true},  // a link to a link
        {"Textures\\absolute.ZVT", saved + "/mine.ZVT", true},
        {"Textures\\backslash.ZVT", saved + "\\old/mine.ZVT", true},
        {"Textures\\gone.ZVT", saved + "/gone.ZVT", true},              // the file it names is missing
        {"Textures\\nofolder.ZVT", "Textures/Missing/gone.ZVT", true},  // and its folder too
        {"Textures\\self.ZVT", "", true},
        {"Textures\\round1.ZVT", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const plat::FilePath path = plat::FollowLink(c.name);
        EXPECT_EQ(path.Text(), c.path);
        EXPECT_EQ(path.IsFromSystem(), c.fromSystem);
    }
}

// A path the system gave is used byte for byte: a backslash in it is part of a name, and its
// letters are matched exactly; the game's own name for the same text is resolved as always.
TEST_F(FilesTest, APathFromTheSystemIsUsedByteForByte) {
    WriteText("Saved\\old/mine.ZVT", "linked");
    WriteText("Saved/old/mine.ZVT", "player's");
    fs::permissions("Saved\\old/mine.ZVT", fs::perms(0640));
    fs::permissions("Saved/old/mine.ZVT", fs::perms(0600));
    const plat::FilePath linked = plat::FilePath::FromSystem("Saved\\old/mine.ZVT");
    const plat::FilePath otherLetters = plat::FilePath::FromSystem("saved\\OLD/mine.zvt");

    EXPECT_EQ(plat::GetPermissions(linked), 0640);
    EXPECT_EQ(plat::GetPermissions(Game("Saved\\old\\mine.ZVT")), 0600);
    EXPECT_EQ(plat::GetPermissions(otherLetters), -1);
    EXPECT_TRUE(plat::MayWriteFile(linked));
    EXPECT_FALSE(plat::MayWriteFile(otherLetters));
    EXPECT_TRUE(plat::FileHoldsExactly(linked, "linked", 6, nullptr));
    EXPECT_FALSE(plat::FileHoldsExactly(otherLetters, "player's", 8, nullptr));

    FILE* file = nullptr;
    ASSERT_EQ(plat::CreateNewFile(linked + ".new", &file), plat::CreateResult::kCreated);
    EXPECT_EQ(std::fputs("saved", file), 1);
    EXPECT_EQ(std::fclose(file), 0);
    // Read as a game name, this would be the player's file.
    EXPECT_FALSE(plat::RenameFile(plat::FilePath::FromSystem("Saved\\old/MINE.ZVT"), linked + ".moved"));
    EXPECT_TRUE(plat::RenameFile(linked + ".new", linked));
    EXPECT_FALSE(plat::RemoveFile(otherLetters));

    EXPECT_EQ(NamesOnDisk("Saved\\old"), std::vector<std::string>{"mine.ZVT"});
    EXPECT_EQ(ReadText("Saved\\old/mine.ZVT"), "saved");
    EXPECT_EQ(NamesOnDisk("Saved/old"), std::vector<std::string>{"mine.ZVT"});
    EXPECT_EQ(ReadText("Saved/old/mine.ZVT"), "player's");
    EXPECT_EQ(fs::status("Saved/old/mine.ZVT").permissions(), fs::perms(0600));
    EXPECT_TRUE(plat::RemoveFile(linked));
    EXPECT_TRUE(fs::is_empty("Saved\\old"));
}

// Only a regular file under the name itself, holding exactly the bytes, holds them: not a link to
// one, not a file with a byte more or less or another, and nothing that is not a file, which is
// never waited on.
TEST_F(FilesTest, ANameHoldsTheseBytesOnlyAsARegularFileOfExactlyThem) {
    // Past the size of one read, so that a difference in the last byte is found in a later one.
    std::string bytes(200000, 'd');
    for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>('a' + i % 26);
    std::string lastDiffers = bytes;
    lastDiffers.back() = 'x';
    WriteText("Textures/crete07.ZVT.damaged", bytes);
    WriteText("Textures/longer.damaged", bytes + "!");
    WriteText("Textures/shorter.damaged", bytes.substr(1));
    WriteText("Textures/last.damaged", lastDiffers);
    fs::create_symlink("crete07.ZVT.damaged", "Textures/link.damaged");
    fs::create_directory("Textures/folder.damaged");
    ASSERT_EQ(mkfifo("Textures/pipe.damaged", 0600), 0);
    struct Case {
        plat::FilePath name;
        bool holds;
    };
    const Case cases[] = {
        {Game("textures\\CRETE07.zvt.DAMAGED"), true},  // a game name, in other letters
        {plat::FilePath::FromSystem("Textures/crete07.ZVT.damaged"), true},
        {plat::FilePath::FromSystem("Textures/CRETE07.ZVT.damaged"),
         false},  // the system's letters are exact
        {Game("Textures\\longer.damaged"), false},
        {Game("Textures\\shorter.damaged"), false},
        {Game("Textures\\last.damaged"), false},
        {Game("Textures\\link.damaged"), false},
        {Game("Textures\\folder.damaged"), false},
        {Game("Textures\\pipe.damaged"), false},
        {Game("Textures\\missing.damaged"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.Text());
        bool holds = !c.holds;
        plat::FileIdentity identity;
        EXPECT_TRUE(zvtest::RunBesideFifo("Textures/pipe.damaged", [&] {
            holds = plat::FileHoldsExactly(c.name, bytes.data(), bytes.size(), &identity);
        }));
        EXPECT_EQ(holds, c.holds);
        // The identity is the file's own.
        struct stat info {};
        if (holds) {
            ASSERT_EQ(stat("Textures/crete07.ZVT.damaged", &info), 0);
        }
        EXPECT_EQ(identity.inode, holds ? info.st_ino : 0);
    }
    EXPECT_TRUE(plat::FileHoldsExactly(Game("Textures\\last.damaged"), lastDiffers.data(), lastDiffers.size(),
                                       nullptr));
}

// A file of the same bytes that another user owns is not this user's: in a folder others may write
// (a shared one, say), anyone can put one there.
TEST_F(FilesTest, AFileOfAnotherUserDoesNotHoldThisUsersBytes) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner takes root";
    WriteText("Textures/crete07.ZVT.damaged", "damaged");
    const plat::FilePath name = Game("Textures\\crete07.ZVT.damaged");
    EXPECT_TRUE(plat::FileHoldsExactly(name, "damaged", 7, nullptr));
    ASSERT_EQ(chown("Textures/crete07.ZVT.damaged", 65534, 65534), 0);
    EXPECT_FALSE(plat::FileHoldsExactly(name, "damaged", 7, nullptr));
}

// What a name holds itself, a link at it not followed: nothing, a regular file (and which), or
// anything else.
TEST_F(FilesTest, WhatANameHoldsItselfIsFoundWithoutFollowingALink) {
    WriteText("Saved/mine.ZVT", "ZV2");
    fs::create_symlink("mine.ZVT", "Saved/link.ZVT");
    fs::create_symlink("gone.ZVT", "Saved/nowhere.ZVT");
    struct stat info {};
    ASSERT_EQ(stat("Saved/mine.ZVT", &info), 0);
    struct Case {
        plat::FilePath name;
        plat::PathKind kind;
    };
    const Case cases[] = {
        {Game("saved\\MINE.zvt"), plat::PathKind::kFile},
        {plat::FilePath::FromSystem("Saved/mine.ZVT"), plat::PathKind::kFile},
        {Game("Saved\\link.ZVT"), plat::PathKind::kOther},
        {Game("Saved\\nowhere.ZVT"), plat::PathKind::kOther},
        {Game("Saved"), plat::PathKind::kOther},
        {Game("Saved\\missing.ZVT"), plat::PathKind::kMissing},
        {Game("Missing\\mine.ZVT"), plat::PathKind::kMissing},
        {Game("Saved\\mine.ZVT\\inside"), plat::PathKind::kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.Text());
        plat::FileIdentity identity;
        EXPECT_EQ(plat::GetNameIdentity(c.name, &identity), c.kind);
        EXPECT_EQ(identity.inode, c.kind == plat::PathKind::kFile ? info.st_ino : 0);
    }
}

// Sets the process's umask while it lives, and puts the one before back when it goes.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : before_(umask(mask)) {}
    ~UmaskScope() { umask(before_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t before_;
};

TEST_F(FilesTest, ANewFilesBitsAreTheUmasksLeftOfReadAndWriteForAll) {
    for (const mode_t mask : {00, 022, 027, 077, 0777}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mask);
        const UmaskScope scope(mask);
        EXPECT_EQ(plat::NewFilePermissions(), static_cast<int>(0666 & ~mask));
    }
}

// A new file is made only where nothing holds the name, and never through a link: the name's
// holder (a link to another file, one that leads nowhere, a folder, a FIFO, a file in other
// letters) stays as it was, and where the folder is missing nothing is made. The file is made for
// its owner alone, whatever the umask lets others have, until its final bits are set.
TEST_F(FilesTest, ANewFileIsMadeOnlyWhereNothingHoldsTheName) {
    WriteText("Private/precious.txt", "precious-bytes");
    fs::create_symlink(root_ / "Private/precious.txt", "linked.tmp");
    fs::create_symlink(root_ / "Private/made.txt", "nowhere.tmp");
    fs::create_directories("Folder.tmp");
    ASSERT_EQ(mkfifo("pipe.tmp", 0600), 0);
    WriteText("FILE.TMP", "earlier");
    struct Case {
        const char* name;
        plat::CreateResult result;
    };
    const Case cases[] = {
        {"linked.tmp", plat::CreateResult::kTaken}, {"nowhere.tmp", plat::CreateResult::kTaken},
        {"folder.tmp", plat::CreateResult::kTaken}, {"pipe.tmp", plat::CreateResult::kTaken},
        {"file.tmp", plat::CreateResult::kTaken},   {"Missing\\new.tmp", plat::CreateResult::kFailed},
        {"new.tmp", plat::CreateResult::kCreated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* file = reinterpret_cast<FILE*>(1);
        plat::CreateResult result = plat::CreateResult::kFailed;
        // An open of the FIFO for writing would wait for a reader: it fails the test, not hangs it.
        EXPECT_TRUE(zvtest::RunBesideFifo("pipe.tmp", [&] {
            const UmaskScope scope(0);
            result = plat::CreateNewFile(Game(c.name), &file);
        }));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(file != nullptr, c.result == plat::CreateResult::kCreated);
        if (file == nullptr) continue;
        // Made empty, readable and writable by its owner alone, and open for writing.
        EXPECT_EQ(fs::status(c.name).permissions(), fs::perms(0600));
        EXPECT_TRUE(fs::is_empty(c.name));
        EXPECT_EQ(std::fputs("new", file), 1);
        EXPECT_TRUE(plat::SetPermissions(file, 0640));
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(fs::status(c.name).permissions(), static_cast<fs::perms>(0640));
        EXPECT_EQ(ReadText(c.name), "new");
    }
    EXPECT_EQ(ReadText("Private/precious.txt"), "precious-bytes");
    EXPECT_FALSE(fs::exists("Private/made.txt"));
    EXPECT_EQ(ReadText("FILE.TMP"), "earlier");
    EXPECT_TRUE(fs::is_empty("Folder.tmp"));
    EXPECT_EQ(fs::symlink_status("pipe.tmp").type(), fs::file_type::fifo);
}

TEST_F(FilesTest, RenameReplacesTheTargetUnderItsSpellingAndRemoveDeletes) {
    WriteText("rotorwatch.cfg", "old");
    WriteText("settings.tmp", "new");

    EXPECT_TRUE(plat::RenameFile(Game("SETTINGS.TMP"), Game("RotorWatch.CFG")));
    EXPECT_EQ(NamesOnDisk("."), std::vector<std::string>{"rotorwatch.cfg"});
    EXPECT_EQ(ReadText("rotorwatch.cfg"), "new");
    EXPECT_FALSE(plat::RenameFile(Game("settings.tmp"), Game("other.cfg")));

    EXPECT_TRUE(plat::RemoveFile(Game("ROTORWATCH.cfg")));
    EXPECT_TRUE(NamesOnDisk(".").empty());
    EXPECT_FALSE(plat::RemoveFile(Game("rotorwatch.cfg")));

    EXPECT_TRUE(plat::MakeDirectory("Shots"));
    EXPECT_FALSE(plat::MakeDirectory("SHOTS"));
    EXPECT_TRUE(plat::MakeDirectory("shots\\Day1"));
    EXPECT_TRUE(fs::is_directory("Shots/Day1"));
}

TEST(WildcardMatchTest, FollowsTheWindowsRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "anything.txt", true},
        {"*", ".", true},
        {"*", "..", true},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".", true},
        {"*.ZVL", "english.zvl", true},
        {"*.ZVL", "English.ZVL.bak", false},
        {"*.ZVL", "zvl", false},
        {"*.zvm", "a.b.zvm", true},
        {"Misc*.ZVL", "misc_german.ZVL", true},
        {"*.", "Apache", true},
        {"*.", "Apache.zvm", false},
        {"*.", ".", true},
        {"*.", "..", true},
        {"Explosion*.", "Explosion Not Destroyed", true},
        {"Explosion*.", "Explosion01.zvt", false},
        {"Explosion*.", "explosion", true},
        {"a*.*", "abc", true},
        {"a*.*", "abc.txt", true},
        {"a*.*", "bcd", false},
        {"shot?.bmp", "SHOT1.BMP", true},
        {"shot?.bmp", "shot.bmp", false},
        {"shot?.bmp", "shot12.bmp", false},
        {"Debris_Expl*.ZVM", "debris_expl.zvm", true},
        {"Debris_Expl*.ZVM", "debris_explo2.zvm", true},
        {"Debris_Expl*.ZVM", "debris_ex.zvm", false},
        {"bullethit_impact*.WAV", "BulletHit_Impact3.wav", true},
        {"World.ZVW", "WORLD.zvw", true},
        {"World.ZVW", "World.ZVWX", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxcxxbxxaxx", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " against " << c.name;
    }
}

TEST_F(FilesTest, ListsMatchingEntriesSortedWithTheFolderEntriesFirst) {
    WriteText("Choppers/b.txt", "12345");
    WriteText("Choppers/A.TXT", "1");
    WriteText("Choppers/Zeta", "");
    WriteText("Choppers/-dash", "");
    fs::create_directories("Choppers/Apache");
    fs::create_directories("Choppers/apache2");

    const std::vector<std::string> all = {".", "..", "-dash", "A.TXT", "Apache", "Zeta", "apache2", "b.txt"};
    EXPECT_EQ(ListNames("CHOPPERS\\*"), all);
    EXPECT_EQ(ListNames("choppers\\*.*"), all);
    EXPECT_EQ(ListNames("Choppers\\*."),
              (std::vector<std::string>{".", "..", "-dash", "Apache", "Zeta", "apache2"}));
    EXPECT_EQ(ListNames("Choppers\\*.txt"), (std::vector<std::string>{"A.TXT", "b.txt"}));
    EXPECT_EQ(ListNames("Choppers\\APACHE*."), (std::vector<std::string>{"Apache", "apache2"}));

    const std::vector<plat::FindData> entries = List("Choppers\\*");
    ASSERT_EQ(entries.size(), all.size());
    EXPECT_TRUE(entries[0].isDirectory);  // "."
    EXPECT_TRUE(entries[1].isDirectory);  // ".."
    EXPECT_TRUE(entries[4].isDirectory);  // "Apache"
    EXPECT_FALSE(entries[7].isDirectory);
    EXPECT_EQ(entries[7].size, 5u);  // "b.txt"
    EXPECT_EQ(entries[3].size, 1u);  // "A.TXT"
}

TEST_F(FilesTest, ListsTheWorkingFolderWhenThePatternHasNoFolder) {
    WriteText("english.ZVL", "");
    WriteText("notes.txt", "");

    EXPECT_EQ(ListNames("*.zvl"), std::vector<std::string>{"english.ZVL"});
}

TEST_F(FilesTest, FindFailsForAMissingFolderOrNoMatch) {
    WriteText("Misc/english.zvl", "");
    plat::FindData data;

    EXPECT_EQ(plat::FindFirst("Missing\\*", &data), -1);
    EXPECT_EQ(plat::FindFirst("Misc\\english.zvl\\*", &data), -1);
    EXPECT_EQ(plat::FindFirst("Misc\\*.ZVW", &data), -1);
    EXPECT_EQ(plat::FindFirst("Misc\\", &data), -1);
}

TEST_F(FilesTest, SearchesAreIndependentAndBadHandlesAreRejected) {
    WriteText("Maps/a.zvw", "");
    WriteText("Maps/b.zvw", "");
    WriteText("Enemies/Fighter.ZVM", "");
    plat::FindData maps;
    plat::FindData enemies;

    const intptr_t mapSearch = plat::FindFirst("Maps\\*.ZVW", &maps);
    const intptr_t enemySearch = plat::FindFirst("Enemies\\*.ZVM", &enemies);
    ASSERT_NE(mapSearch, -1);
    ASSERT_NE(enemySearch, -1);
    EXPECT_NE(mapSearch, enemySearch);
    EXPECT_EQ(maps.name, "a.zvw");
    EXPECT_EQ(enemies.name, "Fighter.ZVM");
    EXPECT_EQ(plat::FindNext(enemySearch, &enemies), -1);
    EXPECT_EQ(plat::FindNext(mapSearch, &maps), 0);
    EXPECT_EQ(maps.name, "b.zvw");
    EXPECT_EQ(plat::FindNext(mapSearch, &maps), -1);

    EXPECT_EQ(plat::FindClose(mapSearch), 0);
    EXPECT_EQ(plat::FindClose(mapSearch), -1);
    EXPECT_EQ(plat::FindNext(mapSearch, &maps), -1);
    EXPECT_EQ(plat::FindClose(enemySearch), 0);

    for (intptr_t bad : {intptr_t{-1}, intptr_t{0}, intptr_t{123456}}) {
        EXPECT_EQ(plat::FindNext(bad, &maps), -1);
        EXPECT_EQ(plat::FindClose(bad), -1);
    }
}

}  // namespace

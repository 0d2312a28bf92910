// Path resolution, file opening (regular files only, never waiting), new files made only where the
// name is free, links followed by reading them, renames and second names under free names, and
// wildcard listings on engine (Windows-style) paths, each test in its own temporary folder that is
// also the working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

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
// there (a save after the file was renamed aside writes the file the link names).
TEST_F(FilesTest, FollowingALinkGivesThePathItsLastLinkNames) {
    WriteText("Textures/crete07.ZVT", "ZV2");
    WriteText("Saved/mine.ZVT", "ZV2");
    fs::create_symlink("../Saved/mine.ZVT", "Textures/mine.ZVT");
    fs::create_symlink("mine.ZVT", "Textures/chain.ZVT");
    fs::create_symlink(root_ / "Saved/mine.ZVT", "Textures/absolute.ZVT");
    fs::create_symlink("../Saved/gone.ZVT", "Textures/gone.ZVT");
    fs::create_symlink("Missing/gone.ZVT", "Textures/nofolder.ZVT");
    fs::create_symlink("self.ZVT", "Textures/self.ZVT");
    fs::create_symlink("round2.ZVT", "Textures/round1.ZVT");
    fs::create_symlink("round1.ZVT", "Textures/round2.ZVT");
    const std::string saved = fs::canonical(root_).string() + "/Saved/";
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"Textures\\CRETE07.zvt", "Textures\\CRETE07.zvt"},  // a file: as given
        {"Textures\\none.ZVT", "Textures\\none.ZVT"},        // a missing name: as given
        {"TEXTURES", "TEXTURES"},                              // a folder: as given
        {"Textures\\MINE.zvt", saved + "mine.ZVT"},
        {"Textures\\chain.ZVT", saved + "mine.ZVT"},  // a link to a link
        {"Textures\\absolute.ZVT", saved + "mine.ZVT"},
        {"Textures\\gone.ZVT", saved + "gone.ZVT"},  // the file it names is missing
        {"Textures\\nofolder.ZVT", "Textures/Missing/gone.ZVT"},  // and its folder too
        {"Textures\\self.ZVT", ""},
        {"Textures\\round1.ZVT", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::FollowLink(c.name), c.path) << c.name;
}

TEST_F(FilesTest, ARenameToAFreeNameLeavesWhateverTakesTheNameAlone) {
    fs::create_directories("Textures/Folder.damaged");
    WriteText("Textures/FILE.DAMAGED", "earlier");
    ASSERT_EQ(mkfifo("Textures/pipe.damaged", 0600), 0);
    fs::create_symlink("nowhere", "Textures/link.damaged");
    struct Case {
        const char* to;
        plat::RenameResult result;
    };
    const Case cases[] = {
        {"Textures\\folder.damaged", plat::RenameResult::kTaken},
        {"Textures\\file.damaged", plat::RenameResult::kTaken},  // in another letter case
        {"Textures\\pipe.damaged", plat::RenameResult::kTaken},
        {"Textures\\link.damaged", plat::RenameResult::kTaken},  // a link that leads nowhere
        {"Missing\\crete07.damaged", plat::RenameResult::kFailed},
        {"Textures\\free.damaged", plat::RenameResult::kRenamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        WriteText("Textures/crete07.ZVT", "damaged");
        EXPECT_EQ(plat::RenameToFreeName("textures\\CRETE07.zvt", c.to), c.result);
    }
    EXPECT_EQ(plat::RenameToFreeName("Textures\\gone.ZVT", "Textures\\other.damaged"), plat::RenameResult::kFailed);
    EXPECT_EQ(NamesOnDisk("Textures"), (std::vector<std::string>{"FILE.DAMAGED", "Folder.damaged", "free.damaged",
                                                                 "link.damaged", "pipe.damaged"}));
    EXPECT_EQ(ReadText("Textures/free.damaged"), "damaged");
    EXPECT_EQ(ReadText("Textures/FILE.DAMAGED"), "earlier");
    EXPECT_TRUE(fs::is_empty("Textures/Folder.damaged"));
    EXPECT_EQ(fs::symlink_status("Textures/pipe.damaged").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::read_symlink("Textures/link.damaged"), "nowhere");
}

// A file kept under a free name gets it as a second name (a hard link): whatever else holds the
// name is left as it is, and a name that is already a second name of the file says so.
TEST_F(FilesTest, KeepingAFileUnderAFreeNameLinksItThereAndLeavesWhateverTakesTheNameAlone) {
    WriteText("Textures/crete07.ZVT", "damaged");
    fs::create_directories("Textures/Folder.damaged");
    WriteText("Textures/FILE.DAMAGED", "earlier");
    ASSERT_EQ(mkfifo("Textures/pipe.damaged", 0600), 0);
    fs::create_symlink("nowhere", "Textures/nowhere.damaged");
    fs::create_symlink("crete07.ZVT", "Textures/link.damaged");  // a link to the file is not the file
    fs::create_hard_link("Textures/crete07.ZVT", "Textures/same.damaged");
    struct Case {
        const char* from;
        const char* to;
        plat::KeepResult result;
    };
    const Case cases[] = {
        {"textures\\CRETE07.zvt", "Textures\\folder.damaged", plat::KeepResult::kTaken},
        {"textures\\CRETE07.zvt", "Textures\\file.damaged",
         plat::KeepResult::kTaken},  // in another letter case
        {"textures\\CRETE07.zvt", "Textures\\pipe.damaged", plat::KeepResult::kTaken},
        {"textures\\CRETE07.zvt", "Textures\\nowhere.damaged", plat::KeepResult::kTaken},
        {"textures\\CRETE07.zvt", "Textures\\link.damaged", plat::KeepResult::kTaken},
        {"textures\\CRETE07.zvt", "Textures\\SAME.damaged", plat::KeepResult::kAlreadyThere},
        {"textures\\CRETE07.zvt", "Missing\\crete07.damaged", plat::KeepResult::kFailed},
        {"Textures\\gone.ZVT", "Textures\\other.damaged", plat::KeepResult::kFailed},
        {"Textures\\Folder.damaged", "Textures\\other.damaged", plat::KeepResult::kFailed},  // no file
        {"textures\\CRETE07.zvt", "Textures\\free.damaged", plat::KeepResult::kLinked},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::KeepUnderFreeName(c.from, c.to), c.result) << c.to;
    EXPECT_EQ(NamesOnDisk("Textures"),
              (std::vector<std::string>{"FILE.DAMAGED", "Folder.damaged", "crete07.ZVT", "free.damaged",
                                        "link.damaged", "nowhere.damaged", "pipe.damaged", "same.damaged"}));
    EXPECT_TRUE(fs::equivalent("Textures/free.damaged", "Textures/crete07.ZVT"));
    EXPECT_EQ(ReadText("Textures/crete07.ZVT"), "damaged");
    EXPECT_EQ(ReadText("Textures/FILE.DAMAGED"), "earlier");
    EXPECT_TRUE(fs::is_empty("Textures/Folder.damaged"));
    EXPECT_EQ(fs::symlink_status("Textures/pipe.damaged").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::read_symlink("Textures/nowhere.damaged"), "nowhere");
    EXPECT_EQ(fs::read_symlink("Textures/link.damaged"), "crete07.ZVT");
}

// A new file is made only where nothing holds the name, and never through a link: the name's
// holder (a link to another file, one that leads nowhere, a folder, a FIFO, a file in other
// letters) stays as it was, and where the folder is missing nothing is made.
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
        EXPECT_EQ(plat::CreateNewFile(c.name, &file), c.result);
        EXPECT_EQ(file != nullptr, c.result == plat::CreateResult::kCreated);
        if (file == nullptr) continue;
        // Made empty, with the permissions of any new file, and open for writing.
        EXPECT_EQ(fs::status(c.name).permissions(), zvtest::NewFilePermissions());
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

    EXPECT_TRUE(plat::RenameFile("SETTINGS.TMP", "RotorWatch.CFG"));
    EXPECT_EQ(NamesOnDisk("."), std::vector<std::string>{"rotorwatch.cfg"});
    EXPECT_EQ(ReadText("rotorwatch.cfg"), "new");
    EXPECT_FALSE(plat::RenameFile("settings.tmp", "other.cfg"));

    EXPECT_TRUE(plat::RemoveFile("ROTORWATCH.cfg"));
    EXPECT_TRUE(NamesOnDisk(".").empty());
    EXPECT_FALSE(plat::RemoveFile("rotorwatch.cfg"));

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

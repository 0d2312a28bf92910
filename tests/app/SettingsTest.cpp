// The settings file and the option objects: the file's layout written field by field, reading it
// back, values out of range (replaced alone), a name that links to a file (read and saved through,
// to the file the system finds there, a long path included), writes that fail or are cut short, a
// file another game saved since or a link to nowhere made during the run (never written over; a
// hard link, a chmod or a chown are no such change), the file checked just before the rename and
// the link followed once, the save's new file (never made through a link or over anything; on the
// disk before the rename, the folder synced after it), the file's permissions (kept, and a file
// the player may not write left alone), and what each option and the menu and game modes apply to
// the devices and the sound groups. Files the game cannot use whole: SettingsFaultsTest.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "LogCapture.h"
#include "SettingsFixture.h"
#include "audio/SoundGroup.h"

namespace {

using namespace zvtest;

// Saves with every file limited to the given size: the write that passes it kills the process.
void SaveUnderFileSizeLimit(rlim_t bytes) {
    zvtest::LimitFileSizes(bytes);
    SaveSettings();
    std::exit(0);
}

TEST_F(SettingsTest, WritesEveryFieldInItsPlaceAndReadsItBackByteForByte) {
    SetDistinctState();
    SaveSettings();
    const std::string written = FileNow();
    EXPECT_EQ(written, BuildFile(Fields{}));
    // Nothing is left beside the file.
    EXPECT_EQ(FilesBesideTheSettings(), 0);

    ApplySettings(SettingsRecord());
    LoadSettings();
    ExpectDistinctState();
    // Each binding's slot is named by the input device.
    EXPECT_STREQ(ControlOptions()[4].binding.name2.CStr(), "K1025");
    EXPECT_STREQ(ControlOptions()[2].binding.name2.CStr(), "K-1");

    SaveSettings();
    EXPECT_EQ(FileNow(), written);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
}

TEST_F(SettingsTest, AnEmptyTableAndDuplicateKeysReadBackAsStored) {
    Fields f;
    f.scoreCount = 0;
    f.scores.clear();
    f.keys[0] = 30;
    f.keys[11] = 30;  // the same key as the second key of action 5
    VideoModeItems() = {"800*600@32"};
    zvtest::WriteFile(FilePath(), BuildFile(f));
    HighScores().push_back(HighScoreEntry{});

    LoadSettings();
    EXPECT_TRUE(HighScores().empty());
    EXPECT_EQ(ControlOptions()[0].binding.key1, 30);
    EXPECT_EQ(ControlOptions()[5].binding.key2, 30);
    SaveSettings();
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, AModeTheDeviceDoesNotListSelectsTheFirstMode) {
    BuildVideoModeItems({{800, 600, 32}, {640, 400, 32}, {800, 600, 32}, {640, 480, 16}, {1024, 768, 32}});
    EXPECT_EQ(VideoModeItems(), (std::vector<SharedName>{"800*600@32", "640*480@16", "1024*768@32"}));
    EXPECT_EQ(FindVideoModeIndex("1024*768@32"), 2);

    Fields f;
    f.mode = "1280*1024@32";
    zvtest::WriteFile(FilePath(), BuildFile(f));
    VideoModeOption().SetInt(2);
    LoadSettings();
    EXPECT_EQ(VideoModeOption().value.AsInt(), 0);
    int32_t width, height, bits;
    ASSERT_TRUE(ParseVideoMode(width, height, bits));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(bits, 32);
}

TEST_F(SettingsTest, WithNoModeListedTheStoredModeIsKeptAndTheScreenSizeStays) {
    Fields f;
    f.mode = "1280*1024@32";
    zvtest::WriteFile(FilePath(), BuildFile(f));
    LoadSettings();
    int32_t width, height, bits;
    EXPECT_FALSE(ParseVideoMode(width, height, bits));

    log_.clear();
    ApplyGameSettings();
    EXPECT_TRUE(zvtest::Only(log_, {"Video.Init"}).empty());
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, AValueOutOfRangeIsReplacedAloneAndTheLogNamesIt) {
    struct Case {
        const char* logged;
        std::function<void(Fields&)> damage;
        std::function<void(Fields&)> repaired;  // from the file's values
    };
    const Case cases[] = {
        {"the brightness 101 is out of range; 100 is used", [](Fields& f) { f.brightness = 101; },
         [](Fields& f) { f.brightness = 100; }},
        {"the view distance -5 is out of range; 0 is used", [](Fields& f) { f.viewDistance = -5; },
         [](Fields& f) { f.viewDistance = 0; }},
        {"the sample-rate index 3 is out of range; 2 is used", [](Fields& f) { f.sampleRate = 3; },
         [](Fields& f) { f.sampleRate = 2; }},
        {"the voice-count index -1 is out of range; 0 is used", [](Fields& f) { f.voiceCount = -1; },
         [](Fields& f) { f.voiceCount = 0; }},
        {"the mouse sensitivity 1000 is out of range; 100 is used", [](Fields& f) { f.sensitivity = 1000; },
         [](Fields& f) { f.sensitivity = 100; }},
        {"the invert-mouse choice 2 is out of range; 1 is used", [](Fields& f) { f.invert = 2; },
         [](Fields& f) { f.invert = 1; }},
        {"the pilot choice -3 is out of range; 0 is used", [](Fields& f) { f.pilot = -3; },
         [](Fields& f) { f.pilot = 0; }},
        {"the effects volume 1.5 is not between 0 and 1; 1 is used", [](Fields& f) { f.effects = 1.5f; },
         [](Fields& f) { f.effects = 1.0f; }},
        // A value with no place in the range keeps the default.
        {"the music volume is not a number; 0 is used", [](Fields& f) { f.music = std::nanf(""); },
         [](Fields& f) { f.music = 0.0f; }},
        {"key code 4 (263) is no input; the key is unbound", [](Fields& f) { f.keys[3] = 263; },
         [](Fields& f) { f.keys[3] = -1; }},
        {"key code 1 (-2) is no input", [](Fields& f) { f.keys[0] = -2; }, [](Fields& f) { f.keys[0] = -1; }},
        {"key code 18 (1030) is no input", [](Fields& f) { f.keys[17] = 1030; },
         [](Fields& f) { f.keys[17] = -1; }},
        {"the display mode is 300 bytes long", [](Fields& f) { f.mode = std::string(300, '8'); },
         [](Fields& f) { f.mode = ""; }},
        {"the high-score name is 300 bytes long", [](Fields& f) { f.scores[1].name = std::string(300, 'x'); },
         [](Fields& f) { f.scores[1].name = ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        Fields damaged;
        c.damage(damaged);
        zvtest::WriteFile(FilePath(), BuildFile(damaged));
        ApplySettings(SettingsRecord());

        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.CountContaining(c.logged), 1);
        EXPECT_EQ(capture.CountContaining("Settings:"), 1);
        // Every other field, the high scores among them, is the file's.
        Fields expected;
        c.repaired(expected);
        SaveSettings();
        EXPECT_EQ(FileNow(), BuildFile(expected));
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// A settings name that is a link to a file is read through it and saved through it: the file it
// leads to gets the new content, and the link stays.
TEST_F(SettingsTest, ANameThatLinksToAFileIsReadAndSavedThroughTheLink) {
    namespace fs = std::filesystem;
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    PutSettingsFile(BuildFile(Fields{}), true);
    LoadSettings();
    ExpectDistinctState();

    ViewDistanceOption().SetInt(99);
    SaveSettings();
    Fields saved;
    saved.viewDistance = 99;
    EXPECT_EQ(fs::read_symlink(FilePath()), "../Saved/mine.ZVT");
    EXPECT_EQ(zvtest::ReadFile(dir_ / "Saved/mine.ZVT"), BuildFile(saved));
    EXPECT_EQ(FilesBesideTheSettings(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved"), fs::directory_iterator()), 1);
}

// Where the link leads is the system's path and is saved as the system reads it: a backslash in a
// folder's name is part of that name, not a separator, so the player's own file at the path the
// backslash would become is never written, and where there is none the save still lands.
TEST_F(SettingsTest, ASaveThroughALinkWritesTheFileTheSystemFindsThere) {
    namespace fs = std::filesystem;
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    const std::string linked = dir_ / "Saved\\old/mine.ZVT";
    const std::string players = dir_ / "Saved/old/mine.ZVT";
    Fields saved;
    saved.viewDistance = 99;
    for (bool playersFile : {true, false}) {
        SCOPED_TRACE(playersFile ? "beside the player's file" : "alone");
        fs::remove_all(dir_ / "Saved");
        fs::remove_all(dir_ / "Saved\\old");
        fs::remove(FilePath());
        zvtest::WriteFile(linked, BuildFile(Fields{}));
        fs::permissions(linked, fs::perms(0640));
        if (playersFile) {
            zvtest::WriteFile(players, "the player's own bytes");
            fs::permissions(players, fs::perms(0600));
        }
        fs::create_symlink("../Saved\\old/mine.ZVT", FilePath());
        zvtest::LogCapture capture(3);
        LoadSettings();
        ExpectDistinctState();
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        SaveSettings();
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(zvtest::ReadFile(linked), BuildFile(saved));
        EXPECT_EQ(fs::status(linked).permissions(), fs::perms(0640));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved\\old"), fs::directory_iterator()), 1);
        EXPECT_EQ(fs::read_symlink(FilePath()), "../Saved\\old/mine.ZVT");
        EXPECT_EQ(fs::exists(dir_ / "Saved"), playersFile);
        if (playersFile) {
            EXPECT_EQ(zvtest::ReadFile(players), "the player's own bytes");
            EXPECT_EQ(fs::status(players).permissions(), fs::perms(0600));
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved/old"), fs::directory_iterator()), 1);
        }
    }
}

// The file the link leads to sits at a path of 1,023 bytes, the longest text the engine's
// formatting makes, where a name built from it would be cut back to the path itself: the save's new
// file and a damaged file's name aside are named after the whole path, so the file is replaced by a
// new one (not written over in place) and a damaged one is kept aside.
TEST_F(SettingsTest, ASaveThroughALinkToALongPathWritesANewFileBesideIt) {
    namespace fs = std::filesystem;
    std::string folder = fs::canonical(dir_.Path()).string() + "/Saved";
    const std::string fileName = "/mine.ZVT";
    while (1023 - fileName.size() - folder.size() > 250) folder += "/" + std::string(100, 'f');
    folder += "/" + std::string(1023 - fileName.size() - folder.size() - 1, 'g');
    const std::string target = folder + fileName;
    ASSERT_EQ(target.size(), 1023u);
    fs::create_symlink(target, FilePath());
    auto inode = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    Fields saved;
    saved.viewDistance = 99;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"valid file", BuildFile(Fields{})},
                          {"damaged file", BuildFile(Fields{}) + "garbage!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "Saved");
        zvtest::WriteFile(target, c.bytes);
        const ino_t before = inode(target);
        LoadSettings();
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        EXPECT_EQ(zvtest::ReadFile(target), BuildFile(saved));
        EXPECT_NE(inode(target), before);
        EXPECT_EQ(fs::read_symlink(FilePath()), target);
        const bool damaged = c.bytes.size() != BuildFile(Fields{}).size();
        if (damaged) EXPECT_EQ(zvtest::ReadFile(target + ".damaged"), c.bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), damaged ? 2 : 1);
    }
}

// Another game on the same folder saved the file since this run last read or wrote it (it renames
// its new file over the name, or writes it in place, of another size or of the same), or made one
// where this run found none; or the name became a link that leads nowhere (or to itself), which
// the save checks as the load does. The run leaves the name as it is from then on, so nothing the
// other game saved is lost and no file is made where such a link points.
TEST_F(SettingsTest, AFileAnotherGameSavedSinceOrALinkToNowhereIsNeverWrittenOver) {
    namespace fs = std::filesystem;
    // The other game's file: of another size than this run's, or of the same.
    const std::string theirs = BuildFile(GameDefaults());
    Fields sameSize;
    sameSize.viewDistance = 7;
    const std::string theirsOfTheSameSize = BuildFile(sameSize);
    ASSERT_EQ(theirsOfTheSameSize.size(), BuildFile(Fields{}).size());
    auto renameOver = [&] {
        zvtest::WriteFile(FilePath() + ".theirs", theirs);
        fs::rename(FilePath() + ".theirs", FilePath());
    };
    auto inPlace = [&](const std::string& bytes) { return [&] { zvtest::WriteFile(FilePath(), bytes); }; };
    auto linkTo = [&](const std::string& to) {
        return [&, to] {
            fs::remove(FilePath());
            fs::create_symlink(to, FilePath());
        };
    };
    const std::string absolute = dir_ / "Elsewhere/nothing.ZVT";
    const std::string kSavedSince =
        "Settings: Textures\\crete07.ZVT is not the file this game last read or wrote (it was written or "
        "replaced since, or its link now leads elsewhere); it is left alone and the settings of this run "
        "are not saved";
    const std::string kAppeared =
        "Settings: Textures\\crete07.ZVT has appeared since this game found none; it is left alone and the "
        "settings of this run are not saved";
    const std::string kLeadsNowhere =
        "Settings: Textures\\crete07.ZVT is a link that leads nowhere; it is left alone and the settings of "
        "this run are not saved";
    const std::string kLoops =
        "Settings: Textures\\crete07.ZVT is a link that loops back on itself or passes through too many "
        "links; "
        "it is left alone and the settings of this run are not saved";
    struct Case {
        const char* name;
        bool fileAtLoad;  // the run read the file at its start
        bool savedFirst;  // the run saved once before the change
        std::function<void()> change;
        std::string logged;
    };
    const Case cases[] = {
        {"renamed over the file read", true, false, renameOver, kSavedSince},
        {"written in place over the file read", true, false, inPlace(theirs), kSavedSince},
        {"written in place with the same size", true, false, inPlace(theirsOfTheSameSize), kSavedSince},
        {"renamed over the run's own save", false, true, renameOver, kSavedSince},
        {"renamed over the run's own save of the file read", true, true, renameOver, kSavedSince},
        {"made where the run found none", false, false, renameOver, kAppeared},
        {"a link to a name that leads nowhere", true, false, linkTo("../Other/nothing.ZVT"), kLeadsNowhere},
        {"a link to an absolute path that leads nowhere", true, true, linkTo(absolute), kLeadsNowhere},
        {"a link to itself", true, false, linkTo("crete07.ZVT"), kLoops},
        {"a link that leads nowhere where the run found none", false, false, linkTo("../Other/nothing.ZVT"),
         kLeadsNowhere},
    };
    // What is at the name, links not followed.
    auto atTheName = [&] {
        std::error_code none;
        if (fs::is_symlink(fs::symlink_status(FilePath(), none)))
            return "link to " + fs::read_symlink(FilePath()).string();
        return "file " + FileNow();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(FilePath());
        if (c.fileAtLoad) zvtest::WriteFile(FilePath(), BuildFile(Fields{}));
        LoadSettings();
        if (c.savedFirst) SaveSettings();
        // Whatever the change does to the file gives it times of its own.
        WaitForTheFileClockToPass(FilePath());
        c.change();
        const std::string changed = atTheName();

        zvtest::LogCapture capture(3);
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        SaveSettings();
        EXPECT_EQ(atTheName(), changed);
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.logged});
        EXPECT_EQ(FilesBesideTheSettings(), 0);
        EXPECT_FALSE(fs::exists(dir_ / "Other"));
        EXPECT_FALSE(fs::exists(dir_ / "Elsewhere"));
    }
}

// The save follows the link once and replaces the file it checks just before the rename, once its
// new file is written and synced: a link re-pointed to another file of the player's as the save
// reads it is found leading elsewhere, one re-pointed once the save has read it does not steer the
// save, and a file another game saves while the new file is written is found and kept.
TEST_F(SettingsTest, TheSaveReplacesOnlyTheFileItChecksJustBeforeTheRename) {
    namespace fs = std::filesystem;
    if (!SyscallsCanBeTrapped()) GTEST_SKIP() << "this system lets no process trap its own system calls";
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    const std::string read = BuildFile(Fields{});
    const std::string theirs = BuildFile(GameDefaults());
    Fields saved;
    saved.viewDistance = 99;
    const std::string other = dir_ / "Saved/other.ZVT";
    const std::string kNotTheFile =
        "Settings: Textures\\crete07.ZVT is not the file this game last read or wrote (it was written or "
        "replaced since, or its link now leads elsewhere); it is left alone and the settings of this run "
        "are not saved";
    auto repoint = [&](const std::string&) {
        fs::remove(FilePath());
        fs::create_symlink("../Saved/other.ZVT", FilePath());
    };
    auto anotherGameSaves = [&](const std::string& file) {
        zvtest::WriteFile(file + ".theirs", theirs);
        fs::rename(file + ".theirs", file);
    };
    struct Case {
        const char* name;
        bool behindALink;
        long call;  // the system call at which the change is made: each readlink, or a file's fsync
        int from;   // the change is made at this call of it (counted from 1) and every later one
        std::function<void(const std::string& file)> change;
        std::string fileAfter;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"link re-pointed as the save reads it", true, SYS_readlink, 1, repoint, read, {kNotTheFile}},
        {"link re-pointed once the save has read it", true, SYS_readlink, 2, repoint, BuildFile(saved), {}},
        {"another game saves through the link while the new file is written", true, SYS_fsync, 1,
         anotherGameSaves, theirs, {kNotTheFile}},
        {"another game saves while the new file is written", false, SYS_fsync, 1, anotherGameSaves,
         theirs, {kNotTheFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = PutSettingsFile(read, c.behindALink);
        zvtest::WriteFile(other, "the player's other bytes");
        fs::permissions(other, fs::perms(0600));
        LoadSettings();
        auto hook = [&c, &file, calls = 0](const SyscallArgs& args) mutable {
            const bool counted = c.call == SYS_readlink || !IsFolder(args[0]);
            if (counted && ++calls >= c.from) c.change(file);
            return c.call == SYS_readlink ? ReadlinkInstead(args) : FsyncInstead(args[0]);
        };
        ExpectLinesWithCallsTrapped(
            {{c.call, hook}},
            [] {
                ViewDistanceOption().SetInt(99);
                SaveSettings();
            },
            c.logged);
        EXPECT_EQ(zvtest::ReadFile(file), c.fileAfter);
        EXPECT_EQ(zvtest::ReadFile(other), "the player's other bytes");
        EXPECT_EQ(fs::status(other).permissions(), fs::perms(0600));
        // No new file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved"), fs::directory_iterator()),
                  c.behindALink ? 2 : 1);
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// A save replaces the file only once its new file is on the disk, and then syncs the folder, so
// that the rename survives a crash: a new file that cannot be synced is removed and the old file
// stays; a folder that cannot be synced after the rename is logged (the file is saved); a system
// that does not sync folders saves as any other.
TEST_F(SettingsTest, ASaveReplacesTheFileOnlyOnceItsNewFileIsOnTheDiskAndSyncsTheFolderAfter) {
    if (!SyscallsCanBeTrapped()) GTEST_SKIP() << "this system lets no process trap its own system calls";
    const std::string read = BuildFile(Fields{});
    Fields saved;
    saved.viewDistance = 99;
    struct Case {
        const char* name;
        bool folder;  // the folder's sync fails, else the new file's
        int error;
        std::string fileAfter;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"the new file's sync fails", false, EIO, read,
         {"Settings: cannot write Textures\\crete07.ZVT; the file is left as it was"}},
        {"the folder's sync fails", true, EIO, BuildFile(saved),
         {"Settings: Textures\\crete07.ZVT is saved, but its folder cannot be synced to the disk; a "
          "crash may still lose the save"}},
        {"the system syncs no folders", true, EINVAL, BuildFile(saved), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "Textures");
        zvtest::WriteFile(FilePath(), read);
        LoadSettings();
        ExpectLinesWithCallsTrapped(
            {{SYS_fsync, FsyncFailing(c.folder, c.error)}},
            [] {
                ViewDistanceOption().SetInt(99);
                SaveSettings();
            },
            c.logged);
        EXPECT_EQ(FileNow(), c.fileAfter);
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// What changes the file's name, mode or owner but not its bytes (a backup tool's hard link, a
// chmod, a chown), and a file that is gone altogether, do not stop the save: the run's settings
// are written, with the bits the file has at the save, and a hard link elsewhere keeps the old
// bytes.
TEST_F(SettingsTest, ChangesThatLeaveTheFilesBytesAloneDoNotStopTheSave) {
    namespace fs = std::filesystem;
    const std::string read = BuildFile(Fields{});
    Fields saved;
    saved.viewDistance = 99;
    const std::string backup = dir_ / "Backup/crete07.ZVT";
    struct Case {
        const char* name;
        std::function<void()> change;
        fs::perms mode;  // of the file saved
    };
    const Case cases[] = {
        {"a hard link",
         [&] {
             fs::create_directories(dir_ / "Backup");
             fs::create_hard_link(FilePath(), backup);
         },
         fs::perms(0644)},
        {"a chmod", [&] { fs::permissions(FilePath(), fs::perms(0640)); }, fs::perms(0640)},
        {"a chown", [&] { ASSERT_EQ(chown(FilePath().c_str(), getuid(), getgid()), 0); }, fs::perms(0644)},
        {"gone", [&] { fs::remove(FilePath()); }, NewFilePermissions()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "Backup");
        fs::remove(FilePath());
        zvtest::WriteFile(FilePath(), read);
        fs::permissions(FilePath(), fs::perms(0644));
        LoadSettings();
        WaitForTheFileClockToPass(FilePath());
        c.change();

        zvtest::LogCapture capture(3);
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(FileNow(), BuildFile(saved));
        EXPECT_EQ(fs::status(FilePath()).permissions(), c.mode);
        if (fs::exists(backup)) EXPECT_EQ(zvtest::ReadFile(backup), read);
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

// The save's new file is made under a name nothing holds, never through a link: something planted
// at its first name (a link to another file of the player's, a link that leads nowhere, a folder,
// a file) is left as it is, and the save lands under the next name. With every name it tries
// taken, the save is logged and the file left as it was.
TEST_F(SettingsTest, TheNewFileIsNeverMadeThroughALinkOrOverAnythingAtItsName) {
    namespace fs = std::filesystem;
    const std::string first = FilePath() + "." + std::to_string(getpid()) + ".tmp";
    const std::string precious = dir_ / "Private/precious.txt";
    Fields saved;
    saved.viewDistance = 99;
    struct Case {
        const char* name;
        std::function<void()> plant;
        fs::file_type type;
    };
    const Case cases[] = {
        {"link to another file", [&] { fs::create_symlink(precious, first); }, fs::file_type::symlink},
        {"link that leads nowhere", [&] { fs::create_symlink(dir_ / "Private/made.txt", first); },
         fs::file_type::symlink},
        {"folder", [&] { fs::create_directory(first); }, fs::file_type::directory},
        {"file", [&] { zvtest::WriteFile(first, "earlier"); }, fs::file_type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "Textures");
        fs::remove_all(dir_ / "Private");
        zvtest::WriteFile(precious, "precious-bytes");
        fs::permissions(precious, fs::perms(0600));
        zvtest::WriteFile(FilePath(), BuildFile(Fields{}));
        fs::permissions(FilePath(), fs::perms(0664));
        LoadSettings();
        c.plant();

        zvtest::LogCapture capture(3);
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(FileNow(), BuildFile(saved));
        EXPECT_EQ(fs::symlink_status(FilePath()).type(), fs::file_type::regular);
        EXPECT_EQ(fs::status(FilePath()).permissions(), fs::perms(0664));
        EXPECT_EQ(zvtest::ReadFile(precious), "precious-bytes");
        EXPECT_EQ(fs::status(precious).permissions(), fs::perms(0600));
        EXPECT_FALSE(fs::exists(dir_ / "Private/made.txt"));
        EXPECT_EQ(fs::symlink_status(first).type(), c.type);
        EXPECT_EQ(FilesBesideTheSettings(), 1);
    }

    // Every name tried is taken.
    fs::remove_all(dir_ / "Textures");
    zvtest::WriteFile(FilePath(), BuildFile(Fields{}));
    LoadSettings();
    zvtest::WriteFile(first, "");
    for (int i = 2; i <= 100; ++i)
        zvtest::WriteFile(FilePath() + "." + std::to_string(getpid()) + "." + std::to_string(i) + ".tmp", "");
    zvtest::LogCapture capture(3);
    ViewDistanceOption().SetInt(99);
    SaveSettings();
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Settings: cannot write Textures\\crete07.ZVT: the 100 names tried "
                                       "for its new file are all taken; the file is left as it was"});
    EXPECT_EQ(FileNow(), BuildFile(Fields{}));
    EXPECT_EQ(FilesBesideTheSettings(), 100);
    // Once one is free, the save lands there.
    fs::remove(FilePath() + "." + std::to_string(getpid()) + ".100.tmp");
    SaveSettings();
    EXPECT_EQ(FileNow(), BuildFile(saved));
    EXPECT_EQ(FilesBesideTheSettings(), 99);
}

// A save keeps the read, write and execute bits the player gave the file; a file the player may
// not write is left alone, and the run does not save over it.
TEST_F(SettingsTest, ASaveKeepsTheFilesModeAndLeavesAFileThePlayerMayNotWriteAlone) {
    namespace fs = std::filesystem;
    Fields saved;
    saved.viewDistance = 99;
    struct Case {
        int mode;
        bool mayWrite;
    };
    const Case cases[] = {{0600, true}, {0640, true}, {0755, true}, {0444, false}, {0500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.mode);
        const fs::perms mode = static_cast<fs::perms>(c.mode);
        fs::remove(FilePath());
        zvtest::WriteFile(FilePath(), BuildFile(Fields{}));
        fs::permissions(FilePath(), mode);
        zvtest::LogCapture capture(3);
        RunBoundByFileModes([] {
            LoadSettings();
            ViewDistanceOption().SetInt(99);
            SaveSettings();
            SaveSettings();
        });
        EXPECT_EQ(fs::status(FilePath()).permissions(), mode);
        EXPECT_EQ(FileNow(), BuildFile(c.mayWrite ? saved : Fields{}));
        EXPECT_EQ(FilesBesideTheSettings(), 0);
        if (c.mayWrite) {
            EXPECT_TRUE(capture.Lines().empty());
        } else {
            const std::string logged =
                "Settings: Textures\\crete07.ZVT cannot be opened for writing; it is left as it was and the "
                "settings of this run are not saved";
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{logged});
        }
    }
}

TEST_F(SettingsTest, AWriteThatCannotFinishLeavesTheOldFileWhole) {
    SetDistinctState();
    SaveSettings();
    const std::string old = FileNow();
    ViewDistanceOption().SetInt(99);

    // The program is killed part-way through writing the new file (the file-size limit kills a
    // process that writes past it with SIGXFSZ at its default, as the tests leave it).
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(SaveUnderFileSizeLimit(64), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(FileNow(), old);

    // The new file cannot be made at all: the folder may not be written.
    namespace fs = std::filesystem;
    fs::permissions(dir_ / "Textures", fs::perms::owner_write, fs::perm_options::remove);
    {
        zvtest::LogCapture capture(2);
        RunBoundByFileModes([] { SaveSettings(); });
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{
                      "Settings: cannot write Textures\\crete07.ZVT; the file is left as it was"});
    }
    EXPECT_EQ(FileNow(), old);

    // Once it can, the write goes through.
    fs::permissions(dir_ / "Textures", fs::perms::owner_write, fs::perm_options::add);
    SaveSettings();
    Fields f;
    f.viewDistance = 99;
    EXPECT_EQ(FileNow(), BuildFile(f));
}

TEST_F(SettingsTest, OptionsApplyTheirValuesWhereTheyTakeEffect) {
    struct Case {
        const char* name;
        std::function<void()> set;
        CallLog calls;
    };
    const Case cases[] = {
        {"11khz", [] { SampleRateOption().SetInt(0); }, {"Audio.SetSampleRate 11"}},
        {"44khz", [] { SampleRateOption().SetInt(2); }, {"Audio.SetSampleRate 44"}},
        {"4 voices", [] { VoiceCountOption().SetInt(0); }, {"Audio.SetMaxVoices 4"}},
        {"64 voices", [] { VoiceCountOption().SetInt(4); }, {"Audio.SetMaxVoices 64"}},
        {"brightness 100", [] { BrightnessOption().SetInt(100); }, {"Video.SetGamma 0.5"}},
        {"brightness 0", [] { BrightnessOption().SetInt(0); }, {"Video.SetGamma 0"}},
        {"brightness 37", [] { BrightnessOption().SetInt(37); }, {"Video.SetGamma 0.185"}},
        {"view distance", [] { ViewDistanceOption().SetInt(50); }, {}},
        {"mouse sensitivity", [] { MouseSensitivityOption().SetInt(80); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        c.set();
        EXPECT_EQ(log_, c.calls);
    }

    EffectsVolumeOption().SetFloat(0.4f);
    MusicVolumeOption().SetFloat(0.7f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.4f);
    EXPECT_EQ(Engine().GetSoundGroup().GetVolume(), 0.4f);
    EXPECT_EQ(MusicSoundGroup().GetVolume(), 0.7f);
    EXPECT_EQ(EffectsVolumeOption().value.AsFloat(), 0.4f);
}

TEST_F(SettingsTest, MenuAndGameModesMoveTheEffectsVolumeAndTheScreenSize) {
    VideoModeItems() = {"800*600@32", "1024*768@32"};
    VideoModeOption().SetInt(1);
    EffectsVolumeOption().SetFloat(0.6f);

    log_.clear();
    ApplyGameSettings();
    EXPECT_EQ(GameEffectsSoundGroup().GetVolume(), 0.6f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.0f);
    // The settings are written before the display mode changes.
    EXPECT_EQ(log_, (CallLog{"settings file present", "Video.Init null 1024x768"}));

    log_.clear();
    ApplyMenuSettings();
    EXPECT_EQ(GameEffectsSoundGroup().GetVolume(), 0.0f);
    EXPECT_EQ(MenuSoundGroup().GetVolume(), 0.6f);
    EXPECT_EQ(log_, (CallLog{"settings file present", "Video.Init null 800x600"}));
}

}  // namespace

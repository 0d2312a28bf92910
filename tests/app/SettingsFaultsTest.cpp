// Settings files the game cannot use whole: a bad header, a name that is no file, a link that leads
// nowhere or a file that cannot be read (never waited on, left alone and not saved over), a file
// not read cleanly to its end (cut short, damaged after the header, bytes after its last field: what
// was read is used, and the file's bytes are copied aside under the first free name, beside the
// file a link leads to, with the file's bits and on the disk before the log says so, while the file
// stays at its name until the save, so that a run that ends first, or a file another program writes
// in place, loses nothing; an earlier copy found is the player's own, under the names a copy may
// take; too large to copy, or where no copy can be made or synced, never saved over), and the data
// set's first-run file with a bit of its display mode's length flipped.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SettingsFixture.h"
#include "platform/os/Files.h"
#include "zvgen/DemoSettings.h"

namespace {

using namespace zvtest;

TEST_F(SettingsTest, AFileWhoseHeaderFailsChangesNothingAndIsKeptAside) {
    const std::string valid = BuildFile(Fields{});
    Fields oldVersion;
    oldVersion.version = 0x10000000;
    struct Case {
        const char* name;
        std::string bytes;
        const char* keptAs;  // null: no file, nothing to keep
    };
    // Each damaged file is kept under a name of its own: none overwrites the one before.
    const Case cases[] = {
        {"missing", "", nullptr},
        {"nine bytes", valid.substr(0, 9), "crete07.ZVT.damaged"},
        {"wrong magic", "ZV3" + valid.substr(3), "crete07.ZVT.damaged2"},
        {"older version", BuildFile(oldVersion), "crete07.ZVT.damaged3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FilePath());
        // Bits no new file gets, whatever the umask: the copy takes the file's own.
        if (c.keptAs != nullptr) zvtest::WriteFile(FilePath(), c.bytes);
        if (c.keptAs != nullptr) std::filesystem::permissions(FilePath(), std::filesystem::perms(0750));
        ApplySettings(SettingsRecord());
        SetDistinctState();
        zvtest::LogCapture capture(3);
        LoadSettings();
        ExpectDistinctState();
        if (c.keptAs == nullptr) {
            EXPECT_TRUE(capture.Lines().empty());
            continue;
        }
        EXPECT_EQ(capture.CountContaining(std::string("it is kept as Textures\\") + c.keptAs), 1);
        EXPECT_EQ(zvtest::ReadFile(dir_ / (std::string("Textures/") + c.keptAs)), c.bytes);
        EXPECT_EQ(std::filesystem::status(dir_ / (std::string("Textures/") + c.keptAs)).permissions(),
                  std::filesystem::perms(0750));
        // The name keeps the file, untouched, until the next save, which writes a new one over it and
        // leaves the copy alone.
        EXPECT_EQ(FileNow(), c.bytes);
        EXPECT_FALSE(std::filesystem::equivalent(FilePath(), dir_ / (std::string("Textures/") + c.keptAs)));
        SaveSettings();
        EXPECT_EQ(FileNow(), valid);
        EXPECT_EQ(zvtest::ReadFile(dir_ / (std::string("Textures/") + c.keptAs)), c.bytes);
    }
}

// A settings name the game cannot read (a name that is not a file's, a file the player may not
// read) is logged once and left as it is: the defaults are used and no save of the run writes over
// it.
TEST_F(SettingsTest, ANameThatIsNoFileOrCannotBeReadIsNeverWaitedOnAndIsLeftAlone) {
    namespace fs = std::filesystem;
    const std::string unreadable = BuildFile(Fields{});
    constexpr const char* kLoops = "is a link that loops back on itself or passes through too many links";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        fs::file_type type;  // of the name itself, links not followed
        const char* fault;   // what the log says of the name
        const char* linkTo = nullptr;  // the text of a link
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         fs::file_type::fifo, "is not a file"},
        {"link to a device", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
         fs::file_type::symlink, "is not a file", "/dev/null"},
        // A save would replace either with a file of its own (or make the file it names).
        {"link that leads nowhere", [](const std::string& path) { fs::create_symlink("gone.ZVT", path); },
         fs::file_type::symlink, "is a link that leads nowhere", "gone.ZVT"},
        {"link to itself", [](const std::string& path) { fs::create_symlink("crete07.ZVT", path); },
         fs::file_type::symlink, kLoops, "crete07.ZVT"},
        // 50 links to a file: more than the system follows in one lookup.
        {"chain of 50 links",
         [&](const std::string& path) {
             zvtest::WriteFile(dir_ / "Saved/mine.ZVT", unreadable);
             fs::create_directories(dir_ / "Chain");
             fs::create_symlink("../Saved/mine.ZVT", dir_ / "Chain/49");
             for (int i = 48; i >= 1; --i)
                 fs::create_symlink(std::to_string(i + 1), dir_ / ("Chain/" + std::to_string(i)));
             fs::create_symlink("../Chain/1", path);
         },
         fs::file_type::symlink, kLoops, "../Chain/1"},
        {"folder", [](const std::string& path) { fs::create_directory(path); }, fs::file_type::directory,
         "is not a file"},
        // The player's own file at mode 000.
        {"file of mode 000",
         [&](const std::string& path) {
             zvtest::WriteFile(path, unreadable);
             fs::permissions(path, fs::perms::none);
         },
         fs::file_type::regular, "cannot be opened for reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(FilePath());
        c.make(FilePath());
        SetDistinctState();
        zvtest::LogCapture capture(3);
        EXPECT_TRUE(zvtest::RunBesideFifo(FilePath(), [&] {
            DropFileAccessOverride();
            // The modes bind this thread as they bind the player: the file does not open.
            if (c.type == fs::file_type::regular) EXPECT_FALSE(std::ifstream(FilePath()).is_open());
            LoadSettings();
        }));
        ExpectDistinctState();
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Settings: Textures\\crete07.ZVT " + std::string(c.fault) +
                                                            "; it is left alone, the default settings are used and "
                                                            "the settings of this run are not saved"});

        // The saves of the run leave it as it is, and say nothing more.
        SaveSettings();
        EXPECT_EQ(capture.Lines().size(), 1u);
        std::error_code none;
        EXPECT_EQ(fs::symlink_status(FilePath()).type(), c.type);
        if (c.type == fs::file_type::symlink) EXPECT_EQ(fs::read_symlink(FilePath(), none), c.linkTo);
        if (c.type == fs::file_type::directory) EXPECT_TRUE(fs::is_empty(FilePath(), none));
        if (c.type == fs::file_type::regular) {
            EXPECT_EQ(fs::status(FilePath()).permissions(), fs::perms::none);
            EXPECT_EQ(FileNow(), unreadable);
        }
        EXPECT_EQ(FilesBesideTheSettings(), 0);
    }
}

TEST_F(SettingsTest, AFileNotReadCleanlyToItsEndIsKeptAsideAndWhatWasReadIsUsed) {
    const Fields file;
    const std::string valid = BuildFile(file);
    auto at = [&](const std::string& field) { return FieldAt(file, field); };
    using Damage = std::function<void(std::string&)>;
    auto cut = [](size_t at) -> Damage { return [at](std::string& b) { b.resize(at); }; };
    auto put = [](size_t at, int32_t v) -> Damage { return [at, v](std::string& b) { std::memcpy(&b[at], &v, 4); }; };

    // What of the file's values stays, over the defaults.
    auto upToKey1 = [](Fields& f) {
        const Fields file;
        f.mode = file.mode;
        std::copy(std::begin(file.stored), std::end(file.stored), std::begin(f.stored));
        f.viewDistance = file.viewDistance;
        f.brightness = file.brightness;
        f.sampleRate = file.sampleRate;
        f.voiceCount = file.voiceCount;
        f.effects = file.effects;
        f.music = file.music;
        f.keys[0] = file.keys[0];
    };
    auto upToBest = [](Fields& f) {
        f = Fields{};
        f.best = 0;
        f.text1 = "";
    };
    auto firstEntry = [&](Fields& f) {
        upToBest(f);
        f.scores.resize(1);
        f.scoreCount = 1;
    };
    auto noTable = [&](Fields& f) {
        upToBest(f);
        f.scores.clear();
        f.scoreCount = 0;
    };
    auto upToTexts = [](Fields& f) {
        f = Fields{};
        f.text1 = "";
    };
    // A table of 20 whose fifth entry has no name, with one bit of its count flipped (20 -> 4):
    // the fifth entry's name length, chopper and level read as the best score, stored text 1 and
    // the length of stored text 2, which takes two bytes of the time's length; the rest of the
    // file follows the last field.
    Fields twenty;
    twenty.scoreCount = 20;
    twenty.scores.clear();
    for (int i = 0; i < 20; ++i) {
        twenty.scores.push_back({i == 4 ? "" : "Pilot " + std::to_string(i), i % 2 ? "Apache" : "Hornet",
                                 1 + i % 3, std::to_string(i) + ":00", 9000 - 100 * i});
    }
    std::string flipped = BuildFile(twenty);
    flipped[FieldAt(twenty, "high-score count")] ^= 0x10;
    auto flippedRead = [&](Fields& f) {
        f = twenty;
        f.scoreCount = 4;
        f.scores.resize(4);
        f.best = 0;
        f.text1 = "Hornet";
        f.text2 = std::string("\x04\0", 2);
    };
    Fields read;
    flippedRead(read);
    const size_t afterFlippedFields = flipped.size() - BuildFile(read).size();

    // More than a megabyte: only the first is read, which holds the whole file here.
    const size_t largeSize = valid.size() + (size_t{1} << 20);

    constexpr const char* kLengthPastEnd = " (a string length runs past the end of the file)";
    auto endsBefore = [](const std::string& field) { return "is cut short: it ends before the " + field; };
    auto endsInside = [](const std::string& field) { return "is cut short: it ends inside the " + field; };
    auto damagedAt = [](const std::string& stop) { return "is damaged at the " + stop; };
    auto bytesAfter = [](size_t n) { return "has " + std::to_string(n) + " bytes after its last field"; };
    const std::string kRestDefault = "the settings from there on keep their defaults";
    const std::string kReadBefore = "the settings read before them are used";
    struct Case {
        std::string logged;  // what the log says of the file, after its name
        Damage damage;
        std::function<void(Fields&)> kept;
        std::string uses;  // what the log says the game uses
        bool copied = true;  // false: too large to copy, so never saved over
    };
    const Case cases[] = {
        // Cut where a field begins.
        {endsBefore("key code 2"), cut(at("key code 2")), upToKey1, kRestDefault},
        {endsBefore("high-score name"), cut(at("high-score name 2")), firstEntry, kRestDefault},
        {endsBefore("high-score level"), cut(at("high-score level 2")), firstEntry, kRestDefault},
        {endsBefore("best score"), cut(at("best score")), upToBest, kRestDefault},
        // Cut inside a field.
        {endsInside("key code 2"), cut(at("key code 2") + 2), upToKey1, kRestDefault},
        {endsInside("best score"), cut(at("best score") + 2), upToBest, kRestDefault},
        // A count or a length that breaks the layout: the file ends inside the text of the second
        // entry's chopper, and a length that runs past the end.
        {damagedAt(std::string("high-score chopper") + kLengthPastEnd), cut(at("high-score level 2") - 3),
         firstEntry, kRestDefault},
        {damagedAt("high-score count (it is out of range)"), put(at("high-score count"), 21), noTable,
         kRestDefault},
        {damagedAt("high-score count (it is out of range)"), put(at("high-score count"), -1), noTable,
         kRestDefault},
        {damagedAt(std::string("stored text 1") + kLengthPastEnd), put(at("stored text 1"), 1000), upToTexts,
         kRestDefault},
        // Every field read whole, with bytes after the last one.
        {bytesAfter(8), [](std::string& b) { b += "garbage!"; }, [](Fields& f) { f = Fields{}; },
         kReadBefore},
        {bytesAfter(afterFlippedFields), [&](std::string& b) { b = flipped; }, flippedRead, kReadBefore},
        {"is too large (" + std::to_string(largeSize) + " bytes; only the first 1048576 are read)",
         [&](std::string& b) { b.resize(largeSize, 'x'); }, [](Fields& f) { f = Fields{}; },
         "the settings read from them are used", false},
    };
    // Each is copied under the next free name, and what was read of it is used.
    int asides = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string bytes = valid;
        c.damage(bytes);
        zvtest::WriteFile(FilePath(), bytes);
        ApplySettings(SettingsRecord());

        zvtest::LogCapture capture(3);
        LoadSettings();
        Fields expected = GameDefaults();
        c.kept(expected);
        EXPECT_EQ(StateAsFile(), BuildFile(expected));
        EXPECT_EQ(capture.CountContaining("Settings:"), 1);
        SaveSettings();
        if (!c.copied) {
            EXPECT_EQ(
                capture.Count("Settings: Textures\\crete07.ZVT " + c.logged + " and cannot be kept aside; " +
                              c.uses + " and the settings of this run are not saved"),
                1);
            EXPECT_EQ(FileNow(), bytes);
            EXPECT_EQ(FilesBesideTheSettings(), asides);
            continue;
        }
        const std::string keptAs = "crete07.ZVT.damaged" + (++asides == 1 ? "" : std::to_string(asides));
        EXPECT_EQ(capture.Count("Settings: Textures\\crete07.ZVT " + c.logged + "; it is kept as Textures\\" +
                                keptAs + " and " + c.uses),
                  1);
        EXPECT_EQ(FileNow(), BuildFile(expected));
        EXPECT_EQ(zvtest::ReadFile(dir_ / ("Textures/" + keptAs)), bytes);
        EXPECT_EQ(FilesBesideTheSettings(), asides);
    }
}

// A file over 2 GiB (sparse: it takes no room) holding a whole settings file in its first bytes:
// too large to be read whole, so no copy of it can be kept aside. What its first megabyte holds is
// used, and the file is left as it is: no save of the run writes over it.
TEST_F(SettingsTest, AFileOverTwoGigabytesIsTooLargeToKeepAsideAndIsLeftAlone) {
    namespace fs = std::filesystem;
    const std::string valid = BuildFile(Fields{});
    const uintmax_t size = (uintmax_t{1} << 31) + 1;
    zvtest::WriteFile(FilePath(), valid);
    fs::resize_file(FilePath(), size);
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    ApplySettings(SettingsRecord());

    zvtest::LogCapture capture(3);
    LoadSettings();
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "Settings: Textures\\crete07.ZVT is too large (2147483649 bytes; only "
                                   "the first 1048576 are read) and cannot be kept aside; the settings read "
                                   "from them are used and the settings of this run are not saved"});
    ExpectDistinctState();
    ViewDistanceOption().SetInt(99);
    SaveSettings();
    EXPECT_EQ(fs::file_size(FilePath()), size);
    std::string start(valid.size(), '\0');
    std::ifstream(FilePath(), std::ios::binary)
        .read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, valid);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
    EXPECT_EQ(capture.Lines().size(), 1u);
}

// A damaged file behind a link is kept aside beside the file the link leads to, and the link
// stays: the saves write that file anew through it.
TEST_F(SettingsTest, ADamagedFileBehindALinkIsKeptAsideBesideItsFileAndTheLinkStays) {
    namespace fs = std::filesystem;
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    PutSettingsFile(damaged, true);
    const std::string aside = fs::canonical(dir_.Path()).string() + "/Saved/mine.ZVT.damaged";

    zvtest::LogCapture capture(3);
    LoadSettings();
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it "
                                       "is kept as " +
                                       aside + " and the settings read before them are used"});
    EXPECT_EQ(zvtest::ReadFile(aside), damaged);
    ViewDistanceOption().SetInt(99);
    SaveSettings();
    SaveSettings();
    Fields saved;
    saved.viewDistance = 99;
    EXPECT_EQ(fs::read_symlink(FilePath()), "../Saved/mine.ZVT");
    EXPECT_EQ(zvtest::ReadFile(dir_ / "Saved/mine.ZVT"), BuildFile(saved));
    EXPECT_EQ(zvtest::ReadFile(aside), damaged);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Saved"), fs::directory_iterator()), 2);
    EXPECT_EQ(capture.Lines().size(), 1u);
}

// A run that ends between keeping a damaged file aside and its first save (killed, or without a
// display at start-up) leaves the file at its name, through a link as well: the next run reads it
// again, finds it kept aside already, and its save writes the file anew; the damaged bytes stay
// kept, once.
TEST_F(SettingsTest, ARunThatEndsBeforeItsSaveLeavesTheDamagedFileForTheNextRun) {
    namespace fs = std::filesystem;
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    struct Case {
        const char* name;
        bool behindALink;
        std::string keptAs;  // the damaged file's name aside, as the log gives it
    };
    const Case cases[] = {
        {"file", false, "Textures\\crete07.ZVT.damaged"},
        {"behind a link", true, fs::canonical(dir_.Path()).string() + "/Saved/mine.ZVT.damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = PutSettingsFile(damaged, c.behindALink);
        const std::string logged =
            "Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it is kept as " + c.keptAs +
            " and the settings read before them are used";
        // Two runs: the first ends before it saves.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ApplySettings(SettingsRecord());
            zvtest::LogCapture capture(3);
            LoadSettings();
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{logged});
            ExpectDistinctState();
            EXPECT_EQ(zvtest::ReadFile(FilePath()), damaged);
            // One copy beside the file, however many runs find it.
            EXPECT_EQ(zvtest::ReadFile(file + ".damaged"), damaged);
            EXPECT_EQ(
                std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()),
                2);
        }
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        Fields expected;
        expected.viewDistance = 99;
        EXPECT_EQ(zvtest::ReadFile(FilePath()), BuildFile(expected));
        EXPECT_EQ(zvtest::ReadFile(file + ".damaged"), damaged);
        EXPECT_EQ(fs::is_symlink(FilePath()), c.behindALink);
        EXPECT_EQ(
            std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()), 2);
        EXPECT_EQ(FilesBesideTheSettings(), c.behindALink ? 0 : 1);
    }
}

// The copy kept aside is a file of its own: another program that writes the settings name in place
// after the load (an editor, another game) leaves it holding the damaged bytes, and the run does not
// save over what that program wrote.
TEST_F(SettingsTest, ADamagedFileWrittenInPlaceAfterTheLoadLeavesTheCopyWhole) {
    namespace fs = std::filesystem;
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    const std::string theirs = BuildFile(GameDefaults());
    for (bool behindALink : {false, true}) {
        SCOPED_TRACE(behindALink ? "behind a link" : "file");
        const std::string file = PutSettingsFile(damaged, behindALink);
        LoadSettings();
        WaitForTheFileClockToPass(file);
        std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << theirs;
        zvtest::LogCapture capture(3);
        ViewDistanceOption().SetInt(99);
        SaveSettings();
        EXPECT_EQ(capture.CountContaining("is not the file this game last read or wrote"), 1);
        EXPECT_EQ(zvtest::ReadFile(file), theirs);
        EXPECT_EQ(zvtest::ReadFile(file + ".damaged"), damaged);
    }
}

// A damaged file of another owner, which the player may read but not write, and which a file system
// would not let the player give a second name (the kernel's protection of other owners' files): its
// bytes are copied aside all the same, it stays at its name, a run that ends first leaves it for
// the next, which applies the same settings and finds its copy, and no save writes over it.
TEST_F(SettingsTest, ADamagedFileOfAnotherOwnerIsCopiedAsideAndStaysForTheNextRun) {
    namespace fs = std::filesystem;
    if (geteuid() != 0) GTEST_SKIP() << "giving the file another owner takes root";
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    for (bool behindALink : {false, true}) {
        SCOPED_TRACE(behindALink ? "behind a link" : "file");
        const std::string file = PutSettingsFile(damaged, behindALink);
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        fs::permissions(file, fs::perms(0644));
        const std::string keptAs =
            behindALink ? fs::canonical(file).string() + ".damaged" : "Textures\\crete07.ZVT.damaged";
        const std::string kept =
            "Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it is kept as " + keptAs +
            " and the settings read before them are used";
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ApplySettings(SettingsRecord());
            zvtest::LogCapture capture(3);
            RunBoundByFileModes([] { LoadSettings(); });
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{kept});
            ExpectDistinctState();
            EXPECT_EQ(zvtest::ReadFile(file), damaged);
            EXPECT_EQ(fs::is_symlink(FilePath()), behindALink);
            EXPECT_EQ(zvtest::ReadFile(file + ".damaged"), damaged);
            EXPECT_EQ(fs::status(file + ".damaged").permissions(), fs::perms(0644));
            EXPECT_EQ(
                std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()),
                2);
        }
        zvtest::LogCapture capture(3);
        ViewDistanceOption().SetInt(99);
        RunBoundByFileModes([] { SaveSettings(); });
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{
                      "Settings: Textures\\crete07.ZVT cannot be opened for writing; it is left "
                      "as it was and the settings of this run are not saved"});
        EXPECT_EQ(zvtest::ReadFile(file), damaged);
    }
}

// A copy that cannot be written whole (here the file-size limit stops the write part-way) is removed
// again; the file is left alone at its name and the run does not save over it.
TEST_F(SettingsTest, ACopyThatCannotBeWrittenWholeIsRemovedAndTheFileLeftAlone) {
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    zvtest::WriteFile(FilePath(), damaged);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            // A write past the limit fails, as it does in the game, instead of killing the process
            // (tests/e2e/file_size_limit.sh runs the game itself so); the limit is lifted again
            // before the save.
            plat::LetWritesPastTheFileSizeLimitFail();
            const rlim_t unlimited = zvtest::LimitFileSizes(64);
            zvtest::LogCapture capture(3);
            LoadSettings();
            zvtest::LimitFileSizes(unlimited);
            ViewDistanceOption().SetInt(99);
            SaveSettings();
            // The engine's log file, already past the limit, cannot take the line either, and says
            // so first.
            const bool leftAlone =
                capture.Lines() ==
                (std::vector<std::string>{
                    "ENGINE: Console.RTF cannot be written any more; the log goes to the console only",
                    "Settings: Textures\\crete07.ZVT has 8 bytes after its last field and cannot "
                    "be kept aside; the settings read before them are used and the settings of "
                    "this run are not saved"});
            // Straight out: the verdict is the exit code alone, whatever runs at a normal exit.
            _exit(leftAlone ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(FileNow(), damaged);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
}

// The data set's first-run file with each one-bit flip of its display mode's length (the low byte):
// whatever the flip makes of the rest, the file is not read cleanly to its end and is kept aside as
// it was.
TEST_F(SettingsTest, EveryFlipOfABitOfTheDisplayModesLengthKeepsTheFileAside) {
    std::string error;
    ASSERT_TRUE(MakeDemoSettings(dir_.Path(), &error)) << error;
    const std::string firstRun = FileNow();
    const size_t modeAt = FieldAt(Fields{}, "display mode");
    ASSERT_EQ(firstRun.substr(modeAt, 14), std::string("\x0A\0\0\0" "800*600@32", 14));
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::filesystem::remove_all(dir_ / "Textures");
        std::string flipped = firstRun;
        flipped[modeAt] = static_cast<char>(flipped[modeAt] ^ (1 << bit));
        zvtest::WriteFile(FilePath(), flipped);

        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.CountContaining("; it is kept as Textures\\crete07.ZVT.damaged and "), 1);
        EXPECT_EQ(zvtest::ReadFile(dir_ / "Textures/crete07.ZVT.damaged"), flipped);
        if (bit == 6) {
            // 74 bytes of mode: the two indexes after it read out of range, and the file ends where
            // the twelfth key code begins.
            EXPECT_EQ(capture.Lines(),
                      (std::vector<std::string>{
                          "Settings: in Textures\\crete07.ZVT the sample-rate index 255 is out of range; 2 is used",
                          "Settings: in Textures\\crete07.ZVT the voice-count index 18 is out of range; 4 is used",
                          "Settings: Textures\\crete07.ZVT is cut short: it ends before the key code 12; it is kept "
                          "as Textures\\crete07.ZVT.damaged and the settings from there on keep their defaults"}));
        }
        SaveSettings();
        EXPECT_EQ(zvtest::ReadFile(dir_ / "Textures/crete07.ZVT.damaged"), flipped);
        EXPECT_EQ(FilesBesideTheSettings(), 1);
    }
}

// A damaged file is kept under the first name that nothing takes; where it cannot be kept aside at
// all, no save of the run writes over it.
TEST_F(SettingsTest, ADamagedFileSkipsEveryTakenNameAndWithoutOneIsNeverWrittenOver) {
    namespace fs = std::filesystem;
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    const std::string aside = FilePath() + ".damaged";
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    struct Case {
        const char* name;
        std::function<void()> take;  // takes the first name aside
        fs::file_type type;
    };
    const Case cases[] = {
        {"folder", [&] { fs::create_directory(aside); }, fs::file_type::directory},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(aside.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"link that leads nowhere", [&] { fs::create_symlink("nowhere", aside); }, fs::file_type::symlink},
        {"file in other letters", [&] { zvtest::WriteFile(FilePath() + ".DAMAGED", "x"); },
         fs::file_type::not_found},
        // A second name of the file itself, as an earlier version of the game kept it, is not a copy:
        // whatever writes the file in place writes it too.
        {"second name of the file itself", [&] { fs::create_hard_link(FilePath(), aside); },
         fs::file_type::regular},
        // A link is not a copy, whatever it leads to.
        {"link to a copy of the same bytes",
         [&] {
             zvtest::WriteFile(dir_ / "Saved/copy.ZVT", damaged);
             fs::create_symlink("../Saved/copy.ZVT", aside);
         },
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "Textures");
        zvtest::WriteFile(FilePath(), damaged);
        c.take();
        zvtest::LogCapture capture(3);
        // Whatever waits on the FIFO fails the test rather than hanging it.
        EXPECT_TRUE(zvtest::RunBesideFifo(aside, [] { LoadSettings(); }));
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                       "Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it is kept "
                                       "as Textures\\crete07.ZVT.damaged2 and the settings read before them are used"});
        EXPECT_EQ(zvtest::ReadFile(FilePath() + ".damaged2"), damaged);
        EXPECT_EQ(fs::symlink_status(aside).type(), c.type);
        SaveSettings();
        EXPECT_EQ(FileNow(), BuildFile(Fields{}));
    }

    // The folder does not let a copy be made: the file stays, and is not saved over.
    fs::remove_all(dir_ / "Textures");
    zvtest::WriteFile(FilePath(), damaged);
    fs::permissions(dir_ / "Textures", fs::perms::owner_write, fs::perm_options::remove);
    zvtest::LogCapture capture(3);
    RunBoundByFileModes([] { LoadSettings(); });
    fs::permissions(dir_ / "Textures", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "Settings: Textures\\crete07.ZVT has 8 bytes after its last field and cannot be "
                                   "kept aside; the settings read before them are used and the settings of this run "
                                   "are not saved"});
    ExpectDistinctState();
    ViewDistanceOption().SetInt(99);
    SaveSettings();
    EXPECT_EQ(FileNow(), damaged);
    EXPECT_EQ(FilesBesideTheSettings(), 0);
    EXPECT_EQ(capture.Lines().size(), 1u);
}

// In a folder others may write (a shared one, sticky), another user can put a file holding exactly
// the damaged bytes at the first name aside. It is not the player's copy: the player's own is made
// under the next name, and stays when the other user takes theirs away.
TEST_F(SettingsTest, AFileOfAnotherUserIsNeverTakenForThePlayersCopy) {
    namespace fs = std::filesystem;
    if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner takes root";
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    const std::string theirs = FilePath() + ".damaged";
    zvtest::WriteFile(FilePath(), damaged);
    fs::permissions(dir_ / "Textures", fs::perms(01777));
    zvtest::WriteFile(theirs, damaged);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);

    zvtest::LogCapture capture(3);
    LoadSettings();
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it "
                                       "is kept as Textures\\crete07.ZVT.damaged2 and the settings read "
                                       "before them are used"});
    struct stat copy {};
    ASSERT_EQ(stat((FilePath() + ".damaged2").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_uid, geteuid());
    fs::remove(theirs);
    SaveSettings();
    EXPECT_EQ(FileNow(), BuildFile(Fields{}));
    EXPECT_EQ(zvtest::ReadFile(FilePath() + ".damaged2"), damaged);
}

// The search for an earlier copy goes as far as the names a copy may be made under, the 100th
// included, and no further.
TEST_F(SettingsTest, AnEarlierCopyIsFoundUnderTheLastNameTriedAndNoneBeyondIt) {
    namespace fs = std::filesystem;
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    auto aside = [&](int i) { return FilePath() + ".damaged" + (i == 1 ? "" : std::to_string(i)); };
    VideoModeItems() = {"1024*768@32", "800*600@32"};
    zvtest::WriteFile(FilePath(), damaged);
    for (int i = 1; i <= 99; ++i) zvtest::WriteFile(aside(i), "other bytes");
    zvtest::WriteFile(aside(100), damaged);
    {
        zvtest::LogCapture capture(3);
        LoadSettings();
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{"Settings: Textures\\crete07.ZVT has 8 bytes after its last "
                                           "field; it is kept as Textures\\crete07.ZVT.damaged100 and the "
                                           "settings read before them are used"});
        EXPECT_EQ(FilesBesideTheSettings(), 100);
    }

    // Past the 100th name a copy is neither looked for nor made.
    zvtest::WriteFile(aside(100), "other bytes");
    zvtest::WriteFile(aside(101), damaged);
    zvtest::LogCapture capture(3);
    LoadSettings();
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Settings: Textures\\crete07.ZVT has 8 bytes after its last field and "
                                       "cannot be kept aside; the settings read before them are used and the "
                                       "settings of this run are not saved"});
    ExpectDistinctState();
    SaveSettings();
    EXPECT_EQ(FileNow(), damaged);
    EXPECT_EQ(FilesBesideTheSettings(), 101);
}

// A copy is logged as kept only once its bytes, and its name in its folder, are on the disk: where
// either sync fails, the copy is removed again and the file is left alone, never saved over. A
// system that does not sync folders at all keeps the copy all the same.
TEST_F(SettingsTest, ADamagedFileIsKeptAsideOnlyOnceItsCopyIsOnTheDisk) {
    if (!SyscallsCanBeTrapped()) GTEST_SKIP() << "this system lets no process trap its own system calls";
    const std::string damaged = BuildFile(Fields{}) + "garbage!";
    const std::string kept =
        "Settings: Textures\\crete07.ZVT has 8 bytes after its last field; it is kept as "
        "Textures\\crete07.ZVT.damaged and the settings read before them are used";
    const std::string notKept =
        "Settings: Textures\\crete07.ZVT has 8 bytes after its last field and cannot be kept aside; the "
        "settings read before them are used and the settings of this run are not saved";
    Fields saved;
    saved.viewDistance = 99;
    struct Case {
        const char* name;
        bool folder;  // the folder's sync fails, else the copy's own
        int error;
        bool kept;
    };
    const Case cases[] = {
        {"the copy's own sync fails", false, EIO, false},
        {"its folder's sync fails", true, EIO, false},
        {"the system syncs no folders", true, EINVAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "Textures");
        zvtest::WriteFile(FilePath(), damaged);
        ExpectLinesWithCallsTrapped(
            {{SYS_fsync, FsyncFailing(c.folder, c.error)}},
            [] {
                LoadSettings();
                ViewDistanceOption().SetInt(99);
                SaveSettings();
            },
            {c.kept ? kept : notKept});
        EXPECT_EQ(FileNow(), c.kept ? BuildFile(saved) : damaged);
        EXPECT_EQ(FilesBesideTheSettings(), c.kept ? 1 : 0);
        if (c.kept) EXPECT_EQ(zvtest::ReadFile(FilePath() + ".damaged"), damaged);
    }
}

}  // namespace

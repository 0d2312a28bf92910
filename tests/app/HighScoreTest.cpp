// The high-score table and the screens that end the front end's routes: where a new run lands in
// the table, typing its name (the width and byte limits, Enter saving the file), the hand-off of a
// finished run, the exit screen's five locked seconds and the credits screen's way back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/CreditsScreen.h"
#include "app/ExitScreen.h"
#include "app/HighScoreScreen.h"
#include "app/HighScoreTable.h"
#include "app/MainMenu.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "engine/GuiFixtures.h"
#include "engine/Options.h"

namespace {

using zvtest::FixedFont;
using zvtest::GuiTest;

// Builds the entry through MakeHighScoreEntry as a finished run would, then replaces its name, so
// the rows of a case differ only by name, score and level.
HighScoreEntry Row(const char* name, int32_t score, int32_t level) {
    HighScoreEntry entry = MakeHighScoreEntry(SharedName("Hind"), level, 61.0f, score);
    entry.name = SharedName(name);
    return entry;
}

// Joins the names with a space after each, so a whole table compares as one string: rows a, b, n,
// c, d give "a b n c d ".
std::string Names(const std::vector<HighScoreEntry>& rows) {
    std::string names;
    for (const HighScoreEntry& row : rows) names += std::string(row.name.CStr()) + " ";
    return names;
}

TEST(HighScoreTableTest, NewEntriesGoAboveEveryRowTheyEqualAndTheTableKeepsTwenty) {
    // Rows a..d: scores 400, 300, 200, 100 at level 1.
    const std::vector<HighScoreEntry> four{Row("a", 400, 1), Row("b", 300, 1), Row("c", 200, 1), Row("d", 100, 1)};
    std::vector<HighScoreEntry> full;
    // Twenty rows named "0" to "19", scored 1000 down to 810 in steps of 10.
    for (int i = 0; i < HighScoreTable::kMaxRows; ++i) full.push_back(Row(std::to_string(i).c_str(), 1000 - 10 * i, 1));
    std::string fullNames = Names(full);
    // The full table's names without the last row: "0 " to "18 ", the rows left when a new entry
    // pushes row 19 out.
    std::string fullBut19 = fullNames.substr(0, fullNames.rfind("19 "));

    // The rows are held by reference and copied per case, so each case starts from the same table.
    struct Case {
        const char* what;
        const std::vector<HighScoreEntry>& rows;
        HighScoreEntry entry;
        int32_t editIndex;
        std::string names;
    };
    const std::vector<HighScoreEntry> none;
    // An entry equal in score and level goes above the row it equals; a higher level breaks a
    // score tie upwards. In a full table 800 is below the last row's 810 and gets -1, 815 beats it
    // and takes index 19, and 2000 takes index 0.
    const Case cases[] = {
        {"empty table", none, Row("n", 0, 0), 0, "n "},
        {"equal to row 3", four, Row("n", 200, 1), 2, "a b n c d "},
        {"same score, higher level", four, Row("n", 200, 2), 2, "a b n c d "},
        {"same score, lower level", four, Row("n", 200, 0), 3, "a b c n d "},
        {"best", four, Row("n", 500, 0), 0, "n a b c d "},
        {"worst of a short table", four, Row("n", 50, 2), 4, "a b c d n "},
        {"worse than a full table", full, Row("n", 800, 0), -1, fullNames},
        {"21st row cut", full, Row("n", 815, 1), 19, fullBut19 + "n "},
        {"top of a full table", full, Row("n", 2000, 1), 0, "n " + fullBut19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HighScoreEntry> rows = c.rows;
        // The table works on the vector it is given, which is why the names are checked on rows
        // itself.
        HighScoreTable table(rows);
        EXPECT_EQ(table.Add(c.entry), c.editIndex);
        EXPECT_EQ(table.EditIndex(), c.editIndex);
        EXPECT_EQ(Names(rows), c.names);
        EXPECT_LE(rows.size(), 20u);
    }
}

TEST(HighScoreTableTest, AnEditIndexThatNoLongerNamesARowIsNone) {
    std::vector<HighScoreEntry> rows{Row("a", 10, 1)};
    HighScoreTable table(rows);
    ASSERT_EQ(table.Add(Row("b", 5, 1)), 1);
    // With one row left, the edit index of 1 points past the end and must read as none.
    rows.resize(1);  // the settings file read again
    EXPECT_EQ(table.EditIndex(), -1);
    EXPECT_EQ(table.EditedRow(), nullptr);
}

class EndScreensTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The menu sounds are written as tiny WAV files into the fixture's folder before the menus
        // are built.
        for (const char* sound : {"MenuOver.WAV", "MenuBar.WAV", "MenuChar.WAV"}) {
            zvtest::WriteFile(dir_ / sound, zvtest::TinyWav());
        }
        // The folder the settings file is saved into, as SavedTable reads it back.
        std::filesystem::create_directory(dir_ / "Textures");
        MenuPage::UseFonts(new FixedFont, new FixedFont);
        Menus::Build();
        // The table is shared across tests, so each test starts from an empty one.
        HighScores().clear();
        screen = GetHighScoresScreen();
        ASSERT_NE(screen, nullptr);
    }
    void ReleaseScreens() override {
        // A frame with the parking MLP covers what is stacked before the exit screens go.
        Frame();
        DeleteExitScreens();
        MenuPage::ReleaseShared();
    }

    void Type(const std::string& text) {
        // Each byte goes in as an unsigned char, so bytes above 127 do not arrive as negative
        // codes.
        for (char c : text) input.OnCharacter(static_cast<unsigned char>(c));
    }
    void Press(SDL_Scancode key) {
        // The frame after the tap is what lets the screen act on the key.
        Tap(key);
        Frame();
    }
    // The table in the settings file written last.
    std::vector<HighScoreEntry> SavedTable(SettingsFileState* state = nullptr) {
        std::ifstream file(dir_ / "Textures/crete07.ZVT", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SettingsRecord record;
        // The parse state is handed out so a test can check that the file was written whole.
        SettingsParseResult result = ParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record);
        if (state != nullptr) *state = result.state;
        return record.highScores;
    }
    // Adds a run behind two older ones and shows the screen for the name entry.
    void EnterRun() {
        // Ann at 500 and Bob at 100; the run's 300 lands between them at index 1.
        HighScores() = {Row("Ann", 500, 2), Row("Bob", 100, 1)};
        HighScoreEntry run = Row("stale", 300, 1);
        // The run's name is dropped on the way in; the row waits for a typed one.
        ASSERT_EQ(screen->Add(run), 1);
        Engine().FadeToMLP(screen, true);
        Frame();
    }

    HighScoreScreen* screen = nullptr;
};

TEST_F(EndScreensTest, TypedNameFillsTheNewRowAndEnterSavesItThenConfirmLeadsToTheExitScreen) {
    EnterRun();
    EXPECT_EQ(screen->HighlightIndex(), 1);
    EXPECT_TRUE(HighScores()[1].name.IsEmpty());
    Type("Zoe");
    Frame();
    EXPECT_STREQ(HighScores()[1].name.CStr(), "Zoe");
    // The row and the typed name share one block, so typing edits the table row itself.
    EXPECT_TRUE(HighScores()[1].name.SharesBlockWith(screen->TypedName()));
    // Nothing is saved while the name is still being typed.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Textures/crete07.ZVT"));

    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(screen->EditIndex(), -1);
    EXPECT_EQ(screen->HighlightIndex(), 1);
    EXPECT_EQ(Engine().CurrentMLP(), screen);  // the Enter that ends the entry does nothing more
    EXPECT_EQ(Names(SavedTable()), "Ann Zoe Bob ");
    // Typing no longer reaches the table.
    Type("x");
    Frame();
    EXPECT_STREQ(HighScores()[1].name.CStr(), "Zoe");

    // This Enter, with the entry over, leaves the screen for the exit screen.
    Press(SDL_SCANCODE_RETURN);
    ASSERT_NE(Engine().CurrentMLP(), screen);
    EXPECT_STREQ(Engine().CurrentMLP()->name.CStr(), "Demo");
}

TEST_F(EndScreensTest, NamesStayWithinTheWidthAndTheSettingsFileTextLimit) {
    // The test font's glyphs are 8 pixels wide, '@' 151: 22 glyphs fit in 180 pixels. Colour codes
    // take no width, so only the byte limit stops them.
    std::string colours;
    for (int i = 0; i < 200; ++i) colours += "^1";
    struct Case {
        std::string typed;
        std::string kept;
    };
    // At 8 pixels a glyph, 22 fit in 180 and a 23rd would need 184. "abcd" takes 32 pixels and '@'
    // 151 more, 183 in all, so '@' is dropped, while "abc@" needs only 175. The 400 bytes of
    // colour codes are cut at kMaxSettingsText.
    const Case cases[] = {
        {std::string(30, 'x'), std::string(22, 'x')},
        {"abcd@", "abcd"},
        {"abc@", "abc@"},
        {colours, colours.substr(0, kMaxSettingsText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 8));
        // Each case starts again from the two old rows and a fresh entry.
        EnterRun();
        Type(c.typed);
        Frame();
        EXPECT_EQ(std::string(HighScores()[1].name.CStr()), c.kept);
        EXPECT_EQ(std::string(screen->TypedName().CStr()), c.kept);
        Press(SDL_SCANCODE_KP_ENTER);
        // Starts from a state other than Valid, so a file that was not parsed cannot pass.
        SettingsFileState state = SettingsFileState::BadHeader;
        std::vector<HighScoreEntry> saved = SavedTable(&state);
        EXPECT_EQ(state, SettingsFileState::Valid);
        ASSERT_EQ(saved.size(), 3u);
        EXPECT_EQ(std::string(saved[1].name.CStr()), c.kept);
    }
}

TEST_F(EndScreensTest, AnEmptyNameCanBeConfirmed) {
    EnterRun();
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(screen->EditIndex(), -1);
    std::vector<HighScoreEntry> saved = SavedTable();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_TRUE(saved[1].name.IsEmpty());
    // The score is saved even with an empty name.
    EXPECT_EQ(saved[1].score, 300);
}

TEST_F(EndScreensTest, AFinishedRunIsAddedOnceAndTheScreenFadesInWithItsNameEntry) {
    HighScores() = {Row("Ann", 500, 2)};
    GetMainMenu()->SetResumeEnabled(true);
    HighScoreHandOff handOff;
    HighScoreEntry run = MakeHighScoreEntry(SharedName("Apache"), 2, 3725.0f, 900);
    EXPECT_TRUE(handOff.Submit(run));
    // A run handed off a second time is not added again.
    EXPECT_FALSE(handOff.Submit(run));
    ASSERT_EQ(HighScores().size(), 2u);
    EXPECT_STREQ(HighScores()[0].chopper.CStr(), "Apache");
    // 3725 seconds is 62 minutes and 5 seconds.
    EXPECT_STREQ(HighScores()[0].time.CStr(), "62:05");
    EXPECT_EQ(Engine().CurrentMLP(), screen);
    // A progress of 0 shows the screen at the start of its fade-in.
    EXPECT_EQ(screen->progress, 0.0f);
    EXPECT_EQ(screen->HighlightIndex(), 0);
    // Once a run has ended there is no game to resume.
    EXPECT_FALSE(GetMainMenu()->ResumeEnabled());
    Type("Kim");
    Frame();
    EXPECT_STREQ(HighScores()[0].name.CStr(), "Kim");
    // Enter ends the entry: the screen lives for the whole process, and the next test must not
    // find it still taking a name.
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(screen->EditIndex(), -1);
}

TEST_F(EndScreensTest, ARunOutsideTheTableShowsNoRowAndNoEntry) {
    // Twenty rows at 1000 fill the table, so a run scoring 5 cannot get in.
    for (int i = 0; i < 20; ++i) HighScores().push_back(Row("old", 1000, 2));
    HighScoreHandOff().Submit(MakeHighScoreEntry(SharedName("Hind"), 1, 10.0f, 5));
    ASSERT_EQ(Engine().CurrentMLP(), screen);
    Frame();
    EXPECT_EQ(screen->HighlightIndex(), -1);
    EXPECT_EQ(HighScores().size(), 20u);
    Press(SDL_SCANCODE_SPACE);
    // With no name to take, Space leaves straight away for the exit screen.
    EXPECT_STREQ(Engine().CurrentMLP()->name.CStr(), "Demo");
}

TEST_F(EndScreensTest, TheExitScreenIgnoresKeysForFiveSecondsThenEndsTheLoop) {
    const SDL_Scancode keys[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_KP_ENTER};
    for (SDL_Scancode key : keys) {
        SCOPED_TRACE(key);
        // Each key starts with the engine running, since the last key of the previous pass stopped
        // it.
        Engine().SetEngineFlags(Engine().EngineFlags() | zvEngine::kRunning);
        MLP* exitScreen = MakeExitScreen(SharedName("Demo.ZVT"));
        Engine().FadeToMLP(exitScreen, true);
        // 4.9 seconds with the key pressed now and then.
        for (int i = 0; i < 49; ++i) {
            // Taps on frames 0, 10, 20, 30, 40 and 48, the last at 4.8 seconds, just before the
            // lock ends.
            if (i % 10 == 0 || i == 48) Tap(key);
            Frame(0.1f);
        }
        // 4.9 seconds plus 0.2 makes 5.1, past the lock, with no key pressed.
        Frame(0.2f);  // 5.1 seconds, no key
        EXPECT_TRUE(Engine().IsRunning());
        EXPECT_EQ(Engine().CurrentMLP(), exitScreen);
        // A key other than the four is still ignored after the lock.
        Tap(SDL_SCANCODE_A);
        Frame();
        EXPECT_TRUE(Engine().IsRunning());
        Press(key);
        EXPECT_FALSE(Engine().IsRunning());
    }
    // Leaves the engine running for the tests after this one.
    Engine().SetEngineFlags(Engine().EngineFlags() | zvEngine::kRunning);
}

// On a slow machine the frame in which the main menu takes the key that opens the exit screen can
// be long; the screen still ignores keys until it has been up for five seconds.
TEST_F(EndScreensTest, TheExitScreenCountsItsFiveSecondsFromWhenItOpened) {
    MainMenu* menu = GetMainMenu();
    menu->SetResumeEnabled(false);
    Engine().SwitchMLP(menu, true);
    menu->SelectItem(MainMenu::kExit, true);
    Tap(SDL_SCANCODE_RETURN);
    // One long 2-second frame, in which the menu takes Return and opens the exit screen; that time
    // must not count toward the screen's five seconds.
    Frame(2.0f);
    MLP* exitScreen = Engine().CurrentMLP();
    ASSERT_STREQ(exitScreen->name.CStr(), "Demo");
    // Escape every half second, each one ignored, until the screen has been up for five seconds.
    while (exitScreen->timeActive < 5.0f) {
        Tap(SDL_SCANCODE_ESCAPE);
        Frame(0.5f);
        ASSERT_TRUE(Engine().IsRunning()) << "a key taken when the screen had been up " << exitScreen->timeActive << " s";
    }
    Frame(0.5f);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(Engine().IsRunning());
    Engine().SetEngineFlags(Engine().EngineFlags() | zvEngine::kRunning);
}

TEST_F(EndScreensTest, TheMainMenuLeadsToCreditsAndBackAndThroughTheHighScoresToTheExitScreen) {
    MainMenu* menu = GetMainMenu();
    menu->SetResumeEnabled(false);
    // Each of the three keys has to bring the credits screen back to the menu.
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE}) {
        SCOPED_TRACE(key);
        Engine().SwitchMLP(menu, true);
        menu->SelectItem(MainMenu::kCredits, true);
        Press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(Engine().CurrentMLP(), CreditsScreenSlot());
        // A key other than the three leaves the credits screen up.
        Press(SDL_SCANCODE_A);
        EXPECT_EQ(Engine().CurrentMLP(), CreditsScreenSlot());
        Press(key);
        EXPECT_EQ(Engine().CurrentMLP(), menu);
    }
    HighScores() = {Row("Ann", 500, 2)};
    menu->SelectItem(MainMenu::kHighScores, true);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Engine().CurrentMLP(), screen);
    // Opened from the menu with no run, the screen highlights no row.
    EXPECT_EQ(screen->HighlightIndex(), -1);
    Press(SDL_SCANCODE_ESCAPE);
    // Escape from the high scores leads to the exit screen, named "Demo".
    EXPECT_STREQ(Engine().CurrentMLP()->name.CStr(), "Demo");
}

}  // namespace

// The engine object's setup, init, languages and shutdown.
#include "engine/zvEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CoreFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "core/ResourceFactory.h"
#include "core/Stream.h"
#include "engine/EngineFakes.h"
#include "core/Window.h"
#include "engine/zvGUIConsole.h"
#include "engine/zvWindow.h"

namespace {

using zvtest::CallLog;

// Logs only its deletion, so the order in which Shutdown deletes the window and the devices can be
// checked in one log.
class FakeWindow : public Window {
public:
    explicit FakeWindow(CallLog* log) : log_(log) {}
    ~FakeWindow() override { log_->push_back("Window.Delete"); }
    void Show() override {}
    void PumpMessages() override {}

private:
    CallLog* log_;
};

// Looks for this exact pointer among the log's sinks.
bool HasSink(Console* sink) {
    const std::vector<Console*>& sinks = EngineLog()->Sinks();
    return std::find(sinks.begin(), sinks.end(), sink) != sinks.end();
}

TEST(EngineSetup, LoadsTheFirstListedLanguageSetsDefaultsFoldersAndHandlers) {
    zvtest::TempDir dir;
    std::filesystem::create_directories(dir / "Misc");
    zvtest::WriteLanguageFile(dir / "Misc/French.ZVL", {{1, "Jouer"}, {2, "Quitter"}});
    zvtest::WriteLanguageFile(dir / "Misc/English.ZVL", {{1, "Play"}});
    zvtest::LogCapture capture(0);
    // Read before Setup, so only the handlers Setup adds are checked, whatever was registered
    // earlier.
    size_t handlersBefore = WindowMessageHandlers().size();

    zvEngine engine;
    EXPECT_STREQ(engine.name.CStr(), "zvEngine");
    engine.Setup(3);

    EXPECT_EQ(engine.LanguageFiles().size(), 2u);
    // English is listed ahead of French even though French was written first, and entries keep the
    // folder and the backslash.
    EXPECT_STREQ(engine.LanguageFiles()[0].CStr(), "Misc\\English.ZVL");
    EXPECT_STREQ(engine.LanguageFiles()[1].CStr(), "Misc\\French.ZVL");
    EXPECT_STREQ(engine.GetLanguage().GetText(1).CStr(), "Play");
    EXPECT_EQ(EngineLog()->Level(), 3);
    EXPECT_EQ(engine.EngineFlags(), zvEngine::kRunning | zvEngine::kStacking);
    EXPECT_EQ(engine.TimeScale(), 1.0f);

    // The name given to Init matches no entry: the entries carry the folder and the extension.
    EXPECT_FALSE(engine.SelectLanguageByName("English"));
    // The whole listed path in any case does; loading adds only the keys not there yet.
    EXPECT_TRUE(engine.SelectLanguageByName("misc\\FRENCH.zvl"));
    // Key 1 keeps the English text because loading French adds only keys not already present; key
    // 2 comes from French.
    EXPECT_STREQ(engine.GetLanguage().GetText(1).CStr(), "Play");
    EXPECT_STREQ(engine.GetLanguage().GetText(2).CStr(), "Quitter");
    // Setup's line came before the level was raised; this one is information at level 3.
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"ENGINE: Language = Misc\\French.ZVL"}));

    // rbegin()[1] is the second-to-last folder, so "Textures" sits just before "Menu".
    EXPECT_STREQ(TextureFactory().Folders().rbegin()[1].CStr(), "Textures");
    EXPECT_STREQ(TextureFactory().Folders().back().CStr(), "Menu");
    EXPECT_STREQ(ShaderFactory().Folders().back().CStr(), "Shaders");
    EXPECT_STREQ(SoundFactory().Folders().back().CStr(), "Audio");
    EXPECT_STREQ(MeshFactory().Folders().back().CStr(), "Models");

    const std::vector<WindowMessageHandler*>& handlers = WindowMessageHandlers();
    ASSERT_EQ(handlers.size(), handlersBefore + 4);
    const uint32_t order[4] = {plat::kWmChar, plat::kWmSize, plat::kWmMove, plat::kWmClose};
    // Each handler serves exactly one message, in the order character, size, move, close.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(handlers[handlersBefore + i]->messages, std::vector<uint32_t>{order[i]});
    }
}

TEST(EngineSetup, WithoutLanguageFilesTextsAreUndefined) {
    zvtest::TempDir dir;
    zvtest::LogCapture capture(1);
    zvEngine engine;
    // The temp folder has no Misc folder, so no language file is found.
    engine.Setup(1);
    EXPECT_TRUE(engine.LanguageFiles().empty());
    // The text for a missing key contains the key number itself.
    EXPECT_STREQ(engine.GetLanguage().GetText(700).CStr(), "Undefined key ^1700^7");
}

TEST(EngineInit, AddsTheConsoleAndTheRtfLogAndShutdownDeletesTheDevicesInOrder) {
    zvtest::TempDir dir;
    CallLog log;
    zvtest::RecordingInput input(&log);
    zvEngine engine;
    // Init replaces whatever flags were set beforehand with kRunning and kStacking.
    engine.SetEngineFlags(0x1FF);
    engine.Init(new zvtest::RecordingVideo(&log), new zvtest::RecordingAudio(&log), &input, "English");

    zvGUIConsole* console = engine.GetConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_STREQ(console->name.CStr(), "zvGUIConsole");
    EXPECT_STREQ(console->Name().CStr(), "zvEngine default graphical console");
    EXPECT_TRUE(HasSink(console));
    EXPECT_TRUE(FileExists("Console.RTF"));
    EXPECT_EQ(engine.EngineFlags(), zvEngine::kRunning | zvEngine::kStacking);

    // Lines printed to the log reach the console, newest first, and "Console.RTF".
    ConsoleHub::Printf(EngineLog(), "first");
    ConsoleHub::Printf(EngineLog(), "second");
    EXPECT_STREQ(console->Lines()[0].CStr(), "second");
    EXPECT_STREQ(console->Lines()[1].CStr(), "first");
    // In the file this is \cf0 second\par; the doubled backslashes are C++ escapes.
    EXPECT_NE(zvtest::ReadFile(dir / "Console.RTF").find("\\cf0 second\\par"), std::string::npos);

    // The engine deletes this window at Shutdown, after the audio and video devices.
    engine.SetWindow(new FakeWindow(&log));
    engine.Shutdown();
    EXPECT_FALSE(HasSink(console));
    EXPECT_EQ(log, (CallLog{"Audio.Delete", "Video.Delete", "Window.Delete"}));
    EXPECT_EQ(engine.GetConsole(), nullptr);
    EXPECT_EQ(engine.GetVideo(), nullptr);
    EXPECT_EQ(engine.GetAudio(), nullptr);
    EXPECT_EQ(engine.GetWindow(), nullptr);
    // The input device is not deleted and stays set, since the test owns it.
    EXPECT_EQ(engine.GetInput(), &input);
    // Shutdown removed the console but not the RTF sink, so it is removed here.
    zvtest::RemoveRtfSinks();
}

TEST(GUIConsole, TrimsItsLinesAndSlidesInOneSecond) {
    zvEngine engine;
    zvGUIConsole console(engine);
    for (int i = 0; i < 159; ++i) console.Print(SharedName::Format("line %d", i));
    // Nothing is trimmed while the list holds 159 lines.
    console.Tick(0.0f);
    EXPECT_EQ(console.Lines().size(), 159u);
    console.Print("line 159");
    console.Tick(0.0f);
    ASSERT_EQ(console.Lines().size(), 128u);
    EXPECT_STREQ(console.Lines().front().CStr(), "line 159");
    EXPECT_STREQ(console.Lines().back().CStr(), "line 32");

    // A burst between two frames: the list never holds more than the frame's trim would keep
    // waiting, and the frame then leaves the newest 128 as always.
    for (int i = 0; i < 5000; ++i) {
        console.Print(SharedName::Format("burst %d", i));
        // Print itself caps the list at 160 lines, so a burst never waits for a Tick to be
        // trimmed.
        ASSERT_LE(console.Lines().size(), 160u);
    }
    EXPECT_STREQ(console.Lines().front().CStr(), "burst 4999");
    console.Tick(0.0f);
    ASSERT_EQ(console.Lines().size(), 128u);
    EXPECT_STREQ(console.Lines().front().CStr(), "burst 4999");
    // 4999 down to 4872 are the newest 128 lines of the burst.
    EXPECT_STREQ(console.Lines().back().CStr(), "burst 4872");

    console.OnActivate();
    EXPECT_TRUE(console.IsOpen());
    // The slide advances by the tick's time over one second and stops at 1: 0.5 + 0.75 gives 1.0,
    // then Close runs it back down by 0.25 to 0.75.
    console.Tick(0.5f);
    EXPECT_FLOAT_EQ(console.Slide(), 0.5f);
    console.Tick(0.75f);
    EXPECT_FLOAT_EQ(console.Slide(), 1.0f);
    console.Close();
    console.Tick(0.25f);
    EXPECT_FLOAT_EQ(console.Slide(), 0.75f);
}

}  // namespace

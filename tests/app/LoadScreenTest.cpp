// The load screen's schedule with real server and client applications on a free port of
// 127.0.0.1: nothing until it is fully shown, the server on the fifth frame at full fade, the
// client on the sixth, the client's game settings on the eighth, the two-second fade and the
// hand-over; a second game restarts the same applications. Then Esc in the game opens the main
// menu in menu mode, and the menu's resume item brings the game back in game mode. A game whose
// server cannot listen, or whose client is not logged in ten seconds after the hand-over, goes
// back to the main menu with resume off and the reason logged.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "app/LoadScreen.h"
#include "app/MainMenu.h"
#include "app/Menus.h"
#include "core/messages/GameMessages.h"
#include "engine/GuiFixtures.h"
#include "game/chopper/ChopperType.h"
#include "game/client/ClientApp.h"
#include "game/client/FrontEnd.h"
#include "game/server/ServerApp.h"
#include "net/NetServer.h"
#include "net/NetTestSupport.h"

namespace {

using zvtest::FixedFont;
using zvtest::GuiTest;

int gameModeCalls = 0;
int menuModeCalls = 0;

class LoadScreenTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ClearChopperTypesForTests();
        MenuPage::UseFonts(new FixedFont, new FixedFont);
        Menus::Build();
        GetMainMenu()->SetResumeEnabled(false);
        gameModeCalls = 0;
        menuModeCalls = 0;
        FrontEndHooks& hooks = FrontEnd();
        saved = hooks;
        hooks.mainMenu = [] { return static_cast<MLP*>(GetMainMenu()); };
        hooks.enterGameMode = [] { ++gameModeCalls; };
        hooks.enterMenuMode = [] { ++menuModeCalls; };
        hooks.abandonGame = &AbandonGame;
    }
    void ReleaseScreens() override {
        floor.progress = 1.0f;
        Engine().PushMLP(&floor, false);
        Frame();
        FrontEnd() = saved;
        if (ServerApp* server = TheServerApp(); server != nullptr && serverProbe.Owner() != nullptr) {
            server->Game().Dispatcher().Unregister(&serverProbe);
        }
        if (ClientApp* client = TheClientApp(); client != nullptr && clientProbe.Owner() != nullptr) {
            client->Game().Dispatcher().Unregister(&clientProbe);
        }
        delete TheClientApp();
        delete TheServerApp();
        for (LoadScreen* load : loads) delete load;
        MenuPage::ReleaseShared();
        ClearChopperTypesForTests();
    }

    // Runs one game's load screen at 0.25 s a frame and checks each step on its frame.
    void RunLoadScreen(bool secondGame) {
        ServerApp* serverBefore = TheServerApp();
        ClientApp* clientBefore = TheClientApp();
        const int gameModeBefore = gameModeCalls;
        auto* load = new LoadScreen(0);
        loads.push_back(load);
        Engine().FadeToMLP(load, true);
        // Frames 1 to 3 fade in; frame 4 is the first at full progress (count 1), so the server
        // comes on frame 8, the client on 9, the game settings on 11.
        for (int frame = 1; frame <= 11; ++frame) {
            SCOPED_TRACE(frame);
            Frame(0.25f);
            EXPECT_EQ(load->FrameCount(), frame < 4 ? 0 : frame - 3);
            EXPECT_EQ(TheServerApp() != serverBefore, !secondGame && frame >= 8);
            EXPECT_EQ(TheClientApp() != clientBefore, !secondGame && frame >= 9);
            ASSERT_EQ(TheServerApp() != nullptr, secondGame || frame >= 8);
            ASSERT_EQ(TheClientApp() != nullptr, secondGame || frame >= 9);
            if (secondGame) {
                // A restart tells everything of the old game that it ends.
                EXPECT_EQ(serverProbe.With(zvEndGameMessage).size(), frame >= 8 ? 1u : 0u);
                EXPECT_EQ(clientProbe.With(zvEndGameMessage).size(), frame >= 9 ? 1u : 0u);
            }
            EXPECT_EQ(gameModeCalls - gameModeBefore, frame >= 11 ? 1 : 0);
            EXPECT_EQ(Engine().CurrentMLP(), load);
        }
        // Two seconds of fade to black, then the client is current with the server below it.
        for (int frame = 12; frame < 19; ++frame) {
            Frame(0.25f);
            EXPECT_EQ(Engine().CurrentMLP(), load) << frame;
        }
        Frame(0.25f);
        EXPECT_EQ(load->FadeOut(), 1.0f);
        ASSERT_EQ(Engine().CurrentMLP(), TheClientApp());
        ASSERT_FALSE(Engine().MLPStack().empty());
        EXPECT_EQ(Engine().MLPStack().back(), TheServerApp());
        EXPECT_EQ(gameModeCalls - gameModeBefore, 1);  // not activated again by the hand-over
        EXPECT_EQ(TheServerApp()->ListenPort(), TheClientApp()->Port());
    }

    // Frames until the client has logged in to the server.
    bool LogIn() {
        return nettest::PumpUntil([] { return TheClientApp()->IsLoggedIn(); }, [this] { Frame(0.02f); });
    }

    // Frames of 0.25 s from a new load screen on the port until it hands over or gives up.
    LoadScreen* StartGame(uint16_t port) {
        auto* load = new LoadScreen(port);
        loads.push_back(load);
        Engine().FadeToMLP(load, true);
        for (int frame = 0; frame < 40 && !load->HandedOver() && !load->Abandoned(); ++frame) Frame(0.25f);
        return load;
    }

    FrontEndHooks saved;
    // Static: it stays the current MLP after the test, until the next one parks the engine.
    static inline MLP floor;
    std::vector<LoadScreen*> loads;
    nettest::RecordingReceiver serverProbe;
    nettest::RecordingReceiver clientProbe;
};

TEST_F(LoadScreenTest, OneStepPerFrameAtFullFadeAndTheSameApplicationsForTheNextGame) {
    ASSERT_NO_FATAL_FAILURE(RunLoadScreen(false));
    ASSERT_TRUE(LogIn());
    ServerApp* server = TheServerApp();
    ClientApp* client = TheClientApp();
    server->Game().Dispatcher().AddWithNewHandle(&serverProbe);
    client->Game().Dispatcher().AddWithNewHandle(&clientProbe);

    ASSERT_NO_FATAL_FAILURE(RunLoadScreen(true));
    EXPECT_EQ(TheServerApp(), server);
    EXPECT_EQ(TheClientApp(), client);
    EXPECT_TRUE(LogIn());
}

TEST_F(LoadScreenTest, EscInTheGameOpensTheMainMenuAndResumeReturns) {
    ASSERT_NO_FATAL_FAILURE(RunLoadScreen(false));
    ClientApp* client = TheClientApp();
    // Before the login answer Esc does nothing.
    if (!client->IsLoggedIn()) {
        Tap(SDL_SCANCODE_ESCAPE);
        Frame(0.02f);
        EXPECT_EQ(Engine().CurrentMLP(), client);
    }
    ASSERT_TRUE(LogIn());

    Tap(SDL_SCANCODE_ESCAPE);
    Frame(0.02f);
    MainMenu* menu = GetMainMenu();
    ASSERT_EQ(Engine().CurrentMLP(), menu);
    EXPECT_EQ(menu->progress, 1.0f);  // fully shown at once
    EXPECT_EQ(menuModeCalls, 1);

    menu->SetResumeEnabled(true);
    for (int i = 0; i < 60; ++i) Frame(0.02f);
    const int gameModeBefore = gameModeCalls;
    Tap(SDL_SCANCODE_ESCAPE);
    Frame(0.02f);
    EXPECT_EQ(Engine().CurrentMLP(), client);
    ASSERT_FALSE(Engine().MLPStack().empty());
    EXPECT_EQ(Engine().MLPStack().back(), TheServerApp());
    EXPECT_EQ(gameModeCalls - gameModeBefore, 1);
}

TEST_F(LoadScreenTest, AServerThatCannotListenSendsThePlayerBackToTheMainMenu) {
    // Another program holds the port.
    NetServer holder;
    ASSERT_TRUE(holder.Start("", 0, false));
    const uint16_t port = holder.ListenPort();
    GetMainMenu()->SetResumeEnabled(true);

    zvtest::LogCapture capture(3);
    LoadScreen* load = StartGame(port);
    EXPECT_TRUE(load->Abandoned());
    EXPECT_EQ(load->FrameCount(), LoadScreen::kServerFrame);
    EXPECT_EQ(Engine().CurrentMLP(), GetMainMenu());
    EXPECT_FALSE(GetMainMenu()->ResumeEnabled());
    EXPECT_EQ(capture.CountContaining("its server cannot listen on port " + std::to_string(port) +
                                      "; back to the main menu"),
              1);
    EXPECT_EQ(TheServerApp(), nullptr);
    EXPECT_EQ(TheClientApp(), nullptr);
    EXPECT_EQ(gameModeCalls, 0);

    // Once the port is free the next game listens on it.
    holder.CloseAll();
    load = StartGame(port);
    ASSERT_TRUE(load->HandedOver());
    ASSERT_NE(TheServerApp(), nullptr);
    EXPECT_EQ(TheServerApp()->ListenPort(), port);
    EXPECT_TRUE(LogIn());
}

TEST_F(LoadScreenTest, AClientNotLoggedInTenSecondsAfterTheHandOverGoesBackToTheMainMenu) {
    // A program on the client's port takes the connection but never answers the login.
    NetServer silent;
    ASSERT_TRUE(silent.Start("", 0, false));
    new ServerApp(0);
    new ClientApp(Engine().GetVideo(), silent.ListenPort());
    GetMainMenu()->SetResumeEnabled(true);

    zvtest::LogCapture capture(3);
    ASSERT_TRUE(StartGame(0)->HandedOver());
    ClientApp* client = TheClientApp();
    ASSERT_EQ(Engine().CurrentMLP(), client);
    const int menuModeBefore = menuModeCalls;
    // 9.5 seconds after the hand-over the game still waits.
    for (int frame = 0; frame < 38; ++frame) Frame(0.25f);
    EXPECT_EQ(Engine().CurrentMLP(), client);
    EXPECT_EQ(capture.CountContaining("back to the main menu"), 0);
    for (int frame = 0; frame < 4; ++frame) Frame(0.25f);
    EXPECT_FALSE(client->IsLoggedIn());
    EXPECT_EQ(Engine().CurrentMLP(), GetMainMenu());
    EXPECT_FALSE(GetMainMenu()->ResumeEnabled());
    EXPECT_EQ(menuModeCalls - menuModeBefore, 1);  // the menus' settings again
    EXPECT_EQ(capture.CountContaining("no login answer from the game server on port " +
                                      std::to_string(silent.ListenPort()) +
                                      " within 10 seconds; back to the main menu"),
              1);
}

}  // namespace

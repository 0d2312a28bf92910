#include "app/AppMain.h"

#include <cstdio>

#include "app/IntroMovie.h"
#include "app/MainMenu.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "audio/Audio.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInstance.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "engine/zvEngine.h"
#include "engine/zvWindow.h"
#include "game/client/FrontEnd.h"
#include "input/Input.h"
#include "platform/os/CommandLine.h"
#include "render/Font.h"
#include "render/Video.h"

namespace {

MLP* MainMenuAsMLP() { return GetMainMenu(); }

// The menu music: "Intro.OGG" streamed and looping in the music group for the whole run (the
// audio device stops it when it goes).
void StartMenuMusic(Audio* audio) {
    SoundInstance* music = audio->CreateSound(SharedName("Intro.OGG"), false, true, false);
    if (music == nullptr) return;
    MusicSoundGroup().AddChild(music);
    music->Play(true);
}

}  // namespace

void InstallFrontEnd() {
    FrontEndHooks& hooks = FrontEnd();
    hooks.mainMenu = &MainMenuAsMLP;
    hooks.enterGameMode = &ApplyGameSettings;
    hooks.enterMenuMode = &ApplyMenuSettings;
    hooks.abandonGame = &AbandonGame;
}

DeviceMakers BuildDevices() { return DeviceMakers{&CreateInputDevice, &CreateAudioDevice, &CreateVideo}; }

const SharedName& AppTitle() {
    static const SharedName title("Rotorwatch");
    return title;
}

int RunGame(const StartupOptions& options, const DeviceMakers& devices) {
    zvEngine& engine = Engine();
    engine.Setup(options.warningLevel);

    plat::Rect desktop{0, 0, 0, 0};
    if (!options.fullscreen) plat::GetWindowRect(plat::GetDesktopWindow(), &desktop);
    zvWindow* window = CreateAppWindow(AppTitle(), AppWindowRect(options.fullscreen, desktop), options.fullscreen);
    engine.SetWindow(window);
    window->Show();

    Input* input = devices.makeInput();
    Audio* audio = devices.makeAudio();
    Video* video = devices.makeVideo();
    engine.Init(video, audio, input, "English");

    // Without a window or a device to draw with, nothing after this point may run.
    bool drawable = window->Handle() != nullptr;
    if (!drawable) {
        ConsoleHub::Error(EngineLog(), "zvWindow: Cannot create the application window: %s", plat::LastWindowError());
        // Whoever started the game from a terminal must see why no window appears.
        std::fprintf(stderr, "Rotorwatch: cannot create the application window: %s\n", plat::LastWindowError());
    } else {
        ApplyMenuSettings();
        drawable = video->IsDeviceCreated();
    }
    // The engine font: every character set, "Arial" 14 bold.
    if (drawable) engine.SetFont(Font::Create(video, kFontAllSets, "Arial", 14, true, 0.0f));

    if (drawable) {
        audio->Init(0, window);
        input->Init(window, options.fullscreen);
        InstallFrontEnd();
        // Every menu is built, then the settings are read against this machine's display modes.
        Menus::Build();

        if (options.intro && FileExists(SharedName("Intro.AVI"))) {
            IntroMovie movie;
            movie.Open("Intro.AVI");
            movie.Play(window);
            engine.SwitchMLP(GetMainMenu(), true);
            movie.Close();
        } else {
            engine.SwitchMLP(GetMainMenu(), true);
        }
        // Keys pressed during start-up (the one that ended the movie too) do not count as pressed
        // in the first frame.
        input->Update(0.1f);
        StartMenuMusic(audio);
        // The frame timer starts last, so the first frame does not count the time start-up took.
        engine.CreateSpriteRenderer();

        while (engine.IsRunning()) {
            engine.Frame();
            window->PumpMessages();
        }
    }

    ConsoleHub::Printf(EngineLog(), "Shutting down...");
    engine.Shutdown();
    // Without a device the settings were never read: saving now would replace them with defaults.
    if (drawable) SaveSettings();
    return drawable ? 0 : 1;
}

int AppMain() { return RunGame(ParseCommandLine(plat::CommandLineArgs()), BuildDevices()); }

// The game for whole-program tests that need a running game before the front end can start one:
// the real start-up of the program (window, devices, engine), then a server application on a
// free port of 127.0.0.1 and a client application connected to it, made current the way the load
// screen hands them to the engine, and the real main loop. The key bindings, the mouse sensitivity
// and the view distance are those of the data set's first-run settings. It logs at warning level 3,
// so that its log has the information line of every frame, by which the tests count its frames
// and its time. Four times a second it prints one line of what the tests check:
//   STATE t=<s> pos=<x>,<y>,<z> fwd=<x>,<y>,<z> look=<x>,<y>,<z> cam=<x>,<y>,<z> rockets=<n> buttons=<b>
// (the local chopper's position and nose direction, the camera's look point and position, the
// player's rockets alive on the server, the buttons of the controls last sent). Once the chopper
// is there it asks for god mode the way the "GOD" command does, so the score mission's enemies
// cannot end the flight. It ends after the seconds given as its argument (default 60) or when the
// window closes.
#include <cstdio>
#include <cstdlib>

#include "app/AppMain.h"
#include "audio/Audio.h"
#include "core/Log.h"
#include "engine/Options.h"
#include "engine/zvEngine.h"
#include "engine/zvWindow.h"
#include "game/chopper/zvChopper_C.h"
#include "game/client/ClientApp.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/server/ServerApp.h"
#include "game/weapons/zvRocket_S.h"
#include "input/ControlOption.h"
#include "input/Input.h"
#include "platform/os/CommandLine.h"
#include "render/Video.h"
#include "zvgen/DemoSettings.h"

namespace {

void PrintState(float t, ClientApp& client, ServerApp& server) {
    zvBaseMission_C* mission = client.Mission();
    zvChopper_C* chopper = mission != nullptr ? mission->LocalChopper() : nullptr;
    if (chopper == nullptr) return;
    // The player's own rockets (the score mission's enemies fire missiles too).
    int rockets = 0;
    for (MessageReceiver* receiver : server.Game().Dispatcher().Receivers()) {
        auto* rocket = dynamic_cast<zvRocket_S*>(receiver);
        if (rocket != nullptr && rocket->Carrier() == chopper->Handle()) ++rockets;
    }
    const Vec3 p = chopper->Position();
    const Vec3 f = Matrix4::FromQuaternion(chopper->Orientation()).RotateVector({0.0f, 0.0f, 1.0f});
    const Vec3 l = client.EntityCamera().LookPoint();
    const Vec3 c = client.EntityCamera().position;
    std::printf(
        "STATE t=%.2f pos=%.2f,%.2f,%.2f fwd=%.3f,%.3f,%.3f look=%.2f,%.2f,%.2f cam=%.2f,%.2f,%.2f rockets=%d buttons=%u\n",
        t, p.x, p.y, p.z, f.x, f.y, f.z, l.x, l.y, l.z, c.x, c.y, c.z, rockets, chopper->LastControls().buttons);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    plat::SetCommandLine(argc, argv);
    const float seconds = argc > 1 ? static_cast<float>(std::atof(argv[1])) : 60.0f;

    zvEngine& engine = Engine();
    engine.Setup(3);
    plat::Rect desktop{0, 0, 0, 0};
    plat::GetWindowRect(plat::GetDesktopWindow(), &desktop);
    zvWindow* window = CreateAppWindow(AppTitle(), AppWindowRect(false, desktop), false);
    engine.SetWindow(window);
    window->Show();
    const DeviceMakers devices = BuildDevices();
    Input* input = devices.makeInput();
    Audio* audio = devices.makeAudio();
    Video* video = devices.makeVideo();
    engine.Init(video, audio, input, "English");
    if (window->Handle() == nullptr) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    const int size[2] = {800, 600};
    video->Init(window, size);
    if (!video->IsDeviceCreated()) {
        std::fprintf(stderr, "no video device\n");
        return 1;
    }
    audio->Init(0, window);
    input->Init(window, false);
    input->Update(0.1f);
    engine.CreateSpriteRenderer();
    const SettingsRecord firstRun = BuildDemoSettings();
    SetStoredKeyCodes(firstRun.keyCodes);
    MouseSensitivityOption().SetInt(firstRun.mouseSensitivity);
    ViewDistanceOption().SetInt(firstRun.viewDistance);

    auto* server = new ServerApp(0);
    auto* client = new ClientApp(video, server->ListenPort());
    engine.SwitchMLP(server, true);
    engine.FadeToMLP(client, true);

    float t = 0.0f;
    float nextPrint = 0.0f;
    bool god = false;
    while (engine.IsRunning() && t < seconds) {
        engine.Frame();
        window->PumpMessages();
        t += engine.FrameTime();
        zvBaseMission_C* mission = client->Mission();
        if (!god && mission != nullptr && mission->LocalChopper() != nullptr) {
            DummyPayload cheat{0};
            mission->HandleMessage(zvGodCheat, &cheat, sizeof(cheat), 0);
            god = true;
        }
        if (t >= nextPrint) {
            PrintState(t, *client, *server);
            nextPrint = t + 0.25f;
        }
    }
    ConsoleHub::Printf(EngineLog(), "Shutting down...");
    engine.Shutdown();
    return 0;
}

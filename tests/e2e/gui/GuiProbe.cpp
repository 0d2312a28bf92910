// A small program for the whole-program GUI test: the engine started as the game starts it (window,
// devices, engine font, sprite renderer), showing one screen with a key-binding row, a slider, a
// selector and a back button, and a console command "PROBE". Every change it sees is written to
// the log ("Console.RTF") as a "PROBE:" line, so a script that types with xdotool can check it. The
// log is at warning level 3, so every frame writes its information line there too.
#include <cstdio>

#include "audio/Audio.h"
#include "core/Log.h"
#include "engine/BackButton.h"
#include "engine/KeyBindingButton.h"
#include "engine/OptionCallback.h"
#include "engine/Screen.h"
#include "engine/Selector.h"
#include "engine/Slider.h"
#include "engine/zvEngine.h"
#include "engine/zvWindow.h"
#include "input/ControlOption.h"
#include "input/Input.h"
#include "render/Font.h"
#include "render/Video.h"

namespace {

class ProbeCommand : public ConsoleCommand {
public:
    ProbeCommand() : ConsoleCommand("PROBE") {}
    void Execute(const SharedName& arguments) override {
        ConsoleHub::Printf(EngineLog(), "PROBE: ran with '%s'", arguments.CStr());
    }
};

class LoggedOption : public OptionCallback {
public:
    explicit LoggedOption(const char* what) : what_(what) {}
    void Invoke(const OptionValue* v) override {
        if (what_[0] == 's' && what_[1] == 'l') {
            ConsoleHub::Printf(EngineLog(), "PROBE: %s %.2f", what_, static_cast<double>(v->AsFloat()));
        } else {
            ConsoleHub::Printf(EngineLog(), "PROBE: %s %d", what_, v->AsInt());
        }
    }

private:
    const char* what_;
};

// Logs the focus and the binding whenever they change.
class ProbeScreen : public Screen {
public:
    ProbeScreen() : Screen("ProbeScreen", "Console.ZVT") {}
    void Update() override {
        Screen::Update();
        if (Focus() != loggedFocus_) {
            loggedFocus_ = Focus();
            ConsoleHub::Printf(EngineLog(), "PROBE: focus %d", loggedFocus_);
        }
        const KeyBinding& binding = ControlOptions()[0].binding;
        if (binding.key1 != logged1_ || binding.key2 != logged2_) {
            logged1_ = binding.key1;
            logged2_ = binding.key2;
            ConsoleHub::Printf(EngineLog(), "PROBE: binding %d %d", logged1_, logged2_);
        }
    }

private:
    int32_t loggedFocus_ = -2;
    KeyCode logged1_ = -2;
    KeyCode logged2_ = -2;
};

}  // namespace

int main() {
    zvEngine& engine = Engine();
    engine.Setup(3);
    const plat::Rect rect{100, 100, 900, 700};
    zvWindow* window = CreateAppWindow("Rotorwatch", rect, false);
    engine.SetWindow(window);
    window->Show();
    Input* input = CreateInputDevice();
    Audio* audio = CreateAudioDevice();
    Video* video = CreateVideo();
    engine.Init(video, audio, input, "English");
    if (window->Handle() == nullptr) {
        std::fprintf(stderr, "GuiProbe: no window\n");
        return 1;
    }
    const int size[2] = {800, 600};
    video->Init(window, size);
    if (!video->IsDeviceCreated()) return 1;
    engine.SetFont(Font::Create(video, kFontAllSets, "Arial", 14, true, 0.0f));
    audio->Init(0, window);
    input->Init(window, false);
    input->Update(0.1f);

    static ProbeCommand probe;
    engine.RegisterCommand(&probe);

    static LoggedOption sliderOption("slider");
    static LoggedOption selectorOption("selector");
    static LoggedOption backOption("back");
    sliderOption.value = OptionValue::FromFloat(0.5f);
    auto* screen = new ProbeScreen;
    const std::vector<SharedName> items = {"Low", "Medium", "High"};
    Widget* widgets[] = {new KeyBindingButton("Forward", &ControlOptions()[0]), new Slider("Volume", &sliderOption),
                         new Selector("Detail", items, &selectorOption, nullptr), new BackButton("<<", &backOption)};
    int y = 150;
    for (Widget* widget : widgets) {
        widget->SetPosition(GuiPoint{80, y}, false);
        screen->AddWidget(widget);
        y += 50;
    }
    screen->AddHotkey(0x3B, 2);  // F1: the selector
    engine.SwitchMLP(screen, true);
    engine.CreateSpriteRenderer();

    while (engine.IsRunning()) {
        engine.Frame();
        window->PumpMessages();
    }
    ConsoleHub::Printf(EngineLog(), "Shutting down...");
    engine.Shutdown();
    return 0;
}

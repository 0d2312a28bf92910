// The one engine object of the process. It is itself a main-loop process (for its command map of
// engine commands and its own time). It holds the devices, the window, the graphical console, the
// MLP stack with the current and previous MLP, the frame timing and the language texts. Start-up
// calls Setup, Init and CreateSpriteRenderer; the main loop calls Frame while IsRunning; shutdown
// calls Shutdown. Every other part reaches the devices, the frame time and the texts through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/SoundGroup.h"
#include "core/Language.h"
#include "core/Threading.h"
#include "engine/MLP.h"

class Audio;
class EngineCommand;
class Font;
class Input;
class SpriteRenderer;
class Video;
class Window;
class zvGUIConsole;

class zvEngine : public MLP {
public:
    enum Flag : uint32_t {
        kRunning = 1u << 0,
        kStacking = 1u << 1,
        kFpsLine = 1u << 2,
        kPolyLine = 1u << 3,
        kVertexLine = 1u << 4,
        kRenderCallLine = 1u << 5,
        kShaderVarLine = 1u << 6,
        kShaderVarIgnoreLine = 1u << 7,
        kTexSwitchLine = 1u << 8,
        kOverlayLines = 0x1FCu,
    };

    // Key codes of the input step.
    static constexpr int kKeyEscape = 0x01;
    static constexpr int kKeyGrave = 0x29;
    static constexpr int kKeyPrintScreen = 0xB7;

    zvEngine();
    ~zvEngine() override;

    // First call of start-up: language list, timing defaults, running flag, search folders, log
    // level and the window-message handlers.
    void Setup(int warningLevel);
    // Language, devices, graphical console, "Console.RTF", the engine's console commands.
    void Init(Video* video, Audio* audio, Input* input, const SharedName& language);
    // Last call of start-up: the sprite renderer and the frame timer.
    void CreateSpriteRenderer();
    // Deletes the graphical console, the font, the audio device, the video device and the window.
    void Shutdown();

    void Frame();
    void InputStep(float frameTime);
    void SwitchMLP(MLP* mlp, bool activate);
    void PushMLP(MLP* mlp, bool fadeIn);
    void FadeToMLP(MLP* mlp, bool activate);

    void SelectLanguage(int index);
    bool SelectLanguageByName(const SharedName& languageName);

    bool IsRunning() const { return (engineFlags_ & kRunning) != 0; }
    // Clears the running flag: the main loop ends after the current frame.
    void Stop() { engineFlags_ &= ~kRunning; }
    uint32_t EngineFlags() const { return engineFlags_; }
    void SetEngineFlags(uint32_t value) { engineFlags_ = value; }

    Video* GetVideo() const { return video_; }
    Input* GetInput() const { return input_; }
    Audio* GetAudio() const { return audio_; }
    // The group of the console's sound; the effects-volume option sets it.
    SoundGroup& GetSoundGroup() { return soundGroup_; }
    SpriteRenderer* GetSpriteRenderer() const { return spriteRenderer_; }
    Window* GetWindow() const { return window_; }
    void SetWindow(Window* window) { window_ = window; }
    zvGUIConsole* GetConsole() const { return console_; }
    // The engine font; the console and the widgets draw in it. The engine deletes it at shutdown.
    Font* GetFont() const { return font_; }
    void SetFont(Font* font) { font_ = font; }

    const std::vector<MLP*>& MLPStack() const { return mlpStack_; }
    MLP* CurrentMLP() const { return current_; }
    MLP* PreviousMLP() const { return previous_; }

    float FrameTime() const { return frameTime_; }
    float ScaledRawTime() const { return scaledRawTime_; }
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale; }
    float Fps() const { return fps_; }
    uint32_t FrameCounter() const { return frameCounter_; }

    Language& GetLanguage() { return language_; }
    const std::vector<SharedName>& LanguageFiles() const { return languageFiles_; }

private:
    // When the current MLP is no longer the frame's: covers the stack if the new one is fully
    // faded in, makes it the frame's MLP and asks for a restart.
    void CheckSwitch(MLP*& frameMLP, bool& restart);
    void CoverStack();
    void RenderMLPs();
    void MeasureFrameTime();

    float rawTimes_[10] = {};
    int32_t ringIndex_ = 0;
    int32_t averagingWindow_ = 1;
    uint32_t engineFlags_ = 0;
    float fpsAccumulator_ = 0.0f;
    int32_t fpsFrames_ = 0;
    float fps_ = 0.0f;
    std::vector<MLP*> mlpStack_;
    MLP* previous_ = nullptr;
    MLP* current_ = nullptr;
    Video* video_ = nullptr;
    SpriteRenderer* spriteRenderer_ = nullptr;
    Input* input_ = nullptr;
    Audio* audio_ = nullptr;
    SoundGroup soundGroup_;
    Window* window_ = nullptr;
    zvGUIConsole* console_ = nullptr;
    Font* font_ = nullptr;
    float scaledRawTime_ = 0.0f;
    float frameTime_ = 0.0f;
    uint32_t frameCounter_ = 0;
    HiResTimer frameTimer_;
    float timeScale_ = 1.0f;
    float smoothing_ = 1.0f;
    TextTable textTable_;
    std::vector<SharedName> languageFiles_;
    Language language_;
    // The engine's console commands, made by the first Init and registered in the command map.
    std::vector<std::unique_ptr<EngineCommand>> engineCommands_;
};

// The engine object of the process.
zvEngine& Engine();

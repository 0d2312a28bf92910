/*
 * Builds and tears down the process's single engine object and chooses its language. Setup lists
 * the Misc\\*.ZVL files and resets the timing state. Init connects the devices and log sinks and
 * registers the engine commands. CreateSpriteRenderer starts the frame timer, and Shutdown deletes
 * what the engine owns. Choosing a language goes through SelectLanguage, which loads the chosen
 * file into the shared text table.
 */
#include "engine/zvEngine.h"

#include "audio/Audio.h"
#include "audio/SoundStream.h"
#include "core/Log.h"
#include "core/ResourceFactory.h"
#include "core/Stream.h"
#include "core/Window.h"
#include "engine/EngineCommands.h"
#include "engine/zvGUIConsole.h"
#include "engine/zvWindow.h"
#include "input/Input.h"
#include "render/Font.h"
#include "render/Mesh.h"
#include "render/SpriteRenderer.h"
#include "render/Video.h"

namespace {
constexpr const char* kLogFileName = "Console.RTF";
}  // namespace

// textTable_ is declared before language_, so the table already exists when the language is bound
// to it.
zvEngine::zvEngine() : language_(&textTable_) { name = SharedName("zvEngine"); }

zvEngine::~zvEngine() = default;

zvEngine& Engine() {
    // Built on the first call and kept until the process exits; every call returns the same
    // object.
    static zvEngine engine;
    return engine;
}

void zvEngine::Setup(int warningLevel) {
    FixedArray<SharedName> found = ListFiles("Misc\\*.ZVL", false);
    for (int i = 0; i < found.Count(); ++i) languageFiles_.push_back(SharedName::Format("Misc\\%s", found[i].CStr()));
    // With no .ZVL files the index is out of range, so the language stays as the constructor made
    // it.
    SelectLanguage(0);

    current_ = nullptr;
    window_ = nullptr;
    scaledRawTime_ = 0.0f;
    frameTime_ = 0.0f;
    frameCounter_ = 0;
    timeScale_ = 1.0f;
    smoothing_ = 1.0f;
    engineFlags_ = kRunning;
    for (float& t : rawTimes_) t = 0.0f;
    ringIndex_ = 0;
    averagingWindow_ = 1;

    TextureFactory().AddFolder("Textures");
    TextureFactory().AddFolder("Menu");
    ShaderFactory().AddFolder("Shaders");
    SoundFactory().AddFolder("Audio");
    RegisterSoundLoaders();
    MeshFactory().AddFolder("Models");

    engineFlags_ |= kStacking;
    fpsAccumulator_ = 0.0f;
    fpsFrames_ = 0;
    fps_ = 0.0f;

    EngineLog()->SetLevel(warningLevel);
    AddWindowMessageHandlers();
}

void zvEngine::Init(Video* video, Audio* audio, Input* input, const SharedName& language) {
    // An unknown name leaves the language that Setup selected.
    SelectLanguageByName(language);
    video_ = video;
    SetMeshVideo(video);
    audio_ = audio;
    input_ = input;
    if (input_ != nullptr) input_->SetLanguage(language_);
    SetActiveInput(input_);
    console_ = new zvGUIConsole(*this);
    EngineLog()->AddSink(console_);
    auto* logFile = new RtfConsole(kLogFileName);
    EngineLog()->AddSink(logFile);
    // A log file that cannot be made cannot tell so itself: the line reaches the graphical console.
    if (!logFile->IsOpen()) {
        ConsoleHub::Error(EngineLog(), "ENGINE: %s cannot be written; the log goes to the console only", kLogFileName);
    }
    engineFlags_ &= ~kOverlayLines;
    // The commands are made only once, so a second Init registers the same command objects again.
    if (engineCommands_.empty()) engineCommands_ = MakeEngineCommands(this);
    for (const std::unique_ptr<EngineCommand>& command : engineCommands_) RegisterCommand(command.get());
}

void zvEngine::CreateSpriteRenderer() {
    // Kept for the process: nothing deletes it.
    if (video_ != nullptr) spriteRenderer_ = new SpriteRenderer(video_);
    frameTimer_.Start();
}

void zvEngine::Shutdown() {
    // The console leaves the log before it is deleted, so later log lines do not reach a freed
    // sink.
    if (console_ != nullptr) EngineLog()->RemoveSink(console_);
    SafeDelete(console_);
    SafeDelete(font_);
    SafeDelete(audio_);
    // Meshes stop using the video device before it is deleted.
    SetMeshVideo(nullptr);
    SafeDelete(video_);
    SafeDelete(window_);
}

void zvEngine::SelectLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(languageFiles_.size())) return;
    const SharedName& file = languageFiles_[static_cast<size_t>(index)];
    language_ = Language::Load(file, &textTable_);
    ConsoleHub::Info(EngineLog(), "ENGINE: Language = %s", file.CStr());
}

bool zvEngine::SelectLanguageByName(const SharedName& languageName) {
    // Both sides are upper-cased copies, so the match ignores case but compares whole entries,
    // including the "Misc\\" prefix; the first match wins.
    SharedName wanted = languageName.Copy();
    wanted.ToUpper();
    for (size_t i = 0; i < languageFiles_.size(); ++i) {
        SharedName entry = languageFiles_[i].Copy();
        entry.ToUpper();
        if (entry.Equals(wanted)) {
            SelectLanguage(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

/*
 * Defines the engine's console commands and the argument readers they share. Each command keeps
 * the engine pointer it was made with and acts on the engine only when the console runs it.
 * Overlay commands flip one bit of the engine flags, "T" sets the time scale after checking it,
 * "WIREFRAME" goes through the video device, and "PRINTMLPSTACK" writes to the engine log.
 * MakeEngineCommands builds them all and hands ownership to its caller.
 */
#include "engine/EngineCommands.h"

#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "engine/zvEngine.h"
#include "render/Video.h"

// Only the first non-space character counts: " 1x" gives true, "0" gives false, and "yes" gives
// the opposite of current.
bool ReadSwitch(const SharedName& arguments, bool current) {
    SharedName text = arguments.TrimLeft();
    if (text.IsEmpty()) return !current;
    if (text.At(0) == '0') return false;
    if (text.At(0) == '1') return true;
    return !current;
}

// Only one digit is read: "1" gives 1, "12" also gives 1, and "7" or "-1" give 3.
int ReadWarningLevel(const SharedName& arguments) {
    SharedName text = arguments.TrimLeft();
    if (!text.IsEmpty() && text.At(0) >= '0' && text.At(0) <= '2') return text.At(0) - '0';
    return 3;
}

bool ReadTimeScale(const SharedName& arguments, float* scale) {
    // For "2.5" the value is 2.5 and is accepted; "150" or "-1" leave *scale untouched and return
    // false, and so does any text that atof reads as infinity or NaN.
    double value = std::atof(arguments.TrimLeft().CStr());
    if (!std::isfinite(value) || value < 0.0 || value > kMaxTimeScale) return false;
    *scale = static_cast<float>(value);
    return true;
}

namespace {

class ExitCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName&) override { engine_->Stop(); }
};

// One overlay line's switch: a bit of the engine flags.
class OverlayCommand : public EngineCommand {
public:
    OverlayCommand(const char* commandName, zvEngine* engine, uint32_t bit) : EngineCommand(commandName, engine), bit_(bit) {}
    void Execute(const SharedName& arguments) override {
        // The current bit decides what a toggle turns into; the other flag bits are written back
        // unchanged.
        uint32_t flags = engine_->EngineFlags();
        bool on = ReadSwitch(arguments, (flags & bit_) != 0);
        engine_->SetEngineFlags(on ? flags | bit_ : flags & ~bit_);
    }

private:
    uint32_t bit_;
};

class WarningLevelCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName& arguments) override { EngineLog()->SetLevel(ReadWarningLevel(arguments)); }
};

class TimeScaleCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName& arguments) override {
        float scale = 0.0f;
        if (!ReadTimeScale(arguments, &scale)) {
            // A refused value leaves the engine's time scale as it was.
            ConsoleHub::Printf(EngineLog(), "T: the time scale must lie between 0 and %g", static_cast<double>(kMaxTimeScale));
            return;
        }
        engine_->SetTimeScale(scale);
    }
};

class PrintStackCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName&) override {
        const std::vector<MLP*>& stack = engine_->MLPStack();
        ConsoleHub* log = EngineLog();
        // The current MLP is listed after the stacked ones, so the count is the stack size plus
        // one: a stack of two prints three entries, numbered 0 to 2.
        ConsoleHub::Printf(log, "MLPStack has %d entries", static_cast<int>(stack.size()) + 1);
        for (size_t i = 0; i <= stack.size(); ++i) {
            MLP* mlp = i < stack.size() ? stack[i] : engine_->CurrentMLP();
            // A null entry is printed as "null" rather than skipped, so the numbering still
            // matches the stack positions.
            if (mlp != nullptr) {
                ConsoleHub::Printf(log, "%d. %s", static_cast<int>(i), mlp->name.CStr());
            } else {
                ConsoleHub::Printf(log, "%d. null", static_cast<int>(i));
            }
        }
    }
};

class WireframeCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName& arguments) override {
        Video* video = engine_->GetVideo();
        // Without a video device the command does nothing.
        if (video == nullptr) return;
        // Any positive wireframe value counts as on; the device is always set to exactly 0 or 1.
        video->SetWireframe(ReadSwitch(arguments, video->Wireframe() > 0) ? 1 : 0);
    }
};

class MemReportCommand : public EngineCommand {
public:
    using EngineCommand::EngineCommand;
    void Execute(const SharedName&) override {}
};

}  // namespace

std::vector<std::unique_ptr<EngineCommand>> MakeEngineCommands(zvEngine* engine) {
    // Each command keeps the raw engine pointer, so the engine must outlive any use of the
    // returned commands.
    std::vector<std::unique_ptr<EngineCommand>> commands;
    commands.push_back(std::make_unique<ExitCommand>("EXIT", engine));
    commands.push_back(std::make_unique<OverlayCommand>("FPS", engine, zvEngine::kFpsLine));
    commands.push_back(std::make_unique<OverlayCommand>("POLY", engine, zvEngine::kPolyLine));
    commands.push_back(std::make_unique<OverlayCommand>("VERTEX", engine, zvEngine::kVertexLine));
    commands.push_back(std::make_unique<OverlayCommand>("RENDERCALL", engine, zvEngine::kRenderCallLine));
    commands.push_back(std::make_unique<OverlayCommand>("SHADERVAR", engine, zvEngine::kShaderVarLine));
    commands.push_back(std::make_unique<OverlayCommand>("SHADERVARIGNORE", engine, zvEngine::kShaderVarIgnoreLine));
    commands.push_back(std::make_unique<OverlayCommand>("TEXSWITCH", engine, zvEngine::kTexSwitchLine));
    commands.push_back(std::make_unique<WarningLevelCommand>("SETWARNINGLEVEL", engine));
    commands.push_back(std::make_unique<TimeScaleCommand>("T", engine));
    commands.push_back(std::make_unique<PrintStackCommand>("PRINTMLPSTACK", engine));
    commands.push_back(std::make_unique<WireframeCommand>("WIREFRAME", engine));
    commands.push_back(std::make_unique<MemReportCommand>("MEMREPORT", engine));
    return commands;
}

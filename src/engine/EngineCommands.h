// The engine's own console commands: "EXIT", the seven statistics-overlay switches, the log's
// warning level, the time scale, the listing of the MLP stack, wireframe and "MEMREPORT". The
// engine object makes them once, owns them and registers them in its command map in that order;
// the graphical console finds them there after the MLPs' own maps. The argument readers are
// separate so that their bounds can be checked alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedName.h"
#include "engine/MLP.h"

class zvEngine;

// Base of the engine's commands: they belong to the engine object, which deletes them with itself.
class EngineCommand : public ConsoleCommand {
public:
    EngineCommand(const char* commandName, zvEngine* engine) : ConsoleCommand(commandName), engine_(engine) {}
    virtual ~EngineCommand() = default;

protected:
    zvEngine* engine_;
};

// The switch rule of the overlay commands and "WIREFRAME": after leading spaces a first
// character '0' turns the switch off, '1' on; anything else (an empty argument too) toggles it.
bool ReadSwitch(const SharedName& arguments, bool current);
// After leading spaces a first character '0', '1' or '2' gives that level; anything else gives 3.
int ReadWarningLevel(const SharedName& arguments);

// The largest time scale "T" accepts: beyond it one frame would step the game by seconds.
inline constexpr float kMaxTimeScale = 100.0f;
// The runtime's atof of the argument (an empty or non-numeric text reads as 0, which stops game
// time). False for a negative, not finite or larger-than-kMaxTimeScale value, which is refused.
bool ReadTimeScale(const SharedName& arguments, float* scale);

// The thirteen commands of the engine object in their registration order: "EXIT", "FPS", "POLY",
// "VERTEX", "RENDERCALL", "SHADERVAR", "SHADERVARIGNORE", "TEXSWITCH", "SETWARNINGLEVEL", "T",
// "PRINTMLPSTACK", "WIREFRAME", "MEMREPORT".
std::vector<std::unique_ptr<EngineCommand>> MakeEngineCommands(zvEngine* engine);

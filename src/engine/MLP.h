// Main-loop processes (MLP): the running modes of the program (the engine object, the graphical
// console, screens and menus, the load screen, the client and server applications). The engine
// frame drives them through their virtual operations, keeps one current and others stacked below
// it, and fades between them by their progress. Each MLP owns a command map of console commands.
#pragma once

#include <cstdint>
#include <map>
#include <cstddef>
#include <vector>

#include "core/SharedName.h"

// A console command: a name and an action on the argument text (everything after the first
// space of the typed line, possibly empty). Commands are static objects or live for the whole
// run; nothing deletes one through this base.
class ConsoleCommand {
public:
    explicit ConsoleCommand(const SharedName& name) : name(name) {}
    ConsoleCommand(const ConsoleCommand&) = delete;
    ConsoleCommand& operator=(const ConsoleCommand&) = delete;

    virtual void Execute(const SharedName& arguments) = 0;

    SharedName name;

protected:
    ~ConsoleCommand() = default;
};

struct SharedNameLess {
    bool operator()(const SharedName& a, const SharedName& b) const { return SharedName::Less(a, b); }
};

// Commands by name; the map does not own them.
using CommandMap = std::map<SharedName, ConsoleCommand*, SharedNameLess>;

class MLP {
public:
    enum Flag : uint32_t {
        kSkipInput = 1u << 0,           // the engine's input step is skipped while this MLP is current
        kUpdateWhileCovered = 1u << 1,  // updated every frame while it lies on the MLP stack
    };

    MLP();
    virtual ~MLP();
    MLP(const MLP&) = delete;
    MLP& operator=(const MLP&) = delete;

    virtual void HandleInput() {}
    virtual void Update() {}
    virtual void Render() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // Taken off the MLP stack because a fully faded-in MLP covers it.
    virtual void OnCovered() {}

    // A second command under a name already in the map is not entered.
    void RegisterCommand(ConsoleCommand* command);
    // Erases the entry under the command's name, whatever command it holds; 0 or 1.
    int UnregisterCommand(ConsoleCommand* command);
    // Runs the command of that exact name; false when the map has none.
    bool ExecuteCommand(const SharedName& name, const SharedName& arguments);
    const CommandMap& Commands() const { return commands_; }

    SharedName name;
    float timeActive = 0.0f;  // seconds since it last became current
    float progress = 0.0f;    // fade-in, 1.0 fully shown
    uint32_t flags = 0;

private:
    CommandMap commands_;
};

// Runs a typed command line (already trimmed and upper-cased): split at the first space into the
// command name and the arguments, then asked of every stacked MLP bottom first (each one that has
// it runs it), then of the current MLP; only when none of these had it, of the engine's map and
// then of the console's own map; otherwise "Command not recognized" is logged.
void RunCommandLine(const SharedName& line, const std::vector<MLP*>& stack, MLP* current, MLP* engine, MLP* console);

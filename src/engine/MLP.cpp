/*
 * Implements each MLP's command map and the dispatch of a typed line through the stacked, current,
 * engine and console MLPs.
 */
#include "engine/MLP.h"

#include "core/Log.h"

MLP::MLP() : name("Unknown MLP") {}

MLP::~MLP() = default;

void MLP::RegisterCommand(ConsoleCommand* command) { commands_.emplace(command->name, command); }

int MLP::UnregisterCommand(ConsoleCommand* command) { return static_cast<int>(commands_.erase(command->name)); }

bool MLP::ExecuteCommand(const SharedName& commandName, const SharedName& arguments) {
    auto found = commands_.find(commandName);
    if (found == commands_.end()) return false;
    found->second->Execute(arguments);
    return true;
}

void RunCommandLine(const SharedName& line, const std::vector<MLP*>& stack, MLP* current, MLP* engine, MLP* console) {
    int space = line.FindChar(' ');
    SharedName commandName = line.Mid(0, space);
    // For "T 2" the name is "T" and the arguments are "2"; when the split point is at or past the
    // end, the arguments are empty.
    SharedName arguments = space < line.Length() ? line.MidToEnd(space + 1) : SharedName();

    bool found = false;
    // A command may change the stack while it runs: walk it by index.
    for (size_t i = 0; i < stack.size(); ++i) {
        if (stack[i] != nullptr && stack[i]->ExecuteCommand(commandName, arguments)) found = true;
    }
    // found is tested only after the current MLP has been asked, so one line can run both in
    // stacked MLPs and in the current one.
    if (current != nullptr && current->ExecuteCommand(commandName, arguments)) return;
    if (found) return;
    if (engine != nullptr && engine->ExecuteCommand(commandName, arguments)) return;
    if (console != nullptr && console->ExecuteCommand(commandName, arguments)) return;
    ConsoleHub::Printf(EngineLog(), "Command not recognized");
}

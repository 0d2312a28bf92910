// Command maps and the lookup of a typed command line through the stacked, current, engine and
// console maps.
#include "engine/MLP.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/EngineFakes.h"

namespace {

// Records "Owner:NAME(arguments)" for each run.
class RecordingCommand final : public ConsoleCommand {
public:
    // The owner string tells apart commands registered under one name in different maps, so each
    // run shows which map's command answered.
    RecordingCommand(const char* commandName, const char* owner, std::vector<std::string>* runs)
        : ConsoleCommand(commandName), owner_(owner), runs_(runs) {}
    void Execute(const SharedName& arguments) override {
        // A run is recorded as owner, colon, the registered name as given, then the arguments in
        // brackets; "first:FPS(1)" is the first command run with "1".
        runs_->push_back(owner_ + ":" + name.CStr() + "(" + arguments.CStr() + ")");
    }

private:
    std::string owner_;
    std::vector<std::string>* runs_;
};

// A second registration under a taken name is ignored, so FPS keeps "first" and the map holds two
// keys, FPS and fps. Lookup is exact and case-sensitive: "FP" and "FPS1" find nothing, while "fps"
// reaches its own entry.
TEST(CommandMap, FirstRegistrationStaysAndLookupIsExact) {
    std::vector<std::string> runs;
    RecordingCommand first("FPS", "first", &runs);
    RecordingCommand second("FPS", "second", &runs);
    RecordingCommand lower("fps", "lower", &runs);
    MLP mlp;
    EXPECT_STREQ(mlp.name.CStr(), "Unknown MLP");
    mlp.RegisterCommand(&first);
    mlp.RegisterCommand(&second);
    mlp.RegisterCommand(&lower);
    EXPECT_EQ(mlp.Commands().size(), 2u);

    EXPECT_TRUE(mlp.ExecuteCommand("FPS", "1"));
    EXPECT_FALSE(mlp.ExecuteCommand("FP", ""));
    EXPECT_FALSE(mlp.ExecuteCommand("FPS1", ""));
    EXPECT_TRUE(mlp.ExecuteCommand("fps", ""));
    EXPECT_EQ(runs, (std::vector<std::string>{"first:FPS(1)", "lower:fps()"}));

    // Unregistering erases the entry under the name, whichever command holds it.
    EXPECT_EQ(mlp.UnregisterCommand(&second), 1);
    // The entry is already gone, so nothing is erased and the count is 0.
    EXPECT_EQ(mlp.UnregisterCommand(&second), 0);
    // "first" was never unregistered, yet FPS no longer runs, because its only entry was erased
    // through "second".
    EXPECT_FALSE(mlp.ExecuteCommand("FPS", ""));
}

// Keys compare byte by byte, and a key that is a prefix of another sorts first. So SHADERVAR comes
// before SHADERVARIGNORE, and both come before T because 'S' is below 'T'.
TEST(CommandMap, KeysAreOrderedByBytesThenLength) {
    std::vector<std::string> runs;
    RecordingCommand a("TEXSWITCH", "e", &runs);
    RecordingCommand b("T", "e", &runs);
    RecordingCommand c("SHADERVARIGNORE", "e", &runs);
    RecordingCommand d("SHADERVAR", "e", &runs);
    MLP mlp;
    for (ConsoleCommand* command : std::vector<ConsoleCommand*>{&a, &b, &c, &d}) mlp.RegisterCommand(command);
    std::vector<std::string> keys;
    for (const auto& entry : mlp.Commands()) keys.emplace_back(entry.first.CStr());
    EXPECT_EQ(keys, (std::vector<std::string>{"SHADERVAR", "SHADERVARIGNORE", "T", "TEXSWITCH"}));
}

// The fixture owns every command it registers, so each one lives until the test ends.
class CommandLineTest : public ::testing::Test {
protected:
    void Register(MLP& mlp, const char* owner, const char* commandName) {
        commands_.push_back(std::make_unique<RecordingCommand>(commandName, owner, &runs));
        mlp.RegisterCommand(commands_.back().get());
    }
    void Run(const char* line) { RunCommandLine(line, stack, &current, &engine, &console); }

    MLP bottom, top, current, engine, console;
    // The null slot between bottom and top is passed over when the stack is walked.
    std::vector<MLP*> stack{&bottom, nullptr, &top};
    std::vector<std::string> runs;

private:
    std::vector<std::unique_ptr<RecordingCommand>> commands_;
};

// Every map has the command, but only the stacked maps and the current one run it, bottom before
// top; the engine's copy stays idle.
TEST_F(CommandLineTest, StackedMapsRunBottomFirstThenTheCurrentOne) {
    Register(top, "top", "ENTITYDUMP");
    Register(bottom, "bottom", "ENTITYDUMP");
    Register(current, "current", "ENTITYDUMP");
    Register(engine, "engine", "ENTITYDUMP");
    Run("ENTITYDUMP");
    EXPECT_EQ(runs, (std::vector<std::string>{"bottom:ENTITYDUMP()", "top:ENTITYDUMP()", "current:ENTITYDUMP()"}));
}

// SAVECAM and GOD are found in an MLP, so the engine is skipped. FPS runs in the engine only, not
// also in the console, and CLEAR reaches the console.
TEST_F(CommandLineTest, EngineAndConsoleMapsAreAskedOnlyWhenNoMLPHadTheCommand) {
    Register(top, "top", "SAVECAM");
    Register(engine, "engine", "SAVECAM");
    Register(engine, "engine", "FPS");
    Register(console, "console", "FPS");
    Register(console, "console", "CLEAR");
    Register(current, "current", "GOD");
    Register(engine, "engine", "GOD");
    Run("SAVECAM");
    Run("FPS 1");
    Run("CLEAR");
    Run("GOD");
    EXPECT_EQ(runs, (std::vector<std::string>{"top:SAVECAM()", "engine:FPS(1)", "console:CLEAR()", "current:GOD()"}));
}

TEST_F(CommandLineTest, SplitsAtTheFirstSpaceAndKeepsFurtherSpaces) {
    Register(engine, "engine", "T");
    Register(engine, "engine", "EXIT");
    // Only the first space splits, so the argument keeps the second space: " 0.5".
    Run("T  0.5");
    Run("EXIT");
    Run("T 2 3");
    EXPECT_EQ(runs, (std::vector<std::string>{"engine:T( 0.5)", "engine:EXIT()", "engine:T(2 3)"}));
}

TEST_F(CommandLineTest, UnknownCommandsAreReportedAsPlainMessages) {
    zvtest::LogCapture capture(0);
    Register(engine, "engine", "FPS");
    Run("NOSUCH 1");
    Run("");
    Run("fps");
    EXPECT_TRUE(runs.empty());
    // There is one message for each failed line: the unknown name, the empty line, and "fps",
    // which the exact lookup misses.
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>(3, "Command not recognized")));

    // Without a current MLP and with an empty stack the engine's map still answers.
    RunCommandLine("FPS", {}, nullptr, &engine, nullptr);
    // Nothing had run before, so this single entry is the engine's answer.
    EXPECT_EQ(runs, (std::vector<std::string>{"engine:FPS()"}));
}

}  // namespace

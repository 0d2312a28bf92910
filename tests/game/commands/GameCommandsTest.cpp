// The game's console commands run as the graphical console runs them (a typed line through the
// command maps) during a game: the server application stacked below the current client
// application. The camera commands edit the preset of the camera's mode in the player's chopper
// type and write the type's ten .CAM files; ENTITYDUMP lists both dispatchers, the server's first.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "game/chopper/ChopperType.h"
#include "game/client/ClientApp.h"
#include "game/client/GameCommands.h"
#include "game/server/ServerApp.h"
#include "game/world/WorldFixtures.h"
#include "net/NetTestSupport.h"
#include "render/VideoFixture.h"
#include "zvgen/ZvwWriter.h"

namespace {

// Runs console lines against a ClientApp and a local ServerApp, both built over a sample world
// written to Maps\World.ZVW. The camera commands do not look at a real chopper:
// SetCameraEditSource points them at ReportTarget, which hands back whatever targetType and
// targetMode hold, so each test chooses the ChopperType and preset they edit or makes them see
// none. DefaultType gives each preset values that differ by index, so a file or preset shows which
// slot it came from. kFrameTime is the step used while pumping the login.
constexpr float kFrameTime = 0.02f;

// The target the camera commands see: set by each test.
ChopperType* targetType = nullptr;
// Preset index the commands edit; SetUp uses 3, while -1 and 10 to 13 are modes with no preset.
int32_t targetMode = 0;
// Ignores the application and reports the globals, so the commands see exactly what the running
// test set.
CameraEditTarget ReportTarget(ClientApp&) { return {targetType, targetMode}; }

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector, which the size
// checks then catch.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a float stored at a byte offset in host byte order; memcpy avoids an unaligned read. The
// caller must keep offset + 4 within bytes.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// A type as the loader leaves it without .CAM files: every preset at the defaults, numbered 0 to 9.
ChopperType DefaultType(const char* path) {
    // Preset i gets offset.y 2 + i and distance 10 + i, so preset 7 holds 9 and 17 and no two
    // presets compare equal.
    ChopperType type;
    type.path = path;
    for (int i = 0; i < kCameraPresetCount; ++i) {
        CameraPreset& p = type.cameraPresets[i];
        p = CameraPreset{};
        p.mode = i;
        p.offset = {0.0f, 2.0f + i, -1.0f};
        p.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        p.distance = 10.0f + i;
        p.followRate = 1.0f;
        p.viewEntity = 1;
        p.attached = 1;
    }
    return type;
}

// Compares every stored field except mode, with exact float equality.
bool SamePreset(const CameraPreset& a, const CameraPreset& b) {
    return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.offset.z == b.offset.z &&
           a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w && a.distance == b.distance && a.followRate == b.followRate &&
           a.viewEntity == b.viewEntity && a.attached == b.attached;
}

class GameCommandsTest : public zvtest::RecordingVideoTest {
protected:
    // The client is given the server's listen port, and the commands edit type through the
    // registered source with mode 3.
    void SetUp() override {
        InitVideo();
        std::filesystem::create_directories("Maps");
        std::filesystem::create_directories("Skies/1");
        std::filesystem::create_directories("Choppers/Alpha");
        ASSERT_TRUE(WriteZvw("Maps\\World.ZVW", worldtest::SampleWorld()));
        server = std::make_unique<ServerApp>(0);
        client = std::make_unique<ClientApp>(video.get(), server->ListenPort());
        type = DefaultType("Choppers\\Alpha");
        targetType = &type;
        targetMode = 3;
        SetCameraEditSource(&ReportTarget);
    }
    // The source is unhooked before targetType goes null and before the apps are destroyed, and
    // the client is released before the server.
    void TearDown() override {
        SetCameraEditSource(nullptr);
        targetType = nullptr;
        client.reset();
        server.reset();
    }
    // A typed line during a game: the server application stacked, the client application current.
    void Type(const char* line) {
        // The server sits in the stack under the current client, as during a game, so a command
        // can reach either application.
        std::vector<MLP*> stack = {server.get()};
        RunCommandLine(line, stack, client.get(), nullptr, nullptr);
    }
    // Steps server then client one frame at a time until the client is logged in; false if
    // PumpUntil gives up first.
    bool LogIn() {
        return nettest::PumpUntil([&] { return client->IsLoggedIn(); }, [&] {
            server->Step(kFrameTime);
            client->Step(kFrameTime);
        });
    }

    zvtest::TempDir dir;
    std::unique_ptr<ServerApp> server;
    std::unique_ptr<ClientApp> client;
    ChopperType type;
};

TEST_F(GameCommandsTest, CamSetLerpChangesThePresetOfTheCameraModeOnly) {
    const ChopperType before = type;
    Type("CAMSETLERP 0.5");
    // Only preset 3, the mode ReportTarget gives, takes the new follow rate; the other nine must
    // equal the copy taken before.
    EXPECT_EQ(type.cameraPresets[3].followRate, 0.5f);
    for (int i = 0; i < kCameraPresetCount; ++i) {
        if (i != 3) {
            EXPECT_TRUE(SamePreset(type.cameraPresets[i], before.cameraPresets[i])) << i;
        }
    }
}

TEST_F(GameCommandsTest, CamSetLerpReadsBadTextAsZeroAndRefusesNegativeOrNonFiniteRates) {
    const struct {
        const char* line;
        float rate;  // afterwards, from 2.0
    } cases[] = {{"CAMSETLERP 0.25", 0.25f}, {"CAMSETLERP  15", 15.0f}, {"CAMSETLERP ABC", 0.0f},
                 {"CAMSETLERP", 0.0f},       {"CAMSETLERP -1", 2.0f},   {"CAMSETLERP NAN", 2.0f},
                 {"CAMSETLERP INF", 2.0f},   {"CAMSETLERP 1E40", 2.0f}};
    // Each case starts from 2.0: text that is no number, or no argument, stores 0, spaces before
    // the number are skipped, and a negative, NaN or infinite rate leaves 2.0; 1E40 lies beyond
    // the float range and is refused as well.
    for (const auto& c : cases) {
        type.cameraPresets[3].followRate = 2.0f;
        Type(c.line);
        EXPECT_EQ(type.cameraPresets[3].followRate, c.rate) << c.line;
    }
}

TEST_F(GameCommandsTest, FlagSettersStoreOneForAnyNonZeroInteger) {
    const struct {
        const char* arguments;
        uint8_t flag;
    } cases[] = {{"7", 1}, {"1", 1}, {"0", 0}, {"ABC", 0}, {"", 0}, {"-1", 1}, {"4294967296", 1}, {"  3", 1}};
    for (const auto& c : cases) {
        // Each flag starts at the opposite of the expected value, so a flag the command left alone
        // fails. Any non-zero parse stores 1, including -1 and 4294967296 (2 to the 32nd); text,
        // empty and 0 store 0.
        type.cameraPresets[3].viewEntity = c.flag ? 0 : 1;
        type.cameraPresets[3].attached = c.flag ? 0 : 1;
        Type((std::string("CAMSETVIEWENTITY ") + c.arguments).c_str());
        Type((std::string("CAMSETATTACHED ") + c.arguments).c_str());
        EXPECT_EQ(type.cameraPresets[3].viewEntity, c.flag) << c.arguments;
        EXPECT_EQ(type.cameraPresets[3].attached, c.flag) << c.arguments;
    }
}

// Without a player chopper, or in a mode that is no preset number, nothing changes or is written.
TEST_F(GameCommandsTest, CameraCommandsDoNothingWithoutAPresetToEdit) {
    const ChopperType before = type;
    // -1 lies below the first preset and 10 to 13 beyond the last of the ten.
    for (int mode : {-1, 10, 11, 12, 13}) {
        targetMode = mode;
        Type("CAMSETLERP 0.5");
        Type("CAMSETVIEWENTITY 0");
        Type("CAMSETATTACHED 0");
    }
    targetMode = 3;
    // A null type stands for having no player chopper.
    targetType = nullptr;
    Type("CAMSETLERP 0.5");
    Type("SAVECAM");
    // With no source registered the commands have no target at all.
    SetCameraEditSource(nullptr);
    targetType = &type;
    Type("CAMSETLERP 0.5");
    Type("SAVECAM");
    for (int i = 0; i < kCameraPresetCount; ++i) EXPECT_TRUE(SamePreset(type.cameraPresets[i], before.cameraPresets[i])) << i;
    EXPECT_TRUE(std::filesystem::is_empty("Choppers/Alpha"));
}

TEST_F(GameCommandsTest, CamEditTwiceLeavesTheFlagAsItWas) {
    EXPECT_FALSE(client->CameraEdit());
    Type("CAMEDIT");
    EXPECT_TRUE(client->CameraEdit());
    // CAMEDIT flips the client's flag each time; the argument on this line is ignored.
    Type("CAMEDIT ANYTHING");
    EXPECT_FALSE(client->CameraEdit());
}

TEST_F(GameCommandsTest, SaveCamWritesTenPresetFilesThatReadBackTheSame) {
    Type("CAMSETLERP 0.5");
    Type("CAMSETVIEWENTITY 0");
    // A unit quaternion (0.36 + 0.64 = 1) set directly, so the rotation round trip is tested with
    // a value other than the default.
    type.cameraPresets[7].rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    Type("SAVECAM");
    // Each .CAM file is 45 bytes: ZV2, four zero bytes, then offset.y at byte 11 and distance at
    // byte 35 as DefaultType set them (preset 4: 6 and 14).
    for (int i = 0; i < kCameraPresetCount; ++i) {
        std::vector<uint8_t> file = ReadAll("Choppers/Alpha/" + std::to_string(i) + ".CAM");
        ASSERT_EQ(file.size(), 45u) << i;
        EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "ZV2");
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3, file.begin() + 7), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(FloatAt(file, 11), 2.0f + i);
        EXPECT_EQ(FloatAt(file, 35), 10.0f + i);
    }
    // Preset 3 carries the command edits: follow rate 0.5 at byte 39, viewEntity 0 at byte 43 and
    // attached still 1 at byte 44.
    std::vector<uint8_t> three = ReadAll("Choppers/Alpha/3.CAM");
    EXPECT_EQ(FloatAt(three, 39), 0.5f);
    EXPECT_EQ(three[43], 0);
    EXPECT_EQ(three[44], 1);

    // A fresh type read from the same path must match every preset, the rotation of preset 7
    // included.
    ChopperType reread;
    reread.path = type.path;
    LoadCameraPresets(reread);
    for (int i = 0; i < kCameraPresetCount; ++i) {
        EXPECT_TRUE(SamePreset(reread.cameraPresets[i], type.cameraPresets[i])) << i;
    }
}

// A preset file that cannot be written is skipped, the others are still written, and an earlier
// file is replaced whole.
TEST_F(GameCommandsTest, SaveCamSkipsAFileItCannotWrite) {
    // A directory named 4.CAM cannot be opened as a file, and 5.CAM starts at 80 bytes, so a file
    // only overwritten in place would stay longer than 45.
    std::filesystem::create_directories("Choppers/Alpha/4.CAM");
    std::ofstream("Choppers/Alpha/5.CAM", std::ios::binary) << std::string(80, 'x');
    Type("SAVECAM");
    EXPECT_TRUE(std::filesystem::is_directory("Choppers/Alpha/4.CAM"));
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
        EXPECT_EQ(std::filesystem::file_size("Choppers/Alpha/" + std::to_string(i) + ".CAM"), 45u) << i;
    }
    // Only regular files are counted, so the directory 4.CAM is left out and nine means nothing
    // else was left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Choppers/Alpha")) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 9);  // no partial file left behind
}

TEST_F(GameCommandsTest, EntityDumpListsTheServerDispatcherThenTheClients) {
    // Logging in first fills both dispatchers, so the two dumps have something to list.
    ASSERT_TRUE(LogIn());
    zvtest::LogCapture capture(0);
    Type("ENTITYDUMP");

    auto namesOf = [](const std::vector<MessageReceiver*>& receivers) {
        std::set<std::string> names;
        for (MessageReceiver* r : receivers) names.insert(r->GetName().CStr());
        return names;
    };
    std::vector<std::set<std::string>> dumps;
    std::vector<std::string> counts;
    // A header line opens a new dump, and each name line after it is added without its
    // 19-character prefix; names go into sets, so order and repeats within a dump are not checked.
    for (const std::string& line : capture.Lines()) {
        if (line.rfind("^1EntityDump list", 0) == 0) {
            dumps.emplace_back();
            counts.push_back(line);
        }
        if (line.rfind("EntityType: Name = ", 0) == 0 && !dumps.empty()) dumps.back().insert(line.substr(19));
    }
    ASSERT_EQ(dumps.size(), 2u);
    const auto& serverReceivers = server->Game().Dispatcher().Receivers();
    const auto& clientReceivers = client->Game().Dispatcher().Receivers();
    // Different name sets give the order check meaning: swapped dumps would fail.
    EXPECT_NE(namesOf(serverReceivers), namesOf(clientReceivers));
    EXPECT_EQ(dumps[0], namesOf(serverReceivers));
    EXPECT_EQ(dumps[1], namesOf(clientReceivers));
    // Each header reports its dispatcher's receiver count.
    EXPECT_EQ(counts[0], "^1EntityDump list (" + std::to_string(serverReceivers.size()) + " entities active)");
    EXPECT_EQ(counts[1], "^1EntityDump list (" + std::to_string(clientReceivers.size()) + " entities active)");
}

}  // namespace

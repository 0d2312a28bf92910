// Chopper types read from "Choppers" folders that the tests write: listing order and the numbers
// it gives, the camera presets with their defaults and the "is missing!" lines, the type id,
// the once-per-process array with its debris spawners, and a tree without any type.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "core/EntityDispatcher.h"
#include "core/MessageReceiver.h"
#include "game/chopper/ChopperType.h"
#include "zvgen/CamWriter.h"

namespace {

using zvtest::LogCapture;
using zvtest::TempDir;

// Makes "Choppers/<name>" and any missing parents, relative to the current directory, so every
// type folder lands under the same "Choppers" root that ReadChopperTypes and LoadChopperTypes are
// given.
void MakeTypeFolder(const std::string& name) {
    std::filesystem::create_directories("Choppers/" + name);
}

class ChopperTypeTest : public ::testing::Test {
protected:
    // Clears the process-wide type array before each test. Without it, an array filled once by an
    // earlier test would hide the folders this test writes.
    void SetUp() override { ClearChopperTypesForTests(); }
    void TearDown() override {
        ClearChopperTypesForTests();
        // LoadChopperTypes calls the debris maker for each type. Resetting it keeps MakeDebris and
        // its counter out of later tests.
        SetChopperDebrisMaker(nullptr);
    }
    // Members are constructed before SetUp runs, so the directory is in place by the time a test
    // creates its folders.
    TempDir dir;
};

TEST_F(ChopperTypeTest, FoldersAreSortedAndTheFirstGetsTheHeavyNumbers) {
    for (const char* name : {"Beta", "Alpha", "Gamma"}) MakeTypeFolder(name);
    LogCapture log(0);
    // The three folders were created in the order Beta, Alpha, Gamma; the listing must come back
    // sorted by name.
    const std::vector<ChopperType> types = ReadChopperTypes("Choppers");
    ASSERT_EQ(types.size(), 3u);
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    for (size_t i = 0; i < 3; ++i) {
        const ChopperType& t = types[i];
        EXPECT_STREQ(t.name.CStr(), names[i]);
        // Reported paths use backslashes even though the folders were made with '/'. For example,
        // the second entry is "Choppers\\Beta".
        EXPECT_EQ(std::string(t.path.CStr()), std::string("Choppers\\") + names[i]);
        EXPECT_EQ(std::string(t.engineSound.CStr()), std::string("Choppers\\") + names[i] + "\\EngineBase.WAV");
        // The id is derived from the path alone, so it must match a direct ChopperTypeId call on
        // the same path.
        EXPECT_EQ(t.id, ChopperTypeId(t.path));
        EXPECT_EQ(t.debris, nullptr);
        // Only the first type in sorted order, Alpha here, gets 250 health, 80 forward thrust, 500
        // lateral and vertical thrust, 80 rockets and 16 missiles. Beta and Gamma get the lighter
        // set.
        const bool first = i == 0;
        EXPECT_EQ(t.maxHealth, first ? 250.0f : 150.0f);
        EXPECT_EQ(t.forwardResponse, 1.0f);
        EXPECT_EQ(t.lateralResponse, 5.0f);
        EXPECT_EQ(t.verticalResponse, 5.0f);
        EXPECT_EQ(t.forwardThrust, first ? 80.0f : 120.0f);
        EXPECT_EQ(t.lateralThrust, first ? 500.0f : 750.0f);
        EXPECT_EQ(t.verticalThrust, first ? 500.0f : 750.0f);
        EXPECT_EQ(t.rocketAmmo, first ? 80 : 40);
        EXPECT_EQ(t.missileAmmo, first ? 16 : 8);
    }
    // No .CAM files at all: ten missing presets per type.
    EXPECT_EQ(log.CountContaining("is missing!"), 30);
    EXPECT_TRUE(log.Contains("Choppers\\Alpha\\0.CAM is missing!"));
    EXPECT_TRUE(log.Contains("Choppers\\Gamma\\9.CAM is missing!"));
    for (int n = 0; n < kCameraPresetCount; ++n) {
        const CameraPreset& p = types[1].cameraPresets[n];
        // A default preset's mode equals its index, so preset n of a type with no file has mode n.
        EXPECT_EQ(p.mode, n);
        EXPECT_EQ(p.distance, 10.0f);
        EXPECT_EQ(p.followRate, 1.0f);
        EXPECT_EQ(p.viewEntity, 1);
        EXPECT_EQ(p.attached, 1);
        EXPECT_EQ(p.offset.x, 0.0f);
        EXPECT_EQ(p.rotation.w, 1.0f);
    }
}

struct PresetFileCase {
    const char* what;
    std::string bytes;  // empty: written by the preset writer
    // Whether an "is missing!" line is expected for this file.
    bool missing;
};

// Presets read from what each file holds; short or foreign files fall back to the defaults.
TEST_F(ChopperTypeTest, PresetFilesAreReadOrReplacedByDefaults) {
    MakeTypeFolder("Hawk");
    CameraPreset written{};
    written.offset = {1.0f, 2.0f, -3.0f};
    written.rotation = {0.0f, 0.5f, 0.0f, 0.8660254f};
    written.distance = 25.0f;
    written.followRate = 3.5f;
    written.viewEntity = 7;  // any non-zero byte reads as 1
    written.attached = 0;
    // Preset 0 goes through the same writer the reader's format comes from, so its fields must
    // read back unchanged, apart from viewEntity collapsing to 1.
    ASSERT_TRUE(WriteCameraPreset("Choppers\\Hawk\\0.CAM", written));

    const std::vector<PresetFileCase> cases = {
        {"shorter than 10 bytes", std::string("ZV2\0\0\0\0\0\0", 9), true},
        {"not ZV2", std::string(45, 'x'), true},
        {"10 bytes with the magic", std::string("ZV2\0\0\0\0\0\0\0", 10), false},
    };
    // The cases become 1.CAM, 2.CAM and 3.CAM, in the order of the list.
    for (size_t i = 0; i < cases.size(); ++i)
        zvtest::WriteFile("Choppers/Hawk/" + std::to_string(i + 1) + ".CAM", cases[i].bytes);

    LogCapture log(0);
    std::vector<ChopperType> types = ReadChopperTypes("Choppers");
    ASSERT_EQ(types.size(), 1u);
    const CameraPreset& p0 = types[0].cameraPresets[0];
    EXPECT_EQ(p0.mode, 0);
    EXPECT_EQ(p0.offset.z, -3.0f);
    EXPECT_EQ(p0.rotation.y, 0.5f);
    EXPECT_EQ(p0.rotation.w, 0.8660254f);
    EXPECT_EQ(p0.distance, 25.0f);
    EXPECT_EQ(p0.followRate, 3.5f);
    EXPECT_EQ(p0.viewEntity, 1);
    EXPECT_EQ(p0.attached, 0);
    // A readable file logs nothing, even though its neighbours do.
    EXPECT_FALSE(log.Contains("0.CAM is missing!"));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string file = "Choppers\\Hawk\\" + std::to_string(i + 1) + ".CAM is missing!";
        EXPECT_EQ(log.Contains(file), cases[i].missing);
        const CameraPreset& p = types[0].cameraPresets[i + 1];
        // Every preset keeps mode equal to its index, whether it was read from a file or
        // defaulted.
        EXPECT_EQ(p.mode, static_cast<int32_t>(i + 1));
        // The accepted ten-byte file yields distance 0, not the default 10. This shows it was read
        // rather than replaced.
        EXPECT_EQ(p.distance, cases[i].missing ? 10.0f : 0.0f);
    }
    // Presets 4 to 9 have no file.
    EXPECT_EQ(log.CountContaining("is missing!"), 2 + 6);
}

TEST_F(ChopperTypeTest, TypeIdIgnoresThePathsCase) {
    EXPECT_EQ(ChopperTypeId("Choppers\\hawk"), ChopperTypeId("CHOPPERS\\HAWK"));
    EXPECT_NE(ChopperTypeId("Choppers\\Hawk"), ChopperTypeId("Choppers\\Viper"));
    // The message-id hash of the upper-cased path without its retry for small results.
    const char* upper = "CHOPPERS\\HAWK";
    const uint32_t messageId = MessageIdFromName(upper);
    // The comparison only runs when the id, taken as signed, is at least 1. Below that, the type
    // id and the message id can differ.
    if (static_cast<int32_t>(ChopperTypeId(upper)) >= 1) EXPECT_EQ(ChopperTypeId(upper), messageId);
}

class CountingDispatcher : public EntityDispatcher {
public:
    // Handles count up from 100, so the first debris registered gets 100 and the second gets 101.
    uint32_t AllocateHandle() override { return next++; }
    uint32_t NextHandle() const override { return next; }
    uint32_t next = 100;
};

class DebrisStub : public MessageReceiver {
public:
    // The stub ignores every message; only its handle is checked.
    SharedName GetName() const override { return "zvDebris"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvDebris"); }
    bool CanHandle(MessageId) override { return false; }
    uint32_t HandleMessage(MessageId, void*, uint32_t, uint32_t) override { return 0; }
};

// A namespace-wide counter of maker calls. The test zeroes it before installing the maker.
int debrisMade = 0;
MessageReceiver* MakeDebris(const ChopperType&) {
    ++debrisMade;
    return new DebrisStub();
}

TEST_F(ChopperTypeTest, TheArrayLoadsOnceAndDebrisIsMadeOncePerType) {
    MakeTypeFolder("Viper");
    MakeTypeFolder("Hawk");
    // With a null dispatcher the array is filled but no debris is made.
    LoadChopperTypes(nullptr);
    ASSERT_EQ(ChopperTypes().size(), 2u);
    // Index 1 is Viper because the sorted listing puts Hawk first.
    const uint32_t viper = ChopperTypes()[1].id;

    // A folder added later is not seen: the array is filled once.
    MakeTypeFolder("Zebra");
    EXPECT_EQ(FindChopperType(viper), &ChopperTypes()[1]);
    EXPECT_EQ(ChopperTypes().size(), 2u);
    EXPECT_EQ(FindChopperType(12345), &ChopperTypes()[0]);  // unknown ids pick the first type

    debrisMade = 0;
    SetChopperDebrisMaker(&MakeDebris);
    CountingDispatcher dispatcher;
    LoadChopperTypes(&dispatcher);
    // The second call with the same dispatcher must not make debris again, so the count stays at
    // one per type.
    LoadChopperTypes(&dispatcher);
    EXPECT_EQ(debrisMade, 2);
    ASSERT_EQ(dispatcher.Receivers().size(), 2u);
    EXPECT_EQ(ChopperTypes()[0].debris->Handle(), 100u);
    EXPECT_EQ(ChopperTypes()[1].debris->Handle(), 101u);
    // Deletes each receiver through a copy of the list rather than walking the dispatcher's own
    // container.
    for (MessageReceiver* r : std::vector<MessageReceiver*>(dispatcher.Receivers())) delete r;
}

TEST_F(ChopperTypeTest, NoTypeFolderLogsAnErrorAndFindsNothing) {
    std::filesystem::create_directories("Choppers");
    LogCapture log(3);
    // With an empty "Choppers" tree the lookup returns null. This differs from an unknown id,
    // which picks the first type when types exist.
    EXPECT_EQ(FindChopperType(0), nullptr);
    EXPECT_TRUE(log.Contains("No chopper type found"));
}

}  // namespace

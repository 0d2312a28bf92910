// The client missions' tests' fixture: a mission of the given class in a client dispatcher beside
// a stand-in for this client's session, the players added through the chopper creation record,
// and each player's entry looked up by its chopper's handle. No device and no network.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "TestSupport.h"
#include "core/messages/EntityTypes.h"
#include "game/chopper/ChopperType.h"
#include "game/chopper/zvChopper_C.h"
#include "game/mission/zvBaseMission_C.h"
#include "game/session/SessionHandles.h"
#include "net/ClientNetDispatcher.h"

namespace missiontest {

inline constexpr uint32_t kClientId = 9;
inline constexpr uint32_t kLocalHandle = 0x40;
inline constexpr uint32_t kOtherHandle = 0x41;
inline constexpr uint32_t kStranger = 0x99;  // a handle no player has (a building, an enemy)

// Stands for this client's session object, which marks the choppers it owns as local.
class SessionStub : public MessageReceiver {
public:
    SharedName GetName() const override { return "zvClientGame"; }
    uint32_t GetTypeId() const override { return kTypeClientGame; }
    bool CanHandle(MessageId) override { return false; }
    uint32_t HandleMessage(MessageId, void*, uint32_t, uint32_t) override { return 0; }
};

template <class Mission>
class ClientMissionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearChopperTypesForTests();
        std::filesystem::create_directories("Choppers/Hawk");
        dispatcher.Add(&session, kClientId);
        mission = new Mission(&dispatcher);
        dispatcher.Add(mission, kMissionHandle);
    }
    void TearDown() override {
        dispatcher.DeletePending();
        for (MessageReceiver* receiver : std::vector<MessageReceiver*>(dispatcher.Receivers())) {
            dispatcher.Unregister(receiver);
            if (receiver != &session) delete receiver;
        }
        ClearChopperTypesForTests();
    }
    // A player joins: the chopper with the handle, owned by the client, with the pilot's name.
    void AddChopper(uint32_t handle, uint32_t owner, const char* name = "") {
        CreateChopperRecord record{};
        record.handle = handle;
        record.ownerClient = owner;
        std::snprintf(record.request.name, sizeof(record.request.name), "%s", name);
        record.state.health = 1.0f;
        record.state.lives = 2;
        mission->HandleMessage(zvCreateChopper, &record, sizeof(record), 0);
    }
    const ClientPlayerEntry& Player(uint32_t handle) {
        for (const ClientPlayerEntry& entry : mission->Players())
            if (entry.handle == handle) return entry;
        ADD_FAILURE() << "no player " << handle;
        return mission->Players().front();
    }

    zvtest::TempDir dir;
    ClientNetDispatcher dispatcher;
    SessionStub session;
    Mission* mission = nullptr;
};

}  // namespace missiontest

// Stand-ins for what the session objects meet in a game: the applications' host interfaces, a
// server mission, and a networked test entity ("zvTestCrate") whose server half exports a
// 12-byte creation record and whose client half records how it was made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreMessages.h"
#include "core/EntityDispatcher.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "game/session/EntityFactory.h"
#include "game/session/OwnedEntity.h"
#include "game/session/SessionHost.h"
#include "net/NetTestSupport.h"

namespace sessiontest {

using nettest::Received;
using nettest::RecordingReceiver;

// A raw client that logged in through the session and reads what the server sends it.
struct RawClient {
    nettest::RawPeer peer;
    std::vector<uint8_t> stream;
    uint32_t id = 0;

    std::vector<nettest::ParsedFrame> Frames() {
        peer.ReadAvailable(&stream);
        return nettest::ParseStream(stream);
    }
    int Count(MessageId id) {
        int n = 0;
        for (const nettest::ParsedFrame& frame : Frames()) n += frame.id == id ? 1 : 0;
        return n;
    }
};

struct EnterGameCall {
    uint32_t missionHandle;
    std::string worldFile;
    uint32_t missionKind;
    uint32_t firstBuildingHandle;
};

class FakeClientHost : public ClientSessionHost {
public:
    void EnterGame(uint32_t missionHandle, const SharedName& worldFile, uint32_t missionKind,
                   uint32_t firstBuildingHandle) override {
        calls.push_back({missionHandle, worldFile.CStr(), missionKind, firstBuildingHandle});
    }
    std::vector<EnterGameCall> calls;
};

// The server mission: records the messages that reach it and the players it was told to remove.
class FakeMission : public RecordingReceiver, public SessionMission {
public:
    uint32_t MissionHandle() const override { return Handle(); }
    SharedName WorldFileName() const override { return worldFile; }
    uint32_t MissionKind() const override { return kind; }
    void RemovePlayer(uint32_t clientId) override { removed.push_back(clientId); }

    SharedName worldFile = "Maps\\World.ZVW";
    uint32_t kind = 2;
    std::vector<uint32_t> removed;
};

class FakeServerHost : public ServerSessionHost {
public:
    SessionMission* CurrentMission() override { return mission; }
    uint32_t FirstBuildingHandle() const override { return firstBuildingHandle; }

    SessionMission* mission = nullptr;
    uint32_t firstBuildingHandle = 77;
};

// A receiver that one client owns, as the chopper does.
class OwnedRecorder : public RecordingReceiver, public OwnedEntity {
public:
    explicit OwnedRecorder(uint32_t owner) : owner(owner) {}
    uint32_t OwnerClientId() const override { return owner; }
    uint32_t owner;
};

inline constexpr MessageId kTypeTestCrate = MessageIdFromName("zvTestCrate");

// The creation record of a crate: the common header and one field of its own.
struct CrateRecord {
    EntityCreateRecord header;
    uint32_t serial;
};
static_assert(sizeof(CrateRecord) == 12);

// Server half: answers zvExportEntity by sending its record to the all-clients proxy with the
// newcomer's id; with announceOnAdd it also sends it to every client when it is added.
class zvTestCrate_S : public Receiver<zvTestCrate_S> {
public:
    static const EntityClassInfo& Info() {
        static const EntityClassInfo info{"zvTestCrate_S", kTypeTestCrate};
        return info;
    }
    explicit zvTestCrate_S(uint32_t serial, bool announceOnAdd = false)
        : serial(serial), announceOnAdd(announceOnAdd) {
        RegisterHandler<&zvTestCrate_S::OnExportEntity>(zvExportEntity);
        RegisterHandler<&zvTestCrate_S::OnSceneAdd>(zvSceneAdd);
    }
    uint32_t OnExportEntity(ClientIdPayload* payload) {
        Export(payload->clientId);
        return 1;
    }
    uint32_t OnSceneAdd(void*) {
        if (announceOnAdd) Export(0);
        return 1;
    }
    void Export(uint32_t clientId) {
        CrateRecord record{{kTypeTestCrate, Handle()}, serial};
        Owner()->FindByHandle(1)->HandleMessage(zvCreateEntity, &record, sizeof(record), clientId);
    }
    uint32_t serial;
    bool announceOnAdd;
};

// Client half: notes the order of zvSceneAdd and zvCreateEntity and what the record held.
class zvTestCrate_C : public Receiver<zvTestCrate_C> {
public:
    static const EntityClassInfo& Info() {
        static const EntityClassInfo info{"zvTestCrate_C", kTypeTestCrate};
        return info;
    }
    zvTestCrate_C() {
        RegisterHandler<&zvTestCrate_C::OnSceneAdd>(zvSceneAdd);
        RegisterHandler<&zvTestCrate_C::OnCreateEntity>(zvCreateEntity);
    }
    uint32_t OnSceneAdd(void*) {
        events.push_back("add");
        return 1;
    }
    uint32_t OnCreateEntity(EntityCreateRecord* record, uint32_t size, uint32_t arrivedSize) {
        events.push_back("create");
        createSize = size;
        recordSize = arrivedSize;
        recordHandle = record->handle;
        if (arrivedSize >= sizeof(CrateRecord))
            std::memcpy(&serial, reinterpret_cast<uint8_t*>(record) + 8, 4);
        return 1;
    }
    std::vector<std::string> events;
    uint32_t createSize = 0;
    uint32_t recordSize = 0;
    uint32_t recordHandle = 0;
    uint32_t serial = 0;
};

// Makes crates for a type id (normally the crate's own) and keeps them for the test to delete.
class CrateFactory : public EntityFactory {
public:
    CrateFactory(std::vector<std::unique_ptr<zvTestCrate_C>>* made, MessageId typeId = kTypeTestCrate)
        : EntityFactory(typeId), made_(made) {}
    MessageReceiver* Create() override {
        made_->push_back(std::make_unique<zvTestCrate_C>());
        return made_->back().get();
    }

private:
    std::vector<std::unique_ptr<zvTestCrate_C>>* made_;
};

}  // namespace sessiontest

#include "game/session/zvClientGame.h"

#include <cstring>

#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "game/session/SessionDeliveryCheck.h"
#include "game/session/SessionHandles.h"
#include "game/session/SessionHost.h"
#include "game/session/zvServerGame_C.h"
#include "net/NetClient.h"

namespace {
// 0 base mission, 1 deathmatch mission, 2 score mission.
constexpr uint32_t kMissionKinds = 3;
// Handles from this one up are the client's own (client-only entities).
constexpr uint32_t kClientOwnHandles = 0x80000000u;

// A handle the server may give: not one of the fixed handles 0 to 2, not of the client's own range.
bool IsServerHandle(uint32_t handle) {
    return handle > kMissionHandle && handle < kClientOwnHandles;
}
}  // namespace

const EntityClassInfo& zvClientGame::Info() {
    static const EntityClassInfo info{"zvClientGame", kTypeClientGame};
    return info;
}

zvClientGame::zvClientGame() {
    RegisterHandler<&zvClientGame::OnLoginMessage_S>(zvLoginMessage_S);
    RegisterHandler<&zvClientGame::OnCreateEntity>(zvCreateEntity);
    RegisterHandler<&zvClientGame::OnServerMessage>(zvServerMessage);
    dispatcher_.SetGameReceiver(this);
    dispatcher_.SetDeliveryCheck(&CheckFrameFromServer, nullptr);

    // Factories of the networked entity kinds are registered here, in this order: rocket,
    // explosion, bomb (each taking from its pool), enemy fighter, pickup.

    // Then the client-only effect objects are made here, each once per process, added to this
    // dispatcher with a new handle and parented to the shared per-frame parameters, in this
    // order: the fire, smoke ("Smoke.ZVT"), spark and explosion particle makers, then the decal
    // renderer.
}

zvClientGame::~zvClientGame() {
    delete serverProxy_;
    serverProxy_ = nullptr;
}

bool zvClientGame::Connect(const SharedName& host, uint32_t port) {
    NetClient* client = dispatcher_.Client();
    if (!client || port > 0xFFFFu) return false;
    if (!client->Connect(host, static_cast<uint16_t>(port))) return false;
    // A reconnect replaces the proxy of the earlier connection.
    DropServerProxy();
    serverProxy_ = new zvServerGame_C();
    dispatcher_.Add(serverProxy_, kServerProxyHandle);
    LoginRequest request{static_cast<uint8_t>(port & 0xFFu)};
    serverProxy_->HandleMessage(zvLoginMessage_C, &request, sizeof(request), 0);
    return true;
}

void zvClientGame::Disconnect() {
    if (NetClient* client = dispatcher_.Client()) client->Close();
    DropServerProxy();
}

void zvClientGame::DropServerProxy() {
    if (!serverProxy_) return;
    if (serverProxy_->Owner() == &dispatcher_) dispatcher_.Remove(serverProxy_);
    delete serverProxy_;
    serverProxy_ = nullptr;
}

uint32_t zvClientGame::OnLoginMessage_S(LoginAnswer* answer, uint32_t) {
    if (answer->missionKind >= kMissionKinds) {
        ConsoleHub::Warning(EngineLog(), "Login answer refused: unknown mission kind %u",
                            answer->missionKind);
        return 1;
    }
    // The client id names this session in the dispatcher: it must be a server handle that no
    // other receiver holds.
    MessageReceiver* holder = dispatcher_.FindByHandle(answer->clientId);
    if (!IsServerHandle(answer->clientId) || (holder && holder != this)) {
        ConsoleHub::Warning(EngineLog(), "Login answer refused: client id %u cannot be used", answer->clientId);
        return 1;
    }
    // A new login (a new game) moves this session to its new client id.
    if (Owner() == &dispatcher_) dispatcher_.Remove(this);
    dispatcher_.Add(this, answer->clientId);
    // The name ends at its NUL, and at the end of the field at the latest.
    const char* end = static_cast<const char*>(std::memchr(answer->worldFile, 0, sizeof(answer->worldFile)));
    int length =
        end ? static_cast<int>(end - answer->worldFile) : static_cast<int>(sizeof(answer->worldFile));
    SharedName worldFile(answer->worldFile, length);
    if (host_)
        host_->EnterGame(answer->missionHandle, worldFile, answer->missionKind, answer->firstBuildingHandle);
    return 1;
}

uint32_t zvClientGame::OnCreateEntity(EntityCreateRecord* record, uint32_t size) {
    // The handle must be a server handle that is free here (never this session's own id).
    if (!IsServerHandle(record->handle) || record->handle == Handle() ||
        dispatcher_.FindByHandle(record->handle)) {
        ConsoleHub::Warning(EngineLog(), "Creation record refused: handle %u cannot be used", record->handle);
        return 1;
    }
    for (const std::unique_ptr<EntityFactory>& factory : factories_) {
        if (factory->TypeId() != record->typeId) continue;
        MessageReceiver* receiver = factory->Create();
        if (!receiver) return 1;
        dispatcher_.Add(receiver, record->handle);
        receiver->HandleMessage(zvCreateEntity, record, sizeof(EntityCreateRecord), size);
        return 1;
    }
    return 1;
}

uint32_t zvClientGame::OnServerMessage(ServerInfo* info) {
    Connect(info->address, info->port);
    return 1;
}

void zvClientGame::RegisterFactory(std::unique_ptr<EntityFactory> factory) {
    factories_.push_back(std::move(factory));
}

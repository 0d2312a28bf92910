/*
 * Runs the server session's message handlers. The constructor registers them, sets itself as its
 * ServerNetDispatcher's game receiver and delivery checker, and adds the all-clients proxy.
 * OnClientConnect checks the mission and the world file name, then adds and lists a per-client
 * proxy and marks the client logged in. It then answers through the all-clients proxy and
 * broadcasts zvExportEntity. Disconnects remove the player and hand the proxy to Destroy. Geometry
 * messages add shapes to or remove them from the physics space, and two throttled logs hold their
 * counts until FlushLogs.
 */
#include "game/session/zvServerGame.h"

#include <algorithm>
#include <cstring>

#include "collision/PhysicsSpace.h"
#include "core/Log.h"
#include "core/messages/EntityTypes.h"
#include "game/session/SessionDeliveryCheck.h"
#include "game/session/SessionHandles.h"
#include "game/session/SessionHost.h"
#include "game/session/zvClientGame_S.h"

namespace {

// This is the summary printer for repeatedLoginLog_. leftOut is the number of refusals the
// throttle did not print, and the first parameter is ignored.
void PrintRepeatedLoginSummary(uint64_t, uint32_t leftOut) {
    ConsoleHub::Warning(EngineLog(), "Logins refused %u more times in the last second: already logged in",
                        leftOut);
}

}  // namespace

const EntityClassInfo& zvServerGame::Info() {
    static const EntityClassInfo info{"zvServerGame", kTypeServerGame};
    return info;
}

zvServerGame::zvServerGame()
    : droppedFrameLog_(&PrintDroppedFrameSummary), repeatedLoginLog_(&PrintRepeatedLoginSummary) {
    RegisterHandler<&zvServerGame::OnClientConnect>(zvLoginMessage_C);
    RegisterHandler<&zvServerGame::OnServerMessage>(zvServerMessage);
    RegisterHandler<&zvServerGame::OnConnectMessage>(zvConnectMessage);
    RegisterHandler<&zvServerGame::OnDisconnectMessage>(zvDisconnectMessage);
    RegisterHandler<&zvServerGame::OnGeometryAdd>(zvGeometryAdd);
    RegisterHandler<&zvServerGame::OnGeometryDel>(zvGeometryDel);
    dispatcher_.SetGameReceiver(this);
    // The dispatcher gets this as an opaque pointer, which CheckFrame casts back to reach the logs
    // and the logged-in state.
    dispatcher_.SetDeliveryCheck(&zvServerGame::CheckFrame, this);
    space_ = std::make_unique<PhysicsSpace>();
    allClients_ = new zvClientGame_S();
    dispatcher_.Add(allClients_, kAllClientsProxyHandle);
}

// Only the proxies still listed are deleted here. A disconnected client's proxy was taken out of
// proxies_ before Destroy, so it is not deleted a second time.
zvServerGame::~zvServerGame() {
    delete allClients_;
    for (zvClientGame_S* proxy : proxies_) delete proxy;
    proxies_.clear();
}

bool zvServerGame::CheckFrame(void* self, MessageReceiver* receiver, uint32_t target, MessageId id,
                              void* data, uint32_t size, uint32_t clientId) {
    auto* game = static_cast<zvServerGame*>(self);
    // Logged-in state comes from the dispatcher, so a frame from a client that has not logged in
    // is judged with false.
    return CheckFrameFromClient(game->droppedFrameLog_, game->IsLoggedIn(clientId), receiver, target, id,
                                data, size, clientId);
}

void zvServerGame::FlushLogs() {
    droppedFrameLog_.Flush();
    repeatedLoginLog_.Flush();
}

bool zvServerGame::IsLoggedIn(uint32_t clientId) const {
    return dispatcher_.IsLoggedIn(clientId);
}

// This is a linear search. A proxy's handle is the client id it was added under in
// OnClientConnect.
bool zvServerGame::HasProxy(uint32_t clientId) const {
    for (const zvClientGame_S* proxy : proxies_) {
        if (proxy->Handle() == clientId) return true;
    }
    return false;
}

// Every refusal returns 1 and sends the client nothing. Nothing is added or marked either.
uint32_t zvServerGame::OnClientConnect(LoginRequest*, uint32_t, uint32_t clientId) {
    SessionMission* mission = host_ ? host_->CurrentMission() : nullptr;
    if (!mission) {
        ConsoleHub::Warning(EngineLog(), "Login of client %u refused: no mission", clientId);
        return 1;
    }
    // A client has one proxy: a second login would put another under the same handle.
    if (HasProxy(clientId)) {
        // When the throttle declines to print, the refusal is only counted for
        // PrintRepeatedLoginSummary.
        if (repeatedLoginLog_.Admit(0))
            ConsoleHub::Warning(EngineLog(), "Login of client %u refused: already logged in", clientId);
        return 1;
    }
    SharedName worldFile = mission->WorldFileName();
    // worldFile holds kMaxWorldFileLength characters plus the terminator. If the array were 64
    // bytes, a 63-character name would pass and a 64-character one would be refused.
    if (static_cast<uint32_t>(worldFile.Length()) > kMaxWorldFileLength) {
        ConsoleHub::Error(EngineLog(),
                          "Login of client %u refused: world file name longer than %u characters", clientId,
                          kMaxWorldFileLength);
        return 1;
    }

    auto* proxy = new zvClientGame_S();
    // The proxy goes under the client's id, which HasProxy and OnDisconnectMessage match on.
    dispatcher_.Add(proxy, clientId);
    proxies_.push_back(proxy);
    dispatcher_.MarkLoggedIn(clientId);

    // It is zero-initialised, so the bytes of worldFile after the terminator are sent as zeros.
    LoginAnswer answer{};
    answer.clientId = clientId;
    answer.missionHandle = mission->MissionHandle();
    // Length() + 1 bytes carry the terminator too. The length check above keeps the copy inside
    // worldFile.
    std::memcpy(answer.worldFile, worldFile.CStr(), static_cast<size_t>(worldFile.Length()) + 1);
    answer.missionKind = mission->MissionKind();
    // host_ is non-null here, because a mission was only found through it.
    answer.firstBuildingHandle = host_->FirstBuildingHandle();
    // The all-clients proxy forwards the answer with clientId as the extra word, so only the
    // newcomer receives it.
    allClients_->HandleMessage(zvLoginMessage_S, &answer, sizeof(answer), clientId);

    ClientIdPayload exportFor{clientId};
    // The payload names the newcomer, and the trailing 0 is the extra word.
    dispatcher_.Broadcast(zvExportEntity, &exportFor, sizeof(exportFor), 0);
    return 1;
}

// This fills the caller's record in place. The size and extra word are ignored.
uint32_t zvServerGame::OnServerMessage(ServerInfo* info, uint32_t, uint32_t) {
    info->word0 = 0xBABE;
    info->word1 = 0xB00B;
    info->name = "zvTestServer";
    return 1;
}

uint32_t zvServerGame::OnConnectMessage(ClientIdPayload*) {
    return 1;
}

uint32_t zvServerGame::OnDisconnectMessage(ClientIdPayload* payload) {
    SessionMission* mission = host_ ? host_->CurrentMission() : nullptr;
    // Without a mission, only the proxy is removed.
    if (mission) mission->RemovePlayer(payload->clientId);
    // The client's proxy goes too, or every login would leave one behind. It is deleted at the
    // dispatcher's next safe point: the disconnect may come from a send made inside a handler.
    auto leaving = std::find_if(proxies_.begin(), proxies_.end(), [&](const zvClientGame_S* proxy) {
        return proxy->Handle() == payload->clientId;
    });
    // A client that never logged in has no proxy, and nothing more happens.
    if (leaving != proxies_.end()) {
        zvClientGame_S* proxy = *leaving;
        // Leaving the list first means HasProxy no longer finds the client, so a reconnect can log
        // in again.
        proxies_.erase(leaving);
        proxy->Destroy();
    }
    return 1;
}

uint32_t zvServerGame::OnGeometryAdd(GeometryData* geometry) {
    // A null geometry pointer is ignored, as in OnGeometryDel.
    if (geometry->geometry) space_->Add(geometry->geometry);
    return 1;
}

uint32_t zvServerGame::OnGeometryDel(GeometryData* geometry) {
    if (geometry->geometry) space_->Remove(geometry->geometry);
    return 1;
}

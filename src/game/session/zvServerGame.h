// The server session: owns the server's entity dispatcher and the game's collision space, logs
// clients in and has every existing server entity describe itself to a newcomer. Frames that
// clients address to target 0 come here, as do the transport's own connect, disconnect and
// announcement messages and the geometry messages of the server entities.
//
// Login: the client's request creates its own proxy under its client id, which stays until the
// client disconnects; the answer (client id, mission handle, world file name, mission kind, first
// building handle) goes to that client only; then zvExportEntity {client id} is broadcast, and
// every entity with a client half sends its creation record to the all-clients proxy with the
// newcomer's id as extra.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/LogThrottle.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"
#include "core/messages/GameMessages.h"
#include "core/messages/NetMessages.h"
#include "net/ServerNetDispatcher.h"

class PhysicsSpace;
class ServerSessionHost;
class zvClientGame_S;

class zvServerGame : public Receiver<zvServerGame> {
public:
    static const EntityClassInfo& Info();

    // The longest world file name a login answer carries.
    static constexpr uint32_t kMaxWorldFileLength = sizeof(LoginAnswer::worldFile) - 1;

    zvServerGame();
    ~zvServerGame() override;

    // zvLoginMessage_C: the login of the client whose id is the extra word.
    uint32_t OnClientConnect(LoginRequest* request, uint32_t size, uint32_t clientId);
    // Fills the announcement record: identification words and the server's name.
    uint32_t OnServerMessage(ServerInfo* info, uint32_t size, uint32_t extra);
    uint32_t OnConnectMessage(ClientIdPayload* payload);
    // The client's player leaves the mission, and its proxy leaves the dispatcher (deleted at the
    // dispatcher's next DeletePending).
    uint32_t OnDisconnectMessage(ClientIdPayload* payload);
    uint32_t OnGeometryAdd(GeometryData* geometry);
    uint32_t OnGeometryDel(GeometryData* geometry);

    // Set by the owning application.
    void SetHost(ServerSessionHost* host) { host_ = host; }
    ServerSessionHost* Host() const { return host_; }

    ServerNetDispatcher& Dispatcher() { return dispatcher_; }
    PhysicsSpace* Space() const { return space_.get(); }
    zvClientGame_S* AllClientsProxy() const { return allClients_; }
    // The per-client proxies in login order.
    const std::vector<zvClientGame_S*>& ClientProxies() const { return proxies_; }
    // Whether the client is connected and logged in, as the transport records it (the session
    // marks it at login); every frame but the login needs it.
    bool IsLoggedIn(uint32_t clientId) const;
    // Prints the counts of refused frames and logins left out of the log in the last second (the
    // application calls it every update).
    void FlushLogs();

private:
    // The dispatcher's delivery check: the catalogue's rules with what this session knows of the
    // sender.
    static bool CheckFrame(void* self, MessageReceiver* receiver, uint32_t target, MessageId id, void* data,
                           uint32_t size, uint32_t clientId);
    // Whether the client's proxy is in the list (it logged in and has not left).
    bool HasProxy(uint32_t clientId) const;

    // Refused frames are logged the first few times per reason, then counted.
    LogThrottle droppedFrameLog_;
    // So are repeated logins: a client can repeat its request at will, and reconnect to repeat it
    // again.
    LogThrottle repeatedLoginLog_;
    ServerNetDispatcher dispatcher_;
    std::unique_ptr<PhysicsSpace> space_;
    zvClientGame_S* allClients_ = nullptr;
    std::vector<zvClientGame_S*> proxies_;
    ServerSessionHost* host_ = nullptr;
};

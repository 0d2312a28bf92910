// The client session: owns the client's entity dispatcher, connects to a server and logs in,
// and makes the client halves of server entities from their creation records through the
// factory registered for each type id. Frames that the server addresses to target 1, or to this
// client's id once logged in, come here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "core/messages/NetMessages.h"
#include "game/session/EntityFactory.h"
#include "net/ClientNetDispatcher.h"

class ClientSessionHost;
class zvServerGame_C;

class zvClientGame : public Receiver<zvClientGame> {
public:
    static const EntityClassInfo& Info();

    zvClientGame();
    ~zvClientGame() override;

    // Connects the attached transport and sends the login request through a new server proxy
    // (handle 0). False when there is no transport or the connection fails.
    bool Connect(const SharedName& host, uint32_t port);
    // Closes the connection and drops the server proxy.
    void Disconnect();

    // The login answer: this session joins its dispatcher under its client id and the host
    // enters the game. An answer with an unknown mission kind, or a client id that is a fixed
    // handle, of the client's own range or held by another receiver, is refused with a warning.
    uint32_t OnLoginMessage_S(LoginAnswer* answer, uint32_t size);
    // A creation record: the first factory for its type id makes the client half, which joins the
    // dispatcher under the record's handle and then reads the record (size 8, extra = the size
    // the record arrived with). A type without a factory is ignored; a handle that is fixed, of
    // the client's own range, this session's id or already in use is refused with a warning.
    uint32_t OnCreateEntity(EntityCreateRecord* record, uint32_t size);
    // A server announced itself: connect to it.
    uint32_t OnServerMessage(ServerInfo* info);

    // Adds a factory at the end of the list; the session owns it.
    void RegisterFactory(std::unique_ptr<EntityFactory> factory);
    // Set by the owning application.
    void SetHost(ClientSessionHost* host) { host_ = host; }
    ClientSessionHost* Host() const { return host_; }

    ClientNetDispatcher& Dispatcher() { return dispatcher_; }
    zvServerGame_C* ServerProxy() const { return serverProxy_; }

private:
    void DropServerProxy();

    ClientNetDispatcher dispatcher_;
    zvServerGame_C* serverProxy_ = nullptr;
    std::vector<std::unique_ptr<EntityFactory>> factories_;
    ClientSessionHost* host_ = nullptr;
};

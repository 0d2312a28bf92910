/*
 * Connects the entity dispatcher to a NetServer transport. Outgoing messages go out through the
 * attached server. Incoming messages are resolved to a receiver by handle, with target 0 meaning
 * the game receiver, and client frames also pass the optional delivery check before their handler
 * runs. The dispatcher and the server point at each other through server_ and the server's owner_,
 * and Attach and the destructor keep that link consistent. Login state is read from and reported
 * to the server, and reads as false while no server is attached.
 */
#include "net/ServerNetDispatcher.h"

#include "net/NetServer.h"

ServerNetDispatcher::~ServerNetDispatcher() {
    // The back link is cleared only while it still names this dispatcher, so a dispatcher attached
    // to the server later keeps its own link.
    if (server_ && server_->owner_ == this) server_->owner_ = nullptr;
}

uint32_t ServerNetDispatcher::AllocateHandle() {
    return nextHandle_++;
}

void ServerNetDispatcher::Attach(NetServer* server) {
    // The old server loses its back link only if it still points here. Re-attaching the same
    // server skips this step, and the server is then re-linked below.
    if (server_ && server_ != server && server_->owner_ == this) server_->owner_ = nullptr;
    server_ = server;
    if (server) server->owner_ = this;
}

void ServerNetDispatcher::Send(uint32_t target, MessageId id, const void* data, uint32_t size,
                               uint32_t clientId) {
    if (server_) server_->Send(target, id, data, size, clientId);
}

MessageReceiver* ServerNetDispatcher::Resolve(uint32_t target) const {
    // A handle lookup is never made for target 0, so no entity handle can shadow the game
    // receiver.
    return target == 0 ? gameReceiver_ : FindByHandle(target);
}

uint32_t ServerNetDispatcher::Dispatch(uint32_t target, MessageId id, const void* data, uint32_t size,
                                       uint32_t clientId) {
    MessageReceiver* receiver = Resolve(target);
    if (!receiver) return 0;
    // Handlers take a writable record; the transport's records are its own buffers.
    return receiver->HandleMessage(id, const_cast<void*>(data), size, clientId);
}

bool ServerNetDispatcher::DispatchFrame(uint32_t target, MessageId id, void* data, uint32_t size,
                                        uint32_t clientId) {
    MessageReceiver* receiver = Resolve(target);
    if (!receiver) return false;
    // Which messages a client may send, with what size and to whom, is decided here.
    if (check_ && !check_(checkContext_, receiver, target, id, data, size, clientId)) return false;
    receiver->HandleMessage(id, data, size, clientId);
    return true;
}

void ServerNetDispatcher::MarkLoggedIn(uint32_t clientId) {
    if (server_) server_->MarkLoggedIn(clientId);
}

bool ServerNetDispatcher::IsLoggedIn(uint32_t clientId) const {
    return server_ != nullptr && server_->IsLoggedIn(clientId);
}

void ServerNetDispatcher::SetDeliveryCheck(DeliveryCheck check, void* context) {
    check_ = check;
    checkContext_ = context;
}

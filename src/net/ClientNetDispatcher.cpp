/*
 * Implements the client dispatcher's handle counter, its two-way link with the NetClient
 * transport, and the routing of messages to receivers. Each side clears the other's pointer only
 * while that pointer still names it, so whichever object is destroyed first leaves no stale link.
 * Frames from the server pass the installed delivery check before their handler runs; messages the
 * transport raises itself go straight through Dispatch.
 */
#include "net/ClientNetDispatcher.h"

#include "net/NetClient.h"

ClientNetDispatcher::~ClientNetDispatcher() {
    if (client_ && client_->owner_ == this) client_->owner_ = nullptr;
}

uint32_t ClientNetDispatcher::AllocateHandle() {
    return nextHandle_++;
}

void ClientNetDispatcher::Attach(NetClient* client) {
    // Only a previous client that still names this dispatcher as its owner is unlinked; one
    // already attached to another dispatcher keeps its owner.
    if (client_ && client_ != client && client_->owner_ == this) client_->owner_ = nullptr;
    client_ = client;
    if (client) client->owner_ = this;
}

int ClientNetDispatcher::Send(uint32_t target, MessageId id, const void* data, uint32_t size) {
    return client_ ? client_->Send(target, id, data, size) : -1;
}

MessageReceiver* ClientNetDispatcher::Resolve(uint32_t target) const {
    return target == 1 ? gameReceiver_ : FindByHandle(target);
}

uint32_t ClientNetDispatcher::Dispatch(uint32_t target, MessageId id, const void* data, uint32_t size) {
    MessageReceiver* receiver = Resolve(target);
    if (!receiver) return 0;
    // Handlers take a writable record; the transport's records are its own buffers.
    return receiver->HandleMessage(id, const_cast<void*>(data), size, 0);
}

uint32_t ClientNetDispatcher::DispatchFrame(uint32_t target, MessageId id, void* data, uint32_t size) {
    MessageReceiver* receiver = Resolve(target);
    if (!receiver) return 0;
    // Which messages the server may send, with what size, is decided here.
    if (check_ && !check_(checkContext_, receiver, target, id, data, size, 0)) return 0;
    return receiver->HandleMessage(id, data, size, 0);
}

void ClientNetDispatcher::SetDeliveryCheck(DeliveryCheck check, void* context) {
    check_ = check;
    checkContext_ = context;
}

// The server game's entity dispatcher. One counter, from 3, numbers both entities and the ids of
// accepted clients, so the two never collide. Send reaches the receiver with the same handle on
// one client or on all of them; frames arriving from clients are delivered by target handle with
// the sending client's id as the extra word (target 0 is the server session itself).
#pragma once

#include <cstdint>

#include "core/EntityDispatcher.h"
#include "core/messages/CollisionMessages.h"
#include "net/DeliveryCheck.h"

class NetServer;

class ServerNetDispatcher : public EntityDispatcher {
public:
    ServerNetDispatcher() = default;
    ~ServerNetDispatcher() override;

    // Returns the counter, then increments it.
    uint32_t AllocateHandle() override;
    uint32_t NextHandle() const override { return nextHandle_; }
    // Links this dispatcher and the transport both ways.
    void Attach(NetServer* server);
    // client id 0 = every client.
    void Send(uint32_t target, MessageId id, const void* data, uint32_t size, uint32_t clientId);
    // Delivers to target 0 (the game receiver) or to the live receiver with the handle; a target
    // nobody has is dropped. Returns the handler's result.
    uint32_t Dispatch(uint32_t target, MessageId id, const void* data, uint32_t size, uint32_t clientId);
    // A frame that arrived from a client: Dispatch, once the delivery check lets it through.
    // False when it reached nobody (no receiver has the target, or the check refused it).
    bool DispatchFrame(uint32_t target, MessageId id, void* data, uint32_t size, uint32_t clientId);
    // The session logged the client in (the transport stops timing its login).
    void MarkLoggedIn(uint32_t clientId);
    // Whether the transport holds the client's connection, logged in (false without a transport).
    bool IsLoggedIn(uint32_t clientId) const;

    void SetGameReceiver(MessageReceiver* receiver) { gameReceiver_ = receiver; }
    MessageReceiver* GameReceiver() const { return gameReceiver_; }
    // The game session of the server dispatcher that owns an entity; null for any other owner.
    static MessageReceiver* GameReceiverOf(EntityDispatcher* owner) {
        auto* network = dynamic_cast<ServerNetDispatcher*>(owner);
        return network != nullptr ? network->GameReceiver() : nullptr;
    }
    // Sends the message under the entity's handle to the clients, when a server dispatcher owns it.
    static void SendFrom(const MessageReceiver& entity, MessageId id, const void* data, uint32_t size,
                         uint32_t clientId) {
        if (auto* network = dynamic_cast<ServerNetDispatcher*>(entity.Owner()))
            network->Send(entity.Handle(), id, data, size, clientId);
    }
    // Hands a geometry to the game session of the owning server dispatcher (zvGeometryAdd) or takes
    // it back (zvGeometryDel); nothing for any other owner.
    static void TellGameOfGeometry(EntityDispatcher* owner, MessageId id, PhysicsGeometry* geometry) {
        if (MessageReceiver* game = GameReceiverOf(owner)) {
            GeometryData data{geometry};
            game->HandleMessage(id, &data, sizeof(data), 0);
        }
    }
    void SetDeliveryCheck(DeliveryCheck check, void* context);
    NetServer* Server() const { return server_; }

private:
    friend class NetServer;

    MessageReceiver* Resolve(uint32_t target) const;

    MessageReceiver* gameReceiver_ = nullptr;
    uint32_t nextHandle_ = 3;
    NetServer* server_ = nullptr;
    DeliveryCheck check_ = nullptr;
    void* checkContext_ = nullptr;
};

// The client game's entity dispatcher. Handles of entities that exist only on the client count
// from 0x80000000 (the top bit marks them); client halves of server entities keep the server's
// handles. Send reaches the receiver with the same handle on the server; frames from the server
// are delivered by target handle (target 1 is the client session itself, target 0 nobody).
#pragma once

#include <cstdint>

#include "core/EntityDispatcher.h"
#include "net/DeliveryCheck.h"

class NetClient;

class ClientNetDispatcher : public EntityDispatcher {
public:
    ClientNetDispatcher() = default;
    ~ClientNetDispatcher() override;

    // Returns the counter, then increments it.
    uint32_t AllocateHandle() override;
    uint32_t NextHandle() const override { return nextHandle_; }
    // Links this dispatcher and the transport both ways.
    void Attach(NetClient* client);
    // The socket's send result; -1 without a transport.
    int Send(uint32_t target, MessageId id, const void* data, uint32_t size);
    // Delivers to target 1 (the game receiver) or to the live receiver with the handle (never
    // handle 0); anything else is dropped. Returns the handler's result.
    uint32_t Dispatch(uint32_t target, MessageId id, const void* data, uint32_t size);
    // A frame that arrived from the server: Dispatch, once the delivery check lets it through.
    uint32_t DispatchFrame(uint32_t target, MessageId id, void* data, uint32_t size);

    void SetGameReceiver(MessageReceiver* receiver) { gameReceiver_ = receiver; }
    MessageReceiver* GameReceiver() const { return gameReceiver_; }
    void SetDeliveryCheck(DeliveryCheck check, void* context);
    NetClient* Client() const { return client_; }

private:
    friend class NetClient;

    MessageReceiver* Resolve(uint32_t target) const;

    MessageReceiver* gameReceiver_ = nullptr;
    uint32_t nextHandle_ = 0x80000000u;
    NetClient* client_ = nullptr;
    DeliveryCheck check_ = nullptr;
    void* checkContext_ = nullptr;
};
